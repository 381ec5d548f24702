/*
 * Checks how ReadFileToHeap turns a file into a chain of data buffers and joins it to
 * BaseParse().ReFeedChain, before or behind what is there, depending on the mode. The cases cover
 * block sizes, missing and empty files, a shortage of memory, and enciphered files read with and
 * without a key. The chain is global, so a test that reads several times frees it and sets it to
 * null in between; otherwise the next file would be joined to the old blocks.
 */
#include "io/refeed_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "support/data_chains.h"
#include "support/run_process.h"
#include "support/failing_allocation.h"

namespace qor {

using test::Bytes;
using test::ChainLengths;
using test::ChainText;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

namespace {

// Each test gives back every byte it took.
class RefeedFiles : public test::DataChainTest {};

}  // namespace

// A block holds at most MAX_READBUFFER bytes and the last one only the rest: 10000 is 4096 + 4096
// + 1808, or with 3000 three full blocks and 1000.
TEST_F(RefeedFiles, FileIsReadInBlocksOfTheReadBufferSize) {
    TempDir dir;
    const std::string data = Bytes(10000);
    WriteFile(dir.file("f"), data);
    ASSERT_EQ(IoParse().MAX_READBUFFER, 4096u);
    DataBuffer* head = ReadFileToHeap(dir.file("f").c_str(), 0, nullptr);
    ASSERT_EQ(head, BaseParse().ReFeedChain);
    EXPECT_EQ(ChainLengths(head), (std::vector<std::uint32_t>{4096, 4096, 1808}));
    // The read position of each block is at its start, so whoever reads the chain gets all of the
    // bytes.
    for (const DataBuffer* d = head; d != nullptr; d = d->Next) EXPECT_EQ(d->HeapAktLen, 0u);
    EXPECT_EQ(ChainText(head), data);

    IoParse().MAX_READBUFFER = 3000;
    // Freeing does not reset the global pointer, so it is cleared by hand before the next read
    // joins blocks to it.
    FreeDataBufferChain(BaseParse().ReFeedChain);
    BaseParse().ReFeedChain = nullptr;
    EXPECT_EQ(ChainLengths(ReadFileToHeap(dir.file("f").c_str(), 2, nullptr)),
              (std::vector<std::uint32_t>{3000, 3000, 3000, 1000}));
}

TEST_F(RefeedFiles, FileGoesInFrontOfTheRefeedChainExceptInMode3) {
    TempDir dir;
    WriteFile(dir.file("f"), "FILE");
    struct Case { std::uint8_t mode; const char* expected; } cases[] = {
        {0, "FILEold"}, {1, "FILEold"}, {2, "FILEold"}, {3, "oldFILE"}};
    for (const auto& c : cases) {
        // Puts "old" into the empty chain, so the result shows on which side the file was joined.
        AddStringToReFeed("old", 0, nullptr, 0, 0);
        DataBuffer* head = ReadFileToHeap(dir.file("f").c_str(), c.mode, nullptr);
        EXPECT_EQ(head, BaseParse().ReFeedChain);
        EXPECT_EQ(ChainText(head), c.expected) << int(c.mode);
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
    }
    // With an empty refeed chain the file becomes it.
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 3, nullptr)), "FILE");
}

TEST_F(RefeedFiles, UnreadableAndEmptyFiles) {
    const auto& dir = records_.UseWorkingDirectory();
    BaseCommands().LogMode = 100;
    AddStringToReFeed("old", 0, nullptr, 0, 0);
    // A missing file gives null, while an empty one gives the existing chain, so a caller can tell
    // the two apart. Both leave "old" in place.
    EXPECT_EQ(ReadFileToHeap(dir.file("missing").c_str(), 0, nullptr), nullptr);
    EXPECT_NE(records_.Log().find("macro file not found"), std::string::npos);
    EXPECT_EQ(ChainText(BaseParse().ReFeedChain), "old");

    // An empty file adds nothing; the result is the refeed chain as it was.
    WriteFile(dir.file("empty"), "");
    EXPECT_EQ(ReadFileToHeap(dir.file("empty").c_str(), 0, nullptr), BaseParse().ReFeedChain);
    EXPECT_EQ(ChainText(BaseParse().ReFeedChain), "old");
    EXPECT_NE(records_.Log().find("0 real printing bytes loaded"), std::string::npos);
}

