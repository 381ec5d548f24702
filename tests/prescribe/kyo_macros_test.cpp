#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/globals.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_macros.h"
#include "prescribe/kyo_support.h"
#include "support/run_process.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";
const std::string kUom600 = E + "&u600D" + E + "&k12.00H";
const std::string kUom300 = E + "&u300D" + E + "&k12.00H";
// SLM 1 at 300 dots per inch, unit inch: the margin in columns of 1/100 inch.
const std::string kSlm1 = "\x0e" + E + ")sp100hsb4099T" + E + "&a100L\x0f";

std::string MacroFile(const std::string& name) { return test::ReadFile(KyoMacroFilePath(name, true)); }

TEST(KyoMacros, DefinedRecordedAndCalled) {
    test::KyoSession kyo;
    struct Case {
        const char* what;
        std::string input, expected;
    } cases[] = {
        {"a call runs the text, then restores the unit (nothing to restore here)",
         "!R! MCRO AB; SLM 1; ENDM; CALL AB; EXIT;", kSlm1 + kExit},
        {"nothing is executed while recording, EXIT included", "!R! MCRO AB; UOM 600; EXIT; ENDM; EXIT;", kExit},
        {"a parameter", "!R! MCRO X; UOM %1; ENDM; CALL X, 600; EXIT;", kUom600 + kUom300 + kExit},
        {"a quoted parameter keeps its quotes", "!R! MCRO X; UOM %1; ENDM; CALL X, '600'; EXIT;", kUom300 + kExit},
        {"a missing parameter makes its command a comment", "!R! MCRO X; UOM %1; UOM 600; ENDM; CALL X; EXIT;",
         kUom600 + kUom300 + kExit},
        {"a parameter given as its own mark is a blank", "!R! MCRO X; UOM %1; ENDM; CALL X, %1; EXIT;",
         kUom300 + kExit},
        {"an empty parameter is a blank", "!R! MCRO X; UOM %2; ENDM; CALL X,,600; EXIT;", kUom600 + kUom300 + kExit},
        {"a literal mark makes its command a comment", "!R! MCRO X; UOM 600%; ENDM; CALL X; EXIT;", kExit},
        {"another mark", "!R! MCRO X, #; UOM #1; ENDM; CALL X, 600; EXIT;", kUom600 + kUom300 + kExit},
        {"commands without blanks between them, a parameter behind the first",
         "!R! MCRO X; SLM 1;UOM %1; ENDM; CALL X, 600; EXIT;", kSlm1 + kUom600 + kUom300 + kExit},
        {"EXIT inside a macro does not leave the block", "!R! MCRO X; EXIT; UOM 600; ENDM; CALL X; UOM 150; EXIT;",
         kUom600 + kUom300 + E + "&u150D" + E + "&k12.00H" + kExit},
        {"a long name is cut to four characters, any case", "!R! MCRO LONGNAME; SLM 1; ENDM; CALL longer; EXIT;",
         kSlm1 + kExit},
        {"a repeat count", "!R! MCRO X; UOM 600; ENDM; CALL 3 X; EXIT;",
         kUom600 + kUom300 + kUom600 + kUom300 + kUom600 + kUom300 + kExit},
        {"a PCL sequence is not recorded", "!R! MCRO X;" + E + "&l1O UOM 600; ENDM; CALL X; EXIT;",
         kUom600 + kUom300 + kExit},
        {"a new MCRO ends a recording", "!R! MCRO X; UOM 600; MCRO Y; SLM 1; ENDM; CALL X; EXIT;",
         kUom600 + kUom300 + kExit},
        {"DAM deletes every macro in memory", "!R! DAM; EXIT;", E + "&f6X" + kExit},
        {"TOVARIN writes nothing", "!R! TOVARIN; EXIT;", kExit},
    };
    for (const Case& c : cases) EXPECT_EQ(kyo.Run(c.input), c.expected) << c.what;
    for (const Case& c : cases) EXPECT_EQ(kyo.Run(c.input, 40, 40), c.expected) << c.what << " (small buffers)";
}

