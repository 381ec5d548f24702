/*
 * Turns recorded bars into a grey picture and collects what the external ZXingReader program
 * reports about an image file. The picture's size and the bars go through the same rounding from
 * millimetres to pixels, so they agree. The reader takes a path, so a painted picture has to be
 * saved before it can be read.
 */
#include "support/symbol_drawer.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {

GreyImage PaintBars(const std::vector<RecordingDrawer::Bar>& bars, double pixelsPerMm, int borderPx) {
    GreyImage image;
    if (bars.empty()) {
        image.width = image.height = 2 * borderPx;
        image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 255);
        return image;
    }
    double left = bars[0].x, top = bars[0].y, right = left, bottom = top;
    for (const auto& b : bars) {
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    }
    // Edges are rounded rather than widths, so bars that share an edge value also meet in pixels,
    // without a gap or an overlap.
    auto px = [&](double mm) { return static_cast<int>(std::lround(mm * pixelsPerMm)); };
    const int x0 = px(left) - borderPx, y0 = px(top) - borderPx;
    // At 10 pixels per mm with a border of 4, bars from 1 to 3 mm give x0 = 6 and a width of 30 -
    // 6 + 4 = 28.
    image.width = px(right) - x0 + borderPx;
    image.height = px(bottom) - y0 + borderPx;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 255);
    for (const auto& b : bars) {
        const int bx0 = std::max(0, px(b.x) - x0), bx1 = std::min(image.width, px(b.x + b.width) - x0);
        const int by0 = std::max(0, px(b.y) - y0), by1 = std::min(image.height, px(b.y + b.height) - y0);
        for (int y = by0; y < by1; ++y)
            for (int x = bx0; x < bx1; ++x)
                image.pixels[static_cast<std::size_t>(y) * image.width + x] = b.white ? 255 : 0;
    }
    return image;
}

GreyImage Negated(const GreyImage& image) {
    GreyImage out = image;
    for (auto& p : out.pixels) p = static_cast<std::uint8_t>(255 - p);
    return out;
}

ZXingDetails ReadZXingDetails(const std::string& imagePath, const std::vector<std::string>& extraArgs) {
    ZXingDetails details;
    const std::string tool = FindTool("ZXingReader");
    if (tool.empty()) return details;
    std::vector<std::string> args = extraArgs;
    args.push_back(imagePath);
    const ProcessResult r = RunProcess(tool, args);
    // A positive exit code still counts as a run; only a negative one does not.
    details.ran = r.exitCode >= 0;
    details.output = r.out + r.err;
    std::istringstream lines(r.out);
    std::string line;
    // Leaves out untouched when the line starts otherwise, so each line can be tried against every
    // key.
    auto value = [&](const std::string& key, std::string& out) {
        if (line.compare(0, key.size(), key) != 0) return false;
        const std::size_t start = line.find_first_not_of(' ', key.size());
        out = start == std::string::npos ? "" : line.substr(start);
        return true;
    };
    while (std::getline(lines, line)) {
        std::string hex;
        if (value("Bytes:", hex)) {
            // "41 0A" becomes two bytes; a pair that does not start as hex makes std::stoi throw.
            std::istringstream pairs(hex);
            std::string pair;
            while (pairs >> pair) details.bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
        }
        value("Format:", details.format);
        value("EC Level:", details.ecLevel);
    }
    return details;
}

}  // namespace qor::test
