// Whole jobs through the built qor: macro files loaded where the job names
// their id, the private in-band commands, the variables page and the variable
// table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string Guard = E + ")s-999Z";

struct JobRun {
    int code;
    std::string output;
};

// Converts the job with a working directory wd/ holding the files given and,
// when not empty, the configuration qor.ini.
JobRun Convert(const std::string& job, const std::vector<std::pair<std::string, std::string>>& files,
            const std::string& ini = "") {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    for (const auto& [name, bytes] : files) WriteFile(dir.file("wd/" + name), bytes);
    WriteFile(dir.file("in.prn"), job);
    std::vector<std::string> args = {"in.prn", "out.prn", "-D" + dir.file("wd/")};
    if (!ini.empty()) {
        WriteFile(dir.file("qor.ini"), ini);
        args.push_back("-C" + dir.file("qor.ini"));
    }
    const ProcessResult r = RunQor(args, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn"))};
}

// Zero values are kept as written, so the bytes below are those of the job.
const std::string Ini = "[GLOBAL]\r\nPCLOPTIMIZE=OFF\r\n";

TEST(MacrosE2E, MacroFileLoadedOnceAndInterpreted) {
    // The file holds the definition of the macro the job names; a second use
    // of the id in the cycle loads nothing. The file's contents are
    // interpreted: its private command goes, and the definition's end gets
    // the job's text parsing method. The call of a file macro is wrapped.
    const std::string macro = E + "&f0X" + "FORM" + E + ")s-995Z" + E + "&f1X";
    const JobRun r = Convert(E + "E" + E + "&f5Y" + E + "&f3X" + "text" + E + "&f5Y\f", {{"5.mac", macro}}, Ini);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, E + "E" + Guard + E + "&f5Y" + E + "&f0XFORM" + E + "&f1X" + E + "&t0P" + E + "&psci6cS" + E +
                            "*v1S" + E + "&f3X" + E + "*v0n0O" + E + "&t0P" + "text" + E + "&f5Y\f");
}

TEST(MacrosE2E, ReloadAboveLimitAndErrorMacro) {
    const JobRun r = Convert(E + "&f30000Y" + E + "&f30000Y" + E + "&f9Y" + E + "&f9Y",
                          {{"30000.mac", "A"}, {"7.mac", "B"}}, Ini + "ONLOADERRORMACROID=7\r\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, Guard + E + "&f30000YA" + Guard + E + "&f30000YA" + Guard + E + "&f9YB" + E + "&f9Y");
}

TEST(MacrosE2E, PrivateCommandsLeaveTheOutput) {
    const JobRun r = Convert("a" + E + ")s-997Zb" + E + ")s-985Zc" + E + ")s-999Zd" + E + ")s1p-991Ze" + E + "&f5Y",
                          {{"5.mac", "M"}}, Ini);
    EXPECT_EQ(r.code, 0);
    // -999 stays (and switches macro downloads off: 5.mac is not loaded); the
    // other parameters of a sequence stay as a sequence of their own.
    EXPECT_EQ(r.output, "abc" + E + ")s-999Zd" + E + ")s1Pe" + E + "&f5Y");
}

TEST(MacrosE2E, VariableTableFromTheStream) {
    const std::string F = "\xF5";
    const std::string definition = "TaBmAiN" + F + "T" + F + "1" + F + "5" + F + "100" + F + "10" + F + "F" + F + "F" +
                                   F + "F;CoL1" + F + "0" + F + "0" + F + "20" + F + "10" + F + "F" + F + ";";
    const JobRun r = Convert("before" + E + ")s-554Z" + definition + "\x0f" + "after", {},
                          Ini + "VARIABLE=#T_1_1#:cell\r\n");
    EXPECT_EQ(r.code, 0);
    // The definition is gone; the table stands where it was.
    EXPECT_EQ(r.output.find("TaBmAiN"), std::string::npos) << r.output;
    const std::size_t cell = r.output.find(E + "&a+28.35h+188.95V\x0e");
    ASSERT_NE(cell, std::string::npos) << r.output;
    EXPECT_EQ(r.output.compare(0, 10, "before" + E + "&fS"), 0) << r.output;
    EXPECT_NE(r.output.find("cell" + E + "&f1sS\x0f" + E + "&t0P" + E + "&f1S\x0f" "after"), std::string::npos)
        << r.output;
}

TEST(MacrosE2E, VariablesPageShowsNoSecrets) {
    const std::string ini = Ini + "VARIABLE=#MYKEY#:hidden\r\nVARIABLE=#SHOWN#:visible\r\nMAILPASSWORD=hunter2\r\n";
    const JobRun r = Convert("page" + E + "**4M", {}, ini);
    EXPECT_EQ(r.code, 0);
    for (const std::string& part : {std::string("page"), std::string("#SHOWN#=visible"), std::string("#MYKEY#=****"),
                                    std::string("VARIABLE=#MYKEY#:****"), std::string("MAILPASSWORD=****")})
        EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    EXPECT_EQ(r.output.find("hidden"), std::string::npos);
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos);
}

TEST(MacrosE2E, VariablesPageLeavesPrintingOffWhenConfigured) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("qor.ini"), Ini + "NOPRINTING=ON\r\n");
    const ProcessResult r =
        RunQor({"STDIN", "STDOUT", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini")}, dir.path(), "page" + E + "**4M");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace qor::test
