// MaxiCode: request texts encoded into the 144 codewords, laid out on the
// module grid and drawn as a pure picture (hexagons and the bullseye) that
// ZXingReader reads back; the fields, the country table, the code sets and
// the error results; the PCL and PostScript text of a symbol drawn and read.
#include "barcode/maxicode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/barcode_decode.h"
#include "support/bytes_shown.h"
#include "support/pcl_raster.h"
#include "support/run_process.h"

namespace qor {

namespace {

using test::Hex;
using test::TempDir;

constexpr char RS = '\x1e';
constexpr char GS = '\x1d';
constexpr char EOT = '\x04';

bool Used(const MaxiModuleMatrix&, int row, int col) {
    static const std::set<int> used = [] {
        std::set<int> s(kMaxiModuleOfBit.begin(), kMaxiModuleOfBit.end());
        for (int m : {28, 29, 280, 281, 311, 457, 488, 500, 530, 670, 700, 677, 707}) s.insert(m);
        return s;
    }();
    return used.count(row * kMaxiCols + col) != 0;
}

// A pure picture of the symbol: each pixel belongs to the nearest module
// centre (the cells of a hexagonal grid are hexagons), dark when that module
// is; three rings of the bullseye drawn in the cells no module uses; a dot in
// two corners so that the reader's bounding box is the symbol's full extent.
test::GreyImage PurePicture(const MaxiModuleMatrix& m, double w = 12) {
    const double rowH = w * std::sqrt(3.0) / 2;
    test::GreyImage image;
    image.width = static_cast<int>(std::lround(30 * w));
    image.height = static_cast<int>(std::lround(33 * rowH));
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 255);
    const double cx = image.width / 2.0, cy = image.height / 2.0;
    for (int py = 0; py < image.height; ++py)
        for (int px = 0; px < image.width; ++px) {
            const double x = px + 0.5, y = py + 0.5;
            int bestR = -1, bestC = -1;
            double best = 1e9;
            const int r0 = static_cast<int>(y / rowH);
            for (int r = r0 - 1; r <= r0 + 1; ++r) {
                if (r < 0 || r >= kMaxiRows) continue;
                const double shift = (r % 2) * 0.5;
                const int c0 = static_cast<int>(x / w - shift);
                for (int c = c0 - 1; c <= c0 + 1; ++c) {
                    if (c < 0 || c >= kMaxiCols - (r % 2)) continue;
                    const double mx = (c + 0.5 + shift) * w, my = (r + 0.5) * rowH;
                    const double d = std::hypot(x - mx, y - my);
                    if (d < best) best = d, bestR = r, bestC = c;
                }
            }
            bool dark = false;
            if (bestR >= 0 && Used(m, bestR, bestC)) {
                dark = m.At(bestR, bestC) && best < 0.5 * w;
            } else {
                const double d = std::hypot(x - cx, y - cy) / w;
                dark = d < 0.5 || (d >= 1.0 && d < 1.5) || (d >= 2.0 && d < 2.5) || (d >= 3.0 && d < 3.5);
            }
            if (dark) image.pixels[static_cast<std::size_t>(py) * image.width + px] = 0;
        }
    image.pixels.front() = 0;
    image.pixels.back() = 0;
    return image;
}

// What ZXingReader reads (its raw bytes) from the pure picture of the request.
std::string ReadRequest(const std::string& request, const TempDir& dir, std::uint8_t* error = nullptr) {
    const MaxiEncoding e = Maxi_encodeRequest(request, static_cast<std::uint32_t>(request.size()), 1);
    if (error) *error = e.errorCode;
    if (e.errorCode) return "error " + std::to_string(e.errorCode) + ": " + e.work.error.str();
    const std::string path = dir.file("maxi.pgm");
    EXPECT_TRUE(test::WritePgm(path, PurePicture(Maxi_moduleMatrix(e.work))));
    const test::DecodeResult r = test::ReadZXingBytes(path, {"-ispure", "-format", "MaxiCode"});
    return r.symbols.empty() ? "nothing read: " + r.output : r.symbols[0].text;
}

// A binary PGM as gs writes it.
test::GreyImage ReadPgm(const std::string& path) {
    const std::string bytes = test::ReadFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    test::GreyImage image;
    auto number = [&]() {  // skipping comment lines
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int n = 0;
        in >> n;
        return n;
    };
    in >> magic;
    image.width = number();
    image.height = number();
    maxValue = number();
    in.get();
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height;
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    if (magic != "P5" || maxValue != 255 || at + size > bytes.size()) return {};
    image.pixels.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    return image;
}

// The dark ink inside the rectangle, cut out tightly.
test::GreyImage Crop(const test::GreyImage& image, int x0, int y0, int x1, int y1) {
    int left = x1, top = y1, right = x0 - 1, bottom = y0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.At(x, y) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    test::GreyImage out;
    if (right < left) return out;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) out.pixels.push_back(image.At(x, y));
    return out;
}

}  // namespace

