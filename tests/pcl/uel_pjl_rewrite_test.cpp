// The UEL handler: the job's PJL header rewritten in the analyse buffer, the
// program's comment lines behind the UEL, the buffer lined up, and a later
// job that is not converted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "base/data_buffer.h"
#include "base/platform.h"
#include "config/variables.h"
#include "job/state_records.h"
#include "job_run_support.h"
#include "pcl/escape_handlers.h"
#include "support/bytes_shown.h"
#include "support/fixed_clock.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";
const std::string Comments =
    "@PJL COMMENT \"Job processed by qor\"\n"
    "@PJL COMMENT \"at 20260701090503\"\n";


DataBuffer* Buffer(const std::string& bytes) {
    DataBuffer* buf = GetNewDataBuffer(static_cast<std::uint32_t>(bytes.size()));
    std::memcpy(buf->Data, bytes.data(), bytes.size());
    buf->HeapLen = static_cast<std::uint32_t>(bytes.size());
    return buf;
}

std::string Bytes(const DataBuffer* buf) { return std::string(reinterpret_cast<const char*>(buf->Data), buf->HeapLen); }

// The head buffer holds bytes whose UEL starts at 'at'; the read position
// stands on its "X", and the UEL is the sequence the dispatch has collected.
void Collected(const std::string& bytes, std::uint32_t at = 0, DataBuffer* next = nullptr) {
    FreeDataBufferChain(ParseStruct->AnalyseChain);
    DataBuffer* buf = Buffer(bytes);
    buf->HeapAktLen = at + 8;
    buf->Next = next;
    ParseStruct->AnalyseChain = buf;
    ParseStructRec& ps = *ParseStruct;
    std::memcpy(ps.EscSEQ, UEL.data(), UEL.size() + 1);
    ps.EscSEQCount = static_cast<std::uint32_t>(UEL.size());
    ps.EscActive = 1;
    ps.EscConfirmed = 1;
    ps.PjlHeaderText = 0;
    ps.PageHasContent = 1;
}

std::string Sequence() { return std::string(reinterpret_cast<const char*>(ParseStruct->EscSEQ), ParseStruct->EscSEQCount); }
std::string Head() { return Bytes(ParseStruct->AnalyseChain); }
EscEnd Handle() { return HandleUelSequence(12752, 'X'); }

// A cycle with the clock fixed and an input that has ended.
class UelHandler : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(test::July1st);
        AddVariableDates();
        ParseStruct->MAX_READBUFFER = 0;  // every buffer counts as full
        empty_ = ::open(dir_.file("empty").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ParseStruct->InputHandle = empty_;
    }
    void TearDown() override {
        ParseStruct->InputHandle = -1;
        ::close(empty_);
    }

    test::StateRecords records_;
    test::TempDir dir_;
    int empty_ = -1;
};

TEST_F(UelHandler, TheCommentLinesFollowTheUel) {
    const std::string job = UEL + "@PJL ENTER LANGUAGE=PCL\n" + E + "E" + E + "&l1O text";
    Collected(job);
    EXPECT_EQ(Handle(), EscEnd::Tail);
    EXPECT_EQ(Sequence(), UEL + Comments);
    EXPECT_EQ(ParseStruct->EscSEQ[ParseStruct->EscSEQCount], 0);
    EXPECT_EQ(Head(), job);
    EXPECT_EQ(ParseStruct->PjlHeaderText, 1);
    EXPECT_EQ(ParseStruct->PageHasContent, 0);
    EXPECT_EQ(GetIntVariable("#PAGECOUNT#"), 1);
    EXPECT_EQ(ParseStruct->PassRestUnchanged, 0);
}

TEST_F(UelHandler, ATextTheProgramFedBackPassesAsItIs) {
    Collected(UEL + "@PJL SET QTY=2\n" + E + "E");
    ParseStruct->AnalyseChain->Kind = 1;
    Commands->QOR_USE_QTY_FACTOR = 1;
    EXPECT_EQ(Handle(), EscEnd::Tail);
    EXPECT_EQ(Sequence(), UEL);
    EXPECT_EQ(Head(), UEL + "@PJL SET QTY=2\n" + E + "E");
}

