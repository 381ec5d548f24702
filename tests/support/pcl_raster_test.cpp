// The test rasteriser: rectangles land on known pixels, moves and the print
// direction turn as a printer turns them, macros replay, and no input makes
// it read or write outside its bytes and its image.
#include "support/pcl_raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::test {

namespace {

// '~' stands for ESC, so the sequences read as they are written.
std::string P(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '~') c = '\x1b';
    return out;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << ")";
}

// The smallest box holding every dark pixel, and whether it is dark all over.
Box DarkBox(const GreyImage& image, bool* solid = nullptr) {
    Box b{image.width, image.height, 0, 0};
    long dark = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) < 128) {
                ++dark;
                b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
            }
    if (dark == 0) b = {};
    if (solid != nullptr) *solid = dark == long{b.x1 - b.x0} * (b.y1 - b.y0);
    return b;
}

// Runs of pixels as RowText shows them: "3.2#" is "...##".
std::string R(std::string_view runs) {
    std::string out;
    int count = 0;
    for (char c : runs) {
        if (c >= '0' && c <= '9') {
            count = count * 10 + (c - '0');
        } else {
            out.append(static_cast<std::size_t>(count), c);
            count = 0;
        }
    }
    return out;
}

RasterSetup Area(int w, int h, double startX = 0, double startY = 0) {
    RasterSetup s;
    s.width = w;
    s.height = h;
    s.startX = startX;
    s.startY = startY;
    return s;
}

}  // namespace

TEST(PclRaster, RectanglesLandOnKnownPixels) {
    struct Row {
        const char* what;
        const char* pcl;
        double startX, startY;
        Box expected;
    };
    // 720 decipoints and 600 dots make an inch; PCL units are 300 an inch until ESC & u sets them.
    const Row rows[] = {
        {"decipoint size", "~*c60h120vP", 10, 20, {10, 20, 60, 120}},
        {"one parameter a sequence", "~*c60H~*c120V~*c0P", 10, 20, {10, 20, 60, 120}},
        {"PCL units, 300 by default", "~*c10a20bP", 0, 0, {0, 0, 20, 40}},
        {"PCL units set to 600", "~&u600D~*c7a9bP", 5, 5, {5, 5, 12, 14}},
        {"absolute move in decipoints", "~&a120h240V~*c12h12vP", 0, 0, {100, 200, 110, 210}},
        {"absolute move in units", "~*p100x50Y~*c12h12vP", 0, 0, {200, 100, 210, 110}},
        {"relative moves, signed", "~&a+72H~&a-24V~*c12h12vP", 10, 50, {70, 30, 80, 40}},
        {"relative moves in units", "~*p+10x-5Y~*c12h12vP", 10, 50, {30, 40, 40, 50}},
        {"fractional decipoints round to the nearest dot", "~&a+14.4H~*c14.173h283.465vP", 0, 0,
         {12, 0, 24, 236}},
        {"size is kept for the next fill", "~*c24h24vP~&a+48H~*cP", 0, 0, {0, 0, 60, 20}},
    };
    for (const Row& row : rows) {
        const GreyImage image = RasterisePcl(P(row.pcl), Area(300, 300, row.startX, row.startY));
        bool solid = false;
        EXPECT_EQ(DarkBox(image, &solid), row.expected) << row.what;
        if (std::string_view(row.what) != "size is kept for the next fill") {
            EXPECT_TRUE(solid) << row.what;
        }
    }
}

TEST(PclRaster, OriginPlacesThePageInTheImage) {
    RasterSetup s = Area(100, 100, 1000, 2000);
    s.originX = 990;
    s.originY = 1980;
    EXPECT_EQ(DarkBox(RasterisePcl(P("~*c12h24vP"), s)), (Box{10, 20, 20, 40}));
}

TEST(PclRaster, WhiteFillErasesAndShadingIsGrey) {
    const GreyImage image = RasterisePcl(P("~*c60h60vP~&a+12h+12V~*c36h36v1P~&a+120H~*c12h12v50g2P"), Area(200, 100));
    EXPECT_EQ(RowText(image, 25, 0, 50), R("10#30.10#"));
    EXPECT_EQ(image.At(5, 5), 0);
    EXPECT_EQ(image.At(25, 25), 255);
    EXPECT_EQ(image.At(115, 15), 127);  // 50 % shading
}

