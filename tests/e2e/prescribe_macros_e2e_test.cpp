// Whole PRESCRIBE jobs through qor: macros kept between jobs, the auto macro,
// page layout, job and paper commands, carbon copies and resource downloads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>
#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string kExit = E + "*vT";
const std::string kIni = "[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=I\n";

// Jobs of one printer share the start-up directory, where the emulation
// keeps its files.
class Printer {
public:
    explicit Printer(const std::string& ini = kIni) { WriteFile(dir_.file("qor.ini"), ini); }
    ProcessResult Job(const std::string& input) {
        WriteFile(dir_.file("in.prn"), input);
        return RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir_.path() + "/", "-P1LASER"}, dir_.path());
    }
    std::string Output() const { return ReadFile(dir_.file("out.prn")); }
    std::string File(const std::string& name) const { return ReadFile(dir_.file(name)); }
    bool Exists(const std::string& name) const {
        struct stat st {};
        return ::stat(dir_.file(name).c_str(), &st) == 0;
    }
    unsigned Mode(const std::string& name) const {
        struct stat st {};
        return ::stat(dir_.file(name).c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
};

TEST(PrescribeMacrosE2E, AMacroOfOneJobIsCalledInTheNext) {
    Printer printer;
    ASSERT_EQ(printer.Job("A!R! MCRO SIG; STAK %1; ENDM; CALL SIG, 2; EXIT;B").exitCode, 0);
    EXPECT_EQ(printer.Output(), "IA" + E + "&l2G" + kExit + "B");
    EXPECT_EQ(printer.File("Prescribe_macro_LASER_SIG"), "CMNT JeidaChar %;\r\n STAK %1;");
    EXPECT_EQ(printer.Mode("Prescribe_macro_LASER_SIG"), 0600u);
    ASSERT_EQ(printer.Job("!R! CALL sig, 1; CALL SIG; EXIT;C").exitCode, 0);
    EXPECT_EQ(printer.Output(), "I" + E + "&l1G" + kExit + "C") << "loaded from its file; without its parameter "
                                                                   "the command is a comment";
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The filter rewrites the PCL that the emulation writes (macro calls,
// numbers); these jobs check what survives it: the sequences that count.
TEST(PrescribeMacrosE2E, TheAutoMacroOnEachPage) {
    Printer printer;
    const std::string call = E + "&fs18762y3";
    ASSERT_EQ(printer.Job("!R! MCRO F; JOG; ENDM; AMCR E, 3, F; MAP 0,0; PAGE; EXIT;").exitCode, 0);
    const std::string out = printer.Output();
    const std::size_t defined = out.find(E + "&f18762Y");
    ASSERT_NE(defined, std::string::npos) << "the overlay is defined";
    EXPECT_NE(out.find(E + "&l1T", defined), std::string::npos) << "with the macro's output";
    EXPECT_EQ(Count(out, call), 1u) << "and called at the page's end";
    EXPECT_EQ(printer.File("Prescribe_AMCR_LASER.val"), "2") << "two pages left, kept for the next job";
    // The next job goes on counting: a PCL page and a PRESCRIBE page get the
    // overlay, the third page none.
    ASSERT_EQ(printer.Job("text\f!R! MAP 0,0; PAGE; MAP 0,0; PAGE; EXIT;").exitCode, 0);
    EXPECT_EQ(Count(printer.Output(), call), 2u);
    EXPECT_EQ(Count(printer.Output(), "\f"), 3u);
    EXPECT_FALSE(printer.Exists("Prescribe_AMCR_LASER.val")) << "the last counted page removed it";
}

TEST(PrescribeMacrosE2E, ASelfCallingMacroIsStopped) {
    Printer printer;
    ASSERT_EQ(printer.Job("!R! MCRO LOOP; CALL LOOP; ENDM; CALL LOOP; JOG; EXIT;end").exitCode, 0);
    EXPECT_EQ(printer.Output(), "I" + E + "&l1T" + kExit + "end");
    EXPECT_NE(printer.File("log_file.txt").find("nested deeper than 32 levels"), std::string::npos);
}

TEST(PrescribeMacrosE2E, PageLayout) {
    Printer printer;
    ASSERT_EQ(printer.Job("!R! UNIT C; SLM 2.54; MAP 1, 1; MRP 2.54, -2.54; PDIR 90; RGST 0, 1; EXIT;x").exitCode, 0);
    // A left margin of an inch (in columns of 1/100 inch); MAP moves from the
    // margins (top 283 decipoints), a centimetre is 283.46 decipoints.
    EXPECT_EQ(printer.Output(), "I\x0e" + E + ")sp100hsb4099T" + E + "&a100L\x0f" + E + "&ahv1003.46h283.46V" + E +
                                    "&a+720.0000H" + E + "&a-720.000000V" + E + "&a90P" + E + "&l0.00u283.46Z" + kExit +
                                    "x");
}

TEST(PrescribeMacrosE2E, CopiesDuplexAndCarbonCopies) {
    Printer printer(kIni + "PRE_PSRC1=" + E + "&l1H\nPRE_CASS2=" + E + "&l4H\n");
    ASSERT_EQ(printer.Job("!R! COPY 2; DUPX 1; JOG; CCPY; PSRC 1; TERM; CASS 2; TERM; ENDC; MAP 0,0; PAGE; EXIT;")
                  .exitCode,
              0);
    const std::string out = printer.Output();
    const std::string start = "I" + E + "&l2X" + E + "&l1S" + E + "&l1T" + E + "&f22487y";
    EXPECT_EQ(out.substr(0, start.size()), start);
    // The page is recorded, then printed once on tray 1 and once from
    // cassette 2, each copy ending its page; then the next page is recorded.
    std::size_t at = 0;
    for (const std::string& step : std::initializer_list<std::string>{E + "&f22487y", E + "&f1s1", E + "&l1H", E + "&f22487y3X", "\f", E + "&l4H",
                                    E + "&f22487y3X", "\f", E + "&f22487y"}) {
        at = out.find(step, at);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << step.substr(1);
        at += step.size();
    }
    EXPECT_EQ(Count(out, "\f"), 2u);
}

// STPL chooses the stapling of the start-up stream that RES writes again:
// a UEL, the stapling line of the table, the init text without its UEL.
TEST(PrescribeMacrosE2E, StaplingThroughTheStartupStream) {
    Printer printer("[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=\\x1B%-12345X@PJL JOB\\x0A<init>\nPRE_STAPLE2=3\n");
    WriteFile(printer.Dir().file("stapling.ini"), "[-1]\nVal=-1\nPJL=\n[0]\nVal=3\nPJL=@PJL SET STAPLE=LEFTTOP\n");
    ASSERT_EQ(printer.Job("!R! STPL 2; RES; EXIT;").exitCode, 0);
    const std::string out = printer.Output();
    const std::string uel = E + "%-12345X";
    // The filter puts its own PJL comments behind each UEL; RES's stream
    // begins with the second UEL and ends with its init text.
    const std::size_t second = out.find(uel, 1);
    ASSERT_NE(second, std::string::npos) << "the UEL of RES";
    const std::string reset = out.substr(second);
    // The HP-GL/2 set-up of the reset, as the filter passes it on.
    const std::string setup = E + "&aP" + E + "*c10000x20000Y" + E + "&fS" + E + "&ahv-283.0V" + E + "*cT" + E +
                              "&f1S" + E + "%1BSP1;SC0,1.4111,0,1.4111,2;WU0;LA1,2;" + E + "%1A";
    const std::string tail = "@PJL JOB\n<init>" + E + "&l0.0uZ" + setup + kExit;
    ASSERT_GE(reset.size(), tail.size());
    EXPECT_EQ(reset.substr(reset.size() - tail.size()), tail);
    EXPECT_EQ(Count(reset, "<init>"), 1u) << "the init text once, without its own UEL";
    // The stapling line of the table's Val 3 stands in this PJL header.
    const std::size_t staple = reset.find("@PJL SET STAPLE=LEFTTOP");
    ASSERT_NE(staple, std::string::npos);
    EXPECT_LT(staple, reset.find("@PJL JOB"));
}

TEST(PrescribeMacrosE2E, AResourceDownloadIsWrittenAndReadBack) {
    Printer printer;
    ASSERT_EQ(printer.Job("!R! RWER W, 0, 16, 'RS'; JOG; STAK 2; WRED; EXIT;a").exitCode, 0);
    EXPECT_EQ(printer.Output(), "I" + kExit + "a") << "nothing printed";
    EXPECT_EQ(printer.File("Prescribe_macro_LASER_RS"), "CMNT JeidaChar %;\r\nCMNT MCRO RS;\r\n JOG; STAK 2;");
    EXPECT_EQ(printer.Mode("Prescribe_macro_LASER_RS"), 0600u);
    ASSERT_EQ(printer.Job("!R! CALL RS; EXIT;b").exitCode, 0);
    EXPECT_EQ(printer.Output(), "I" + E + "&l1T" + E + "&l2G" + kExit + "b");
    ASSERT_EQ(printer.Job("!R! RWER D, 0, 16, 'RS'; EXIT;").exitCode, 0);
    EXPECT_FALSE(printer.Exists("Prescribe_macro_LASER_RS"));
}

}  // namespace
}  // namespace qor::test
