/*
 * Runs the pre-parse pass over real files and checks what the later conversion would meet. A
 * fixture writes a job and a configuration, loads the configuration, and puts the open descriptor
 * into the global parse state; PreParsing then works from that state without arguments. Tests look
 * at the state value it leaves, the held chunks, the page count and the file position, and then
 * read the job back through the raw reader. The last test calls the placement of the first-page
 * marker directly on held bytes.
 */
#include "io/input_source.h"
#include "pcl/preparser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/globals.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparse_test_support.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::E;
using test::kMarker;

// Plain text is taken as PCL by the pass (RunThroughPreparser), and it has no
// set-up head, so the first-page marker has no place in these jobs.
const std::string kGlobal = "[GLOBAL]\nRunThroughPreparser=ON\nQOR_SEARCHCOMMANDINDATASTREAM=OFF\n";

// Sets up one job for PreParsing and takes it down again. It works through global state (input
// handle, configuration, chunk list), so only one object may be alive at a time; tests with
// several jobs give each its own scope.
class Pass {
public:
    // The order matters: both files have to exist and Command_FileName has to be set before
    // StartIniHandler reads the configuration. The state value 1 asks for the pass; a test that
    // wants it refused overwrites it afterwards.
    Pass(const std::string& job, const std::string& configuration) {
        dir_ = &records_.UseWorkingDirectory();
        test::WriteFile(dir_->file("job.prn"), job);
        test::WriteFile(dir_->file("qor.ini"), configuration);
        Command_FileName = dir_->file("qor.ini").c_str();
        StartIniHandler("");
        fd_ = ::open(dir_->file("job.prn").c_str(), O_RDONLY);
        BaseParse().InputHandle = fd_;
        PclParse().PREPARSING = 1;
    }
    // The handle is taken out of the global state before the descriptor is closed, so nothing
    // there refers to a closed file. The chunks are freed while records_ still exists, since
    // members go only after this body.
    ~Pass() {
        BaseParse().InputHandle = kNoHandle;
        test::ReleaseHeldJob();
        ExitIniHandler();
        Command_FileName.clear();
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Everything the raw reader gives, in reads of the size.
    std::string ReadAll(std::uint32_t size = 4096) {
        std::string out;
        std::vector<std::uint8_t> buffer(size);
        for (;;) {
            // Zero is the end of the data and a negative value an error. Both return what has
            // arrived so far, so a failed read shows up as a short string in the comparison.
            const std::int32_t r = readSomeDataFromInput(fd_, buffer.data(), size);
            if (r <= 0) return out;
            out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(r));
        }
    }
    // A seek by 0 from the current position reports the offset without moving it.
    off_t Position() const { return ::lseek(fd_, 0, SEEK_CUR); }
    int fd() const { return fd_; }
    static std::string PageCount() {
        char value[64] = {};
        return GetVariable("#PREPARSEPAGECOUNT#", value, sizeof value);
    }
    std::string Log() const { return records_.Log(); }
    const test::TempDir& Dir() const { return *dir_; }

private:
    test::StateRecords records_;
    // Not owned: it points to the directory handed out by records_.
    const test::TempDir* dir_ = nullptr;
    int fd_ = -1;
};

// Builds the expected bytes by putting the marker before each form feed. That fits plain text
// only, as it knows nothing of escape sequences or binary data.
std::string Marked(const std::string& job) {
    std::string out;
    for (char c : job) {
        if (c == '\f') out += kMarker;
        out += c;
    }
    return out;
}

// Pages of text with a form feed every 1,000 bytes.
std::string Pages(std::size_t bytes) {
    std::string job;
    while (job.size() < bytes) {
        // The letter changes from page to page and repeats after 26 pages, so bytes that were lost
        // or swapped show up in a comparison.
        job.append(999, static_cast<char>('a' + job.size() / 1000 % 26));
        job += '\f';
    }
    // The last page is cut to the wanted size and may lose its form feed: 61,441 bytes hold 61
    // form feeds, not 62.
    job.resize(bytes);
    return job;
}