// The recorded text stands in the macro file behind the line that names the
// mark, byte for byte with the blanks before each command; the file is
// private to its owner.
TEST(KyoMacros, TheRecordingIsKeptInAFileForLaterJobs) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! MCRO AB; SLM 1;\r\n UOM %1; ENDM; EXIT;"), kExit);
    EXPECT_EQ(MacroFile("AB"), "CMNT JeidaChar %;\r\n SLM 1;\r\n UOM %1;");
    struct stat st {};
    ASSERT_EQ(::stat(KyoMacroFilePath("AB", true).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A later job (the emulation starts afresh) loads it; its mark line holds
    // no mark, so parameters work as before.
    EXPECT_EQ(kyo.Run("!R! CALL AB, 600; EXIT;"), kSlm1 + kUom600 + kUom300 + kExit);
    // DELM forgets the macro in memory only: the next call loads it again.
    EXPECT_EQ(kyo.Run("!R! CALL AB, 600; DELM ab; CALL AB, 600; EXIT;"),
              kSlm1 + kUom600 + kUom300 + kSlm1 + kUom600 + kUom300 + kExit);
}

TEST(KyoMacros, AMacroFileWithoutAPrinterNameIsFoundToo) {
    test::KyoSession kyo;
    test::WriteFile(KyoMacroFilePath("X", false), "CMNT JeidaChar #; UOM #1;");
    EXPECT_EQ(kyo.Run("!R! CALL X, 600; EXIT;"), kUom600 + kUom300 + kExit);
    EXPECT_EQ(kyo.Run("!R! CALL NONE; EXIT;"), kExit) << "no macro, no file";
}

// A CALL that found no file notes the miss for a moment; a macro file the
// job writes (MCRO, RWER) or removes in that moment is looked for again.
TEST(KyoMacros, AMacroFileWrittenAfterACallThatMissedItIsFound) {
    test::KyoSession kyo;
    struct Case {
        const char* what;
        std::string input, expected;
    } cases[] = {
        {"recorded, then forgotten in memory", "!R! CALL AB; MCRO AB; UOM 600; ENDM; DELM AB; CALL AB; EXIT;",
         kUom600 + kUom300 + kExit},
        {"written by RWER", "!R! CALL AB; RWER W, 0, 16, 'AB'; UOM 600; WRED; CALL AB; EXIT;",
         kUom600 + kUom300 + kExit},
        {"removed again", "!R! CALL AB; RWER W, 0, 16, 'AB'; UOM 600; WRED; RWER D, 0, 16, 'AB'; CALL AB; EXIT;",
         kExit},
        {"another name's miss", "!R! CALL CD; CALL AB; RWER W, 0, 16, 'AB'; UOM 600; WRED; CALL CD; CALL AB; EXIT;",
         kUom600 + kUom300 + kExit},
    };
    for (const Case& c : cases) {
        ::unlink(KyoMacroFilePath("AB", true).c_str());
        EXPECT_EQ(kyo.Run(c.input), c.expected) << c.what;
    }
    // A call the note answers tells of the miss as one that looked.
    const std::string before = kyo.Session().Log();
    EXPECT_EQ(kyo.Run("!R! CALL NONE; CALL NONE; EXIT;"), kExit);
    const std::string line = "Open error prescribe mac file: " + KyoMacroFilePath("NONE", false) + " in queue";
    const std::string log = kyo.Session().Log().substr(before.size());
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find(line, first + 1), std::string::npos);
}

TEST(KyoMacros, MacrosAreKeptInMemoryOnlyWhenAsked) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_DONTSTOREMACROS=ON\n");
    EXPECT_EQ(kyo.Run("!R! MCRO Q; UOM 600; ENDM; CALL Q; DELM Q; CALL Q; EXIT;"), "I" + kUom600 + kUom300 + kExit);
    EXPECT_EQ(MacroFile("Q"), "");
}

// A name from the job becomes part of a file name: it cannot leave the
// directory.
TEST(KyoMacros, NamesStayInTheStartupDirectory) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! MCRO ../x; UOM 600; ENDM; CALL ../x; EXIT;"), kUom600 + kUom300 + kExit);
    EXPECT_EQ(MacroFile(".._X"), "CMNT JeidaChar %;\r\n UOM 600;");
}