TEST_F(RefeedFiles, MemoryShortageKeepsWhatWasRead) {
    TempDir dir;
    WriteFile(dir.file("f"), Bytes(10000));
    // Two blocks of 4096 bytes are read before the failure; they stay in the chain and the last
    // 1808 bytes of the file are missing.
    test::FailAllocation(3);  // the third block cannot be had
    ReadFileToHeap(dir.file("f").c_str(), 0, nullptr);
    EXPECT_EQ(ChainLengths(BaseParse().ReFeedChain), (std::vector<std::uint32_t>{4096, 4096}));
}

TEST_F(RefeedFiles, EncipheredFileIsReadPlainOnlyWithAKey) {
    TempDir dir;
    const std::string plain = Bytes(9000);
    const char* key = "1234 5678 123 45678";
    // Used here only to build a chain from a string. Clearing ReFeedChain afterwards detaches it,
    // so this test has to free it itself.
    DataBuffer* source = AddStringToReFeed(plain.data(), static_cast<std::uint32_t>(plain.size()), nullptr, 0, 0);
    BaseParse().ReFeedChain = nullptr;
    DataBuffer* enciphered = EncryptCompleteArray(source, key);
    // Getting the source chain back means that nothing was enciphered. There is then one chain,
    // not two, and it is freed once before the skip.
    if (enciphered == source) {
        FreeDataBufferChain(source);
        GTEST_SKIP() << "the cipher is not built yet";
    }
    std::string encipheredBytes;
    for (const DataBuffer* d = enciphered; d != nullptr; d = d->Next)
        encipheredBytes.append(reinterpret_cast<const char*>(d->Data), d->HeapLen);
    FreeDataBufferChain(enciphered);
    WriteFile(dir.file("f"), encipheredBytes);
    FreeDataBufferChain(source);
    const std::string onDisk = ReadFile(dir.file("f"));
    // The enciphered file starts with this three-byte marker; the read below without a key returns
    // it along with the rest.
    ASSERT_EQ(onDisk.substr(0, 3), "TSD");

    // Without any key the file is taken as it is.
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 0, nullptr)), onDisk);
    FreeDataBufferChain(BaseParse().ReFeedChain);
    BaseParse().ReFeedChain = nullptr;

    // With the key text given.
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 0, key)), plain);
    FreeDataBufferChain(BaseParse().ReFeedChain);
    BaseParse().ReFeedChain = nullptr;

    // With the job's own key; the job's cipher state is put back afterwards.
    InitEncryptionVars(key);
    // Copied before the read, because deciphering a file uses the same global state as the job's
    // own data.
    const std::uint8_t found = CodecParse().EncryptionFoundKeys;
    const CipherKeyState state = CodecParse().DecryptState;
    ASSERT_EQ(found, 1);
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 0, nullptr)), plain);
    EXPECT_EQ(CodecParse().EncryptionFoundKeys, found);
    EXPECT_EQ(CodecParse().DoDecryption, 0);
    EXPECT_EQ(CodecParse().DoDecryptionFirstBytesRead, 0);
    EXPECT_EQ(std::memcmp(&CodecParse().DecryptState, &state, sizeof state), 0);
    InitEncryptionVars(nullptr);
}

// The fields get values other than zero on purpose: a read that cleared the state instead of
// putting it back would be noticed.
TEST_F(RefeedFiles, CipherStateIsPutBackAfterAFile) {
    TempDir dir;
    WriteFile(dir.file("f"), "TSDxyz");
    CodecParse().EncryptionFoundKeys = 0;
    CodecParse().DoDecryption = 1;
    CodecParse().DoDecryptionFirstBytesRead = 1;
    CodecParse().EncryptOutput = 1;
    CodecParse().EncryptHeaderWritten = 1;
    CodecParse().DecryptState.Counter = 7;
    // No key loaded: the marker and everything behind it stay as they are.
    EXPECT_EQ(ChainText(ReadFileToHeap(dir.file("f").c_str(), 0, nullptr)), "TSDxyz");
    EXPECT_EQ(CodecParse().DoDecryption, 1);
    EXPECT_EQ(CodecParse().DoDecryptionFirstBytesRead, 1);
    EXPECT_EQ(CodecParse().EncryptOutput, 1);
    EXPECT_EQ(CodecParse().EncryptHeaderWritten, 1);
    EXPECT_EQ(CodecParse().DecryptState.Counter, 7);
}

}  // namespace qor