TEST_F(UelHandler, ConfiguredSettingsReplaceTheJobsOwn) {
    Commands->ECONOMODE = 1;
    Commands->PRINTQUALITY = 3;
    Collected(UEL + "@PJL JOB NAME=\"j\"\n@PJL SET ECONOMODE=OFF\n@PJL\n@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    EXPECT_EQ(Handle(), EscEnd::Tail);
    // Each line goes in right behind the UEL, the later in front of the earlier.
    EXPECT_EQ(Head(), UEL + "@PJL SET PRINTQUALITY=HIGH\n@PJL SET ECONOMODE=ON\n@PJL ENTER LANGUAGE=PCL\n" + E + "E");

    // The program's own job lines stay.
    Collected(UEL + "@PJL JOB NAME=\"QOR_JOB\"\n@PJL SET ECONOMODE=OFF\n@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    Commands->PRINTQUALITY = 0;
    EXPECT_EQ(Handle(), EscEnd::Tail);
    EXPECT_EQ(Head(), UEL + "@PJL SET ECONOMODE=ON\n@PJL JOB NAME=\"QOR_JOB\"\n@PJL ENTER LANGUAGE=PCL\n" + E + "E");
}

TEST_F(UelHandler, TheJobsQuantityBecomesTheCopyFactorOnce) {
    Commands->QOR_USE_QTY_FACTOR = 1;
    Collected(UEL + "@PJL SET QTY=3\n@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    Handle();
    EXPECT_EQ(Head(), UEL + "@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    EXPECT_EQ(GetIntVariable("#QORCOPYFACTOR_K#"), 3);
    EXPECT_EQ(ParseStruct->QOR_RepeatFullDataStream, 3);

    Collected(UEL + "@PJL SET QTY=5\n@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    Handle();
    EXPECT_EQ(Head(), UEL + "@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    EXPECT_EQ(GetIntVariable("#QORCOPYFACTOR_K#"), 3);
}

TEST_F(UelHandler, EraseAllPjlDropsTheUelAndItsHeader) {
    ParseStruct->ERASEALLPJL = 1;
    const std::string header = UEL + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n";
    Collected(header + E + "E text");
    EXPECT_EQ(Handle(), EscEnd::Done);
    EXPECT_EQ(ParseStruct->EscSEQCount, 0u);
    EXPECT_EQ(ParseStruct->EscActive, 0);
    // The read position stands on the header's last line feed; the driver
    // steps over it to the ESC E.
    EXPECT_EQ(ParseStruct->AnalyseChain->HeapAktLen, header.size() - 1);
}

// A later job is converted only for the codes 0 to 2, and 3 with barcodes in
// PostScript on; unlike the input's first job, a switch to a language the
// test does not know (5) is not converted either.
TEST(UelHandlerLaterJobs, AreConvertedUpToPostScriptOnly) {
    struct Case {
        const char* what;
        std::string header;
        std::uint8_t barcodesPostScript;
        bool converted;
    } cases[] = {
        {"PCL", "@PJL ENTER LANGUAGE=PCL\n" + E + "E", 0, true},
        {"nothing recognised", "@PJL JOB\nplain text", 0, true},
        {"PCL3GUI", "@PJL ENTER LANGUAGE=PCL3GUI\n" + E + "E", 0, true},
        {"an unknown language", "@PJL ENTER LANGUAGE=PCLX\n" + E + "E", 0, false},
        {"an unknown language, lower case", "@PJL ENTER LANGUAGE = pclx\r\n" + E + "E" + E + "&l0O", 0, false},
        {"PCL XL", "@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;2;0\n", 0, false},
        {"PostScript", "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe", 0, false},
        {"PostScript with barcodes", "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe", 1, true},
        {"a download", "@PJL FSDOWNLOAD SIZE=4\nabcd", 0, false},
        {"HP-GL/2", "@PJL ENTER LANGUAGE=HPGL2\nIN;", 0, false},
        {"PDF", "%PDF-1.4\n" + E + "&l0O", 0, false},
    };
    for (const Case& c : cases) {
        test::StateRecords records;
        ParseStruct->MAX_READBUFFER = 0;
        ParseStruct->BARCODESPOSTSCRIPT = c.barcodesPostScript;
        ParseStruct->QOR_RepeatFullDataStream = 2;
        Collected(UEL + c.header);
        EXPECT_EQ(Handle(), EscEnd::Tail) << c.what;
        EXPECT_EQ(ParseStruct->PassRestUnchanged, c.converted ? 0 : 1) << c.what;
        EXPECT_EQ(ParseStruct->SKIPUNTILEND, 0) << c.what;
        if (c.converted) continue;
        // Passed through as it is: no comment lines, no copies.
        EXPECT_EQ(Sequence(), UEL) << c.what;
        EXPECT_EQ(Head(), UEL + c.header) << c.what;
        EXPECT_EQ(Commands->DataMode, kDataModePassThrough) << c.what;
        EXPECT_EQ(ParseStruct->QOR_RepeatFullDataStream, 0) << c.what;
    }
}

TEST_F(UelHandler, AUelInsideABufferIsReadAgainWithItsHeader) {
    ParseStruct->MAX_READBUFFER = 4096;
    DataBuffer* next = Buffer("TER LANGUAGE=PCL\n" + E + "E");
    Collected("text" + UEL + "@PJL EN", 4, next);
    EXPECT_EQ(Handle(), EscEnd::Done);
    EXPECT_EQ(ParseStruct->EscSEQCount, 0u);
    const DataBuffer* head = ParseStruct->AnalyseChain;
    EXPECT_EQ(head->HeapAktLen, 0u);  // the driver steps to the UEL at 1
    EXPECT_EQ(Head().substr(1), UEL + "@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    EXPECT_EQ(head->Next, nullptr);

    // Read again: the input has ended, so the header is handled where it is.
    const std::string rebuilt = Head();
    Collected(rebuilt, 1);
    EXPECT_EQ(Handle(), EscEnd::Tail);
    EXPECT_EQ(Sequence(), UEL + Comments);
    EXPECT_EQ(ParseStruct->AnalyseChain->HeapAktLen, 9u);
    EXPECT_EQ(Head().substr(1), UEL + "@PJL ENTER LANGUAGE=PCL\n" + E + "E");
}

// The language test looks at a window of the buffer; a job ticket it takes
// out of the header shortens the whole buffer, whose bytes behind the window
// close up.
TEST_F(UelHandler, ATicketTakenOutOfALongJobsHeaderLosesNoByteBehindIt) {
    const std::string ticket =
        "@PJL XCPT <?xml version=\"1.0\"?>\n"
        "@PJL XCPT <copies>3</copies>\n"
        "@PJL XCPT </xpif>\n";
    std::string data = E + "E";
    for (int i = 0; data.size() < 3 * 4096; ++i) data += "line " + std::to_string(i) + "\r\n";
    const std::string after = "@PJL ENTER LANGUAGE=PCL\n" + data;
    Collected(UEL + "@PJL JOB\n" + ticket + after);
    EXPECT_EQ(Handle(), EscEnd::Tail);
    EXPECT_TRUE(Head() == UEL + "@PJL JOB\n@PJL SET QTY=3\n" + after) << Head().size();
}

// However many UELs an input holds, each is looked at on a window of bounded
// size and its buffer is lined up at most once: twice as many UELs cost twice
// the bytes, not four times, and every UEL reaches the output.
TEST(UelHandlerManyUels, TheBytesExaminedGrowLinearlyWithTheInput) {
    for (const std::string& unit : {UEL, UEL + "@PJL\n", UEL + "@PJL JOB\n" + E + "E" + E + "&l0O"}) {
        std::uint64_t examined[2] = {};
        for (int size = 0; size < 2; ++size) {
            const std::size_t count = 3000u << size;
            std::string job;
            for (std::size_t i = 0; i < count; ++i) job += unit;
            test::JobRun run;
            const std::uint64_t before = UelBytesExamined();
            const std::string out = run.Run(job);
            examined[size] = UelBytesExamined() - before;
            std::size_t uels = 0;
            for (std::size_t p = out.find(UEL); p != std::string::npos; p = out.find(UEL, p + 1)) ++uels;
            EXPECT_EQ(uels, count) << test::Hex(unit);
        }
        EXPECT_GT(examined[0], 0u);
        EXPECT_LT(examined[1], examined[0] * 9 / 4)
            << test::Hex(unit) << ": " << examined[0] << " then " << examined[1] << " bytes";
    }
}

}  // namespace
}  // namespace qor
