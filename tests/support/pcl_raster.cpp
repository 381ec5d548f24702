/*
 * Interprets a printer byte stream as a state machine and either paints it into a grey image or
 * just records how far its dark ink reaches. Process walks the bytes and hands them to Escape or,
 * in HP-GL/2 mode, to HpglCommand; these decode values and pass them to Parameter or HpglExecute,
 * which move the cursor or pen and call the fill routines. Macros feed stored bytes back through
 * Process, sharing state and one work budget. Fitting an image runs the stream twice, first
 * without pixels to find the ink, then again to draw.
 */
#include "support/pcl_raster.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

namespace qor::test {

namespace {

constexpr char kEsc = 0x1B;
// An inch is 720 decipoints, so a move of 720 gives 600 dots and a move of 72 gives 60.
constexpr double kDotsPerDecipoint = 600.0 / 720.0;
constexpr double kDotsPerPlotterUnit = 600.0 / 1016.0;  // HP-GL/2 plotter units: 0.025 mm
constexpr double kDotsPerMm = 600.0 / 25.4;
// The stream itself runs at depth 0 and macro bodies at depths 1 and 2; a call that would reach
// depth 3 is ignored.
constexpr int kMaxMacroDepth = 3;           // a macro may call a macro, no deeper
constexpr std::size_t kMaxCursorStack = 20;  // as deep as a printer's cursor stack
constexpr std::size_t kMaxPolygonPoints = 100000;
constexpr std::size_t kMaxHpglParams = 100000;
constexpr std::size_t kWorkBudget = std::size_t{256} << 20;  // bytes read, macro replays included
constexpr double kFar = 1e8;  // dots: positions are held inside this, so sums stay finite

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 255;

// NaN and both infinities become 0, not the limit, so later casts to int and comparisons are well
// defined.
double Clamp(double v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -kFar, kFar);
}

// Nearest whole pixel, held in int range.
int Round(double v) { return static_cast<int>(std::floor(Clamp(v) + 0.5)); }

// Plain ASCII ranges, independent of locale; bytes above 0x7F match nothing whether char is signed
// or not.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// A number as PCL and HP-GL/2 write it: [+|-]digits[.digits]. Reads from p,
// returns the position after it; signedOut tells whether a sign stood there.
std::size_t ReadNumber(std::string_view data, std::size_t p, double& value, bool& signedOut, bool& any) {
    std::string text;
    signedOut = false;
    any = false;
    if (p < data.size() && (data[p] == '+' || data[p] == '-')) {
        signedOut = true;
        // A plus is dropped here because from_chars does not accept one; signedOut still records
        // it.
        if (data[p] == '-') text += '-';
        ++p;
    }
    bool dot = false;
    // A second dot ends the number: "1.5.2" yields 1.5 and leaves ".2" for the caller.
    while (p < data.size() && (IsDigit(data[p]) || (data[p] == '.' && !dot))) {
        if (data[p] == '.') dot = true;
        if (text.size() < 40) text += data[p];  // more digits than a double holds change nothing real
        any = any || IsDigit(data[p]);
        ++p;
    }
    value = 0;
    // A lone sign or dot has been consumed by now but leaves value at 0 and any false, so callers
    // can tell it from a written zero.
    if (any) {
        const char* b = text.data();
        std::from_chars(b, b + text.size(), value);
        value = Clamp(value);
    }
    return p;
}

struct Point {
    double x = 0;
    double y = 0;
};

// Holds the whole printer state for one stream. With a null image it takes the same path but only
// collects the ink box, so measuring and drawing agree.
class Rasteriser {
public:
    // HpglInit reads setup_, so it has to run in the body, after the members are initialised.
    Rasteriser(const RasterSetup& setup, GreyImage* image) : setup_(setup), image_(image) {
        cursor_ = {setup.startX, setup.startY};
        HpglInit();
    }

    void Run(std::string_view data) { Process(data, 0); }
    const InkBox& Ink() const { return ink_; }

private:
    // ---- drawing surface ----

    void MarkInk(double x0, double y0, double x1, double y1, std::uint8_t level) {
        // Levels from 128 up count as paper: erasing and the mid-grey patterns neither grow the
        // box nor shrink it.
        if (level >= 128) return;
        // The first box is taken as it is; merging it with the default zeros would stretch the ink
        // to the page corner.
        if (ink_.empty) {
            ink_ = {false, x0, y0, x1, y1};
            return;
        }
        ink_.left = std::min(ink_.left, x0);
        ink_.top = std::min(ink_.top, y0);
        ink_.right = std::max(ink_.right, x1);
        ink_.bottom = std::max(ink_.bottom, y1);
    }