TEST(PclRaster, PrintDirectionTurnsRectanglesAndMoves) {
    struct Row {
        int direction;
        Box bar;   // a 50 x 20 dot rectangle at the start point
        Box mark;  // a 10 x 10 dot one after a move of 100 dots along the text
    };
    // The direction turns counter-clockwise: at 90 the text runs up the page.
    const Row rows[] = {
        {0, {200, 200, 250, 220}, {300, 200, 310, 210}},
        {90, {200, 150, 220, 200}, {200, 90, 210, 100}},
        {180, {150, 180, 200, 200}, {90, 190, 100, 200}},
        {270, {180, 200, 200, 250}, {190, 300, 200, 310}},
    };
    for (const Row& row : rows) {
        const std::string dir = "~&a" + std::to_string(row.direction) + "P";
        const GreyImage bar = RasterisePcl(P(dir + "~*c60h24vP"), Area(400, 400, 200, 200));
        EXPECT_EQ(DarkBox(bar), row.bar) << row.direction;
        const GreyImage mark = RasterisePcl(P(dir + "~&a+120H~*c12h12vP"), Area(400, 400, 200, 200));
        EXPECT_EQ(DarkBox(mark), row.mark) << row.direction;
    }
    // Back to 0 after a turned symbol: the cursor stays where it is on the page.
    const GreyImage back = RasterisePcl(P("~&a90P~&a+120H~&a0P~*c12h12vP"), Area(400, 400, 200, 200));
    EXPECT_EQ(DarkBox(back), (Box{200, 100, 210, 110}));
    // A direction a printer does not know is ignored.
    const GreyImage odd = RasterisePcl(P("~&a45P~*c12h12vP"), Area(400, 400, 200, 200));
    EXPECT_EQ(DarkBox(odd), (Box{200, 200, 210, 210}));
}

