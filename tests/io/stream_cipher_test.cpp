#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/sink_test_support.h"
#include "support/input_streams.h"

namespace qor {
namespace {

using test::Encipher;
using test::Hex;

class StreamCipher : public test::SinkTest {};

// The digit counts of the numbers of a key string such as "12 345 6 7890".
std::vector<std::size_t> DigitCounts(const std::string& key) {
    std::vector<std::size_t> counts;
    std::size_t run = 0;
    for (char c : key + " ") {
        if (c == ' ') {
            counts.push_back(run);
            run = 0;
        } else if (c >= '0' && c <= '9') {
            ++run;
        } else {
            return {};
        }
    }
    return counts;
}

bool SameState(const CipherKeyState& a, const CipherKeyState& b) {
    return a.Counter == b.Counter && std::memcmp(a.ShiftCounts, b.ShiftCounts, sizeof a.ShiftCounts) == 0 &&
           a.KeyByte == b.KeyByte && a.Step == b.Step && a.KeyStream == b.KeyStream && a.Toggle == b.Toggle &&
           a.PendingByte == b.PendingByte;
}

// Deciphers the stream as the input reader does, block by block.
std::string Decipher(const std::string& stream, const char* key, const std::vector<std::size_t>& blocks) {
    InitEncryptionVars(key);
    std::string out;
    std::size_t pos = 0;
    std::size_t i = 0;
    while (pos < stream.size()) {
        std::size_t size = i < blocks.size() ? blocks[i++] : stream.size() - pos;
        size = std::min(size, stream.size() - pos);
        std::vector<std::uint8_t> buf(stream.begin() + static_cast<long>(pos),
                                      stream.begin() + static_cast<long>(pos + size));
        buf.push_back(0);
        const std::uint32_t n = DecryptArray(buf.data(), static_cast<std::uint32_t>(size));
        out.append(reinterpret_cast<const char*>(buf.data()), n);
        pos += size;
    }
    return out;
}

// Worked out by hand: k1 = 0x00010002 gives counter 0 and shift counts 0 for
// the first two places, k2 = 0x00030004 key byte 0, step 3 and key stream 4:
// '%' -> 0x250 ^ 4, 'P' -> 0x500 ^ 7.
TEST_F(StreamCipher, KnownVector) {
    InitEncryptionVars("1 2 3 4");
    CodecParse().EncryptOutput = 1;
    DoFinalWrite(OutputFd(), Bytes("%P"), 2);
    EXPECT_EQ(Hex(Output()), "54 53 44 02 54 05 07");
    // The marker is written once per cycle.
    DoFinalWrite(OutputFd(), Bytes("%P"), 2);
    EXPECT_EQ(Output().size(), 11u);
    EXPECT_EQ(Output().compare(0, 3, "TSD"), 0);
    EXPECT_EQ(Output().find("TSD", 3), std::string::npos);
}

TEST_F(StreamCipher, KeyStrings) {
    struct Case { const char* key; bool loads; std::uint32_t k1, k2; } cases[] = {
        {"1 2 3 4", true, 0x00010002u, 0x00030004u},
        {"   1    2 3 4 garbage", true, 0x00010002u, 0x00030004u},
        {"7 9", true, 0x00070009u, 0},                        // missing numbers count as 0
        {"1 65536 0 0", true, 0x00020000u, 0},                // carries into the upper half
        {"1\t2\t3\t4", true, 0x00010000u, 0},                 // tabs separate nothing
        {"65535 65535 65535 65535", true, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"0 1 2 3", false, 0, 0},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
    };
    for (const auto& c : cases) {
        InitEncryptionVars(c.key);
        EXPECT_EQ(CodecParse().EncryptionFoundKeys, c.loads ? 1 : 0) << c.key;
        if (!c.loads) continue;
        CipherKeyState expect;
        set_key(c.k1, c.k2, &expect);
        EXPECT_TRUE(SameState(CodecParse().EncryptState, expect)) << c.key;
        EXPECT_TRUE(SameState(CodecParse().DecryptState, expect)) << c.key;
    }
    InitEncryptionVars(nullptr);
    EXPECT_EQ(CodecParse().EncryptionFoundKeys, 0);
}

TEST_F(StreamCipher, SetKeyFillsTheStateFromTheKeyWords) {
    CipherKeyState s;
    set_key(0xE4000001u, 0xAB12CDEFu, &s);
    EXPECT_EQ(s.Counter, 0xE);
    // Shift count i is bits 29-2i and 28-2i of k1: 0b01 and 0b00 ... then 0b01 at the end.
    const std::uint8_t shifts[14] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(s.ShiftCounts, shifts, 14), 0);
    EXPECT_EQ(s.KeyByte, 0xAB);
    EXPECT_EQ(s.Step, 0x12);
    EXPECT_EQ(s.KeyStream, 0xCDEF);
    EXPECT_EQ(s.Toggle, 1);
    EXPECT_EQ(s.PendingByte, -1);
}

// Any bytes with any key come back, across the wrap of the counter at 16,
// of the step and of the key stream; a word split between two blocks is
// joined.
TEST_F(StreamCipher, RoundTripsForManyKeys) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::uint32_t> num(0, 99999);
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
    for (int k = 0; k < 200; ++k) {
        const std::string key = std::to_string(num(rng) + 1) + " " + std::to_string(num(rng)) + " " +
                                std::to_string(num(rng)) + " " + std::to_string(num(rng));
        std::string plain = all;
        for (int j = 0; j < 700; ++j) plain += static_cast<char>(rng());
        const std::string stream = Encipher(plain, key.c_str());
        ASSERT_EQ(stream.size(), 3 + 2 * plain.size());
        EXPECT_EQ(Decipher(stream, key.c_str(), {stream.size()}), plain) << key;
        EXPECT_EQ(Decipher(stream, key.c_str(), {4, 1, 2, 333, 1}), plain) << key;
    }
}