    // Does no bounds check: callers clip their ranges to the image first. The sizes are widened
    // before multiplying so that large images do not overflow int.
    void SetPixel(int x, int y, std::uint8_t level) {
        image_->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_->width) +
                       static_cast<std::size_t>(x)] = level;
    }

    // A box of page dots; a pixel is covered when its edges round into it.
    void FillBox(double x0, double y0, double x1, double y1, std::uint8_t level) {
        // Corners may come in either order, since a turned print direction or a plot to the left
        // puts the far corner before the near one.
        if (x1 < x0) std::swap(x0, x1);
        if (y1 < y0) std::swap(y0, y1);
        // A box without area draws nothing and leaves the ink box alone, as when a rectangle is
        // filled before its size is set.
        if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
        // Recorded before clipping and before the null test, which keeps the measured extent
        // independent of the image size.
        MarkInk(x0, y0, x1, y1, level);
        if (image_ == nullptr) return;
        // Ranges are half open: with origin 0, a box from 10.4 to 12.6 rounds to 10 and 13 and
        // covers pixels 10, 11 and 12. Boxes that share an edge round it alike, leaving neither
        // gap nor overlap. A box from 10.1 to 10.4 covers no pixel, though its ink is recorded.
        const int px0 = std::max(0, Round(x0 - setup_.originX));
        const int px1 = std::min(image_->width, Round(x1 - setup_.originX));
        const int py0 = std::max(0, Round(y0 - setup_.originY));
        const int py1 = std::min(image_->height, Round(y1 - setup_.originY));
        for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x) SetPixel(x, y, level);
    }

    // Pixels whose centres pass the test, within a box of page dots.
    template <typename Inside>
    void FillWhere(double x0, double y0, double x1, double y1, std::uint8_t level, Inside inside) {
        // The given box must enclose the shape, because it is recorded whole as ink and pixels
        // outside its margin are not tested.
        MarkInk(x0, y0, x1, y1, level);
        if (image_ == nullptr) return;
        // One pixel of margin on each side makes up for the rounding; the test on the pixel centre
        // decides what is painted.
        const int px0 = std::max(0, Round(x0 - setup_.originX) - 1);
        const int px1 = std::min(image_->width, Round(x1 - setup_.originX) + 1);
        const int py0 = std::max(0, Round(y0 - setup_.originY) - 1);
        const int py1 = std::min(image_->height, Round(y1 - setup_.originY) + 1);
        for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x)
                if (inside(setup_.originX + x + 0.5, setup_.originY + y + 0.5)) SetPixel(x, y, level);
    }

    // Paints each pixel whose centre lies within half the pen width of the segment, which gives
    // round ends. The default 0.35 mm pen is about 8.27 dots wide, so h is about 4.13.
    void Stroke(Point a, Point b, double width, std::uint8_t level) {
        // At least one dot wide, so that a pen of width 0 still leaves a line.
        const double h = std::max(width, 1.0) / 2;
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        FillWhere(std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h,
                  std::max(a.y, b.y) + h, level, [&](double x, double y) {
                      // t is the place of the nearest point along the line, 0 at a and 1 at b.
                      // When both ends coincide it stays 0, which avoids dividing by zero and
                      // draws a round dot.
                      double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
                      t = std::clamp(t, 0.0, 1.0);
                      const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
                      return ex * ex + ey * ey <= h * h;
                  });
    }

    void Ring(Point c, double radius, double width, std::uint8_t level) {
        const double h = std::max(width, 1.0) / 2;
        // A radius of 10 with a width of 4 covers distances 8 to 12 from the centre; a pen at
        // least twice as wide as the radius fills the disc.
        const double outer = radius + h, inner = std::max(0.0, radius - h);
        FillWhere(c.x - outer, c.y - outer, c.x + outer, c.y + outer, level, [&](double x, double y) {
            const double d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
            return d2 <= outer * outer && d2 >= inner * inner;
        });
    }

    // Scan-line fill of closed polygons: even-odd, or non-zero winding.
    void FillPolygon(const std::vector<std::vector<Point>>& polys, bool nonZero, std::uint8_t level) {
        bool any = false;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (const auto& poly : polys)
            for (const Point& p : poly) {
                if (!any) x0 = x1 = p.x, y0 = y1 = p.y;
                any = true;
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
        // Outlines without width or height enclose nothing, so they are dropped before they can
        // count as ink.
        if (!any || x1 <= x0 || y1 <= y0) return;
        MarkInk(x0, y0, x1, y1, level);
        if (image_ == nullptr) return;
        const int py0 = std::max(0, Round(y0 - setup_.originY) - 1);
        const int py1 = std::min(image_->height, Round(y1 - setup_.originY) + 1);
        std::vector<std::pair<double, int>> cross;
        for (int py = py0; py < py1; ++py) {
            // Each pixel row is sampled along the line through its pixel centres.
            const double y = setup_.originY + py + 0.5;
            cross.clear();
            for (const auto& poly : polys)
                for (std::size_t k = 0; k < poly.size(); ++k) {
                    // The index wraps round, so the last point joins the first and an outline need
                    // not repeat its start. An empty outline skips the loop and never reaches the
                    // modulo.
                    const Point a = poly[k], b = poly[(k + 1) % poly.size()];
                    // Each edge includes its upper end and excludes its lower one. A vertex where
                    // two edges pass through the line is thus counted once, horizontal edges are
                    // not counted, and every closed outline crosses an even number of times.
                    if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y))
                        cross.push_back({a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), a.y < b.y ? 1 : -1});
                }
            // Spans are read from left to right, so the crossings of all outlines must be in x
            // order together; this is what lets an inner outline cut a hole.
            std::sort(cross.begin(), cross.end());
            int winding = 0;
            for (std::size_t k = 0; k + 1 < cross.size(); ++k) {
                winding += cross[k].second;
                // With crossings at 10, 20, 30 and 40, even-odd fills 10 to 20 and 30 to 40.
                // Non-zero also fills 20 to 30 if the first two edges run the same way, since the
                // winding is then 2.
                const bool in = nonZero ? winding != 0 : (k % 2 == 0);
                if (!in) continue;
                // Shifting by half a pixel before rounding up selects pixels whose centre lies in
                // the span: with origin 0, 10.2 to 12.7 becomes 9.7 to 12.2, then 10 to 13, so
                // pixels 10, 11 and 12.
                const double from = cross[k].first - setup_.originX - 0.5;
                const double to = cross[k + 1].first - setup_.originX - 0.5;
                const int fx0 = std::max(0, static_cast<int>(std::ceil(Clamp(from))));
                const int fx1 = std::min(image_->width, static_cast<int>(std::ceil(Clamp(to))));
                for (int x = fx0; x < fx1; ++x) SetPixel(x, py, level);
            }
        }
    }

    // ---- PCL coordinates ----
    // The cursor is held in page dots; the print direction turns the axes of
    // moves and rectangles counter-clockwise, about the same physical point.

    Point AxisX() const {
        // Unit step on the page for a move along the turned x axis: at 90 the text runs up the
        // page, so x grows as page y falls.
        switch (direction_) {
            case 90: return {0, -1};
            case 180: return {-1, 0};
            case 270: return {0, 1};
            default: return {1, 0};
        }
    }
    // The matching step for the turned y axis; it must stay perpendicular to AxisX and agree with
    // Logical and SetLogical.
    Point AxisY() const {
        switch (direction_) {
            case 90: return {1, 0};
            case 180: return {0, -1};
            case 270: return {-1, 0};
            default: return {0, 1};
        }
    }

    // At direction 90, a move of (100, 0) takes the cursor from (500, 700) to (500, 600).
    void MoveLogical(double dx, double dy) {
        const Point u = AxisX(), v = AxisY();
        cursor_.x = Clamp(cursor_.x + u.x * dx + v.x * dy);
        cursor_.y = Clamp(cursor_.y + u.y * dx + v.y * dy);
    }

    // The cursor as a position on the turned page: its origin is the corner
    // that is top left for a reader of the turned text.
    Point Logical() const {
        // At 90 on a page 7016 high, the cursor (100, 7016) in the bottom left reads as (0, 100).
        // SetLogical must stay the exact inverse of this, because MoveTo converts there and back.
        const double w = setup_.pageWidth, h = setup_.pageHeight;
        switch (direction_) {
            case 90: return {h - cursor_.y, cursor_.x};
            case 180: return {w - cursor_.x, h - cursor_.y};
            case 270: return {cursor_.y, w - cursor_.x};
            default: return cursor_;
        }
    }
    void SetLogical(Point p) {
        const double w = setup_.pageWidth, h = setup_.pageHeight;
        switch (direction_) {
            case 90: cursor_ = {p.y, h - p.x}; break;
            case 180: cursor_ = {w - p.x, h - p.y}; break;
            case 270: cursor_ = {w - p.y, p.x}; break;
            default: cursor_ = p; break;
        }
        cursor_ = {Clamp(cursor_.x), Clamp(cursor_.y)};
    }

    // A signed value is a relative move, so "+0" stays put while "0" goes to the edge of the
    // turned page. An absolute move replaces one turned coordinate and keeps the other.
    void MoveTo(bool horizontal, bool relative, double dots) {
        if (relative) {
            MoveLogical(horizontal ? dots : 0, horizontal ? 0 : dots);
            return;
        }
        Point p = Logical();
        (horizontal ? p.x : p.y) = dots;
        SetLogical(p);
    }

    void FillRectangle(int pattern) {
        std::uint8_t level = kBlack;
        switch (pattern) {
            case 0: case 5: level = kBlack; break;             // solid, current pattern
            case 1: level = kWhite; break;                     // erase
            case 2:  // shading, by its percentage
                // 100 percent gives 0. Ink is counted from 50 percent on: 50 rounds to 128 and
                // gives level 127, while 49 rounds to 125 and gives 130.
                level = static_cast<std::uint8_t>(255 - Round(255.0 * std::clamp(shading_, 0.0, 100.0) / 100));
                break;
            case 3: case 4: level = 128; break;                // patterns are not drawn: mid grey
            default: return;
        }
        // The rectangle grows from the cursor along the turned axes and the cursor does not move.
        // At 90 with width 30 and height 10, a cursor at (100, 200) has its far corner at (110,
        // 170).
        const Point u = AxisX(), v = AxisY();
        const Point far{cursor_.x + u.x * rectWidth_ + v.x * rectHeight_,
                        cursor_.y + u.y * rectWidth_ + v.y * rectHeight_};
        FillBox(cursor_.x, cursor_.y, far.x, far.y, level);
    }

    // ---- raster graphics ----

    void StartRaster(int mode) {
        // A second start while raster is on is ignored, so the left margin holds until raster
        // ends.
        if (rasterOn_) return;
        rasterOn_ = true;
        // Modes 1 and 3 put the margin at the cursor, others at the left page edge. Raster rows
        // follow the page axes whatever the print direction.
        rasterLeft_ = (mode == 1 || mode == 3) ? cursor_.x : 0;
        cursor_.x = rasterLeft_;
    }

    // Page dots per raster dot, 8 at 75 dpi and 1 at 600. The resolution comes from a fixed list,
    // so it is never zero.
    double RasterDot() const { return 600.0 / rasterResolution_; }

    void RasterRow(std::string_view row) {
        if (!rasterOn_) StartRaster(0);
        const double s = RasterDot();
        if (compression_ == 0) {
            const std::size_t bits = row.size() * 8;
            for (std::size_t b = 0; b < bits;) {
                // The highest bit of a byte is its leftmost dot.
                if (!((static_cast<unsigned char>(row[b / 8]) >> (7 - b % 8)) & 1)) {
                    ++b;
                    continue;
                }
                // A run of set bits becomes one box: at 300 dpi the byte 0xF0 gives a single box 8
                // dots wide and 2 high.
                std::size_t e = b;
                while (e < bits && ((static_cast<unsigned char>(row[e / 8]) >> (7 - e % 8)) & 1)) ++e;
                FillBox(rasterLeft_ + b * s, cursor_.y, rasterLeft_ + e * s, cursor_.y + s, kBlack);
                b = e;
            }
        }
        // Other compressions are not drawn, but the row still takes its place.
        cursor_.y = Clamp(cursor_.y + s);
    }

    // ---- macros ----

    struct Macro {
        std::string body;
        // A permanent macro survives a reset and the removal of temporary macros, but not control
        // 6 or control 8.
        bool permanent = false;
    };

    void RunMacro(bool call, int depth) {
        const auto it = macros_.find(macroId_);
        // An unknown id is ignored, and the depth test stops a macro that calls itself.
        if (it == macros_.end() || depth + 1 >= kMaxMacroDepth) return;
        const std::string body = it->second.body;  // the macro may delete itself while it runs
        const int direction = direction_;
        const double units = unitsPerInch_, w = rectWidth_, h = rectHeight_;
        const char terminator = labelTerminator_;
        Process(body, depth + 1);
        hpgl_ = false;  // it was called from PCL
        // A plain run skips this, so what the macro changed stays in force for the caller.
        if (call) {  // a call keeps the caller's environment; the cursor goes on from where it is
            direction_ = direction;
            unitsPerInch_ = units;
            rectWidth_ = w;
            rectHeight_ = h;
            labelTerminator_ = terminator;
        }
    }

    // Control 1, the end of a definition, is handled in Escape because nothing reaches this method
    // while a definition is open.
    void MacroControl(int v, int depth) {
        switch (v) {
            case 0:
                // A macro body cannot open a definition.
                if (depth > 0) return;
                defining_ = true;
                body_.clear();
                // DT commands are followed while a definition is read, to find where labels end;
                // the saved byte undoes that at the end.
                definitionTerminator_ = labelTerminator_;
                return;
            case 2: RunMacro(false, depth); return;
            case 3: RunMacro(true, depth); return;
            case 6: macros_.clear(); return;
            case 7: std::erase_if(macros_, [](const auto& m) { return !m.second.permanent; }); return;
            case 8: macros_.erase(macroId_); return;
            case 9:
            case 10:
                if (auto it = macros_.find(macroId_); it != macros_.end()) it->second.permanent = v == 10;
                return;
            default: return;  // overlays are not drawn
        }
    }

    // The id cannot change while a definition is open, so the macro is stored under the id that
    // was set when it began. Storing replaces an older macro of that id, and the new one starts
    // out temporary.
    void EndDefinition() {
        defining_ = false;
        macros_[macroId_] = Macro{std::move(body_), false};
        body_.clear();
        labelTerminator_ = definitionTerminator_;
    }

    // The ink box, the work count and the selected macro id are left as they are: a reset in
    // mid-stream neither forgets what was drawn nor renews the budget.
    void Reset() {
        cursor_ = {setup_.startX, setup_.startY};
        direction_ = 0;
        unitsPerInch_ = 300;
        rectWidth_ = rectHeight_ = 0;
        shading_ = 0;
        rasterOn_ = false;
        rasterResolution_ = 75;
        compression_ = 0;
        cursorStack_.clear();
        std::erase_if(macros_, [](const auto& m) { return !m.second.permanent; });
        hpgl_ = false;
        HpglInit();
    }

    // ---- PCL parameters ----

    static bool CarriesData(char c, char group, char letter) {
        // These are the sequences whose value is a count of raw bytes that follow. Even those that
        // draw nothing must be listed, since their data may hold ESC bytes that would otherwise be
        // read as commands.
        if (c == '*' && group == 'b' && (letter == 'W' || letter == 'V')) return true;
        if (c == '*' && (group == 'c' || group == 'v' || group == 'm' || group == 'g' || group == 'l' ||
                         group == 'i' || group == 'o') && letter == 'W')
            return true;
        if ((c == '(' || c == ')') && (group == 's' || group == 0) && letter == 'W') return true;
        if (c == '&' && ((group == 'p' && letter == 'X') || (group == 'n' && letter == 'W'))) return true;
        return false;
    }

    // Called once for each value and letter, in stream order, so a combined sequence behaves like
    // separate ones. The letter is already upper case, and combinations not handled here have no
    // effect.
    void Parameter(char c, char group, char letter, double value, bool relative, std::string_view payload,
                   int depth) {
        // The fraction is cut off, so 2.9 selects 2.
        const int iv = static_cast<int>(std::clamp(value, -1e9, 1e9));
        if (c == '&' && group == 'a') {
            if (letter == 'H') MoveTo(true, relative, value * kDotsPerDecipoint);
            if (letter == 'V') MoveTo(false, relative, value * kDotsPerDecipoint);
            // A signed or unlisted angle leaves the direction alone, which lets the axis switches
            // rely on four values.
            if (letter == 'P' && !relative && (iv == 0 || iv == 90 || iv == 180 || iv == 270)) direction_ = iv;
        } else if (c == '&' && group == 'f') {
            // Stored in page dots, so a pop returns to the same physical point even if the print
            // direction has changed. A push on a full stack and a pop from an empty one do
            // nothing.
            if (letter == 'S' && iv == 0 && cursorStack_.size() < kMaxCursorStack) cursorStack_.push_back(cursor_);
            if (letter == 'S' && iv == 1 && !cursorStack_.empty()) {
                cursor_ = cursorStack_.back();
                cursorStack_.pop_back();
            }
            if (letter == 'Y' && iv >= 0 && iv <= 32767) macroId_ = iv;
            if (letter == 'X') MacroControl(iv, depth);
        } else if (c == '&' && group == 'u' && letter == 'D') {
            // The range keeps the unit above zero, as it is a divisor for moves and rectangle
            // sizes.
            if (value >= 1 && value <= 7200) unitsPerInch_ = value;
        } else if (c == '*' && group == 'p') {
            // At the default 300 units per inch, a value of 150 is 300 dots.
            const double dots = value * 600.0 / unitsPerInch_;
            if (letter == 'X') MoveTo(true, relative, dots);
            if (letter == 'Y') MoveTo(false, relative, dots);
        } else if (c == '*' && group == 'c') {
            // Negative sizes and shadings are ignored and the old value stays.
            if (value < 0 && letter != 'P') return;
            if (letter == 'A') rectWidth_ = value * 600.0 / unitsPerInch_;
            if (letter == 'B') rectHeight_ = value * 600.0 / unitsPerInch_;
            if (letter == 'H') rectWidth_ = value * kDotsPerDecipoint;
            if (letter == 'V') rectHeight_ = value * kDotsPerDecipoint;
            if (letter == 'G') shading_ = value;
            if (letter == 'P') FillRectangle(iv);
        } else if (c == '*' && group == 't' && letter == 'R') {
            // Rounded up to the next listed resolution, so 120 becomes 150 and anything above 300
            // becomes 600. It is fixed while raster is on, so one picture keeps one dot size.
            if (!rasterOn_)
                rasterResolution_ = iv <= 75 ? 75 : iv <= 100 ? 100 : iv <= 150 ? 150 : iv <= 200 ? 200
                                  : iv <= 300 ? 300 : 600;
        } else if (c == '*' && group == 'r') {
            if (letter == 'A') StartRaster(iv);
            if (letter == 'B' || letter == 'C') rasterOn_ = false;
        } else if (c == '*' && group == 'b') {
            if (letter == 'M') compression_ = iv;
            if (letter == 'W') RasterRow(payload);
            // Skips blank rows: 3 rows at 150 dpi move the cursor down 12 dots.
            if (letter == 'Y' && iv > 0) {
                if (!rasterOn_) StartRaster(0);
                cursor_.y = Clamp(cursor_.y + iv * RasterDot());
            }
        }
    }

    // One escape sequence from data[i] (an ESC); returns the position after it.
    std::size_t Escape(std::string_view data, std::size_t i, int depth, bool& definitionEnded) {
        const std::size_t n = data.size();
        if (i + 1 >= n) return n;
        const char c = data[i + 1];
        if (c >= 0x30 && c <= 0x7E) {  // two-character sequence
            // Inside a definition the reset is not carried out; Process records it, and it acts
            // when the macro runs.
            if (c == 'E' && !defining_) Reset();
            return i + 2;
        }
        // Only the ESC is consumed, so the byte after it is read afresh and may itself begin a
        // sequence.
        if (c < 0x21 || c > 0x2F) return i + 1;  // a lone ESC
        std::size_t p = i + 2;
        char group = 0;
        // The group letter is optional; ESC%1B has none and keeps group at 0.
        if (p < n && data[p] >= 0x60 && data[p] <= 0x7E) group = data[p++];
        // A lower-case letter ends one parameter and continues the sequence, an upper-case one
        // ends it all: ESC*p100x200Y moves to X 100, then to Y 200.
        while (p < n) {
            const std::size_t paramStart = p;
            double value = 0;
            bool relative = false, any = false;
            p = ReadNumber(data, p, value, relative, any);
            // The stream ended before the letter, so the unfinished parameter is dropped.
            if (p >= n) return n;
            const char l = data[p];
            const bool lower = l >= 0x60 && l <= 0x7E, upper = l >= 0x40 && l <= 0x5E;
            if (!lower && !upper) return p;  // a broken sequence ends before the odd byte
            ++p;
            const char letter = Upper(l);
            std::string_view payload;
            if (CarriesData(c, group, letter)) {
                const std::size_t count = value > 0 ? static_cast<std::size_t>(std::min(value, 1e9)) : 0;
                // A count larger than what remains is cut to the remaining bytes, so the payload
                // stays within the data.
                payload = data.substr(p, std::min(count, n - p));
                p += payload.size();
            }
            if (c == '%' && group == 0) {
                // Mode changes are followed even inside a macro definition, to read it right.
                if (letter == 'B' && !hpgl_) {
                    hpgl_ = true;
                    // With value 1 the pen takes over the cursor position, and the way back does
                    // the same in reverse; other values leave each where it last was.
                    if (!defining_ && value == 1) pen_ = cursor_;
                } else if (letter == 'A' && hpgl_) {
                    hpgl_ = false;
                    if (!defining_ && value == 1) cursor_ = pen_;
                }
            } else if (defining_ && !hpgl_ && c == '&' && group == 'f' && letter == 'X' && value == 1) {
                // The end of the definition; what the same sequence held before it belongs to the macro.
                if (paramStart > i + 3) {
                    // For ESC&f5y1X this stores ESC&f5Y: the text up to the last letter before the
                    // closing parameter, with that letter raised to upper case so that the kept
                    // sequence ends properly.
                    body_.append(data.substr(i, paramStart - i - 1));
                    body_ += Upper(data[paramStart - 1]);
                }
                EndDefinition();
                // Tells Process not to record this sequence. If its last letter was lower case,
                // the loop goes on and carries out the parameters that follow, so ESC&f1x2X
                // defines a macro and runs it.
                definitionEnded = true;
            } else if (!defining_ && !hpgl_) {
                // Not reached in HP-GL/2 mode, where PCL parameters are read past without effect.
                Parameter(c, group, letter, value, relative, payload, depth);
            }
            if (upper) return p;
        }
        return p;
    }

    // ---- HP-GL/2 ----

    void HpglInit() {
        // Leaves hpgl_ alone, because the IN command calls this in the middle of HP-GL/2 data.
        pen_ = {setup_.hpglOriginX, setup_.hpglOriginY};
        penDown_ = false;
        relativePlot_ = false;
        penWidthMm_ = 0.35;
        penNumber_ = 1;
        polygonMode_ = false;
        polygon_.clear();
        polygonPoints_ = 0;
        labelTerminator_ = 3;
    }

    std::uint8_t PenLevel() const { return penNumber_ == 0 ? kWhite : kBlack; }

    Point PlotPoint(double x, double y) const {
        // In relative mode the base is the pen, so Plot has to move the pen after each pair. With
        // the default origin, an absolute y of 1016 lies 600 dots above it, at page y 6416.
        const Point base = relativePlot_ ? pen_ : Point{setup_.hpglOriginX, setup_.hpglOriginY};
        return {Clamp(base.x + x * kDotsPerPlotterUnit), Clamp(base.y - y * kDotsPerPlotterUnit)};
    }

    void PolygonPoint(Point p, bool startNew) {
        // Points past the limit are dropped silently, which bounds the memory a stream can use.
        if (polygonPoints_ >= kMaxPolygonPoints) return;
        ++polygonPoints_;
        if (startNew || polygon_.empty()) {
            // An outline that holds just one point is reused, so a series of pen-up moves leaves
            // one start point, not a heap of empty outlines.
            if (!polygon_.empty() && polygon_.back().size() <= 1) polygon_.back().clear();
            else polygon_.emplace_back();
        }
        polygon_.back().push_back(p);
    }

    // Takes coordinates in pairs; an odd last value is dropped.
    void Plot(const std::vector<double>& v) {
        for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
            const Point to = PlotPoint(v[k], v[k + 1]);
            // In polygon mode points are collected, not drawn, and a pen-up point starts a new
            // outline.
            if (polygonMode_) PolygonPoint(to, !penDown_);
            else if (penDown_) Stroke(pen_, to, penWidthMm_ * kDotsPerMm, PenLevel());
            pen_ = to;
        }
    }

    void HpglExecute(char a, char b, const std::vector<double>& v) {
        const double v0 = v.empty() ? 0 : v[0];
        const std::string mn{a, b};
        if (mn == "IN") HpglInit();
        else if (mn == "SP") penNumber_ = static_cast<int>(std::clamp(v0, -1.0, 256.0));
        else if (mn == "PW") penWidthMm_ = v.empty() ? 0.35 : std::clamp(v0, 0.0, 1000.0);
        else if (mn == "PA" || mn == "PR") {
            // The mode changes even when no coordinates follow, and holds for later PU and PD
            // commands.
            relativePlot_ = mn == "PR";
            Plot(v);
        } else if (mn == "PU" || mn == "PD") {
            // Set before plotting, so the coordinates of a PD are already drawn with the pen down.
            penDown_ = mn == "PD";
            Plot(v);
        } else if (mn == "CI" && !polygonMode_ && !v.empty()) {
            Ring(pen_, std::abs(v0) * kDotsPerPlotterUnit, penWidthMm_ * kDotsPerMm, PenLevel());
        } else if ((mn == "RA" || mn == "RR") && !polygonMode_ && v.size() >= 2) {
            // PlotPoint picks its base from relativePlot_, so the flag is borrowed for the far
            // corner and put back. The pen stays where it was.
            const bool saved = relativePlot_;
            relativePlot_ = mn == "RR";
            const Point far = PlotPoint(v[0], v[1]);
            relativePlot_ = saved;
            FillBox(pen_.x, pen_.y, far.x, far.y, PenLevel());
        } else if (mn == "PM") {
            if (v0 == 0) {
                polygonMode_ = true;
                // The pen position at PM0 is the first point of the outline.
                polygon_.assign(1, {pen_});
                polygonPoints_ = 1;
            } else if (polygonMode_) {
                // PM1 and PM2 both open a new outline at the pen. The one-point outline that PM2
                // leaves has no length, so neither FP nor EP draws anything from it.
                PolygonPoint(pen_, true);
                if (v0 == 2) polygonMode_ = false;
            }
        } else if (mn == "FP" && !polygonMode_) {
            // The collected outlines are kept, so an EP after the FP can stroke the same shape.
            FillPolygon(polygon_, v0 == 1, PenLevel());
        } else if (mn == "EP" && !polygonMode_) {
            for (const auto& poly : polygon_)
                for (std::size_t k = 0; k + 1 < poly.size(); ++k)
                    Stroke(poly[k], poly[k + 1], penWidthMm_ * kDotsPerMm, PenLevel());
        }
    }

    // One HP-GL/2 command from data[i]; returns the position after it.
    std::size_t HpglCommand(std::string_view data, std::size_t i) {
        const std::size_t n = data.size();
        // The caller guarantees that i lies inside the data.
        if (!IsLetter(data[i])) return i + 1;  // separators and stray bytes
        if (i + 1 >= n) return n;
        if (!IsLetter(data[i + 1])) return i + 1;
        const char a = Upper(data[i]), b = Upper(data[i + 1]);
        std::size_t p = i + 2;
        // Skipped byte by byte because label text can look like commands or hold an ESC; without a
        // terminator it takes the rest of the data.
        if (a == 'L' && b == 'B') {  // label text runs to the terminator: not drawn
            while (p < n && data[p] != labelTerminator_) ++p;
            return std::min(n, p + 1);
        }
        if (a == 'D' && b == 'T') {
            // The next byte is taken raw, even a letter or comma. This happens during a definition
            // too, since later labels in the body depend on it.
            if (p < n && data[p] != ';' && data[p] != kEsc) labelTerminator_ = data[p++];
            else labelTerminator_ = 3;
        }
        std::vector<double> params;
        while (p < n) {
            const char ch = data[p];
            if (ch == ',' || ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
                ++p;
                continue;
            }
            if (ch == ';') {
                ++p;
                break;
            }
            // Left unread for the caller, so "PU0,0PD10,10" splits into two commands without a
            // semicolon.
            if (IsLetter(ch) || ch == kEsc) break;
            double value = 0;
            bool sign = false, any = false;
            const std::size_t q = ReadNumber(data, p, value, sign, any);
            if (q == p) {  // a byte that is no part of a number ends the command
                ++p;
                break;
            }
            p = q;
            // A sign without digits is consumed but adds no parameter.
            if (any && params.size() < kMaxHpglParams) params.push_back(value);
        }
        // Inside a definition commands are parsed only to find where they end.
        if (!defining_) HpglExecute(a, b, params);
        return p;
    }

    // ---- the byte loop ----

    void Process(std::string_view data, int depth) {
        std::size_t i = 0;
        // work_ is shared by all macro depths, so nested replays cannot multiply the run time
        // without limit; once it is spent, the rest of the stream is ignored.
        while (i < data.size() && work_ < kWorkBudget) {
            const std::size_t start = i;
            bool definitionEnded = false;
            // Read before the step, so the sequence that opens a definition does not become part
            // of its body.
            const bool wasDefining = defining_;
            if (data[i] == kEsc) i = Escape(data, i, depth, definitionEnded);
            else if (hpgl_) i = HpglCommand(data, i);
            else ++i;  // text and control codes are not drawn
            if (i <= start) i = start + 1;  // always forward
            i = std::min(i, data.size());
            work_ += i - start;
            // Bytes are recorded raw after the step, once its length is known.
            if (wasDefining && !definitionEnded) body_.append(data.substr(start, i - start));
        }
    }

    const RasterSetup setup_;
    // Not owned; null when only measuring.
    GreyImage* image_;
    InkBox ink_;
    std::size_t work_ = 0;

    // In page dots whatever the print direction.
    Point cursor_;
    int direction_ = 0;
    double unitsPerInch_ = 300;
    double rectWidth_ = 0, rectHeight_ = 0;  // dots, along the turned axes
    double shading_ = 0;
    std::vector<Point> cursorStack_;

    bool rasterOn_ = false;
    double rasterLeft_ = 0;
    int rasterResolution_ = 75;
    int compression_ = 0;

    int macroId_ = 0;
    std::map<int, Macro> macros_;
    bool defining_ = false;
    std::string body_;
    char definitionTerminator_ = 3;

    bool hpgl_ = false;
    Point pen_;
    bool penDown_ = false;
    bool relativePlot_ = false;
    double penWidthMm_ = 0.35;
    int penNumber_ = 1;
    bool polygonMode_ = false;
    std::vector<std::vector<Point>> polygon_;
    // Counts points added since PM0, including those of outlines that were cleared for reuse.
    std::size_t polygonPoints_ = 0;
    char labelTerminator_ = 3;
};

}  // namespace