TEST(PreParsing, HoldsTheJobWritesTheMarkersAndServesItToTheReader) {
    const std::string job = Pages(150000);
    Pass pass(job, kGlobal + "[P]\nINSERTONTOPOFPAGE=x\n");
    PreParsing();
    EXPECT_EQ(PclParse().PREPARSING, 5);
    EXPECT_EQ(InputCompletelyInMemory(), 1);
    EXPECT_EQ(Pass::PageCount(), "150");
    // The pass has read the file but must put it back to the start.
    EXPECT_EQ(pass.Position(), 0);
    for (const DataBuffer* d = PreparseChunkList(); d != nullptr; d = d->Next) EXPECT_EQ(d->ReadIndex, 0u);
    EXPECT_EQ(test::HeldJob(), Marked(job));
    EXPECT_EQ(pass.ReadAll(), Marked(job));
    // Reading uses up the held chunks, so HeldJob has to be called before ReadAll.
    EXPECT_EQ(PreparseChunkList(), nullptr);
}

TEST(PreParsing, ChunksOfTheFullSizeAndALastPart) {
    for (std::size_t size : {std::size_t{61440}, std::size_t{61441}, std::size_t{10}}) {
        const std::string job = Pages(size);
        Pass pass(job, kGlobal);
        PreParsing();
        std::vector<std::uint32_t> lengths;
        for (const DataBuffer* d = PreparseChunkList(); d != nullptr; d = d->Next)
            lengths.push_back(d->HeapAktLen);
        // A full chunk is followed by another even when nothing is left: 61,440 bytes give lengths
        // 61,440 and 0, one byte more gives 61,440 and 1, and 10 bytes give a single short chunk.
        const std::vector<std::uint32_t> expected =
            size == 61440 ? std::vector<std::uint32_t>{61440, 0}
                          : size == 61441 ? std::vector<std::uint32_t>{61440, 1} : std::vector<std::uint32_t>{10};
        EXPECT_EQ(lengths, expected) << size;
        EXPECT_EQ(pass.ReadAll(1000), job) << size;
    }
}

TEST(PreParsing, AJobAboveTheCeilingIsHeldInPartAndReadOnFromWhereTheHeldPartEnds) {
    const std::string job = Pages(1500000);
    Pass pass(job, kGlobal + "[P]\nINSERTONPREVIOUSPAGE=x\n");
    BaseParse().QOR_MAX_HEAP = 1000000;
    PreParsing();
    EXPECT_EQ(InputCompletelyInMemory(), 0);
    EXPECT_EQ(Pass::PageCount(), "1500") << "pages counted to the end of the file";
    // The offset counts the job's own bytes, not the inserted markers. If it included them, the
    // reader would skip part of the job after the held chunks.
    EXPECT_EQ(pass.Position(), 1000000);
    EXPECT_EQ(test::HeldJob(), Marked(job.substr(0, 1000000)));
    // The first 1,000 pages carry markers and the other 500 come straight from the file without
    // them.
    EXPECT_EQ(pass.ReadAll(), Marked(job.substr(0, 1000000)) + job.substr(1000000)) << "markers only in the held part";
}

TEST(PreParsing, AFilePositionBeyondTheStartScansTheFileDirectly) {
    const std::string job = Pages(25000);
    Pass pass(job, kGlobal + "[P]\nINSERTONTOPOFPAGE=x\n");
    ASSERT_EQ(::lseek(pass.fd(), 7, SEEK_SET), 7);
    PreParsing();
    EXPECT_EQ(PclParse().PREPARSING, 5);
    EXPECT_EQ(PreparseChunkList(), nullptr);
    // The seven bytes passed over contain no form feed, so the count is still 25.
    EXPECT_EQ(Pass::PageCount(), "25");
    // The scan reads to the end and then returns to where it found the file, not to offset 0.
    EXPECT_EQ(pass.Position(), 7);
    EXPECT_NE(pass.Log().find("PreParsing: file position not at 0"), std::string::npos);
}

