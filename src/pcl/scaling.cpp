// Rescaling of positions and sizes by PCL_X_SCALING and PCL_Y_SCALING, and
// lines per inch turned into a vertical motion index.
#include <cmath>
#include <string>

#include "base/log.h"
#include "pcl/page_format.h"
#include "pcl/pcl_fields.h"
#include "pcl/sequence_edit.h"

namespace qor {

void ScaleLastValue(std::uint8_t axis, std::uint8_t inverse, double minimum) {
    if (!ScalingOn(axis)) return;
    const double factor = axis == 0 ? PclCommands().PCL_X_SCALING : PclCommands().PCL_Y_SCALING;
    const std::string_view seq = CollectedSequence();
    if (seq.size() < 3) return;
    const std::uint32_t start = LastValueStart();
    const std::string_view text = seq.substr(start, seq.size() - 1 - start);
    const double value = ReadSequenceNumber(text);
    double result = inverse == 0 ? value * factor / 100.0 : value * 100.0 / factor;
    if (minimum != 0.0 && result < minimum) result = minimum;
    std::string formatted = FormatTwoDecimals(result);
    if (formatted.empty()) {
        LogF(10, "Scaling: value %.40s out of range, left unchanged", std::string(text).c_str());
        return;
    }
    // A relative value keeps its sign; a value of 0 loses it.
    const std::size_t first = text.find_first_not_of(' ');
    if (value > 0.0 && first != std::string_view::npos && text[first] == '+') formatted.insert(0, 1, '+');
    ReplaceLastValue(start, formatted);
}

EscEnd HandleLinesPerInch(std::uint8_t c) {
    if (!ScalingOn(1)) return EscEnd::Tail;
    const double factor = PclCommands().PCL_Y_SCALING;
    const float x = static_cast<float>(LastValueDouble() * 100.0 / factor);
    if (!(x > 0.0f)) return EscEnd::Tail;
    const float vmi = 48.0f / x;  // 1/48 inch per line
    const std::string text = FormatTwoDecimals(vmi);
    if (text.empty()) return EscEnd::Tail;
    // Only the digits, point and blanks give way; a sign before them stays.
    static constexpr ByteClass kUnsignedChars(" 0123456789.");
    ReplaceLastParameter(LastValueStart(kUnsignedChars), text, c == 'd' ? 'c' : 'C');
    return EscEnd::Tail;
}

}  // namespace qor
