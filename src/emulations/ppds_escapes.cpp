// IBM PPDS: the ESC commands of the Proprinter set and the ESC [ commands of
// text, fonts, spacing, position, paper and the emulation's own state. Every
// command waits until all its bytes are in the data; one longer than the
// buffer can hold is skipped.
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "base/text_helpers.h"
#include "config/key_reading.h"
#include "emulations/ppds_state.h"
#include "io/pcl_writer.h"

namespace qor::ppds {

namespace {

// Commands this short always wait for their bytes.
constexpr std::uint32_t kAlwaysWait = 64;

// kCut while the command's total bytes are not all there and can still come.
bool MustWait(std::span<const std::uint8_t> data, std::uint32_t total) {
    // False means either that all bytes are there or that they can never be. The first arm of the
    // test leaves a total of up to 64 no second meaning: once this returns false, the caller may
    // index the data up to that total. A larger total needs Fits as well, because one above the
    // call's capacity stops waiting although bytes are still missing.
    return data.size() < total && (total <= kAlwaysWait || total <= Call().capacity);
}

bool Fits(std::span<const std::uint8_t> data, std::uint32_t total) { return data.size() >= total; }

// A parameter counts both as a binary value and as its ASCII digit: for value 1, the bytes 1 and
// 49 match.
bool IsZeroOrDigit(std::uint8_t n, std::uint8_t value) { return n == value || n == '0' + value; }

std::uint32_t UnknownEscape(std::uint8_t b, PassOut& out) {
    // The exit returns 0 consumed bytes, so that Convert hands the data back from this ESC on.
    // Otherwise ESC and b go out as they came, and the bytes behind them are read as ordinary data
    // in the next pass.
    if (PPDS().OnErrorExit == 1) return RequestExit();
    out.Byte(kEsc);
    out.Byte(b);
    return 2;
}

void TwelvePitch(PassOut& out) {
    // A continuous wide label must be closed first, since the pitch selection is PCL and would be
    // printed as label text. Opening it again also computes the character size from the new pitch.
    CloseLabelBeforeChange(out);
    PPDS().Pitch = 12;
    MakeCPIFontSequence(out);
    ReopenLabelAfterChange(out);
}

void PaperTray(std::uint8_t n, PassOut& out) {
    // The tray's digit completes the key, so that '3' reads PPDS_PAPERTRAY3. The caller lets only
    // '0' to '9' through. The value is converted in place, and the length comes from the
    // conversion, not from a search for a terminator.
    char key[32] = "PPDS_PAPERTRAY";
    const std::size_t k = std::strlen(key);
    key[k] = static_cast<char>(n);
    key[k + 1] = '\0';
    char value[255];
    if (!keys::ReadValue("PPDS", key, value, sizeof value)) return;
    const std::uint32_t length = ConvertFromHexToAscii(1, value);
    out.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(value), length));
}

void PrintMode(std::uint8_t n, PassOut& out) {
    // The two low bits choose the pitch, 0 for 10 and 1 for 12; with 2 or 3 pitch and typeface
    // stay as they are. Bits 0x40 and 0x80 are taken from every n, so a mode without them switches
    // style and underline off. For example 0x81 gives 12 pitch, no style and underline.
    if ((n & 3) <= 1) {
        PPDS().Pitch = (n & 3) == 0 ? 10 : 12;
        PPDS().Proportional = 0;
        MakeCPIFontSequence(out);
        if (PPDS().Typeface != 4099) {
            PPDS().Typeface = 4099;
            out.Pcl().Font().Typeface(4099);
        }
    }
    out.Pcl().Font().Style((n & 0x40) != 0 ? PclNum(1) : kNoValue);
    if ((n & 0x80) != 0) {
        out.Pcl().Underline(3);
        PPDS().Underline = 1;
    } else {
        out.Pcl().UnderlineOff();
        PPDS().Underline = 0;
    }
}

void BoldOn(PassOut& out) {
    if (PPDS().StrokeWeight != 0) return;
    // Inside a label the change is made without leaving HP-GL/2: ETX ends the label text, SD with
    // kind 6 sets the stroke weight and LB goes on with the text. A PCL sequence here would be
    // taken as text.
    if (PPDS().WideMode != 0) out.Pcl().Byte(kEtx).Raw("SD6,3;LB");
    else out.Pcl().Font().Weight(3);
    PPDS().StrokeWeight = 3;
}