TEST(PreParsing, OnlyWhenWantedAndNotForStandardInputOrAPipe) {
    {
        Pass pass("A\f", kGlobal);
        PclParse().PREPARSING = 0;
        PreParsing();
        EXPECT_EQ(PclParse().PREPARSING, 6);
        EXPECT_EQ(PreparseChunkList(), nullptr);
    }
    {
        Pass pass("A\f", kGlobal);
        // Only the global handle is replaced; the descriptor of the job file stays with the
        // fixture, which closes it.
        BaseParse().InputHandle = kStdHandle;
        PreParsing();
        EXPECT_EQ(PclParse().PREPARSING, 5);
        EXPECT_EQ(PreparseChunkList(), nullptr);
        EXPECT_EQ(Pass::PageCount(), "0");
    }
    {
        // A pipe cannot be read twice: the pass leaves it to the conversion.
        Pass pass("", kGlobal);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // Four bytes fit into the pipe's buffer, so the write does not wait for a reader. The
        // write end is closed next, so a read beyond them meets the end instead of blocking.
        ASSERT_EQ(::write(ends[1], "A\fB\f", 4), 4);
        ::close(ends[1]);
        BaseParse().InputHandle = ends[0];
        PreParsing();
        EXPECT_EQ(PreparseChunkList(), nullptr);
        char rest[8] = {};
        // All four bytes are still there, which shows that the pass took nothing from the pipe.
        EXPECT_EQ(::read(ends[0], rest, sizeof rest), 4);
        EXPECT_STREQ(rest, "A\fB\f");
        ::close(ends[0]);
    }
}

TEST(PreParsing, OnlyPclJobsArePreParsed) {
    struct Case {
        const char* what;
        std::string job;
        std::string configuration;
        int state;
    };
    // Without RunThroughPreparser the language test alone decides. The PostScript and PDF cases
    // use kGlobal instead, to show that the switch does not override a language that was
    // recognised.
    const std::string plain = "[GLOBAL]\nQOR_SEARCHCOMMANDINDATASTREAM=OFF\n";
    const std::vector<Case> cases = {
        {"PostScript", "%!PS-Adobe-3.0\n/Helvetica findfont\nshowpage\n" + std::string(100, ' '), kGlobal, 6},
        {"PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n" + std::string(100, ' '), kGlobal, 6},
        // Too short for the language test to tell.
        {"nothing recognised", "a few words\f", plain, 6},
        {"nothing recognised, with RunThroughPreparser", "a few words\f", kGlobal, 5},
        {"PCL", E + "E" + E + "&l0O" + E + "(s3B" + "text\f" + std::string(100, 'x'), plain, 5},
    };
    for (const Case& c : cases) {
        Pass pass(c.job, c.configuration);
        PreParsing();
        EXPECT_EQ(PclParse().PREPARSING, c.state) << c.what;
        // In these cases state 5 goes with a held job and state 6 with none. Either way the reader
        // must deliver the job unchanged, from held chunks or from the file.
        EXPECT_EQ(PreparseChunkList() != nullptr, c.state == 5) << c.what;
        EXPECT_EQ(pass.Position(), 0) << c.what;
        EXPECT_EQ(pass.ReadAll(), c.job) << c.what;
    }
}

TEST(PreParsing, TheTextsOfTheFirstPageWaitBehindTheSetUpHead) {
    const std::string head = E + "%-12345X@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + E + "&l1O" + E + "&l26A";
    const std::string job = head + E + "&l0E" + "first page\fsecond page\f";
    Pass pass(job, kGlobal + "[P]\nINSERTONTOPOFPAGE=x\n");
    PreParsing();
    // The first-page marker goes between the set-up commands and ESC & l 0 E. The page markers
    // before the form feeds are written as well, so the two kinds appear side by side.
    EXPECT_EQ(test::HeldJob(), head + E + ")s-1986Z" + E + "&l0E" + "first page" + kMarker + "\fsecond page" + kMarker +
                                   "\f");
}