// A macro that calls itself, directly or through another, stops after 32
// levels with a level-10 line; the job goes on behind it.
TEST(KyoMacros, ASelfCallingMacroStops) {
    test::KyoSession kyo;
    const std::string direct = "!R! MCRO L; CALL L; ENDM; CALL L; UOM 600; EXIT;";
    EXPECT_EQ(kyo.Run(direct), kUom600 + kExit);
    EXPECT_NE(kyo.Session().Log().find("nested deeper than 32 levels"), std::string::npos);
    EXPECT_EQ(kyo.Run("!R! MCRO A; CALL B; ENDM; MCRO B; CALL A; ENDM; CALL A; UOM 600; EXIT;"), kUom600 + kExit);
    // With the auto macro on, a plain call is nested all the same.
    kyo.Start("!R! MCRO L; CALL L; ENDM; CALL L; UOM 600; EXIT;");
    kyo.Kyo().iAmcrValue = 0;
    EXPECT_EQ(kyo.Continue(), kUom600 + kExit);
    EXPECT_EQ(kyo.RunUntil(direct + "!R! UOM 150; EXIT;", E + "&u150D"), kUom600 + kExit + E + "&u150D" + E + "&k12.00H");
    EXPECT_EQ(kyo.Kyo().iCallNesting, 0) << "every level ended";
}

// Nesting alone does not bound the work: eight calls of the macro below,
// eight deep, would make 8^8 leaf calls from a few hundred bytes. The job's
// expansion stops at its limit of calls with a level-10 line; the calls still
// queued are dropped and the job goes on behind them. At a limit of 300 the
// calls run depth first: A8 to A3 (6), four whole A2 (73 calls each: itself,
// 8 A1 and 64 A0), then an A2 and an A1: 256 leaves, each writing its unit.
TEST(KyoMacros, TheJobsMacroExpansionIsBounded) {
    test::KyoSession kyo;
    std::string job = "!R! MCRO A0; UOM 600; ENDM;";
    for (int level = 1; level <= 8; ++level) {
        job += " MCRO A" + std::to_string(level) + ";";
        for (int call = 0; call < 8; ++call) job += " CALL A" + std::to_string(level - 1) + ";";
        job += " ENDM;";
    }
    job += " CALL A8; UOM 150; EXIT;";
    kyo.Start(job);
    kyo.Kyo().iMacroCallLimit = 300;
    const std::string out = kyo.Continue();
    std::size_t leaves = 0;
    for (std::size_t at = out.find(kUom600); at != std::string::npos; at = out.find(kUom600, at + 1)) ++leaves;
    EXPECT_EQ(leaves, 256u);
    const std::string end = E + "&u150D" + E + "&k12.00H" + kExit;
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << "the job goes on";
    EXPECT_NE(kyo.Session().Log().find("macro expansion stopped after 300 calls"), std::string::npos);
    // The bytes the expansions queue are bounded as well.
    kyo.Start(job);
    kyo.Kyo().iMacroByteLimit = 1000;
    const std::string bytes = kyo.Continue();
    EXPECT_LT(bytes.size(), out.size());
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
}

// Two macros that call each other many times over drop calls at the depth
// limit again and again: each drop counts against the job's bound, so the
// job ends soon, and only the first drop has a line.
TEST(KyoMacros, CallsDroppedForTheirDepthCountAgainstTheBound) {
    test::KyoSession kyo;
    const std::string job = "!R! MCRO A; CALL B; CALL B; CALL B; ENDM; MCRO B; CALL A; CALL A; CALL A; ENDM;"
                            " CALL A; UOM 150; EXIT;";
    kyo.Start(job);
    kyo.Kyo().iMacroCallLimit = 300;
    const std::string out = kyo.Continue();
    const std::string end = E + "&u150D" + E + "&k12.00H" + kExit;
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << "the job goes on";
    const std::string log = kyo.Session().Log();
    const std::size_t first = log.find("nested deeper than 32 levels");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("nested deeper than 32 levels", first + 1), std::string::npos);
    EXPECT_NE(log.find("macro expansion stopped after 300 calls"), std::string::npos);
}

// Calls that expand nothing still cost their work (a repeat's step, a lookup
// on disk for a macro no file holds) and repeats nest: each such call counts
// against the job's bound, so the job ends soon and goes on behind them.
TEST(KyoMacros, CallsThatExpandNothingCountAgainstTheBound) {
    for (const char* calls : {"CALL 50 50 NOSUCH;", "CALL 50 50 ;", "CALL 9 9 9 9 ;"}) {
        SCOPED_TRACE(calls);
        test::KyoSession kyo;
        kyo.Start(std::string("!R! ") + calls + " UOM 150; EXIT;");
        kyo.Kyo().iMacroCallLimit = 300;
        const std::string out = kyo.Continue();
        const std::string end = E + "&u150D" + E + "&k12.00H" + kExit;
        ASSERT_GE(out.size(), end.size());
        EXPECT_EQ(out.substr(out.size() - end.size()), end) << "the job goes on";
        EXPECT_NE(kyo.Session().Log().find("macro expansion stopped after 300 calls"), std::string::npos);
    }
}