void BoldOff(PassOut& out) {
    // Only the weight that BoldOn sets is taken back; another one, such as from the init text,
    // stays.
    if (PPDS().StrokeWeight != 3) return;
    if (PPDS().WideMode != 0) out.Pcl().Byte(kEtx).Raw("SD6,0;LB");
    else out.Pcl().Font().Weight(kNoValue);
    PPDS().StrokeWeight = 0;
}

void Script(std::uint8_t n, PassOut& out) {
    // Ending the running script first undoes its vertical move and restores the pitch, so that
    // moves do not add up when one script follows another. The modes match EndSubscribing: mode 2
    // went up 50 and comes down 50, mode 1 went down 25 and comes up 25. An n that is neither 0
    // nor 1 just ends the script.
    EndSubscribing(out);
    if (IsZeroOrDigit(n, 0)) {
        out.Pcl().MoveUp(50);
        PPDS().ScriptMode = 2;
    } else if (IsZeroOrDigit(n, 1)) {
        out.Pcl().MoveDown(25);
        PPDS().ScriptMode = 1;
    } else {
        return;
    }
    PPDS().Proportional = 0;
    // The smaller pitch also records the one to return to: 12 becomes 15 and EndSubscribing makes
    // 12 of it, 10 becomes 13 and returns to 10.
    PPDS().Pitch = PPDS().Pitch == 12 ? 15 : 13;
    PPDS().Typeface = 4099;
    MakeCPIFontSequence(out);
    out.Pcl().Font().Typeface(4099);
}

void ContinuousWide(std::uint8_t n, PassOut& out) {
    // ControlOrText closes a one-line label before it passes an ESC on, so coming from there
    // WideMode is 0 or 2. The typeface test of WideLabelStart is left out for this command.
    if (IsZeroOrDigit(n, 1) && PPDS().WideMode != 2) {
        WideLabelStart(out, 2, false);
        return;
    }
    if (PPDS().WideMode != 0) CloseLabel(out);
    PPDS().WideMode = 0;
}

void WideTypeface(std::uint8_t n, PassOut& out) {
    CloseLabelBeforeChange(out);
    out.Pcl().Font().Typeface(IsZeroOrDigit(n, 0) ? 4099 : 4102);
    ReopenLabelAfterChange(out);
}

void Proportional(std::uint8_t n, PassOut& out) {
    // While Proportional is 1, Pitch holds a point size, here 11, and not characters per inch.
    // Line spacing is written only in the other branch, after Typeface is set, because
    // MakeLineSpacing does nothing for typeface 24580.
    if (n == 1) {
        PPDS().Proportional = 1;
        PPDS().Pitch = 11;
        PPDS().Typeface = 24580;
        out.Pcl().Font().Spacing(1).PointSize(11).Style(kNoValue).Weight(kNoValue).Typeface(24580);
    } else {
        PPDS().Proportional = 0;
        PPDS().Pitch = 10;
        PPDS().Typeface = 4099;
        out.Pcl().Font().Spacing(kNoValue).Pitch(10).Style(kNoValue).Weight(kNoValue).Typeface(4099);
        MakeLineSpacing(out);
    }
    PPDS().Style = 0;
    PPDS().StrokeWeight = 0;
    PPDS().HMIFactor = 0.0f;
}

void PrintQuality(std::uint8_t n, PassOut& out) {
    PPDS().Pitch = (n == 1 || n == 5) ? 12 : 10;
    // The state must have the typeface before MakeLineSpacing is called, which writes nothing
    // unless it is 4099 or 4102.
    PPDS().Typeface = 4099;
    PPDS().HMIFactor = 0.0f;
    MakeCPIFontSequence(out);
    out.Pcl().Font().Typeface(4099);
    MakeLineSpacing(out);
}

void FifteenPitch(PassOut& out) {
    PPDS().Pitch = 15;
    PPDS().Typeface = 4099;
    PPDS().HMIFactor = 0.0f;
    MakeCPIFontSequence(out);
    out.Pcl().Font().Typeface(4099);
    MakeLineSpacing(out);
}

