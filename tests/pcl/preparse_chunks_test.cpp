/*
 * Checks the UTF-8 encoder and the edits made to a job held as a chain of chunks: one insertion
 * that may enlarge a chunk, and a run of ordered replacements through an editor. The list tests
 * share one pattern, because the chunk list and the memory settings are reached through global
 * accessors: build a StateRecords, load bytes with HoldJob, edit, read back with HeldJob, and
 * release the list before leaving. The remaining tests cover an insertion that meets the memory
 * ceiling and the copy of the held bytes to a file.
 */
#include "io/input_source.h"
#include "pcl/preparse_chunks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "io/io_fields.h"
#include "pcl/preparse_test_support.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

// The explicit length limits the comparison to the bytes the encoder reports; the zero behind them
// is checked separately.
std::string Bytes(const std::uint8_t* b, std::uint32_t n) { return std::string(reinterpret_cast<const char*>(b), n); }

TEST(EncodeUtf8, TheFormsOfRfc2279) {
    struct Case {
        std::uint32_t code;
        std::string bytes;
    };
    // Up to U+10FFFF as any UTF-8 encoder writes them; above, the five- and
    // six-byte forms of RFC 2279 (lead bytes F8 and FC).
    const std::vector<Case> cases = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0xC4, "\xC3\x84"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // Seven bytes hold the longest form, six bytes, and the terminating zero. The length
        // starts at 99, which no encoding gives, so an encoder that failed to set it would be
        // noticed. Example: 0xC4 is 00011 000100 in groups of five and six bits, giving C3 84.
        std::uint8_t buffer[7];
        std::uint32_t length = 99;
        encode_utf8(buffer, &length, c.code);
        EXPECT_EQ(Bytes(buffer, length), c.bytes) << std::hex << c.code;
        EXPECT_EQ(buffer[length], 0) << std::hex << c.code;
    }
    std::uint8_t buffer[7];
    std::uint32_t length = 99;
    // The six-byte form carries 1 + 5 * 6 = 31 bits, so a code with bit 31 set gives length 0.
    // Code 0 is a character of one zero byte, which only the length tells apart from that refusal.
    encode_utf8(buffer, &length, 0x80000000u);
    EXPECT_EQ(length, 0u);
    encode_utf8(buffer, &length, 0);
    EXPECT_EQ(length, 1u);
}

TEST(PreparseChunkEdits, InsertionsKeepTheListValid) {
    test::StateRecords records;
    test::HoldJob("abcdefgh", 4);  // "abcd" "efgh"
    // The link to the second chunk lives in the first, which may move too.
    DataBuffer** second = &PreparseChunkList()->Next;
    // The chunk is full: it grows (and may move), and the first chunk's link follows.
    EXPECT_EQ(growListElemAndInsertAtIndex(second, 1, reinterpret_cast<const std::uint8_t*>("XYZ"), 0), 4u);
    // Index 1 plus three inserted bytes gives the returned 4, the position just behind the
    // insertion. A length argument of 0 means that the terminating zero of the text sets the
    // count.
    EXPECT_EQ(test::HeldJob(), "abcdeXYZfgh");
    EXPECT_GE((*second)->HeapLen, (*second)->HeapAktLen);
    // A second insertion fits into the slack.
    DataBuffer* before = *second;
    EXPECT_EQ(growListElemAndInsertAtIndex(second, 0, reinterpret_cast<const std::uint8_t*>("01"), 2), 2u);
    // An unchanged pointer shows that this insertion did not move the chunk.
    EXPECT_EQ(*second, before);
    EXPECT_EQ(test::HeldJob(), "abcd01eXYZfgh");
    // Nothing to insert, or no bytes: the index comes back unchanged.
    EXPECT_EQ(growListElemAndInsertAtIndex(second, 3, reinterpret_cast<const std::uint8_t*>(""), 0), 3u);
    // A null text inserts nothing even though the length says 4.
    EXPECT_EQ(growListElemAndInsertAtIndex(second, 3, nullptr, 4), 3u);

    test::ReleaseHeldJob();
}