TEST(PreParsing, WritesTheCacheIntoTheWorkingDirectory) {
    const std::string job = Pages(3000);
    Pass pass(job, kGlobal + "[P]\nINSERTONTOPOFPAGE=x\n");
    PclParse().WRITEPREPARSECACHE = 1;
    PreParsing();
    const std::string path = pass.Dir().file("preparse-cache");
    // The file contains the page markers, so it is written after the scan has put them in.
    EXPECT_EQ(test::ReadFile(path), Marked(job));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PreParsing, NoCacheFileWithoutAWorkingDirectory) {
    test::TempDir cwd;
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
    {
        Pass pass("A\f", kGlobal);
        // Cleared only after the fixture has set it. The test runs inside an empty temporary
        // directory, where a file written to a bare name would be found.
        WorkingDirectory.clear();
        PclParse().WRITEPREPARSECACHE = 1;
        PreParsing();
        EXPECT_NE(PreparseChunkList(), nullptr);
    }
    EXPECT_FALSE(test::FileExists(cwd.file("preparse-cache")));
    // Going back comes before cwd is destroyed, so the process does not stand in a directory that
    // is being removed.
    ASSERT_EQ(::chdir(previous), 0);
}

TEST(PreParsing, RemapsSoftFontsOfAJobHeldWhole) {
    const std::string job = test::DefineFont(5) + test::DownloadCharacter(65, 98) + E + "(5XA\f";
    Pass pass(job, kGlobal + "[GLOBAL2]\nCONVERTSOFTFONT2ISO=ON\n");
    PclParse().CONVERTSOFTFONT2ISO = 1;
    PreParsing();
    const std::string held = test::HeldJob();
    // The new character code follows the old one, and the last code set before the download
    // counts, so the glyph lands at 196 instead of 65.
    EXPECT_NE(held.find(E + "*c65E" + E + "*c196E"), std::string::npos);
    // The text has to follow the moved character: code 65 becomes 196, sent as the UTF-8 bytes C3
    // 84 after the command that selects that encoding.
    EXPECT_NE(held.find(E + "(5X" + E + "&t83P\xC3\x84\f"), std::string::npos);
    ASSERT_NE(PclParse().PreparseFontList, nullptr);
    EXPECT_EQ(PclParse().PreparseFontList->CharacterMap[65], 196u);
}

TEST(PreParsing, ARemoveDownloadFontKeySwitchesTheConversionOn) {
    // The job contains no soft font, so the key alone must set the flag.
    Pass pass("A\f", kGlobal + "RemoveDownloadFont=Arial;0;0;x\n");
    PreParsing();
    EXPECT_EQ(PclParse().CONVERTSOFTFONT2ISO, 1);
}

TEST(TopOfFirstPageMarker, StandsBehindTheSetUpHead) {
    test::StateRecords records;
    const std::string m = E + ")s-1986Z";
    struct Case {
        const char* what;
        std::string job;
        std::uint32_t head;
        std::string expected;
    };
    const std::string setUp = E + "E" + E + "&l1O" + E + "&l26A";
    // The head is given as a byte offset. In the combined case 8 falls behind the a of ESC & l 26
    // a: that letter becomes A to close the sequence, the marker follows, and ESC & l is written
    // again so that 0E stays valid. Other combined sequences, a split at offset 5 inside ESC & l,
    // an offset of 0, and 9 in a job of four bytes leave the job as it was.
    const std::vector<Case> cases = {
        {"after an upper-case final", setUp + "text", static_cast<std::uint32_t>(setUp.size()), setUp + m + "text"},
        {"after a line end", "@PJL\nX", 5, "@PJL\n" + m + "X"},
        {"inside a combined ESC & l sequence", E + "E" + E + "&l26a0E", 8, E + "E" + E + "&l26A" + m + E + "&l0E"},
        {"inside another combined sequence", E + "E" + E + "*p0x0Y", 7, E + "E" + E + "*p0x0Y"},
        {"too near the start", E + "&l2a0E", 5, E + "&l2a0E"},
        {"no head", "text", 0, "text"},
        {"beyond the chunk", "text", 9, "text"},
    };
    for (const Case& c : cases) {
        test::HoldJob(c.job);
        // The function takes only the offset and finds the bytes through the global chunk list, so
        // HoldJob must come first.
        PlaceTopOfFirstPageMarker(c.head);
        EXPECT_EQ(test::HeldJob(), c.expected) << c.what;
        test::ReleaseHeldJob();
    }
}

}  // namespace
}  // namespace qor
