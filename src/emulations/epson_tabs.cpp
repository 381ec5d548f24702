// The Epson emulation's horizontal tab stops. Drivers place each piece of a
// graphics line with ESC D n NUL and HT; the PCL printer knows no stops but
// its own, every 8 columns, so once the job sets its stops each HT becomes a
// move to the next of them. Finding the next needs the head's position across
// the line, which this file follows.
#include <cmath>
#include <string>

#include "emulations/epson.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kHorizontalTab = 9;
constexpr std::uint8_t kMaxStops = 32;
// A cursor this close to a stop stands on it: HT goes on to the next one.
constexpr float kOnStop = 0.5f;

}  // namespace

float EpsonCharacterWidth() { return 720.0f / Epson().Pitch * Epson().EPSON_XSCALE / 100.0f; }

void AdvanceOverText(std::span<const std::uint8_t> text, bool plain) {
    EpsonState& e = Epson();
    const float width = EpsonCharacterWidth();
    float& x = e.HorizontalPosition;
    if (plain) {
        x += static_cast<float>(text.size()) * width;
        return;
    }
    for (const std::uint8_t b : text) {
        if (b >= 0x20) {
            x += width;
        } else if (b == kBackspace) {
            x = x > width ? x - width : 0.0f;
        } else if (b == kHorizontalTab) {
            // The PCL printer's own stops: every 8 columns from the left margin.
            const float step = 8 * width;
            const float from = x > e.LeftMargin ? x - e.LeftMargin : 0.0f;
            // Characters condensed again and again to no width leave no
            // stop to count (the quotient is no number): the head stays.
            const float steps = from / step;
            if (std::isfinite(steps)) x = e.LeftMargin + (std::trunc(steps) + 1) * step;
        }
    }
}

void EpsonCursorAt(float x) { Epson().HorizontalPosition = x > 0.0f ? x : 0.0f; }

void SetEpsonLeftMargin(std::uint8_t columns) {
    EpsonState& e = Epson();
    e.LeftMargin = columns * EpsonCharacterWidth();
    if (e.HorizontalPosition < e.LeftMargin) e.HorizontalPosition = e.LeftMargin;
}

void SetEpsonTabStops(std::span<const std::uint8_t> values) {
    EpsonState& e = Epson();
    e.TabStopsSet = true;
    e.TabStopCount = 0;
    std::uint8_t last = 0;
    for (const std::uint8_t n : values) {
        // The list is ascending: a value that is not ends it.
        if (n <= last || e.TabStopCount == kMaxStops) break;
        e.TabStops[e.TabStopCount++] = n * EpsonCharacterWidth();
        last = n;
    }
}

void ResetEpsonTabs() {
    EpsonState& e = Epson();
    e.TabStopsSet = false;
    e.TabStopCount = 0;
    e.LeftMargin = 0.0f;
    e.HorizontalPosition = 0.0f;
}

void EpsonHorizontalTab(std::string& out) {
    EpsonState& e = Epson();
    for (std::uint8_t i = 0; i < e.TabStopCount; ++i) {
        const float stop = e.LeftMargin + e.TabStops[i];
        if (stop <= e.HorizontalPosition + kOnStop) continue;
        PclWriter(out).Cursor().ToX(num::Fixed(static_cast<double>(stop), 2));
        e.HorizontalPosition = stop;
        return;
    }
}

}  // namespace qor