TEST(PreparseChunkEdits, AnEditorRewritesEachChunkOnceWhateverItsEdits) {
    test::StateRecords records;
    // Random edits in rising order over a chain, checked against the same
    // edits made on a plain string.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string job;
        const int length = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < length; ++i) job += static_cast<char>('a' + random() % 26);
        // Sizes from 1 to 40 against jobs of 1 to 300 bytes give chains from a single chunk up to
        // one chunk per byte.
        const std::uint32_t chunkSize = 1 + random() % 40;
        test::HoldJob(job, chunkSize);
        std::string expected;
        std::uint64_t inputBase = 0;
        {
            // The inner block ends the editor before the list is read back and freed. The loop
            // stops only when chunk() returns null, so it relies on Finish moving on to the next
            // chunk.
            ChunkEditor editor(PreparseChunkListHead());
            while (DataBuffer* chunk = editor.chunk()) {
                const std::uint32_t n = chunk->HeapAktLen;
                // The copy is taken before any edit, because positions passed to Replace count in
                // the chunk as it was, not in the text already changed.
                const std::string input(reinterpret_cast<const char*>(chunk->Data), n);
                std::uint32_t at = 0;
                while (at <= n) {
                    const std::uint32_t from = at + random() % 5;
                    if (from > n) break;
                    const std::uint32_t to = from + random() % 3 > n ? n : from + random() % 3;
                    const std::string text(random() % 4, static_cast<char>('A' + random() % 26));
                    expected += input.substr(at, from - at);
                    ASSERT_TRUE(editor.Replace(from, to, text));
                    expected += text;
                    at = to;
                    // An insertion at the chunk end leaves at equal to n, so without this break
                    // the loop could come round for more edits there.
                    if (from == n) break;
                }
                if (at < n) expected += input.substr(at);
                inputBase += n;
                editor.Finish();
            }
        }
        EXPECT_EQ(test::HeldJob(), expected) << "round " << round;
        test::ReleaseHeldJob();
    }
}

TEST(PreparseChunkEdits, AnEditBeforeAnEarlierOneIsRefused) {
    test::StateRecords records;
    test::HoldJob("abcdef");
    ChunkEditor editor(PreparseChunkListHead());
    EXPECT_TRUE(editor.Replace(3, 4, "XY"));
    // The first edit used up the input before position 4, so one starting at 1 comes too late. The
    // refusal must leave the accepted edit intact.
    EXPECT_FALSE(editor.Replace(1, 2, "Z"));
    editor.Finish();
    EXPECT_EQ(test::HeldJob(), "abcXYef");
    test::ReleaseHeldJob();
}

TEST(PreparseChunkEdits, GrowthStopsAtTheMemoryCeiling) {
    test::StateRecords records;
    test::HoldJob("abcd");
    // The ceiling is set 8 bytes above what is in use, so growing the full chunk by 10 bytes must
    // fail. The caller then gets back the index it passed, here 0.
    BaseParse().QOR_MAX_HEAP = static_cast<std::uint32_t>(TotalNeededHeap + 8);
    EXPECT_EQ(growListElemAndInsertAtIndex(PreparseChunkListHead(), 0,
                                           reinterpret_cast<const std::uint8_t*>("0123456789"), 0),
              0u);
    EXPECT_EQ(test::HeldJob(), "abcd");
    BaseParse().QOR_MAX_HEAP = 1000000000u;
    test::ReleaseHeldJob();
}

TEST(PreparseCacheFile, WrittenWithMode0600AndNeverThroughALink) {
    test::StateRecords records;
    test::TempDir dir;
    // Chunks of 5 split the 14 bytes into 5, 5 and 4, so the file is right only if the whole chain
    // is written in order.
    test::HoldJob("held job bytes", 5);
    const std::string path = dir.file("preparse-cache");
    ASSERT_TRUE(writeout_preparse_cache_for_debugging(path.c_str()));
    EXPECT_EQ(test::ReadFile(path), "held job bytes");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The link points to an existing file with known content. A writer that followed it would
    // replace "keep", so both the return value and the target are checked.
    const std::string target = dir.file("elsewhere");
    test::WriteFile(target, "keep");
    const std::string link = dir.file("linked");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(writeout_preparse_cache_for_debugging(link.c_str()));
    EXPECT_EQ(test::ReadFile(target), "keep");
    test::ReleaseHeldJob();
}

}  // namespace
}  // namespace qor
