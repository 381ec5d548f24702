// FRPO across whole jobs through qor: a setting written by one job holds for
// the next jobs of the printer until FRPO INIT removes it. The filter writes
// the last number of a sequence without trailing zeros ("&l8.0C" comes out as
// "&l8C", "(s10.00H" as "(s10H"), so the expected values are written that way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string kExit = E + "*vT";

class PrescribeFrpoE2E : public ::testing::Test {
protected:
    PrescribeFrpoE2E() {
        ::mkdir(dir.file("wd").c_str(), 0700);
        WriteFile(dir.file("qor.ini"),
                  "[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=<init>\nPRE_QUEUEDEDICATEDFPROFILE=ON\n");
    }
    // One job for the printer: its output.
    std::string Job(const std::string& input, const std::string& printer) {
        WriteFile(dir.file("in.prn"), input);
        const ProcessResult r =
            RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.file("wd/"), "-P1" + printer}, dir.path());
        EXPECT_EQ(r.exitCode, 0);
        return ReadFile(dir.file("out.prn"));
    }
    bool Exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }
    TempDir dir;
};

TEST_F(PrescribeFrpoE2E, ASettingHoldsForTheNextJobsOfThePrinterUntilInit) {
    // The printer's name cannot lead the file out of the working directory.
    const std::string file = dir.file("wd/frpofile_.._x.var");
    EXPECT_EQ(Job("!R! FRPO A1, 1; FRPO A2, 50; FRPO U7, 6; FRPO P9, 33; EXIT;a!!! EXIT;", "../x"),
              "<init>" + E + "&l48.0c1e8C" + E + "&l72.0c1e8C" + E + "(8U" + kExit + "a" + kExit);
    ASSERT_TRUE(Exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(Exists(dir.file("x.var")));
    EXPECT_EQ(ReadFile(file), ";New ini file generated\r\n\r\n[FRPO]\r\nP9=33\r\nU7=6\r\nA2=50\r\nA1=1\r\n");

    // The next job starts with the settings; its command character is '!'.
    EXPECT_EQ(Job("b!R! EXIT;!!! EXIT;", "../x"),
              "<init>" + E + "&l72.0c1e8C" + E + "(8U" + "b!R! EXIT;" + kExit);
    // Another printer has a file of its own.
    EXPECT_EQ(Job("c!R! EXIT;", "OTHER"), "<init>c" + kExit);
    // INIT removes the file: the job itself still started with it, the next
    // one does not. With text on the page it ends the page as PAGE does.
    EXPECT_EQ(Job("page!!! FRPO INIT; EXIT;", "../x"),
              "<init>" + E + "&l72.0c1e8C" + E + "(8U" + "page\f" + E + "&apP\r" + kExit);
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(Job("d", "../x"), "<init>d");
}

TEST_F(PrescribeFrpoE2E, PageSettingsAndAnotherEmulation) {
    EXPECT_EQ(Job("!R! FRPO R2, 8; FRPO B8, 600; FRPO U2, 10; FRPO U3, 50; FRPO N4, 1; EXIT;", "LASER"),
              "<init>" + E + "&l26A" + E + "*t600R" + E + "(s10H" + E + "(s10.50H" + E + "&l1S" + kExit);
    // Applied in the order of the file, newest first; the pitch once.
    EXPECT_EQ(Job("x", "LASER"), "<init>" + E + "&l1S" + E + "(s10.50H" + E + "*t600R" + E + "&l26A" + "x");
    // A printer not in its HP emulation: the job passes unconverted from then on.
    EXPECT_EQ(Job("!R! FRPO P1, 0; EXIT;y", "LASER"), "<init>" + E + "&l1S" + E + "(s10.50H" + E + "*t600R" + E +
                                                            "&l26A" + kExit + "y");
    EXPECT_EQ(Job("z!R! EXIT;", "LASER"), "z!R! EXIT;");
}

}  // namespace
}  // namespace qor::test