// ESC [ @: double high and wide.
void DoubleHighWide(std::span<const std::uint8_t> p, PassOut& out) {
    const std::uint32_t n = static_cast<std::uint32_t>(p.size());
    // The command may carry fewer than four parameters; a missing one counts as 0.
    const std::uint8_t m3 = n >= 3 ? p[2] : 0;
    const std::uint8_t m4 = n >= 4 ? p[3] : 0;
    if (n >= 3) {
        // ControlOrText writes a second line feed while the count is 2. With both bits set the
        // double one wins. This stands before the typeface test, so it also holds for proportional
        // fonts.
        if ((m3 & 0x10) != 0) PPDS().LineFeedCount = 1;
        if ((m3 & 0x20) != 0) PPDS().LineFeedCount = 2;
    }
    if (PPDS().Typeface != 4099 && PPDS().Typeface != 4102) return;
    // Bit 1 of m3 or m4 asks for normal height or width and bit 2 for double; an m4 of 0 counts as
    // normal width. The branches are tried in order, so with both bits set normal size comes
    // first.
    if ((m3 & 1) != 0 && (m4 == 0 || (m4 & 1) != 0)) {
        out.Pcl().Font().Typeface(4099);
        PPDS().Proportional = 0;
        // The limits keep a repeated command from changing the pitch again: 10 is halved to 5, a
        // second halving leaves 5, and going back doubles 5 to 10, which then stays.
        if (PPDS().Pitch <= 7) PPDS().Pitch *= 2;
        MakeCPIFontSequence(out);
    } else if ((m3 & 2) != 0 && (m4 & 2) != 0) {
        if (PPDS().Pitch > 8) PPDS().Pitch /= 2;
        MakeCPIFontSequence(out);
    } else if ((m3 & 1) != 0 && (m4 & 2) != 0) {
        // Double width at normal height cannot be had by pitch alone, so it is printed as a label,
        // whose width and height are set separately.
        WideLabelStart(out, 2, false);
    } else if ((m3 & 2) != 0 && (m4 == 0 || (m4 & 1) != 0)) {
        out.Pcl().Font().Typeface(4102);
        PPDS().Proportional = 0;
    }
}

// ESC [ Q: position.
void Position(std::span<const std::uint8_t> p, PassOut& out) {
    // Parameters that the command's length leaves out read as 0.
    auto at = [&](std::size_t i) -> std::uint8_t { return i < p.size() ? p[i] : 0; };
    const std::uint8_t mode = at(0), unit = at(1);
    const std::uint8_t xy[4] = {at(2), at(3), at(4), at(5)};
    double x = PPDS_2ByteArgument(xy), y = PPDS_2ByteArgument(xy + 2);
    double hf = 72.0, vf = 90.0;
    switch (unit) {
    case 1: hf = vf = 0.5; break;
    case 2: hf = vf = 0.6; break;
    case 3: hf = vf = 1.0; break;
    case 4: hf = vf = 2.4; break;
    default: break;
    }
    // Two bytes hold a signed value in two's complement: 65526 becomes -10.
    auto signedValue = [](double v) { return v >= 32768.0 ? v - 65536.0 : v; };
    bool hRelative = true;  // written with '+' in front
    bool vRelative = true;
    switch (mode) {
    case 1: hRelative = false; break;
    case 2: hRelative = vRelative = false; break;
    case 3:
        x = signedValue(x);
        y = signedValue(y);
        // A negative number is relative in PCL by its own minus sign, so it must go out without
        // the '+'.
        if (x < 0) hRelative = false;
        if (y < 0) vRelative = false;
        break;
    case 4:
        hRelative = vRelative = false;
        if (x > 32768.0) x = 0;
        if (y > 32768.0) y = 0;
        break;
    // In the modes for one axis the other gets 0 and stays relative, so with a move setting of 0
    // the cursor keeps its place there.
    case 8: hRelative = false; y = 0; break;
    case 9: x = 0; vRelative = false; break;
    case 10:
        x = signedValue(x);
        if (x < 0) hRelative = false;
        y = 0;
        break;
    case 11:
        x = 0;
        y = signedValue(y);
        if (y < 0) vRelative = false;
        break;
    default: break;
    }
    // The move setting is added after scaling and is not scaled itself. With unit 4, x 300, XScale
    // 100 and XMove 0 this gives 2.4 * 100 * 300 / 100 = 720.0.
    const double h = hf * PPDS().XScale * x / 100.0 + PPDS().XMove;
    const double v = vf * PPDS().YScale * y / 100.0 + PPDS().YMove;
    auto cursor = out.Pcl().Cursor();
    hRelative ? cursor.Right(num::Fixed(h, 1)) : cursor.ToX(num::Fixed(h, 1));
    vRelative ? cursor.Down(num::Fixed(v, 1)) : cursor.ToY(num::Fixed(v, 1));
}