TEST(MaxiCode, ModuleMapUsesEveryModuleOnce) {
    std::set<int> seen(kMaxiModuleOfBit.begin(), kMaxiModuleOfBit.end());
    EXPECT_EQ(seen.size(), 864u);
    EXPECT_LT(*seen.rbegin(), kMaxiRows * kMaxiCols);
    // Odd rows are one module shorter: their column 29 is never used.
    for (int r = 1; r < kMaxiRows; r += 2) EXPECT_EQ(seen.count(r * kMaxiCols + 29), 0u) << r;
}

// Each row: the request text and what the reader must give. The reader puts
// the primary message (postal code, country, service class, each followed by
// GS) after the header "[)>" RS "01" GS and two digits.
TEST(MaxiCode, RequestsReadBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    const std::string head = std::string("[)>") + RS + "01" + GS + "96";
    struct Case {
        std::string name;
        std::string request;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"mode 2", "X,Y,2,152382802,840,001," + head + "1Z00004951" + GS + "UPSN" + GS + "06X610" + GS + "159" + GS +
                       "1234567" + GS + "1/1" + RS + EOT,
         head + "152382802" + GS + "840" + GS + "001" + GS + "1Z00004951" + GS + "UPSN" + GS + "06X610" + GS + "159" +
             GS + "1234567" + GS + "1/1" + RS + EOT},
        // The length of a mode 2 postal code keeps its leading zero.
        {"mode 2 leading zero", "x,y,2,01234,276,5,[)>" + std::string(1, RS) + "01" + GS + "96ABC",
         head + "01234" + GS + "276" + GS + "005" + GS + "ABC"},
        {"mode 3", "X,Y,3,B1050,056,999," + head + "MESSAGE" + RS + EOT,
         head + "B1050 " + GS + "056" + GS + "999" + GS + "MESSAGE" + RS + EOT},
        {"country by name", "X,Y,3,NW1 5R,GB,12," + head + "LONDON",
         head + "NW1 5R" + GS + "826" + GS + "012" + GS + "LONDON"},
        // Code set B, the characters of both sets inside a B run, back to A
        // by a latch and by shifts, and the sets C, D and E.
        {"code sets", "X,Y,2,1,276,1," + head + "A[B]{X}~Y;<=>?@!|^_ [, ./:]ABCDE]F]GH]IJK]\xC9\xE9\x01\x1b",
         head + "1" + GS + "276" + GS + "001" + GS + "A[B]{X}~Y;<=>?@!|^_ [, ./:]ABCDE]F]GH]IJK]\xC9\xE9\x01\x1b"},
        // 68 characters in 84 values fill the secondary message: none is lost
        // under the check values. (Without the whole header the reader puts
        // the primary message first.)
        {"full", "X,Y,2,1,276,1,[)>" + std::string(14, '\x01') + std::string(51, '1'),
         "1" + std::string(1, GS) + "276" + GS + "001" + GS + "[)>" + std::string(14, '\x01') + std::string(51, '1')},
        // (The reader shows code set A's CR as LF: CR is not read back here.)
        {"escapes", "X,Y,2,1,276,1,[)>\\RS01\\GS96\\NS123456789\\BS\\LF\\FS\\EOT",
         head + "1" + GS + "276" + GS + "001" + GS + "123456789\\\n\x1c\x04"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string read = ReadRequest(c.request, dir);
        EXPECT_EQ(Hex(read), Hex(c.expected)) << read;
    }
}

