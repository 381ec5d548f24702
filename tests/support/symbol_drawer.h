// A drawer for the two-dimensional symbols' drawing steps that records the
// bars it is given instead of writing printer commands, and paints them into
// a picture for the barcode readers. Positions are kept in millimetres with
// the cursor stack of the engine's primitives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/pcl_raster.h"

namespace qor::test {

class RecordingDrawer {
public:
    struct Bar {
        double x, y, width, height;  // mm, y down
        bool white;
    };

    void PushCursor() { stack_.push_back({x_, y_}); }
    void PopCursor() {
        if (stack_.empty()) {
            ++unbalancedPops;
            return;
        }
        x_ = stack_.back().x;
        y_ = stack_.back().y;
        stack_.pop_back();
    }
    void MoveRelX(float mm) { x_ += mm; }
    void MoveRelY(float mm) { y_ += mm; }
    void DrawLineFunction(float width, float height) { bars.push_back({x_, y_, width, height, whiteFill_ != 0}); }
    void SetWhiteFill(std::uint32_t value) { whiteFill_ = value; }
    void PostScriptText(std::string_view text) { postScript += text; }

    double x() const { return x_; }
    double y() const { return y_; }
    std::size_t depth() const { return stack_.size(); }

    std::vector<Bar> bars;
    std::string postScript;  // what the drawing writes only in PostScript
    int unbalancedPops = 0;

private:
    struct Point {
        double x, y;
    };
    double x_ = 0, y_ = 0;
    std::uint32_t whiteFill_ = 0;
    std::vector<Point> stack_;
};

// The bars painted in order (black, or white where the fill was white) at
// pixelsPerMm, in a picture just larger than the bars with a white border.
GreyImage PaintBars(const std::vector<RecordingDrawer::Bar>& bars, double pixelsPerMm, int borderPx);

// The picture with black and white swapped (readers want dark on light).
GreyImage Negated(const GreyImage& image);

// ZXingReader's long form for one image: the symbol's format, its raw bytes
// (from the reader's hex line, exact for binary data) and the
// error-correction level it read. ran is false when the reader is missing.
struct ZXingDetails {
    bool ran = false;
    std::string format;
    std::string bytes;
    std::string ecLevel;
    std::string output;  // for failure messages
};
ZXingDetails ReadZXingDetails(const std::string& imagePath, const std::vector<std::string>& extraArgs = {});

}  // namespace qor::test