TEST(KyoMacros, ARecordingWithoutEndmIsClosedAtTheEnd) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! MCRO Z; UOM 600; SLM 1;"), "");
    EXPECT_EQ(MacroFile("Z"), "CMNT JeidaChar %;\r\n UOM 600; SLM 1;");
}

TEST(KyoMacros, EraseModeDropsBlocksToTheEndOfTheInput) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_ERASEALL=ON\n");
    EXPECT_EQ(kyo.Run("!R! MCRO A; EXIT; ENDM; UOM 600; EXIT; PCL"), kExit + " PCL");
    EXPECT_EQ(kyo.Run("a!R! UOM 600; CMNT nothing more;"), "a") << "the kept last bytes go at the end";
    EXPECT_EQ(kyo.Run("a!R! UOM 600; EXI", 12, 12), "a");
}

TEST(KyoMacros, AJobsOwnEndMarkerKeepsResWorking) {
    test::KyoSession kyo;
    kyo.RunUntil("!R! CMNT TSEXITMACRO; EXIT;x", "x");
    EXPECT_EQ(kyo.Kyo().iMacroDepth, 0);
}

TEST(KyoMacros, CommentsEndOnlyAtASemicolon) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! CMNT 'a;b' ; UOM 600; EXIT;"), kUom600 + kExit);
    EXPECT_EQ(kyo.Run("!R! CMNT \"it's\" ; UOM 600; EXIT;"), kUom600 + kExit) << "the other quote inside";
    EXPECT_EQ(kyo.Run("!R! CMNT one\nline\n; UOM 600; EXIT;"), kUom600 + kExit);
    // A comment longer than a buffer is skipped into the next.
    const std::string comment = "!R! CMNT " + std::string(100, 'c') + "; UOM 600; EXIT;";
    EXPECT_EQ(kyo.Run(comment, 40, 40), kUom600 + kExit);
}

const std::string kOverlayStart = "EXIT,E;";

TEST(KyoMacros, TheAutoMacroIsRecordedAsPclMacro18762) {
    test::KyoSession kyo;
    const std::string hpglScale = E + "%1BSP1;SC0,1.413,0,1.413,2;WU0;" + E + "%1A";
    // The overlay: out of the block, the definition of macro 18762 opens, the
    // auto-macro margins (0 here), the text, the unit, the definition closes
    // and is made permanent, and the page-content flag comes back.
    const std::string overlay = kExit + E + "&f18762Y" + E + "&f0X" + hpglScale + E + "&lE" + E + "&a-120.0V" + E +
                                "&aL" + kUom600 + kUom300 + kExit + E + "&f1x10X";
    EXPECT_EQ(kyo.Run("!R! MCRO F; UOM 600; ENDM; AMCR E, F; EXIT;"), overlay + kExit);
    char path[512];
    EXPECT_EQ(test::ReadFile(GetAMCR_FileName(path, sizeof path)), "0");
    EXPECT_EQ(kyo.Run("!R! MCRO F; UOM 600; ENDM; AMCR T, 2, F; EXIT;"), overlay + kExit);
    EXPECT_EQ(test::ReadFile(path), "2");
    // Each page with content then calls it; the count runs down to the end.
    kyo.Start("!R! MAP 0,0; PAGE; MAP 0,0; PAGE; MAP 0,0; PAGE; EXIT;");
    kyo.Kyo().iAmcrValue = 2;
    const std::string map = E + "&ahv0.00h0.00V";
    const std::string page = "\f" + E + "&ap0P\r";
    const std::string call = E + "&fs18762y3x1S";
    EXPECT_EQ(kyo.Continue(), map + call + page + map + call + page + map + page + kExit);
    EXPECT_EQ(test::ReadFile(path), "") << "the last counted page removed the file";
    EXPECT_EQ(kyo.Run("!R! AMCR D; EXIT;"), E + "&f5X" + kExit);
}

TEST(KyoMacros, TheAutoMacroValueIsReadAtTheFirstCall) {
    test::KyoSession kyo;
    char path[512];
    test::WriteFile(GetAMCR_FileName(path, sizeof path), "3");
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\n");
    kyo.RunUntil("x", "x");
    EXPECT_EQ(kyo.Kyo().iAmcrValue, 3);
    kyo.Kyo().iAmcrValue = 5;
    StoreAMCRValueToFile();
    EXPECT_EQ(test::ReadFile(path), "5");
}

}  // namespace
}  // namespace qor