TEST(MaxiCode, ErrorResults) {
    const std::string head = std::string("[)>") + RS + "01" + GS + "96";
    struct Case {
        std::string request;
        int length;  // -1: the text's own
        std::uint8_t error;
    };
    const std::vector<Case> cases = {
        {"X,Y,2,1,276,1," + head, 5, kMaxiErrorLength},
        {std::string("X,Y,2,1,276,1,\0[)>", 18), -1, kMaxiErrorLength},
        {"X,Y,2,1,276," + head, -1, kMaxiErrorComma},
        {"X2", -1, kMaxiErrorComma},
        {"X,Y,4,1,276,1," + head, -1, kMaxiErrorMode},
        {"X,Y,4", -1, kMaxiErrorMode},
        {"X,Y,2,1234567890,276,1," + head, -1, kMaxiErrorPostalCode},
        {"X,Y,3,ABCDEFG,276,1," + head, -1, kMaxiErrorPostalCode},
        {"X,Y,2,1,NOWHERE,1," + head, -1, kMaxiErrorCountryOrService},
        {"X,Y,2,1,1000,1," + head, -1, kMaxiErrorCountryOrService},
        {"X,Y,2,1,27A,1," + head, -1, kMaxiErrorCountryOrService},
        {"X,Y,2,1,276,1234," + head, -1, kMaxiErrorCountryOrService},
        {"X,Y,2,1,276,1A," + head, -1, kMaxiErrorCountryOrService},
        {"X,Y,2,1,276,1,HELLO", -1, kMaxiErrorHeader},
        {"X,Y,2,1,276,1,[)>\\RS01 \\ X", -1, kMaxiErrorEscapes},
        // Mode 2 takes a number as its postal code; mode 3 code set A only.
        {"X,Y,2,AB12,276,1," + head, -1, kMaxiErrorPrimary},
        {"X,Y,2,123 45,276,1," + head, -1, kMaxiErrorPrimary},
        {"X,Y,3,AB!12,276,1," + head, -1, kMaxiErrorPrimary},
        {"X,Y,2,1,276,1," + head + std::string(60, 'A'), -1, kMaxiErrorSecondary},
        // 68 characters, but 85 values: one more than the 84 places hold
        // (each control byte takes a shift and its value).
        {"X,Y,2,1,276,1,[)>" + std::string(15, '\x01') + std::string(50, '1'), -1, kMaxiErrorSecondary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.request));
        const std::uint32_t length = c.length < 0 ? static_cast<std::uint32_t>(c.request.size()) : c.length;
        EXPECT_EQ(Maxi_encodeRequest(c.request, length, 1).errorCode, c.error);
    }
    // A single backslash alone is kept as it is.
    EXPECT_EQ(Maxi_encodeRequest("X,Y,2,1,276,1,[)>\\X", 19, 1).errorCode, 0);
}

TEST(MaxiCode, Fields) {
    struct Country {
        std::string text;
        std::uint32_t number;
    };
    for (const Country& c : std::vector<Country>{
             {"276", 276}, {"DEU", 276}, {"DE", 276}, {"GERMANY", 276}, {"germany", 276},
             {"UK", 826}, {"GB", 826}, {"GBR", 826}, {"840", 840}, {"USA", 840}, {"7", 7}}) {
        MaxiWorkArea w;
        Maxi_do_cc(w, c.text);
        EXPECT_TRUE(w.error.empty()) << c.text << ": " << w.error.str();
        EXPECT_EQ(w.country, c.number) << c.text;
    }
    MaxiWorkArea w;
    Maxi_do_mode_string(w, "2");
    Maxi_do_pc(w, "12345");
    Maxi_do_cc(w, "276");
    Maxi_do_sc(w, "1");
    EXPECT_EQ(w.serviceClass.str(), "001");
    EXPECT_EQ(w.postalCode.str(), "12345    ");
    ASSERT_EQ(Maxi_do_primary_data(w), 0);
    EXPECT_EQ(w.postalNumber, 12345u);
    // Mode 2 in the low four bits, the postal number's two low bits above.
    EXPECT_EQ(w.primary[0], 2 | ((12345 & 3) << 4));
    EXPECT_EQ((w.primary[5] >> 4) | ((w.primary[6] & 15) << 2), 5);  // the length
    Maxi_do_pc(w, "123456789");
    ASSERT_EQ(Maxi_do_primary_data(w), 0);
    EXPECT_EQ((w.primary[5] >> 4) | ((w.primary[6] & 15) << 2), 9);
    // Mode 3: six code set A values, the first the most significant.
    Maxi_do_mode_string(w, "3");
    Maxi_do_pc(w, "AB12Z9");
    ASSERT_EQ(Maxi_do_primary_data(w), 0);
    EXPECT_EQ(w.postalPacked, ((((1ull * 64 + 2) * 64 + 49) * 64 + 50) * 64 + 26) * 64 + 57);

    // The message header: shift B "[", ")", shift B ">", RS.
    MaxiWorkArea h;
    Maxi_do_text_string(h, Maxi_expand_string(h, "[)>\\RS"));
    EXPECT_EQ(std::vector<int>(h.secondary.begin(), h.secondary.begin() + static_cast<long>(h.valueCount)),
              (std::vector<int>{59, 42, 41, 59, 40, 30}));
}

