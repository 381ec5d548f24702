#include "base/data_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/tracked_memory.h"
#include "io/codec.h"
#include "job/life_cycle.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {

using test::ReadFile;
using test::StateRecords;
using test::TempDir;
using test::WriteFile;

namespace {

std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
    return s;
}

std::string Unread(const DataBuffer* d) {
    return std::string(reinterpret_cast<const char*>(d->Data) + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
}

// All bytes of a chain, record after record.
std::string ChainText(const DataBuffer* d) {
    std::string s;
    for (; d != nullptr; d = d->Next) s += Unread(d);
    return s;
}

std::vector<std::uint32_t> ChainLengths(const DataBuffer* d) {
    std::vector<std::uint32_t> v;
    for (; d != nullptr; d = d->Next) v.push_back(d->HeapLen);
    return v;
}

// Each test gives back every byte it took.
class DataBuffers : public ::testing::Test {
protected:
    void SetUp() override { heldBefore_ = TotalNeededHeap; }
    void TearDown() override {
        FreeDataBufferChain(ParseStruct->ReFeedChain);
        ParseStruct->ReFeedChain = nullptr;
        SetAllocationFailureForTests(0);
        EXPECT_EQ(TotalNeededHeap, heldBefore_);
    }
    StateRecords records_;
    std::uint64_t heldBefore_ = 0;
};

}  // namespace

TEST_F(DataBuffers, NewRecordIsOneAllocation) {
    EXPECT_EQ(GetNewDataBuffer(0), nullptr);
    const std::uint64_t before = TotalNeededHeap;
    DataBuffer* d = GetNewDataBuffer(10);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(TotalNeededHeap - before, sizeof(DataBuffer) + 10 + 4);
    EXPECT_EQ(d->HeapLen, 10u);
    EXPECT_EQ(d->HeapAktLen, 0u);
    EXPECT_EQ(d->ReadIndex, 0u);
    EXPECT_EQ(d->Kind, 0);
    EXPECT_EQ(d->Next, nullptr);
    EXPECT_EQ(d->Data, reinterpret_cast<std::uint8_t*>(d + 1));
    FreeDataBufferChain(d);

    SetAllocationFailureForTests(1);
    EXPECT_EQ(GetNewDataBuffer(10), nullptr);
}