// ESC [ T: character set by code page.
void CodePage(std::span<const std::uint8_t> p, PassOut& out) {
    // The caller passes exactly six bytes, the two length bytes included. With another header the
    // command is consumed without effect.
    if (!(p[0] == 4 && p[1] == 0 && p[2] == 0 && p[3] == 0)) return;
    // The high byte comes first: 1 and 181 make 437, which selects 10U. A page that is not listed
    // leaves the symbol set unchanged.
    const std::uint32_t page = p[4] * 256u + p[5];
    const char* set = nullptr;
    switch (page) {
    case 31: set = "1G"; break;
    case 437: set = "10U"; break;
    case 813: set = "12N"; break;
    case 850: case 857: case 858: set = "12U"; break;
    case 851: case 869: set = "10G"; break;
    case 852: case 10853: set = "17U"; break;
    case 920: set = "0N"; break;
    case 1004: set = "19U"; break;
    case 10437: set = "12G"; break;
    default: break;
    }
    if (set != nullptr) out.Pcl().SymbolSet(set);
}

// The attributes of a font that can be selected by name. An hmi of 0 means that no character
// advance is written; otherwise it is multiplied by the point size. lineSpacing is set just for
// the entries with typeface 4099, one of the two that MakeLineSpacing accepts.
struct NamedFont {
    std::string_view name;
    std::uint32_t typeface, proportional, style, weight;
    float hmi;
    bool lineSpacing;
};
constexpr NamedFont kFonts[] = {
    {"Courier", 4099, 0, 0, 0, 0.0f, true},
    {"Courier-Bold", 4099, 0, 0, 3, 0.0f, true},
    {"Helvetica", 24580, 1, 0, 0, 4.5f, false},
    {"Helvetica-Bold", 24580, 1, 0, 3, 4.5f, false},
    {"Helvetica-Narrow", 24580, 1, 4, 0, 3.0f, false},
    {"Helvetica-Narrow-Bold", 24580, 1, 4, 3, 3.0f, false},
};

// ESC [ Z: font by name, and a point size.
void FontByName(std::span<const std::uint8_t> d, PassOut& out) {
    const NamedFont* font = nullptr;
    if (d.size() > 13 && d[12] == 19) {
        const std::size_t length = d[13];
        // The length byte comes from the data; a name that would reach past the parameters counts
        // as no font.
        if (14 + length <= d.size()) {
            const std::string_view name(reinterpret_cast<const char*>(d.data()) + 14, length);
            for (const NamedFont& f : kFonts)
                if (EqualNoCase(name, f.name)) font = &f;
        }
    }
    if (font == nullptr) {
        DebugInLogFile("PPDS not supported font", 10);
    } else {
        // Only attributes that differ from the state are sent. A change of spacing sets Pitch to
        // 0, because the old number has another meaning now; a size given below is at least 4, so
        // it then differs and is sent.
        if (font->proportional != PPDS().Proportional) {
            PPDS().Proportional = font->proportional;
            PPDS().Pitch = 0;
            out.Pcl().Font().Spacing(font->proportional);
        }
        if (font->style != PPDS().Style) {
            PPDS().Style = font->style;
            out.Pcl().Font().Style(static_cast<int>(font->style));
        }
        if (font->weight != PPDS().StrokeWeight) {
            PPDS().StrokeWeight = font->weight;
            out.Pcl().Font().Weight(static_cast<int>(font->weight));
        }
        if (font->typeface != PPDS().Typeface) {
            PPDS().Typeface = font->typeface;
            out.Pcl().Font().Typeface(font->typeface);
        }
    }
    if (d.size() > 8 && d[6] == 11 && d[7] == 4) {
        std::uint32_t size = 0;
        for (std::size_t i = 8; i < d.size() && d[i] >= '0' && d[i] <= '9' && size < 10000; ++i)
            size = size * 10 + (d[i] - '0');
        // A size without digits, or of up to 3, is replaced by 13.
        if (size <= 3) size = 13;
        if (size != PPDS().Pitch) {
            PPDS().Pitch = size;
            out.Pcl().Font().PointSize(num::Fixed(size * PPDS().XScale / 100.0, 1));
        }
    }
    if (font != nullptr && font->lineSpacing) MakeLineSpacing(out);
    // An unknown name also clears the factor, so no advance is written for it. For Helvetica at 12
    // points and XScale 100 the advance is 12 * 4.5 / 10 = 5.4.
    PPDS().HMIFactor = font != nullptr ? font->hmi : 0.0f;
    if (PPDS().HMIFactor > 0.0f)
        out.Pcl().Hmi(num::Fixed(PPDS().Pitch * PPDS().XScale / 100.0 * PPDS().HMIFactor / 10.0, 2));
}

