// Whole runs: an output archive cut at every page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "support/run_process.h"

namespace qor::test {

TEST(OutputSplitE2E, EachNewPartStartsWithThePageColourPatternFontAndHpgl2State) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    ::mkdir(dir.file("arch").c_str(), 0700);
    const std::string head =
        "\x1B" "E\x1B&l26A\x1B&l1O\x1B*v1N\x1B*c5G\x1B*c2Wab"
        "\x1B%0BSC0,100,0,100;IR5,5,95,95;\x1B%0A\x1B(s1p12v4148T\x1B(10U\x1B(s3B";
    WriteFile(dir.file("in.prn"), head + "page1\f" + "page2\f");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nOUTARCHIVEDIR=" + dir.file("arch/") +
                                       "\nARCHIVEFILENAMEWITHOUTDATE=ON\nOUTARCHIVESPLITFILES=ON\n"
                                       "SPLITEVERYPAGE=ON\nOUTPORTMODE_COLLECTFONTS=ON\n");
    ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini")}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.file("out.prn")), head + "page1\f" + "page2\f");  // the main output is not cut

    // Page size and orientation, the cursor move, the transparency modes, the
    // recorded pattern, the last built-in selection of the text (the secondary
    // font is active and holds nothing) and the HP-GL/2 scale and window.
    const std::string state =
        "\x1B&l26A\x1B&l1O\x1B*pxY\x1B*v1n0O\x1B*c5g2Wab\x1B(10U\x1B%BSC0,100,0,100;IR5,5,95,95;\x1B%A";
    // A new part begins with the job's set-up head (reset, page size and
    // orientation), which the front end keeps from the held job.
    const std::string jobHead = "\x1B" "E\x1B&l26A\x1B&l1O";
    std::vector<std::string> parts = ListDir(dir.file("arch"));
    std::sort(parts.begin(), parts.end());
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(ReadFile(dir.file("arch/" + parts[0])), head + "page1\f");
    EXPECT_EQ(ReadFile(dir.file("arch/" + parts[1])), jobHead + state + "page2\f");
    EXPECT_EQ(ReadFile(dir.file("arch/" + parts[2])), jobHead + state);
}

}  // namespace qor::test
