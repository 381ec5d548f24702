// The drawing commands of the VGL emulation: ^LB (a frame of four filled
// rectangles), ^LS (one filled rectangle) and ^B/^C (a barcode, ^C turned by
// 90 degrees), asked of the barcode engine as text in a barcode typeface.
#include <cstdint>

#include "barcode/symbology_table.h"
#include "base/number_helpers.h"
#include "emulations/vgl.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

// Longer data are no barcode: the command passes on as it is.
constexpr std::uint32_t kMaxBarcodeData = 4096;
constexpr int kMaxElement = 100000;

// The size fields of ^LB and ^LS, with the cursor at the L: x and y in
// decipoints, scaled.
struct BoxSize {
    float x = 0, y = 0;
};

BoxSize ReadSize(const VglCursor& c) {
    const Printronix_VGLState& v = Printronix_VGL();
    const std::uint8_t* p = c.data.data() + c.pos + 2;
    BoxSize s;
    if (v.Thousandths) {
        s.x = PX_VGL_Get5Bytes1000Inch(p);
        s.y = PX_VGL_Get5Bytes1000Inch(p + 5);
    } else {
        s.x = static_cast<float>(PX_VGL_GetPos3BytesPlusOne(p));
        s.y = static_cast<float>(PX_VGL_GetPos3BytesPlusOne(p + 4));
    }
    s.x = s.x * v.HorScale / 100;
    s.y = s.y * v.VerScale / 100;
    return s;
}

VglPass Missing(const VglCursor& c) { return c.more ? VglPass::kNeedMore : VglPass::kUnknown; }

}  // namespace

VglPass PX_VGL_Box(VglCursor& c) {
    const Printronix_VGLState& v = Printronix_VGL();
    const std::uint32_t width = v.Thousandths ? 2 + 5 + 5 + 3 + 3 : 2 + 4 + 4 + 1 + 1;
    if (c.Left() < width) return Missing(c);
    const BoxSize s = ReadSize(c);
    const std::uint8_t* p = c.data.data() + c.pos + 2;
    float h = 0, w = 0;  // the widths of the horizontal and the vertical lines
    if (v.Thousandths) {
        h = PX_VGL_Get3Bytes1000Inch(p + 10) * 10;
        w = PX_VGL_Get3Bytes1000Inch(p + 13) * 10;
    } else {
        h = static_cast<float>((static_cast<std::int32_t>(p[8]) - '0') * 10);
        w = static_cast<float>((static_cast<std::int32_t>(p[9]) - '0') * 10);
    }
    h = h * v.HorScale / 100;
    w = w * v.VerScale / 100;
    const std::string_view f(&v.Fill, 1);
    auto tenths = [](float value) { return num::Fixed(value, 1); };
    PclWriter out(c.out);
    // The top and left lines, the right line, the bottom line.
    out.PushCursor();
    out.Rectangle().Width(tenths(s.x)).Height(tenths(h)).FillText(f).Height(tenths(s.y)).Width(tenths(w)).FillText(f);
    out.MoveRight(tenths(s.x));
    out.Rectangle().Height(tenths(s.y)).Width(tenths(w)).FillText(f);
    out.Cursor().Left(tenths(s.x)).Down(tenths(s.y - h));
    out.Rectangle().Width(tenths(s.x)).Height(tenths(h)).FillText(f);
    out.PopCursor();
    c.pos += width;
    return VglPass::kDone;
}

VglPass PX_VGL_Rectangle(VglCursor& c) {
    const Printronix_VGLState& v = Printronix_VGL();
    const std::uint32_t width = v.Thousandths ? 2 + 5 + 5 : 2 + 4 + 4;
    if (c.Left() < width) return Missing(c);
    // A ^- behind it is consumed: wait when the data may end inside one.
    if (c.more && (c.Left() == width || (c.Left() == width + 1 && c.At(width) == v.CommandChar))) {
        return VglPass::kNeedMore;
    }
    const BoxSize s = ReadSize(c);
    PclWriter(c.out).Rectangle().Width(num::Fixed(s.x, 1)).Height(num::Fixed(s.y, 1)).FillText({&v.Fill, 1});
    c.pos += width;
    if (c.Left() >= 2 && c.At(0) == v.CommandChar && c.At(1) == '-') c.pos += 2;
    return VglPass::kDone;
}

VglPass PX_VGL_Barcode(VglCursor& c) {
    const Printronix_VGLState& v = Printronix_VGL();
    // The letter, the option, the ratio and, in thousandths mode, 13 bytes.
    const std::uint32_t head = v.Thousandths ? 3 + 13 : 3;
    if (c.Left() < head) return Missing(c);
    std::uint32_t end = head;
    while (end < c.Left() && c.At(end) != v.CommandChar) ++end;
    if (end + 2 > c.Left()) return Missing(c);
    if (c.At(end + 1) != 'G') return VglPass::kUnknown;  // the data must end in ^G
    if (end - head > kMaxBarcodeData) return VglPass::kUnknown;
    const std::uint8_t option = c.At(1);
    const char* text = "1p";
    if (option == 'B' || option == 'T') text = "4p105h";
    else if (option == 'O' || option == 'S') text = "4p101h";
    else if (option == 'Y') text = "4p100h";
    const int ratio = c.At(2) == 'B' ? 2 : 3;
    // Cut to an integer; a scale out of all measure is bounded.
    int n = SaturatingInt(static_cast<double>(v.Thousandths ? 6 : 9) * v.HorScale / 100);
    if (n > kMaxElement) n = kMaxElement;
    if (n < -kMaxElement) n = -kMaxElement;
    int w = n * ratio;
    if (w > 3 * n) w = 3 * n;
    const float m = v.CharHeight * v.VerScale / 100;
    const float bars = v.CharHeight / 10 * v.VerScale / 100;
    const bool turned = c.At(0) == 'C';
    PclWriter out(c.out);
    if (turned) out.PrintDirection(90);
    // The barcode font: its narrow and wide elements as style and weight.
    std::string widths;
    PclWriter(widths).Number(n).Byte(',').Number(w);
    out.MoveDown(num::Fixed(m, 1));
    out.Font()
        .Raw(text)
        .PointSize(num::Fixed(bars, 1))
        .StyleText(widths)
        .WeightText(widths)
        .Typeface(barcode_code::kCode39);
    out.Raw(std::string_view(reinterpret_cast<const char*>(c.data.data() + c.pos + head), end - head));
    out.MoveUp(num::Fixed(m, 1)).SymbolSet("10U");
    out.Font().Spacing(kNoValue).Pitch(10).Style(kNoValue).Weight(kNoValue).Typeface(4099);
    if (turned) out.PrintDirection(kNoValue);
    c.pos += end + 2;
    return VglPass::kDone;
}

}  // namespace qor