TEST(PclRaster, CursorStackSavesAndRestores) {
    struct Row {
        const char* what;
        const char* pcl;
        Box expected;
    };
    const Row rows[] = {
        {"pop goes back to the push", "~&fS~&a+120h+120V~&f1S~*c12h12vP", {0, 0, 10, 10}},
        {"nested, innermost first", "~&fS~&a+120H~&fS~&a+120V~&f1S~&f1S~&a+12H~*c12h12vP", {10, 0, 20, 10}},
        {"pop then push in one sequence", "~&fS~&a+120H~&f1sS~&a+120V~&f1S~*c12h12vP", {0, 0, 10, 10}},
        {"pop of an empty stack is ignored", "~&a+120H~&f1S~*c12h12vP", {100, 0, 110, 10}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DarkBox(RasterisePcl(P(row.pcl), Area(300, 300))), row.expected) << row.what;
}

TEST(PclRaster, MacrosAreRecordedThenReplayed) {
    // A bar and a move of 20 dots: nothing is drawn while it is defined.
    const std::string define = P("~&f5Y~&f0X~*c12h24vP~&a+24H~&f1X");
    EXPECT_TRUE(MeasurePcl(define).empty);
    const GreyImage called = RasterisePcl(define + P("~&f5y3X~&f2X"), Area(100, 100));
    EXPECT_EQ(RowText(called, 5, 0, 45), R("10#10.10#15."));
    // Stop, make permanent, call and delete in one sequence; the deleted macro draws nothing.
    const GreyImage once = RasterisePcl(P("~&f7y0X~*c12h12vP~&f1x10x3x8X~&a+60H~&f7y3X"), Area(100, 100));
    EXPECT_EQ(DarkBox(once), (Box{0, 0, 10, 10}));
    // The end of a definition is not looked for inside raster data.
    const std::string rows = P("~&f9y0X~*t600R~*r1A~*b6W") + std::string("\x1b&f1X\xff", 6) + P("~*rC~&f1X");
    const GreyImage raster = RasterisePcl(rows + P("~&f9y3X"), Area(100, 100));
    EXPECT_EQ(RowText(raster, 0, 0, 48), "...##.##" "..#..##." ".##..##." "..##...#" ".#.##..." "########");
}

TEST(PclRaster, RasterRowsDrawAtTheResolution) {
    const std::string rows = P("~*b2W") + std::string("\xf0\x0f", 2) + P("~*b2W") + std::string("\xff\x00", 2);
    const GreyImage fine = RasterisePcl(P("~*t600R~*r1A~*b0M") + rows + P("~*rC~*c12h12vP"), Area(60, 60, 10, 10));
    EXPECT_EQ(RowText(fine, 10, 8, 28), R("2.4#8.4#2."));
    EXPECT_EQ(RowText(fine, 11, 8, 28), R("2.8#10."));
    EXPECT_EQ(DarkBox(RasterisePcl(P("~*t600R~*r1A~*rC~*c12h12vP"), Area(60, 60, 10, 10))), (Box{10, 10, 20, 20}));
    // The cursor goes down a row with each row: the rectangle after them starts below.
    EXPECT_EQ(fine.At(10, 12), 0);
    EXPECT_EQ(fine.At(15, 12), 0);
    const GreyImage coarse = RasterisePcl(P("~*t300R~*r1A") + rows + P("~*rC"), Area(60, 60, 10, 10));
    EXPECT_EQ(RowText(coarse, 10, 8, 44), R("2.8#16.8#2."));
    EXPECT_EQ(RowText(coarse, 13, 8, 44), R("2.16#18."));
}

TEST(PclRaster, HpglRectanglesPolygonsAndCircles) {
    // 1016 plotter units an inch; the HP-GL/2 y axis points up the page.
    const GreyImage rect = RasterisePcl(P("~%1BPU;RR254,-127;~%0A"), Area(400, 400, 100, 100));
    EXPECT_EQ(DarkBox(rect), (Box{100, 100, 250, 175}));
    const GreyImage square =
        RasterisePcl(P("~%1BSP1;PM0;PD,PR254,0,0,254,-254,0,0,-254;PM2;FP;~%0A"), Area(400, 400, 100, 200));
    bool solid = false;
    EXPECT_EQ(DarkBox(square, &solid), (Box{100, 50, 250, 200}));
    EXPECT_TRUE(solid);
    // A circle of radius 300 dots drawn with a 1 mm pen: a ring, empty inside.
    const GreyImage ring = RasterisePcl(P("~%1BPW1;CI508;~%0A"), Area(700, 700, 350, 350));
    EXPECT_EQ(ring.At(350, 350), 255);
    EXPECT_EQ(ring.At(650, 350), 0);
    EXPECT_EQ(ring.At(350, 50), 0);
    EXPECT_EQ(ring.At(620, 350), 255);
    // Pen down draws, pen up moves; PA is measured from the HP-GL/2 origin.
    RasterSetup s = Area(400, 400);
    s.hpglOriginX = 0;
    s.hpglOriginY = 400;
    const GreyImage line = RasterisePcl(P("~%0BIN;PW0;PA0,508;PD;PA508,508;PU;PA508,0;~%0A"), s);
    EXPECT_EQ(DarkBox(line), (Box{0, 99, 300, 101}));
}

TEST(PclRaster, HpglLabelsAndModeChanges) {
    // Label text is skipped to its terminator, even where it looks like commands.
    const GreyImage label =
        RasterisePcl(P("~%1BDT*;LBPD;PR500,500*;DT;LBPD;PR500,500\x03;~%0A"), Area(400, 400, 50, 50));
    EXPECT_TRUE(DarkBox(label) == Box{});
    // ESC % 1 A puts the PCL cursor where the pen is; ESC % 0 A leaves it where it was.
    const GreyImage pen = RasterisePcl(P("~%1BPR254,0;~%1A~*c12h12vP"), Area(400, 400, 50, 50));
    EXPECT_EQ(DarkBox(pen), (Box{200, 50, 210, 60}));
    const GreyImage kept = RasterisePcl(P("~%1BPR254,0;~%0A~*c12h12vP"), Area(400, 400, 50, 50));
    EXPECT_EQ(DarkBox(kept), (Box{50, 50, 60, 60}));
    // PCL sequences inside HP-GL/2 do nothing.
    EXPECT_TRUE(MeasurePcl(P("~%1B~*c12h12vP~%0A")).empty);
}

TEST(PclRaster, ReadableLinesAndFontsDrawNothing) {
    // Bars as the barcode engine writes them, then its readable line in each of its forms:
    // wrapped in a temporary macro, in transparent print data, and as an HP-GL/2 label.
    const std::string bars = P("~&a-283.465V~*c14.173h283.465vP~&a+28.346H~*c7.087h283.465vP~&a+14.173H~&a+283.465V");
    const std::string line =
        P("~&f31745yX\x0e~)10U~)sp4099T~)s10.325H~)ss3B~&fS~&a+49.606V~&fS~&a-120.472H~&p8X") +
        std::string("12\x1b*c9hP56", 10) + P("~&f1S~&a-20H1~&a+180H9~&f1S\x0f~&f1x9X~&f3x8X") +
        P("~&f31745yX~%1BDT\x01;LB*AB-12*\x01;DT;~%1A~&f1x10X~&f31745y3X");
    const RasterSetup area = Area(400, 400, 170, 260);
    const GreyImage plain = RasterisePcl(bars, area);
    EXPECT_EQ(DarkBox(plain), (Box{170, 24, 200, 260}));
    EXPECT_EQ(RasterisePcl(bars + line, area).pixels, plain.pixels);
}

TEST(PclRaster, ClipsToTheImageAndSurvivesBrokenInput) {
    // Rectangles off the image are cut to it; enormous values change nothing outside it.
    const GreyImage cut = RasterisePcl(P("~&a-60h-60V~*c120h120vP"), Area(100, 100));
    EXPECT_EQ(DarkBox(cut), (Box{0, 0, 50, 50}));
    const GreyImage huge = RasterisePcl(P("~*c999999999999999999h99999999999vP"), Area(30, 20));
    EXPECT_EQ(DarkBox(huge), (Box{0, 0, 30, 20}));
    const GreyImage far = RasterisePcl(P("~&a-99999999999h+99999999999V~*c99999999999h99999999999vP"), Area(30, 20));
    EXPECT_EQ(DarkBox(far), Box{});
    EXPECT_EQ(RasterisePcl(P("~*c12h12vP"), Area(0, 0)).pixels.size(), 0u);

    // A macro that calls itself ends; an unended definition draws nothing.
    EXPECT_TRUE(MeasurePcl(P("~&f1y0X~&f1y3X~*c12h12vP~&f1X~&f1y3X")).right > 0);
    EXPECT_TRUE(MeasurePcl(P("~&f2y0X~*c12h12vP")).empty);

    // Every cut of a job, and bytes of every kind, pass without harm (run under ASan).
    const std::string job = P("~&a90P~&fS~*c12h24vP~&f3y0X~%1BPM0;PD,PR9,9,-9,0;PM2;FP;LBx\x03;~%0A~*t600R~*r1A~*b2W") +
                            std::string("\xff\x1b", 2) + P("~*rC~&f1x3X~&f1S~&a+1.5H~*p-3Y~%-12345X");
    for (std::size_t cutAt = 0; cutAt <= job.size(); ++cutAt)
        (void)RasterisePcl(std::string_view(job).substr(0, cutAt), Area(40, 40, 20, 20));
    std::uint32_t seed = 12345;
    const std::string alphabet = P("~~&*%()acfpbrtuvhHVPSXYAWBCD0123456789+-.;,INPRUDCMFLT\x03");
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int length = 1 + static_cast<int>(seed % 80);
        for (int k = 0; k < length; ++k) {
            seed = seed * 1664525u + 1013904223u;
            bytes += (seed >> 28) < 2 ? static_cast<char>(seed >> 8) : alphabet[(seed >> 8) % alphabet.size()];
        }
        const GreyImage image = RasterisePcl(bytes, Area(16, 16, 8, 8));
        ASSERT_EQ(image.pixels.size(), 256u);
    }
}