std::uint8_t GreyImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

GreyImage RasterisePcl(std::string_view pcl, const RasterSetup& setup) {
    GreyImage image;
    // Negative sizes become 0 and give an empty image.
    image.width = std::max(0, setup.width);
    image.height = std::max(0, setup.height);
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
    Rasteriser r(setup, &image);
    r.Run(pcl);
    return image;
}

InkBox MeasurePcl(std::string_view pcl, const RasterSetup& setup) {
    Rasteriser r(setup, nullptr);
    r.Run(pcl);
    return r.Ink();
}

GreyImage RasterisePclFitted(std::string_view pcl, int borderPx) {
    // A fitted symbol is far smaller than a page (35 million pixels); a runaway
    // drawing is cut rather than allowed to fill memory.
    constexpr int kMaxSide = 20000;
    constexpr double kMaxPixels = 16e6;
    // Bounded first, so that doubling it below cannot overflow.
    borderPx = std::clamp(borderPx, 0, 1000);
    RasterSetup setup;
    const InkBox ink = MeasurePcl(pcl, setup);
    if (ink.empty) {
        setup.width = setup.height = 2 * borderPx;
        // The stream is still drawn, since it may hold light grey that does not count as ink.
        return RasterisePcl(pcl, setup);
    }
    // Whole dots keep the second run on the same pixel grid as the page. Ink from 10.4 to 20.2
    // with a border of 4 gives origin 6 and width 21 - 10 + 8 = 19.
    const double left = std::floor(Clamp(ink.left)), top = std::floor(Clamp(ink.top));
    setup.originX = left - borderPx;
    setup.originY = top - borderPx;
    setup.width = static_cast<int>(std::min<double>(kMaxSide, std::ceil(Clamp(ink.right)) - left + 2 * borderPx));
    // Depends on the width already being capped: at 20000 pixels wide, the height is at most 800.
    // The lower bound of 1 guards the division.
    setup.height = static_cast<int>(std::min<double>(
        {kMaxSide, std::ceil(Clamp(ink.bottom)) - top + 2 * borderPx, kMaxPixels / std::max(1, setup.width)}));
    return RasterisePcl(pcl, setup);
}

std::string PgmBytes(const GreyImage& image) {
    std::string out = "P5\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    // The pixels already have the order and range that P5 expects, so they follow the header
    // unchanged.
    out.append(image.pixels.begin(), image.pixels.end());
    return out;
}

bool WritePgm(const std::string& path, const GreyImage& image) {
    // Binary mode matters on Windows, where text mode would expand pixel bytes equal to a newline.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = PgmBytes(image);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends up here as false, because writing to a failed stream leaves it
    // failed.
    return static_cast<bool>(f);
}

std::string RowText(const GreyImage& image, int y, int x0, int x1) {
    std::string text;
    // Positions outside the image read as paper and show as '.', so a range may run past the edge.
    for (int x = x0; x < x1; ++x) text += image.At(x, y) < 128 ? '#' : '.';
    return text;
}

std::string ColumnText(const GreyImage& image, int x, int y0, int y1) {
    std::string text;
    for (int y = y0; y < y1; ++y) text += image.At(x, y) < 128 ? '#' : '.';
    return text;
}

}  // namespace qor::test
