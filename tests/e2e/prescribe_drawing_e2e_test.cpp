// PRESCRIBE drawings through the built qor, read back by an independent
// HP-GL reader: hp2xx plots the HP-GL/2 of the output and reports the range
// its drawing covers, whose size must be that of the shape asked for. hp2xx
// reads plain HP-GL, not the label and font commands, so only the drawings
// are handed to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

// The HP-GL/2 pieces of a PCL job, between ESC % 1 B and ESC % 1 A, in order.
std::string HpGlOf(const std::string& pcl) {
    std::string gl;
    for (std::size_t at = pcl.find(E + "%1B"); at != std::string::npos; at = pcl.find(E + "%1B", at)) {
        at += 4;
        const std::size_t end = pcl.find(E + "%1A", at);
        gl += pcl.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) break;
        at = end;
    }
    return gl;
}

struct Range {
    bool read = false;
    double width = 0, height = 0;
};

// The size in plotter units of what hp2xx draws for the HP-GL. The picture
// frame of the set-up, 10,000 by 20,000 decipoints, is the input window. The
// pen starts at the PCL cursor, which a dot marks, since hp2xx leaves the
// starting point of a single line out of its range.
Range Plot(const std::string& gl, const std::string& dir) {
    WriteFile(dir + "/plot.hgl", "IN;IP0,0,14111,28222;SP1;PD;PR0,0;PU;" + gl);
    const ProcessResult r = RunProcess(FindTool("hp2xx"), {"-m", "svg", "-f", "plot.svg", "plot.hgl"}, dir);
    const std::string report = r.out + r.err;
    Range range;
    const std::size_t at = report.find("Coordinate range:");
    double x0, y0, x1, y1;
    if (r.exitCode == 0 && at != std::string::npos &&
        std::sscanf(report.c_str() + at, "Coordinate range: (%lf, %lf) ... (%lf, %lf)", &x0, &y0, &x1, &y1) == 4) {
        range.read = true;
        range.width = x1 - x0;
        range.height = y1 - y0;
    }
    return range;
}

TEST(PrescribeDrawingE2E, ShapesAreDrawnAtTheirSize) {
    QOR_SKIP_WITHOUT_TOOL("hp2xx");
    const std::string ini = "[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=I\n";
    // hp2xx draws wedges and rectangles in plotter units whatever the
    // scaling, so the set-up's scaling (a unit of 1/720 inch, 1.4111 plotter
    // units) is left out and sizes come in decipoints; the ellipse sets a
    // scaling of its own against the picture frame, and comes in plotter
    // units (1/1016 inch).
    const std::string kSetUpScaling = "SC0,1.4111,0,1.4111,2;";
    struct Case {
        const char* what;
        std::string commands;
        double width, height;  // inches
        double inch = 720;
    } cases[] = {
        {"a polyline", "DRP 1,0,0,0.5,-1,0,0,-0.5;", 1, 0.5},
        {"a line to a point of the page", "DZP 1.5,2;", 1.5, 2},
        {"a filled polygon path", "NEWP; PDRP 1,0,0,1,-1,0; FILL 1;", 1, 1},
        {"a stroked polygon path", "NEWP; PDRP 2,0,0,1; CLSP; STRK;", 2, 1},
        // Circles, rings and ellipses write no set-up of their own: SMLT
        // writes it here.
        {"a circle", "SMLT 5; CIR 0.5;", 1, 1},
        {"a quarter of a ring", "SMLT 5; ARC 0.5,1,0,90;", 1, 1},
        {"the lower half of a ring", "SMLT 5; ARC 0,1,90,270;", 2, 1},
        {"an ellipse", "SMLT 5; PELP 2,1;", 2, 1, 1016},
        {"a rectangle", "BOX 1,0.5;", 1, 0.5},
        {"a filled rectangle", "BLK 2,1;", 2, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.file("qor.ini"), ini);
        WriteFile(dir.file("in.prn"), "!R! " + std::string(c.commands) + " EXIT;");
        const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-P1LASER"}, dir.path());
        ASSERT_EQ(r.exitCode, 0) << c.what;
        std::string gl = HpGlOf(ReadFile(dir.file("out.prn")));
        const std::size_t scaling = gl.find(kSetUpScaling);
        ASSERT_NE(scaling, std::string::npos) << c.what << ": the set-up comes first";
        gl.erase(scaling, kSetUpScaling.size());
        const Range range = Plot(gl, dir.path());
        ASSERT_TRUE(range.read) << c.what << ": " << gl;
        EXPECT_NEAR(range.width, c.width * c.inch, 4) << c.what << ": " << gl;
        EXPECT_NEAR(range.height, c.height * c.inch, 4) << c.what << ": " << gl;
    }
}

}  // namespace
}  // namespace qor::test