// ESC [ y: print direction.
void PrintDirection(std::uint8_t m1, PassOut& out) {
    if (m1 == 22) {
        out.Pcl().PrintDirection(90);
        // The flag keeps a repeated command from swapping the axes back. The swap comes first, so
        // the offset uses the former XScale: with XScale 80 and YScale 100, XMove grows by 104.
        if (PPDS().Rotated90 == 0) {
            SwapXY_Values();
            PPDS().XMove += PPDS().YScale * 130.0f / 100.0f;
            PPDS().Rotated90 = 1;
        }
    } else if (m1 == 45) {
        out.Pcl().PrintDirection(180);
        if (PPDS().Rotated90 == 1) {
            SwapXY_Values();
            PPDS().Rotated90 = 0;
        }
    } else {
        out.Pcl().PrintDirection(kNoValue);
        if (PPDS().Rotated90 == 1) {
            // The reverse order of the rotation: the offset is taken off while the scales are
            // still swapped, and only then are the axes exchanged.
            PPDS().XMove -= PPDS().YScale * 130.0f / 100.0f;
            SwapXY_Values();
            PPDS().Rotated90 = 0;
        }
    }
}

// A command of ESC [ with a length c1 c2 and that many parameter bytes:
// kCut while they can still come, a skip when they never fit.
struct Counted {
    std::uint32_t result;   // kCut, or the bytes consumed when the command was skipped
    bool ready;             // the parameters are all there
    std::uint32_t n;
};
Counted CountedCommand(std::span<const std::uint8_t> data, const char* what) {
    if (MustWait(data, 5)) return {kCut, false, 0};
    const std::uint32_t n = PPDS_CommandOffset(&data[3]);
    if (Fits(data, 5 + n)) return {0, true, n};
    // Here bytes are missing for certain, and the question is whether they can still come. Callers
    // return result unchanged whenever ready is false.
    if (MustWait(data, 5 + n)) return {kCut, false, n};
    LogF(10, "PPDS %s longer than the buffer skipped", what);
    // SkipBytes consumes what is there and puts the missing count into PendingDataBytes; RunPass
    // then sends the following data to RasterContinuation before any command is looked for.
    return {SkipBytes(data, 5, n), false, n};
}

}  // namespace

