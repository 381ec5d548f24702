/*
 * Sends short command blocks through a KyoSession and compares the complete PCL that comes out
 * with the text expected. A block opens with !R! and closes with EXIT, so kExit follows the output
 * of its commands; the configured init text, where there is one, comes first. Run takes a job as a
 * whole, while Start and Continue split it so that state can be read in between. Paper, duplex and
 * tray commands are checked singly, resets and carbon copies as sequences whose order counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_macros.h"
#include "prescribe/kyo_support.h"
#include "support/run_process.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";
const std::string kMap = E + "&ahv0.00h0.00V";  // MAP 0,0: content on the page
// In PCL the value missing before p counts as 0: the direction goes to 0 and then to the one in
// force, here 0 as well. After PDIR 90 the same page end reads &ap90P.
const std::string kPage = "\f" + E + "&ap0P\r";

TEST(KyoJobPaper, CommandsWritePcl) {
    test::KyoSession kyo;
    // CASS 2 and PSRC 4 have no key here, so CASS 2 yields the cursor move alone and PSRC 4
    // nothing.
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_CASS1=<cass1>\nPRE_PSRC3=<psrc3>\n");
    // In the MTYP row the number before W counts the bytes behind it, the d included: dPlain is 6,
    // dTransparency 13.
    struct Case {
        const char* what;
        std::string block, expected;
    } cases[] = {
        {"PAGE on an empty page", "PAGE;", ""},
        {"PAGE with a parameter", "MAP 0,0; PAGE 2;", kMap},
        {"PAGE after printing", "MAP 0,0; PAGE;", kMap + kPage},
        {"PAGE in landscape direction", "MAP 0,0; PDIR 90; PAGE;", kMap + E + "&a90P\f" + E + "&ap90P\r"},
        {"CASS on a page with content", "MAP 0,0; CASS 1;", kMap + "\f" + E + "&ah394.00V<cass1>"},
        {"CASS without its key", "CASS 2;", E + "&ah394.00V"},
        {"CASS 5 has no key", "CASS 5;", E + "&ah394.00V"},
        {"PSRC", "PSRC 3; PSRC 4; PSRC x;", "<psrc3>"},
        {"COPY", "COPY 3; COPY 0;", E + "&l3X"},
        {"DUPX", "DUPX 1; DUPX 3; DUPX -1; DUPX 0;", E + "&l1S" + E + "&l0S"},
        {"DXPG", "DXPG 2; DXPG 5;", E + "&a2G"},
        {"JOB, JOBP", "JOB 1; JOBP 1, 3; JOBP 0;", ""},
        {"JOBT", "JOBT;", E + "%-12345X@PJL EOJ NAME=\"ZIRN - Prescribe\"\n" + E + "%-12345X"},
        {"JOG", "JOG;", E + "&l1T"},
        {"MTYP", "MTYP 22; MTYP 19; MTYP 99; MTYP 2;",
         E + "&n8WdCustom1" + E + "&n1Wd" + E + "&n6WdPlain" + E + "&n13WdTransparency"},
        {"RESL", "RESL 400; RESL 600;", E + "*t600R"},
        {"SEM", "SEM 6;", ""},
        {"STAK", "STAK 1; STAK 2; STAK 7;", E + "&l1G" + E + "&l2G" + E + "&l3G"},
        {"STPL writes nothing", "STPL 2;", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kyo.Run("!R! " + c.block + " EXIT;"), "I" + c.expected + kExit) << c.what;
}

TEST(KyoJobPaper, ScrcChangesTheBlockStart) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! SCRC #; EXIT;a!R! EXIT;b!#! EXIT;c"), kExit + "a!R! EXIT;b" + kExit + "c");
    // The semicolon is not taken as the command character, so !R! still opens a block. That this
    // job opens with !R! at all shows that the # of the job before did not last.
    EXPECT_EQ(kyo.Run("!R! SCRC ;; EXIT;a!R! EXIT;"), kExit + "a" + kExit);
}

// RES and JOBS write the start-up stream again; the auto macro survives.
TEST(KyoJobPaper, ResetsWriteTheStartupStream) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=<init>\n");
    kyo.Start("");
    const std::string stream = "<init>" + E + "&l0.0u0.0Z" + DoInitHPGL2();
    EXPECT_EQ(kyo.Run("!R! RES; EXIT;"), "<init>" + stream + kExit);
    EXPECT_EQ(kyo.Run("!R! MAP 0,0; RES; EXIT;"), "<init>" + kMap + "\f" + stream + kExit) << "the page ends first";
    EXPECT_EQ(kyo.Run("!R! JOBS; EXIT;"), "<init>" + stream + kExit);
    EXPECT_EQ(kyo.Run("!R! MCRO R; RES; ENDM; CALL R; EXIT;"), "<init>" + kExit) << "not inside a macro";
    char path[512];
    test::WriteFile(GetAMCR_FileName(path, sizeof path), "4");
    // The ~ behind EXIT is where Continue stops, so the two values below are read as RES left
    // them: the 4 from the file, and R again in place of the # set by SCRC.
    kyo.Start("!R! SCRC #; RES; EXIT;~");
    EXPECT_EQ(kyo.Continue(4096, 4096, "~"), "<init>" + stream + kExit + "~");
    EXPECT_EQ(kyo.Kyo().iAmcrValue, 4);
    EXPECT_EQ(kyo.Kyo().cCommandChar, 'R');
}

// CCPY records the page into macro 22487; PAGE then prints it once for each
// copy with its paper and overlay, and the next page is recorded again.
TEST(KyoJobPaper, CarbonCopies) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_PSRC1=<psrc1>\nPRE_CASS2=<cass2>\n");
    // Names macro 22487, starts its definition (x without a value is 0) and pushes the cursor (S
    // likewise). The counterpart &f1s1x10X pops the cursor, ends the definition and makes the
    // macro permanent.
    const std::string record = E + "&f22487yxS";
    const std::string replay = kExit + E + "&f22487y3X" + kPage;
    // The first copy writes its tray text, runs FORM, whose JOG gives &l1T, and replays the page;
    // the second moves the cursor, writes <cass2> and replays.
    EXPECT_EQ(kyo.Run("!R! MCRO FORM; JOG; ENDM; CCPY; PSRC 1; AMCR E, FORM; TERM; CASS 2; TERM; ENDC; PAGE; EXIT;"),
              "I" + record + E + "&f1s1x10X" + "<psrc1>" + E + "&l1T" + replay + E + "&ah394.00V<cass2>" + replay +
                  record + kExit);
    // CASS 2 counts as a copy even without TERM. Here 3X, the macro call, stands where PAGE writes
    // 10X, and <cass2> is not written.
    EXPECT_EQ(kyo.Run("!R! CCPY; CASS 2; ENDC; CCPY D; ENDC; EXIT;"), "I" + record + E + "&f1s1x3X" + kExit)
        << "CCPY D prints the recorded page once; definitions may follow it up to ENDC";
    EXPECT_EQ(kyo.Run("!R! CCPY E; CCPY; ENDC; CCPY E; EXIT;"), "I" + kExit) << "no copies defined";
    // A copy's overlay that ends the page itself would make copies of copies
    // without end: its PAGE is ignored.
    EXPECT_EQ(kyo.Run("!R! MCRO X; PAGE; ENDM; CCPY; AMCR E, X; TERM; ENDC; PAGE; EXIT;"),
              "I" + record + E + "&f1s1x10X" + replay + record + kExit);
    // A long list: the copies text is as long as it needs to be.
    std::string block = "!R! CCPY;";
    // Sixty definitions of 14 bytes make 840 bytes of list, and PAGE must play them all back in
    // order.
    std::string copies;
    for (int i = 0; i < 60; ++i) {
        block += " PSRC 1; TERM;";
        copies += "<psrc1>" + replay;
    }
    block += " ENDC; PAGE; EXIT;";
    EXPECT_EQ(kyo.Run(block), "I" + record + E + "&f1s1x10X" + copies + record + kExit);
}

}  // namespace
}  // namespace qor