TEST(MaxiCode, PclDrawsTheSymbolAndKeepsTheJobState) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    const std::string head = std::string("[)>") + RS + "01" + GS + "96";
    const std::string request = "X,Y,2,152382802,840,001," + head + "1Z00004951" + GS + "UPSN" + RS + EOT;
    const MaxiEncoding e = Maxi_encodeRequest(request, static_cast<std::uint32_t>(request.size()), 1);
    ASSERT_EQ(e.errorCode, 0);
    const MaxiModuleMatrix m = Maxi_moduleMatrix(e.work);
    const std::string expected = head + "152382802" + GS + "840" + GS + "001" + GS + "1Z00004951" + GS + "UPSN" + RS + EOT;
    TempDir dir;
    // The default scales draw the hexagon as raster rows, others as a polygon.
    MaxiPclWork work;
    for (double scale : {0.0, 4.6}) {
        SCOPED_TRACE(scale);
        const std::string pcl(Maxi_dump_PCL(m, scale, scale, 0, 0, work));
        auto count = [&](std::string_view what) {
            std::size_t n = 0;
            for (std::size_t at = pcl.find(what); at != std::string::npos; at = pcl.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("\x1b&fS"), count("\x1b&f1S"));
        EXPECT_EQ(pcl.substr(pcl.size() - 13), "\x1b&u300D\x1b*t75R");
        const std::string set(Maxi_dump_PCL(m, scale, scale, 600, 300, work));
        EXPECT_EQ(set.substr(set.size() - 14), "\x1b&u600D\x1b*t300R");
        EXPECT_EQ(count("\x1b&f23465y3X"), static_cast<std::size_t>(std::count(m.modules.begin(), m.modules.end(), 1)));

        const std::string path = dir.file("maxi_pcl.pgm");
        const test::GreyImage image = test::RasterisePclFitted(pcl, 0);
        ASSERT_TRUE(test::WritePgm(path, image));
        const test::DecodeResult r = test::ReadZXingBytes(path, {"-ispure", "-format", "MaxiCode"});
        ASSERT_FALSE(r.symbols.empty()) << r.output;
        EXPECT_EQ(Hex(r.symbols[0].text), Hex(expected));

        // The bullseye: from its centre outward light and dark in turn,
        // three dark rings, all inside the hexagons' free middle.
        const int cx = image.width / 2, cy = image.height / 2;
        std::string seen;
        for (int x = cx; x < image.width && seen.size() < 7; ++x) {
            const char c = image.At(x, cy) < 128 ? '#' : '.';
            if (seen.empty() || seen.back() != c) seen += c;
        }
        EXPECT_EQ(seen.substr(0, 7), ".#.#.#.") << test::RowText(image, cy, cx, image.width);
    }
}

TEST(MaxiCode, PostScriptDrawsAtTheCurrentPoint) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("gs");
    const std::string head = std::string("[)>") + RS + "01" + GS + "96";
    const std::string request = "X,Y,3,B1050,056,999," + head + "POSTSCRIPT" + RS + EOT;
    const MaxiEncoding e = Maxi_encodeRequest(request, static_cast<std::uint32_t>(request.size()), 3);
    ASSERT_EQ(e.errorCode, 0);
    const std::string ps = Maxi_dump_postscript(Maxi_moduleMatrix(e.work), 0, 0, 23.7);
    EXPECT_EQ(ps.find("showpage"), std::string::npos);
    EXPECT_EQ(ps.rfind("gsave", 0), 0u);
    EXPECT_NE(ps.find("grestore"), std::string::npos);

    TempDir dir;
    test::PostScriptPage page;
    page.widthPt = 130;
    page.heightPt = 120;
    page.startX = 100;
    page.startY = 850;
    page.dpi = 300;
    // After the symbol the current point is the start again: a mark left of it.
    const std::string body = ps + "currentpoint exch 40 sub exch newpath 10 0 360 arc fill\n";
    test::WriteFile(dir.file("maxi.ps"), test::WrapPostScript(body, page));
    const test::ProcessResult g = test::RunProcess(
        test::FindTool("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r300",
                               "-dDEVICEWIDTHPOINTS=130", "-dDEVICEHEIGHTPOINTS=120", "-dFIXEDMEDIA",
                               "-sOutputFile=" + dir.file("page.pgm"), dir.file("maxi.ps")});
    ASSERT_EQ(g.exitCode, 0) << g.out << g.err;
    const test::GreyImage pageImage = ReadPgm(dir.file("page.pgm"));
    ASSERT_GT(pageImage.width, 0);
    // The mark 40 units left of the start point (100, 850 in 1/600 inch).
    EXPECT_LT(pageImage.At(30, 425), 128);
    EXPECT_GT(pageImage.At(30, 400), 128);
    // The symbol alone, tightly cropped, reads back.
    const test::GreyImage symbol = Crop(pageImage, 40, 0, pageImage.width, pageImage.height);
    ASSERT_TRUE(test::WritePgm(dir.file("maxi_ps.pgm"), symbol));
    const test::DecodeResult r = test::ReadZXingBytes(dir.file("maxi_ps.pgm"), {"-ispure", "-format", "MaxiCode"});
    ASSERT_FALSE(r.symbols.empty()) << r.output;
    EXPECT_EQ(Hex(r.symbols[0].text), Hex(head + "B1050 " + GS + "056" + GS + "999" + GS + "POSTSCRIPT" + RS + EOT));
}

}  // namespace qor