TEST(PclRaster, FittedImageHoldsTheInkAndItsBorder) {
    const std::string bars = P("~&a-120V~*c12h24vP~&a+48H~*c24h24vP");
    const InkBox ink = MeasurePcl(bars);
    EXPECT_FALSE(ink.empty);
    EXPECT_DOUBLE_EQ(ink.left, 0);
    EXPECT_DOUBLE_EQ(ink.top, -100);
    EXPECT_DOUBLE_EQ(ink.right, 60);
    EXPECT_DOUBLE_EQ(ink.bottom, -80);
    const GreyImage fitted = RasterisePclFitted(bars, 30);
    EXPECT_EQ(fitted.width, 120);
    EXPECT_EQ(fitted.height, 80);
    EXPECT_EQ(RowText(fitted, 40, 25, 95), R("5.10#30.20#5."));
    // A runaway drawing is cut, never a page-sized picture.
    const GreyImage runaway = RasterisePclFitted(P("~*c9999999h9999999vP"), 10);
    EXPECT_EQ(runaway.width, 20000);
    EXPECT_LE(runaway.pixels.size(), 16000000u);
    // White fills are no ink.
    EXPECT_TRUE(MeasurePcl(P("~*c12h12v1P")).empty);
    const GreyImage blank = RasterisePclFitted("", 5);
    EXPECT_EQ(blank.width, 10);
    EXPECT_EQ(PgmBytes(blank).substr(0, 13), "P5\n10 10\n255\n");
    EXPECT_EQ(PgmBytes(blank).size(), 13u + 100u);
}

}  // namespace qor::test