TEST_F(StreamCipher, DecipheringIsDecidedOnTheFirstBytes) {
    const std::string stream = Encipher("hello", "12 34 56 78");
    // A lower-case marker starts deciphering as well.
    std::string lower = stream;
    lower[0] = 't';
    lower[1] = 's';
    lower[2] = 'd';
    EXPECT_EQ(Decipher(lower, "12 34 56 78", {}), "hello");
    // A marker alone, or a single pending byte, yields nothing yet.
    EXPECT_EQ(Decipher(stream, "12 34 56 78", {3, 1, 1}), "hello");
    // Plain input: a later block that begins with the marker stays as it is.
    EXPECT_EQ(Decipher("plain" + stream, "12 34 56 78", {5}), "plain" + stream);
    // Without a key nothing is deciphered.
    EXPECT_EQ(Decipher(stream, nullptr, {}), stream);
}

TEST_F(StreamCipher, WholeFileChains) {
    const char* key = "4711 815 42 4242";
    // A file in three buffers of odd sizes, enciphered and back.
    std::string plain;
    for (int i = 0; i < 1001; ++i) plain += static_cast<char>(i * 7);
    DataBuffer* a = GetNewDataBuffer(500);
    DataBuffer* b = GetNewDataBuffer(1);
    DataBuffer* c = GetNewDataBuffer(500);
    a->Next = b;
    b->Next = c;
    std::memcpy(a->Data, plain.data(), 500);
    std::memcpy(b->Data, plain.data() + 500, 1);
    std::memcpy(c->Data, plain.data() + 501, 500);

    DataBuffer* enc = EncryptCompleteArray(a, key);
    ASSERT_NE(enc, a);
    std::string joined;
    for (DataBuffer* d = enc; d != nullptr; d = d->Next) joined.append(reinterpret_cast<char*>(d->Data), d->HeapLen);
    EXPECT_EQ(joined, Encipher(plain, key));
    EXPECT_EQ(enc->HeapLen, 1003u);

    // Deciphering pairs the bytes across the buffers: re-cut the stream oddly.
    DataBuffer* x = GetNewDataBuffer(4);
    DataBuffer* y = GetNewDataBuffer(static_cast<std::uint32_t>(joined.size() - 4));
    x->Next = y;
    std::memcpy(x->Data, joined.data(), 4);
    std::memcpy(y->Data, joined.data() + 4, joined.size() - 4);
    DecryptCompleteArray(x, key);
    EXPECT_EQ(x->HeapLen, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(y->Data), y->HeapLen), plain);

    // Nothing to encipher with: the chain itself comes back.
    EXPECT_EQ(EncryptCompleteArray(a, ""), a);
    EXPECT_EQ(EncryptCompleteArray(a, nullptr), a);
    EXPECT_EQ(EncryptCompleteArray(a, "0 1 2 3"), a);
    DataBuffer* empty = GetNewDataBuffer(1);
    empty->HeapLen = 0;
    EXPECT_EQ(EncryptCompleteArray(empty, key), empty);

    for (DataBuffer* chain : {a, enc, x, empty}) {
        while (chain != nullptr) {
            DataBuffer* next = chain->Next;
            ts_free(chain);
            chain = next;
        }
    }
}