TEST_F(DataBuffers, RefeedTextsQueueInCallOrder) {
    EXPECT_EQ(AddStringToReFeed(nullptr, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(AddStringToReFeed("", 0, "", 0, 0), nullptr);
    EXPECT_EQ(ParseStruct->ReFeedChain, nullptr);

    DataBuffer* a = AddStringToReFeed("ab", 0, nullptr, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->HeapLen, 2u);
    EXPECT_EQ(ParseStruct->ReFeedChain, a);

    const char withZero[] = {'x', '\0', 'y'};
    DataBuffer* b = AddStringToReFeed("12", 0, withZero, 3, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Kind, 1);
    EXPECT_EQ(Unread(b), std::string("12x\0y", 5));
    EXPECT_EQ(a->Next, b);
    EXPECT_EQ(ChainText(ParseStruct->ReFeedChain), std::string("ab12x\0y", 7));

    // Only the given number of bytes counts.
    AddStringToReFeed("abcdef", 3, nullptr, 0, 0);
    EXPECT_EQ(ChainText(ParseStruct->ReFeedChain), std::string("ab12x\0yabc", 10));

    SetAllocationFailureForTests(1);
    EXPECT_EQ(AddStringToReFeed("zz", 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(ChainLengths(ParseStruct->ReFeedChain), (std::vector<std::uint32_t>{2, 5, 3}));
}

TEST_F(DataBuffers, FileIsReadInBlocksOfTheReadBufferSize) {
    TempDir dir;
    const std::string data = Bytes(10000);
    WriteFile(dir.file("f"), data);
    ASSERT_EQ(ParseStruct->MAX_READBUFFER, 4096u);
    DataBuffer* head = ReadFileToHeap(dir.file("f").c_str(), 0, nullptr);
    ASSERT_EQ(head, ParseStruct->ReFeedChain);
    EXPECT_EQ(ChainLengths(head), (std::vector<std::uint32_t>{4096, 4096, 1808}));
    for (const DataBuffer* d = head; d != nullptr; d = d->Next) EXPECT_EQ(d->HeapAktLen, 0u);
    EXPECT_EQ(ChainText(head), data);

    ParseStruct->MAX_READBUFFER = 3000;
    FreeDataBufferChain(ParseStruct->ReFeedChain);
    ParseStruct->ReFeedChain = nullptr;
    EXPECT_EQ(ChainLengths(ReadFileToHeap(dir.file("f").c_str(), 2, nullptr)),
              (std::vector<std::uint32_t>{3000, 3000, 3000, 1000}));
}

TEST_F(DataBuffers, FileGoesInFrontOfTheRefeedChainExceptInMode3) {
    TempDir dir;
    WriteFile(dir.file("f"), "FILE");
    struct Case { std::uint8_t mode; const char* expected; } cases[] = {
        {0, "FILEold"}, {1, "FILEold"}, {2, "FILEold"}, {3, "oldFILE"}};
    for (const auto& c : cases) {
        AddStringToReFeed("old", 0, nullptr, 0, 0);
        DataBuffer* head = ReadFileToHeap(dir.file("f").c_str(), c.mode, nullptr);
        EXPECT_EQ(head, ParseStruct->ReFeedChain);
        EXPECT_EQ(ChainText(head), c.expected) << int(c.mode);
        FreeDataBufferChain(ParseStruct->ReFeedChain);
        ParseStruct->ReFeedChain = nullptr;
    }
    // With an empty refeed chain the file becomes it.
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 3, nullptr)), "FILE");
}

TEST_F(DataBuffers, UnreadableAndEmptyFiles) {
    const auto& dir = records_.UseWorkingDirectory();
    Commands->LogMode = 100;
    AddStringToReFeed("old", 0, nullptr, 0, 0);
    EXPECT_EQ(ReadFileToHeap(dir.file("missing").c_str(), 0, nullptr), nullptr);
    EXPECT_NE(records_.Log().find("macro file not found"), std::string::npos);
    EXPECT_EQ(ChainText(ParseStruct->ReFeedChain), "old");

    // An empty file adds nothing; the result is the refeed chain as it was.
    WriteFile(dir.file("empty"), "");
    EXPECT_EQ(ReadFileToHeap(dir.file("empty").c_str(), 0, nullptr), ParseStruct->ReFeedChain);
    EXPECT_EQ(ChainText(ParseStruct->ReFeedChain), "old");
    EXPECT_NE(records_.Log().find("0 real printing bytes loaded"), std::string::npos);
}

TEST_F(DataBuffers, MemoryShortageKeepsWhatWasRead) {
    TempDir dir;
    WriteFile(dir.file("f"), Bytes(10000));
    SetAllocationFailureForTests(3);  // the third block cannot be had
    ReadFileToHeap(dir.file("f").c_str(), 0, nullptr);
    EXPECT_EQ(ChainLengths(ParseStruct->ReFeedChain), (std::vector<std::uint32_t>{4096, 4096}));
}

TEST_F(DataBuffers, EncipheredFileIsReadPlainOnlyWithAKey) {
    TempDir dir;
    const std::string plain = Bytes(9000);
    const char* key = "1234 5678 123 45678";
    DataBuffer* source = AddStringToReFeed(plain.data(), static_cast<std::uint32_t>(plain.size()), nullptr, 0, 0);
    ParseStruct->ReFeedChain = nullptr;
    DataBuffer* enciphered = EncryptCompleteArray(source, key);
    if (enciphered == source) {
        FreeDataBufferChain(source);
        GTEST_SKIP() << "the cipher is not built yet";
    }
    WriteHeapToFile(dir.file("f").c_str(), enciphered, 1);
    FreeDataBufferChain(source);
    const std::string onDisk = ReadFile(dir.file("f"));
    ASSERT_EQ(onDisk.substr(0, 3), "TSD");

    // Without any key the file is taken as it is.
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 0, nullptr)), onDisk);
    FreeDataBufferChain(ParseStruct->ReFeedChain);
    ParseStruct->ReFeedChain = nullptr;

    // With the key text given.
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 0, key)), plain);
    FreeDataBufferChain(ParseStruct->ReFeedChain);
    ParseStruct->ReFeedChain = nullptr;

    // With the job's own key; the job's cipher state is put back afterwards.
    InitEncryptionVars(key);
    const std::uint8_t found = ParseStruct->EncryptionFoundKeys;
    const CipherKeyState state = ParseStruct->DecryptState;
    ASSERT_EQ(found, 1);
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 0, nullptr)), plain);
    EXPECT_EQ(ParseStruct->EncryptionFoundKeys, found);
    EXPECT_EQ(ParseStruct->DoDecryption, 0);
    EXPECT_EQ(ParseStruct->DoDecryptionFirstBytesRead, 0);
    EXPECT_EQ(std::memcmp(&ParseStruct->DecryptState, &state, sizeof state), 0);
    InitEncryptionVars(nullptr);
}