std::uint32_t BracketCommand(std::span<const std::uint8_t> data, PassOut& out) {
    // The result is the number of bytes consumed from the ESC on, kCut, or 0 from RequestExit.
    if (MustWait(data, 3)) return kCut;
    const std::uint8_t selector = data[2];
    switch (selector) {
    case '@': {
        const Counted c = CountedCommand(data, "ESC [ @");
        if (!c.ready) return c.result;
        DoubleHighWide(data.subspan(5, c.n), out);
        return 5 + c.n;
    }
    case 'F': {
        if (MustWait(data, 5)) return kCut;
        const std::uint8_t c1 = data[3];
        // With another length only the three bytes up to F are consumed, and the rest is read as
        // data.
        if (c1 != 4 && c1 != 5) return 3;
        if (MustWait(data, 5u + c1)) return kCut;
        if (c1 == 5) {
            out.Pcl().Page().Tray(7);
        } else {
            out.Pcl().Page().Tray(2);
            MakeLineSpacing(out);
        }
        return 5u + c1;
    }
    case 'K': {
        if (MustWait(data, 5)) return kCut;
        const std::uint32_t n = PPDS_CommandOffset(&data[3]);
        if (n == 0) return 5;
        if (MustWait(data, 6)) return kCut;
        const std::uint8_t m1 = data[5];
        const bool known = m1 == 0 || m1 == 1 || m1 == 4 || m1 == 5 || m1 == 254 || m1 == 255 || m1 == 6;
        // The type is tested before the wait for the whole command, so an unknown one does not
        // hold up the data for its length. Its parameters are then read as data.
        if (!known) {
            if (PPDS().OnErrorExit == 1) return RequestExit();
            return 5;
        }
        const Counted c = CountedCommand(data, "ESC [ K");
        if (!c.ready) return c.result;
        if (m1 != 6) {
            // The reset keeps the rest buffer and the call's values, because the conversion is
            // still running and the data behind this command must follow.
            ResetEmulation();
        } else if (n == 3 && data[6] == '1' && data[7] == 2) {
            // From the next pass on Suspended takes the data, until the same command comes with 1
            // instead of 2 as its last byte.
            PPDS().PPDSModeActive = 0;
        }
        return 5 + n;
    }
    case 'Q': {
        const Counted c = CountedCommand(data, "ESC [ Q");
        if (!c.ready) return c.result;
        Position(data.subspan(5, c.n), out);
        return 5 + c.n;
    }
    case 'T':
        if (MustWait(data, 9)) return kCut;
        CodePage(data.subspan(3, 6), out);
        return 9;
    case 'Z': {
        const Counted c = CountedCommand(data, "ESC [ Z");
        if (!c.ready) return c.result;
        FontByName(data.subspan(5, c.n), out);
        return 5 + c.n;
    }
    case 'd':
        if (MustWait(data, 6)) return kCut;
        return 6;
    case 'y':
        if (MustWait(data, 4)) return kCut;
        if (data[3] != 3) return 3;
        if (MustWait(data, 8)) return kCut;
        PrintDirection(data[5], out);
        return 8;
    case 'f':
        return IbmBarcodeDefinition(data, out);
    case 'p':
        return IbmBarcodePrint(data, out);
    case 'h':
        return RasterGraphics(data, out);
    default:
        if (PPDS().OnErrorExit == 1) return RequestExit();
        // Only ESC and the bracket are consumed; the selector goes on as data.
        return 2;
    }
}

