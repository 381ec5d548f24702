#include "io/arithmetic_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/tracked_memory.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/sink_test_support.h"
#include "support/failing_allocation.h"

namespace qor {
namespace {

using test::Hex;

class ArithmeticCoder : public test::SinkTest {};

std::string RandomBytes(std::mt19937& rng, std::size_t n, int alphabet = 256) {
    std::uniform_int_distribution<int> d(0, alphabet - 1);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(d(rng));
    return s;
}

// Worked out by hand from the coder's definition (model, narrowing, bit
// packing from bit 0, the last partial byte and two zero bytes).
TEST_F(ArithmeticCoder, KnownVectors) {
    struct Case { std::string in; std::string hex; } cases[] = {
        {"%PDF-1.4\n%%EOF\n",
         "54 53 45 43 44 5b cb d5 b9 f9 b9 f7 44 11 97 7f 39 ee f1 86 32 00 00"},
        {"A", "54 53 45 43 44 7d 82 02 00 00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Compress(c.in)), c.hex) << c.in;
        // The block split of the writer does not change the stream.
        EXPECT_EQ(Hex(Compress(c.in, {1, 2, 3})), c.hex) << c.in;
    }
}

TEST_F(ArithmeticCoder, NothingIsWrittenWithoutBytes) {
    // No block at all: neither the marker nor the ending.
    EXPECT_EQ(Compress(""), "");
    // An empty block changes nothing and keeps the coder waiting for the first byte.
    CodecParse().CompressionState = 1;
    std::uint8_t byte = 'x';
    std::uint8_t* block = &byte;
    std::uint32_t count = 0;
    EXPECT_EQ(DoEncode(&block, &count), 0);
    EXPECT_EQ(block, &byte);
    EXPECT_EQ(CodecParse().CompressionState, 1);
    EXPECT_EQ(EncodeStructPtr, nullptr);
}

// Memory running out before the stream began leaves the output plain; once
// the stream has begun, plain bytes behind it would be garbage: the job fails.
TEST_F(ArithmeticCoder, MemoryShortageBeforeAndAfterTheStreamBegan) {
    ClearOutput();
    CodecParse().CompressionState = 1;
    test::FailAllocation(1);  // the encoder itself
    DoFinalWrite(OutputFd(), Bytes("abc"), 3);
    EXPECT_EQ(Output(), "abc");
    EXPECT_EQ(CodecParse().CompressionState, 0);
    EXPECT_FALSE(OutputWriteFailed());

    ClearOutput();
    CodecParse().CompressionState = 1;
    DoFinalWrite(OutputFd(), Bytes("abc"), 3);
    const std::string begun = Output();
    test::FailAllocation(1);  // the next block's coded buffer
    DoFinalWrite(OutputFd(), Bytes("def"), 3);
    test::FailAllocation(0);
    EXPECT_TRUE(OutputWriteFailed());
    EXPECT_EQ(Output(), begun);
    ExitCodecStreams(1);
    EXPECT_EQ(EncodeStructPtr, nullptr);
}

TEST_F(ArithmeticCoder, RoundTripsRandomDataInAnyBlocks) {
    std::mt19937 rng(7);
    for (std::size_t n : {1u, 2u, 15u, 300u, 5000u, 70000u}) {
        for (int alphabet : {2, 40, 256}) {
            const std::string data = RandomBytes(rng, n, alphabet);
            const std::string coded = Compress(data, {n / 3, 1, n / 5});
            ASSERT_EQ(coded.compare(0, 5, "TSECD"), 0);
            EXPECT_EQ(Decode(coded, {coded.size()}), data) << n << " " << alphabet;
            EXPECT_EQ(Decode(coded, {7, 4096, 13}), data) << n << " " << alphabet;
            EXPECT_EQ(CodecParse().DecompressionState, 0);
        }
    }
}

// The counts are halved each time the total reaches 16383: runs of one value
// pass many halvings; the changes of value exercise the reordering after them.
TEST_F(ArithmeticCoder, LongRunsAcrossFrequencyHalvings) {
    std::string data(200000, 'x');
    for (std::size_t i = 50000; i < 51000; ++i) data[i] = static_cast<char>(i & 0xFF);
    data.append(40000, '\0');
    data.append(40000, '\xFF');
    const std::string coded = Compress(data, {4096, 32768});
    EXPECT_LT(coded.size(), data.size() / 20);
    EXPECT_EQ(Decode(coded, {coded.size()}), data);
    EXPECT_EQ(Decode(coded, {3000, 1, 2, 40000}, 1000), data);
}

// Every split of the stream gives the same bytes: one cut, two cuts, one
// byte at a time, and at most one decoded byte per call.
TEST_F(ArithmeticCoder, EverySplitOfTheStreamDecodesTheSame) {
    const std::string data = "%PDF-1.4\n%%EOF\n";
    const std::string coded = Compress(data);
    for (std::size_t a = 1; a < coded.size(); ++a) {
        EXPECT_EQ(Decode(coded, {a}), data) << a;
        for (std::size_t b = 1; a + b < coded.size(); ++b) EXPECT_EQ(Decode(coded, {a, b}), data) << a << "," << b;
    }
    const std::vector<std::size_t> ones(coded.size(), 1);
    EXPECT_EQ(Decode(coded, ones), data);
    EXPECT_EQ(Decode(coded, {coded.size()}, 1), data);
    EXPECT_EQ(Decode(coded, ones, 1), data);
    EXPECT_EQ(CodecParse().DecompressionState, 0);
}

TEST_F(ArithmeticCoder, MaximumOfOneKeepsTheRestForTheNextCall) {
    const std::string coded = Compress("abcabc");
    IoParse().FirstBlockReadOfJob = 1;
    std::vector<std::uint8_t> buf(coded.begin(), coded.end());
    ASSERT_EQ(DecodeMain(buf.data(), static_cast<std::uint32_t>(buf.size()), 1), 1u);
    EXPECT_EQ(buf[0], 'a');
    IoParse().FirstBlockReadOfJob = 0;
    ASSERT_EQ(DecodeMain(buf.data(), 0, 1), 1u);
    EXPECT_EQ(buf[0], 'b');
    ASSERT_EQ(DecodeMain(buf.data(), 0, 0), 0u);  // a maximum of 0 gives nothing
    ASSERT_EQ(DecodeMain(buf.data(), 0, 100), 4u);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 4), "cabc");
}

// The stream's end follows from the bits the decoder used: its closing zero
// bytes never reach the job, and whatever follows them is passed on plain,
// whether it comes in the same block or later, whole or byte by byte.
TEST_F(ArithmeticCoder, StopsExactlyAtTheEndOfTheStream) {
    std::mt19937 rng(11);
    for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 8u, 17u, 100u, 999u}) {
        const std::string data = RandomBytes(rng, n, 7);
        std::string coded = Compress(data);
        if (n == 0) {
            // An empty job has no stream at all; code one byte instead.
            coded = Compress("Q");
        }
        const std::string expect = (n == 0 ? std::string("Q") : data) + "\x1b%-12345X";
        const std::string stream = coded + "\x1b%-12345X";
        EXPECT_EQ(Hex(Decode(stream, {stream.size()})), Hex(expect)) << n;
        EXPECT_EQ(Hex(Decode(stream, std::vector<std::size_t>(stream.size(), 1))), Hex(expect)) << n;
        EXPECT_EQ(Hex(Decode(stream, {coded.size()})), Hex(expect)) << n;
        EXPECT_EQ(Hex(Decode(stream, {coded.size() - 1})), Hex(expect)) << n;
        EXPECT_EQ(Hex(Decode(stream, {coded.size() - 2, 1}, 2)), Hex(expect)) << n;
        EXPECT_EQ(CodecParse().DecompressionState, 0) << n;
        EXPECT_EQ(DecoderState(), nullptr) << n;
    }
}