TEST_F(DataBuffers, CipherStateIsPutBackAfterAFile) {
    TempDir dir;
    WriteFile(dir.file("f"), "TSDxyz");
    ParseStruct->EncryptionFoundKeys = 0;
    ParseStruct->DoDecryption = 1;
    ParseStruct->DoDecryptionFirstBytesRead = 1;
    ParseStruct->EncryptOutput = 1;
    ParseStruct->EncryptHeaderWritten = 1;
    ParseStruct->DecryptState.Counter = 7;
    // No key loaded: the marker and everything behind it stay as they are.
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 0, nullptr)), "TSDxyz");
    EXPECT_EQ(ParseStruct->DoDecryption, 1);
    EXPECT_EQ(ParseStruct->DoDecryptionFirstBytesRead, 1);
    EXPECT_EQ(ParseStruct->EncryptOutput, 1);
    EXPECT_EQ(ParseStruct->EncryptHeaderWritten, 1);
    EXPECT_EQ(ParseStruct->DecryptState.Counter, 7);
}

TEST_F(DataBuffers, ChainIsWrittenToAFile) {
    const auto& dir = records_.UseWorkingDirectory();
    DataBuffer* a = GetNewDataBuffer(3);
    DataBuffer* b = GetNewDataBuffer(2);
    std::memcpy(a->Data, "abc", 3);
    std::memcpy(b->Data, "de", 2);
    a->HeapAktLen = 2;  // the whole length is written, not only the unread part
    a->Next = b;
    WriteHeapToFile(dir.file("out").c_str(), a, 0);
    EXPECT_EQ(ReadFile(dir.file("out")), "abcde");

    // Failures are logged; the free flag frees the chain all the same.
    WriteHeapToFile(dir.file("no/such/out").c_str(), a, 0);
    EXPECT_NE(records_.Log().find("Could not open to write HPS file"), std::string::npos);
    WriteHeapToFile("/dev/full", a, 1);
    EXPECT_NE(records_.Log().find("WriteHeapToFile() write error"), std::string::npos);
}

TEST_F(DataBuffers, RestBufferInFrontOrBehind) {
    struct Case { std::uint8_t mode; const char* expected; } cases[] = {{1, "ABCD"}, {0, "CDAB"}, {2, "CDAB"}};
    for (const auto& c : cases) {
        std::uint8_t* block = nullptr;
        std::uint32_t len = AddToRestBuffer(&block, 0, reinterpret_cast<const std::uint8_t*>("CD"), 2, 0);
        ASSERT_EQ(len, 2u);
        len = AddToRestBuffer(&block, len, reinterpret_cast<const std::uint8_t*>("AB"), 2, c.mode);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), len), c.expected) << int(c.mode);
        EXPECT_EQ(ts_blocksize(block), 4u);
        ts_free(block);
    }
}