TEST_F(StreamCipher, EncryptArrayCopiesWithoutAKey) {
    std::uint8_t out[8] = {};
    InitEncryptionVars(nullptr);
    EXPECT_EQ(EncryptArray(out, Bytes("ab"), 2), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
    InitEncryptionVars("1 2 3 4");
    EXPECT_EQ(EncryptArray(out, Bytes("%P"), 2), 4u);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), 4)), "02 54 05 07");
}

TEST_F(StreamCipher, CompressionThenCipherOnTheWayOutAndBackIn) {
    const char* key = "999 1 77 65000";
    InitEncryptionVars(key);
    CodecParse().EncryptOutput = 1;
    std::string data;
    for (int i = 0; i < 20000; ++i) data += static_cast<char>("PCL job "[i % 8]);
    const std::string file = Compress(data, {100, 5000});
    ASSERT_EQ(file.compare(0, 3, "TSD"), 0);
    const std::string coded = Decipher(file, key, {7, 1000});
    ASSERT_EQ(coded.compare(0, 5, "TSECD"), 0);
    EXPECT_EQ(Decode(coded, {9, 300}), data);
}

TEST_F(StreamCipher, TheKeyNeverReachesTheLog) {
    UseLog(200);
    InitEncryptionVars("31337 27182 818 28459");
    InitEncryptionVars(nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("InitEncryptionVars(****)"), std::string::npos);
    EXPECT_NE(log.find("InitEncryptionVars(NULL)"), std::string::npos);
    EXPECT_NE(log.find("EncryptionFoundKeys = TRUE"), std::string::npos);
    EXPECT_EQ(log.find("31337"), std::string::npos);
}

TEST_F(StreamCipher, BuiltInKeysAndTheirReplacement) {
    ::unsetenv("QOR_INI_KEY");
    ::unsetenv("QOR_MACRO_KEY");
    EXPECT_EQ(DigitCounts(ConfigurationFileKey()), (std::vector<std::size_t>{5, 5, 3, 5}));
    EXPECT_EQ(DigitCounts(MacroFileKey()), (std::vector<std::size_t>{4, 4, 3, 5}));
    EXPECT_NE(ConfigurationFileKey()[0], '0');
    EXPECT_NE(MacroFileKey()[0], '0');
    const std::string builtIn = ConfigurationFileKey();

    ::setenv("QOR_INI_KEY", "11 22 33 44", 1);
    ::setenv("QOR_MACRO_KEY", "55 66 77 88", 1);
    EXPECT_STREQ(ConfigurationFileKey(), "11 22 33 44");
    EXPECT_STREQ(MacroFileKey(), "55 66 77 88");
    // A replacement that holds no key leaves the built-in key in force.
    ::setenv("QOR_INI_KEY", "0 1 2 3", 1);
    EXPECT_EQ(ConfigurationFileKey(), builtIn);
    ::unsetenv("QOR_INI_KEY");
    ::unsetenv("QOR_MACRO_KEY");
    EXPECT_EQ(ConfigurationFileKey(), builtIn);
}

}  // namespace
}  // namespace qor