// Damaged or foreign input behind the marker never crashes or hangs: every
// call returns, and the tear-down releases whatever is left.
TEST_F(ArithmeticCoder, GarbageBehindTheMarkerIsHarmless) {
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        const std::string stream = "TSECD" + RandomBytes(rng, 1 + rng() % 400, round % 2 ? 256 : 3);
        const std::string out = Decode(stream, {6 + rng() % 50, 1, 3}, 1 + rng() % 64);
        EXPECT_LE(out.size(), 20 * stream.size());
        ExitCodecStreams(1);
        EXPECT_EQ(DecoderState(), nullptr);
    }
    // A valid stream cut short, then the tear-down.
    const std::string coded = Compress(RandomBytes(rng, 3000));
    Decode(coded.substr(0, 100), {100});
    ExitCodecStreams(1);
    EXPECT_EQ(CodecParse().DecompressionState, 0);
}

TEST_F(ArithmeticCoder, FirstBlockWithoutTheMarkerPassesUnchanged) {
    const char* blocks[] = {"TSECD", "TSECX1234", "xTSECD123", ""};
    for (const char* b : blocks) {
        std::string s = b;
        std::vector<std::uint8_t> buf(s.begin(), s.end());
        buf.push_back(0);
        IoParse().FirstBlockReadOfJob = 1;
        EXPECT_EQ(DecodeMain(buf.data(), static_cast<std::uint32_t>(s.size()), 100), s.size()) << b;
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(s.size())), s) << b;
        EXPECT_EQ(CodecParse().DecompressionState, 0) << b;
    }
    // Only the first block of a job is tested.
    std::string later = Compress("abc");
    std::vector<std::uint8_t> buf(later.begin(), later.end());
    IoParse().FirstBlockReadOfJob = 0;
    EXPECT_EQ(DecodeMain(buf.data(), static_cast<std::uint32_t>(buf.size()), 100), later.size());
    EXPECT_EQ(CodecParse().DecompressionState, 0);
}

TEST_F(ArithmeticCoder, UnfinishedStreamIsReportedAtTheTearDown) {
    UseLog(-1);
    const std::string coded = Compress(std::string(500, 'q'));
    Decode(coded.substr(0, coded.size() / 2), {6});
    EXPECT_NE(CodecParse().DecompressionState, 0);
    ExitCodecStreams(1);
    EXPECT_EQ(CodecParse().DecompressionState, 0);
    EXPECT_EQ(DecoderState(), nullptr);
    EXPECT_NE(Log().find("Not all Compressed Data read"), std::string::npos);
}

}  // namespace
}  // namespace qor