TEST_F(DataBuffers, RestBufferRefusals) {
    std::uint8_t* block = nullptr;
    EXPECT_EQ(AddToRestBuffer(&block, 0, nullptr, 5, 0), 0u);
    EXPECT_EQ(AddToRestBuffer(&block, 0, reinterpret_cast<const std::uint8_t*>("x"), 0, 0), 0u);
    EXPECT_EQ(block, nullptr);
    // A null block counts as empty whatever length is given.
    EXPECT_EQ(AddToRestBuffer(&block, 77, reinterpret_cast<const std::uint8_t*>("x"), 1, 0), 1u);

    SetAllocationFailureForTests(1);
    EXPECT_EQ(AddToRestBuffer(&block, 1, reinterpret_cast<const std::uint8_t*>("y"), 1, 0), 1u);
    SetAllocationFailureForTests(1);
    EXPECT_EQ(AddToRestBuffer(&block, 1, reinterpret_cast<const std::uint8_t*>("y"), 1, 1), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 1), "x");

    // Bytes taken from the rest buffer itself survive its growth.
    std::uint32_t len = AddToRestBuffer(&block, 1, reinterpret_cast<const std::uint8_t*>("yz"), 2, 0);
    len = AddToRestBuffer(&block, len, block, len, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), len), "xyzxyz");
    ts_free(block);
}

TEST_F(DataBuffers, RestBufferStaysUnderTheCeiling) {
    const auto& dir = records_.UseWorkingDirectory();
    ParseStruct->QOR_MAX_HEAP = 1000000;
    // At most 1,000,000 - 200,000 - 1 bytes.
    const std::vector<std::uint8_t> bytes(800000, 'q');
    std::uint8_t* block = nullptr;
    EXPECT_EQ(AddToRestBuffer(&block, 0, bytes.data(), 800000, 0), 0u);
    EXPECT_NE(records_.Log().find("AddToRestBuffer() out of range"), std::string::npos);
    std::uint32_t len = AddToRestBuffer(&block, 0, bytes.data(), 799990, 0);
    EXPECT_EQ(len, 799990u);
    EXPECT_EQ(AddToRestBuffer(&block, len, bytes.data(), 10, 1), len);
    len = AddToRestBuffer(&block, len, bytes.data(), 9, 1);
    EXPECT_EQ(len, 799999u);
    ts_free(block);
    block = nullptr;

    // A ceiling below the reserve refuses everything; unsigned arithmetic
    // would wrap round here and lift the limit.
    for (std::uint32_t ceiling : {0u, 150000u, 200000u, 200001u}) {
        ParseStruct->QOR_MAX_HEAP = ceiling;
        EXPECT_EQ(AddToRestBuffer(&block, 0, bytes.data(), 1, 0), 0u) << ceiling;
        EXPECT_EQ(block, nullptr);
    }
    ParseStruct->QOR_MAX_HEAP = 200002;
    EXPECT_EQ(AddToRestBuffer(&block, 0, bytes.data(), 1, 0), 1u);
    ts_free(block);
    (void)dir;
}

TEST_F(DataBuffers, RestBufferHandsOutItsFront) {
    std::uint8_t* block = nullptr;
    std::uint32_t len = AddToRestBuffer(&block, 0, reinterpret_cast<const std::uint8_t*>("0123456789"), 10, 0);
    std::uint8_t out[16] = {};

    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 0, &block, &len), 0u);
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 4, &block, &len), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "0123");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 6), "456789");
    EXPECT_EQ(ts_blocksize(block), 10u);  // keeps its allocation

    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 10, &block, &len), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "456789");
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 10, &block, &len), 0u);

    // Exactly the space: all of it, and the block is freed.
    len = AddToRestBuffer(&block, 0, reinterpret_cast<const std::uint8_t*>("abcd"), 4, 0);
    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 4, &block, &len), 4u);
    EXPECT_EQ(block, nullptr);
}

}  // namespace qor
