// Whole jobs through qor with the PRESCRIBE emulation switched on: blocks
// inside PCL data come out as PCL that the filter then handles.
#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string kExit = E + "*vT";
// The HP-GL/2 set-up a reset writes at the start of a page, as the filter
// passes it on (it drops a zero value before its letter).
const std::string kResetSetup = E + "&aP" + E + "*c10000x20000Y" + E + "&fS" + E + "&ahv-283.0V" + E + "*cT" + E +
                                "&f1S" + E + "%1BSP1;SC0,1.4111,0,1.4111,2;WU0;LA1,2;" + E + "%1A";

struct JobRun {
    int code;
    std::string output;
};

JobRun Convert(const std::string& input, const std::string& ini, bool standardInput) {
    TempDir dir;
    WriteFile(dir.file("qor.ini"), ini);
    if (standardInput) {
        ProcessResult r = RunQor({"STDIN", "STDOUT", "-Cqor.ini", "-P1LASER"}, dir.path(), input);
        return {r.exitCode, r.out};
    }
    WriteFile(dir.file("in.prn"), input);
    ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-P1LASER"}, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn"))};
}

TEST(PrescribeE2E, BlocksInsidePclData) {
    const std::string ini =
        "[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=<init #PRINTERNAME#>\nPRE_INIT_AT_FIRST_!R!=<first>\n";
    struct Case {
        const char* what;
        std::string input, expected;
    } cases[] = {
        {"a block between text, unknown and dropped commands",
         "Text before!R! XYZ 1; UNIT C;\r\nCLPR; EXIT;after\f",
         "<init LASER>Text before<first>" + kExit + "after\f" + E + "&a120V"},
        {"a PCL reset becomes a block of its own, its RES writes the start-up stream again; raster data hold no "
         "block",
         "A" + E + "EB!R! EXIT;C" + E + "*r1A" + E + "*b3W!R!" + E + "*rBD",
         "<init LASER>A" + E + "E<first><init LASER>" + E + "&l0.0uZ" + kResetSetup + kExit + "B" + kExit + "C" + E + "*r1A" + E + "*b3W!R!" + E + "*rBD"},
        {"exclamation marks in text", "Hello! World!!", "<init LASER>Hello! World!!"},
    };
    for (const Case& c : cases) {
        for (bool standardInput : {false, true}) {
            const JobRun r = Convert(c.input, ini, standardInput);
            EXPECT_EQ(r.code, 0) << c.what;
            EXPECT_EQ(r.output, c.expected) << c.what << (standardInput ? " (standard input)" : "");
        }
    }
}

TEST(PrescribeE2E, ALongBlockAcrossManyBuffers) {
    std::string input = "start!R!";
    for (int i = 0; i < 2000; ++i) input += "CMNT a comment long enough to fill buffers " + std::to_string(i) + ";\n";
    input += "EXIT;end";
    const JobRun r = Convert(input, "[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=I\n", false);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "Istart" + kExit + "end");
}

}  // namespace
}  // namespace qor::test