std::uint32_t EscapeCommand(std::span<const std::uint8_t> data, PassOut& out) {
    // A command must decide to wait before it writes or changes state: at kCut Convert drops the
    // pass's output and offers the same bytes again later, while state changes would remain.
    if (MustWait(data, 2)) return kCut;
    const std::uint8_t b = data[1];
    // The commands with one parameter byte n.
    auto needN = [&] { return MustWait(data, 3); };
    // The 0 stands in for a byte that has not come; n counts only after needN has returned false.
    const std::uint8_t n = data.size() > 2 ? data[2] : 0;
    switch (b) {
    case 7: case 17: case 19: case '_': case 'N': case 'U': case 'a': case 'x': case 'R':
        if (needN()) return kCut;
        // While Deselected is 1, commands still run and change the state, but Convert drops their
        // output.
        if (b == 17) PPDS().Deselected = 0;
        if (b == 19) PPDS().Deselected = 1;
        return 3;
    case 10:
        // Only the ESC is consumed, so the line feed is carried out as a control in the next pass.
        return 1;
    case 15:
        ShiftIn(out);
        return 2;
    case 16:
        return OkiBarcode(data, out);
    case 25:
        if (needN()) return kCut;
        // Without a digit the byte is not a parameter and stays in the data.
        if (n < '0' || n > '9') return 2;
        PaperTray(n, out);
        return 3;
    case 31: case 'w':
        if (needN()) return kCut;
        WideTypeface(n, out);
        return 3;
    case '!':
        if (needN()) return kCut;
        PrintMode(n, out);
        return 3;
    case '&':
        return PageBreakMarker(data, out);
    case '-':
        if (needN()) return kCut;
        if (IsZeroOrDigit(n, 0)) {
            // WideLabelStart and the closing of a label also read this flag, as the underline of a
            // one-line label is drawn as a second label.
            out.Pcl().UnderlineOff();
            PPDS().Underline = 0;
        } else {
            out.Pcl().Underline(3);
            PPDS().Underline = 1;
        }
        return 3;
    case ':': case 'M':
        TwelvePitch(out);
        return 2;
    case '[':
        return BracketCommand(data, out);
    case ']':
        out.Pcl().MoveUp(num::Fixed(PPDS().YScale * 120.0 / 100.0 + PPDS().YMove, 1));
        return 2;
    case '0':
        PPDS().LinesPerInch = 8.0f;
        MakeLineSpacing(out);
        return 2;
    case '1':
        PPDS().LinesPerInch = 10.285f;
        MakeLineSpacing(out);
        return 2;
    case '2':
        PPDS().LinesPerInch = PPDS().StoredLinesPerInch;
        MakeLineSpacing(out);
        return 2;
    case '3':
        if (needN()) return kCut;
        // A zero would divide by zero and is ignored. For n 200 the result is 12 lines per inch,
        // and at YScale 100 a line height of 48 / 12 = 4.
        if (n > 0) {
            PPDS().LinesPerInch = 2400.0f / n;
            MakeLineSpacing(out);
        }
        return 3;
    case '4': case '6': case '7': case '8': case '9': case 'O':
        return 2;
    case '5':
        if (needN()) return kCut;
        out.Pcl().LineTermination(static_cast<unsigned>(n));
        return 3;
    case '@':
        ResetEmulation();
        return 2;
    case '<':
        out.Pcl().Cursor().ToX(kNoValue);
        return 2;
    case 'A':
        if (needN()) return kCut;
        if (n >= 1 && n <= 127) PPDS().LinesPerInch = 72.0f / n;
        return 3;
    case 'B': case 'D': {
        // Tab stops up to the zero byte, which follows as data.
        std::uint32_t i = 2;
        while (i < data.size() && data[i] != 0) ++i;
        // The zero byte left behind makes no output, because TextRun passes over zeros.
        return i;
    }
    case 'C':
        if (needN()) return kCut;
        if (n > 0) {
            out.Pcl().Page().TextLength(static_cast<unsigned>(n));
            return 3;
        }
        // A zero announces one more byte; this form is consumed without effect.
        if (MustWait(data, 4)) return kCut;
        return 4;
    case 'E': case 'G':
        BoldOn(out);
        return 2;
    case 'F': case 'H':
        BoldOff(out);
        return 2;
    case 'I':
        if (needN()) return kCut;
        PrintQuality(n, out);
        return 3;
    case 'J':
        if (needN()) return kCut;
        out.Pcl().MoveDown(num::Fixed(n * 3.333, 2));
        if (PPDS().AutoCR == 1) out.Byte('\r');
        return 3;
    case 'K': case 'L': case 'Z':
        return BitImage(data, out);
    case 'P':
        if (needN()) return kCut;
        Proportional(n, out);
        // An n above 1 is not taken as a parameter and is read as data, though the fixed font has
        // been selected.
        return n <= 1 ? 3 : 2;
    case 'S':
        if (needN()) return kCut;
        Script(n, out);
        return 3;
    case 'T':
        EndSubscribing(out);
        return 2;
    case 'W':
        if (needN()) return kCut;
        ContinuousWide(n, out);
        return 3;
    case 'X':
        if (MustWait(data, 4)) return kCut;
        out.Pcl().Cursor().LeftMargin(static_cast<unsigned>(n)).RightMargin(static_cast<unsigned>(data[3]));
        return 4;
    case '^':
        if (needN()) return kCut;
        // As transparent data the byte is printed as a character even where it is a control code,
        // such as 27.
        out.Pcl().TransparentDataFollows(1);
        out.Byte(n);
        return 3;
    case 'd': case 'e':
        if (MustWait(data, 4)) return kCut;
        // The low byte comes first: 44 and 1 make 300, a move of 900.
        if (b == 'd') out.Pcl().MoveRight(3u * (n + 256u * data[3]));
        else out.Pcl().MoveLeft(3u * (n + 256u * data[3]));
        return 4;
    case 'g':
        FifteenPitch(out);
        return 2;
    case 'k':
        // The flag keeps a repeated command from writing the orientation again. The line spacing
        // follows the orientation because a change of orientation resets it in PCL.
        if (PPDS().Landscape == 1) {
            out.Pcl().Page().Orientation(kNoValue);
            MakeLineSpacing(out);
            PPDS().Landscape = 0;
        }
        return 2;
    case 'l':
        if (PPDS().Landscape == 0) {
            out.Pcl().Page().Orientation(1);
            out.Pcl().Cursor().ToY(kNoValue).ToX(kNoValue);
            MakeLineSpacing(out);
            PPDS().Landscape = 1;
        }
        return 2;
    case 't':
        if (needN()) return kCut;
        if (n == 1) out.Pcl().SymbolSet("10U");
        return 3;
    default:
        return UnknownEscape(b, out);
    }
}

}  // namespace qor::ppds
