// The one writer of PCL: the filter, the barcode output, the emulations, the
// triggers and PRESCRIBE say what they write ("move right by x decipoints",
// "a bar of w by h", "a raster row of n bytes") and the writer spells it.
//
// It appends to a caller's buffer: a std::string, or a fixed buffer
// (PclFixedBuffer) that cuts what does not fit, as snprintf does. Numbers are
// written digit for digit as printf's conversions write them, without printf:
// a whole number as %d or %u (its type decides which), a fixed-point one as
// %.Nf, ties and all (std::to_chars rounds the exact binary value, as glibc's
// printf does: 0.125 with two decimals is "0.12").
//
// A parameterised sequence is a PclSequence: ESC and its group, then each
// parameter's value and letter, the letters in lower case but the last, so
// that parameters of one group combine as PCL allows ("ESC&a+10h+20V").
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "io/pcl_lexer.h"

namespace qor {

// --- Numbers ---

// A number and the printf conversion it is written with. Whole numbers
// convert implicitly: the type decides between %d and %u, so a caller whose
// format said %u of a signed value casts it to unsigned first, as printf read
// it. Fractions are never converted implicitly: their decimals are part of
// what is written.
class PclNum {
public:
    enum class Form : std::uint8_t { Signed, Unsigned, Fixed, Trimmed, None };

    template <std::integral T>
    constexpr PclNum(T v) {  // NOLINT: a whole number is written as printf's %d or %u
        if constexpr (std::is_signed_v<T>) {
            form_ = Form::Signed;
            signed_ = v;
        } else {
            form_ = Form::Unsigned;
            unsigned_ = v;
        }
    }

    // %.Nf
    static constexpr PclNum Fixed(double v, int decimals) {
        PclNum n(Form::Fixed);
        n.real_ = v;
        n.decimals_ = static_cast<std::uint8_t>(decimals);
        return n;
    }
    // The decimals of the barcode output: %.3f, then the zeros at the end of
    // the decimals dropped, a "9" that follows another "9" at the end dropped
    // one by one, and the point when no decimal is left ("12.500" is "12.5",
    // "3.000" is "3", "0.999" is "0.9").
    static constexpr PclNum Trimmed(double v) {
        PclNum n(Form::Trimmed);
        n.real_ = v;
        n.decimals_ = 3;
        return n;
    }
    // printf's '+' flag: a '+' in front of a value without a '-' (%+.1f).
    constexpr PclNum Plus() const {
        PclNum n = *this;
        n.plus_ = true;
        return n;
    }
    // printf's width: padded on the left with spaces (%5u), or with zeros
    // behind the sign (%02i).
    constexpr PclNum Width(int width, bool zeros = false) const {
        PclNum n = *this;
        n.width_ = static_cast<std::uint8_t>(width);
        n.zeros_ = zeros;
        return n;
    }
    // No value at all: the parameter letter alone (it means 0).
    static constexpr PclNum None() { return PclNum(Form::None); }

    constexpr bool NotNegative() const {
        switch (form_) {
            case Form::Signed: return signed_ >= 0;
            case Form::Unsigned: return true;
            case Form::Fixed:
            case Form::Trimmed: return real_ >= 0;
            case Form::None: return true;
        }
        return true;
    }

    constexpr Form form() const { return form_; }
    constexpr long long whole() const { return signed_; }
    constexpr unsigned long long count() const { return unsigned_; }
    constexpr double real() const { return real_; }
    constexpr int decimals() const { return decimals_; }
    constexpr int width() const { return width_; }
    constexpr bool zeros() const { return zeros_; }
    constexpr bool plus() const { return plus_; }

private:
    constexpr explicit PclNum(Form f) : form_(f) {}

    Form form_ = Form::None;
    std::uint8_t decimals_ = 0;
    std::uint8_t width_ = 0;
    bool zeros_ = false;
    bool plus_ = false;
    union {
        long long signed_ = 0;
        unsigned long long unsigned_;
        double real_;
    };
};

// What a macro control (ESC & f # X) does.
namespace pcl_macro {
inline constexpr int kStartDefinition = 0;
inline constexpr int kStopDefinition = 1;
inline constexpr int kExecute = 2;
inline constexpr int kCall = 3;
inline constexpr int kEnableOverlay = 4;
inline constexpr int kDisableOverlay = 5;
inline constexpr int kDeleteAll = 6;
inline constexpr int kDeleteTemporary = 7;
inline constexpr int kDeleteId = 8;
inline constexpr int kMakeTemporary = 9;
inline constexpr int kMakePermanent = 10;
}  // namespace pcl_macro

// No value: a parameter written as its letter alone, which means 0.
inline constexpr PclNum kNoValue = PclNum::None();

namespace num {
// num::Fixed(x, 2) is printf's "%.2f" of x.
constexpr PclNum Fixed(double v, int decimals) { return PclNum::Fixed(v, decimals); }
constexpr PclNum Trimmed(double v) { return PclNum::Trimmed(v); }
}  // namespace num

// The most characters a number of any form takes: a double's %.Nf with its
// 309 digits before the point and up to 60 decimals, padded to a width of up
// to 255.
inline constexpr std::size_t kPclNumRoom = 640;
// Writes the number at `to` (room for kPclNumRoom characters); returns the end.
char* FormatPclNum(char* to, const PclNum& n);

// --- Where the bytes go ---

// A buffer of fixed size that is filled as snprintf fills it: what does not
// fit is cut (cut() tells), and a zero always follows the bytes written.
class PclFixedBuffer {
public:
    PclFixedBuffer(char* data, std::size_t capacity) : data_(data), capacity_(capacity) {
        if (capacity_ > 0) data_[0] = '\0';
    }
    template <std::size_t N>
    explicit PclFixedBuffer(char (&data)[N]) : PclFixedBuffer(data, N) {}

    void append(const char* bytes, std::size_t n) {
        const std::size_t room = capacity_ > size_ ? capacity_ - size_ - 1 : 0;
        if (n > room) {
            cut_ = true;
            n = room;
        }
        if (n > 0) std::memcpy(data_ + size_, bytes, n);
        size_ += n;
        if (capacity_ > 0) data_[size_] = '\0';
    }
    void push_back(char c) { append(&c, 1); }
    std::size_t size() const { return size_; }
    char& operator[](std::size_t i) { return data_[i]; }
    bool cut() const { return cut_; }
    const char* c_str() const { return data_; }
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool cut_ = false;
};

// Appends the number to a text or a buffer: out of line for the two kinds of
// output that most callers write to, so that each call site stays small.
void AppendPclNum(std::string& out, const PclNum& n);
void AppendPclNum(PclFixedBuffer& out, const PclNum& n);
template <class Out>
void AppendPclNum(Out& out, const PclNum& n) {
    char digits[kPclNumRoom];
    out.append(digits, static_cast<std::size_t>(FormatPclNum(digits, n) - digits));
}

template <class Out>
class BasicPclWriter;

// One parameterised escape sequence, from ESC and its group to the letter of
// its last parameter. (Its steps, and the writer's appends, are kept out of
// line: inlined at every one of the many places that write PCL they would
// use up what the optimiser may grow the program by, which the byte loop's
// small steps need.) Each letter is written in upper case, which ends the
// sequence, and lowered when another parameter follows it, so the bytes
// written are a whole sequence after every call.
template <class Out>
class PclSequence {
public:
    [[gnu::noinline]] PclSequence(Out& out, std::string_view group) : out_(out) {
        if constexpr (kOneAppend) {
            if (group.size() <= 2) {
                const char text[3] = {kEsc, group.empty() ? '\0' : group[0], group.size() < 2 ? '\0' : group[1]};
                out_.append(text, group.size() + 1);
                return;
            }
        }
        out_.push_back(kEsc);
        out_.append(group.data(), group.size());
    }
    PclSequence(const PclSequence&) = delete;
    PclSequence& operator=(const PclSequence&) = delete;

    // A value and its parameter letter.
    [[gnu::noinline]] PclSequence& Param(const PclNum& value, char letter) {
        if constexpr (kOneAppend) return Whole('\0', value, letter);
        GoOn();
        AppendPclNum(out_, value);
        return Letter(letter);
    }
    // A value written with a sign of its own in front ('+' or '-', as the
    // caller's format spelled it: the value's own sign follows it).
    [[gnu::noinline]] PclSequence& Param(char sign, const PclNum& value, char letter) {
        if constexpr (kOneAppend) return Whole(sign, value, letter);
        GoOn();
        out_.push_back(sign);
        return Param(value, letter);
    }
    // A value with '+' in front when it is zero or more (a NaN has none).
    PclSequence& Signed(const PclNum& value, char letter) {
        return value.NotNegative() ? Param('+', value, letter) : Param(value, letter);
    }
    // A parameter letter without a value (kNoValue as a value does the same).
    [[gnu::noinline]] PclSequence& Letter(char letter) {
        GoOn();
        const std::size_t at = out_.size();
        out_.push_back(Upper(letter));
        if (out_.size() > at) last_ = at;  // a letter cut off by a full buffer leaves the sequence cut
        return *this;
    }
    // Bytes made elsewhere (a list of widths, a font's style text): the
    // sequence goes on with them, and they end it when nothing follows.
    [[gnu::noinline]] PclSequence& Raw(std::string_view text) {
        GoOn();
        out_.append(text.data(), text.size());
        return *this;
    }

    // --- Named parameters, by the group they belong to ---
    // The cursor (ESC & a), in decipoints: to the value as it stands (which
    // PCL takes as a move when it has a sign), or by a move with the sign
    // spelled ('+' in front of Right and Down, '-' of Left and Up).
    PclSequence& ToX(const PclNum& v) { return Param(v, 'h'); }
    PclSequence& ToY(const PclNum& v) { return Param(v, 'v'); }
    PclSequence& Right(const PclNum& v) { return Param('+', v, 'h'); }
    PclSequence& Left(const PclNum& v) { return Param('-', v, 'h'); }
    PclSequence& Down(const PclNum& v) { return Param('+', v, 'v'); }
    PclSequence& Up(const PclNum& v) { return Param('-', v, 'v'); }
    // A move by a signed distance: '+' in front of a value of zero or more,
    // the value's own '-' in front of a negative one.
    PclSequence& ByX(const PclNum& v) { return Signed(v, 'h'); }
    PclSequence& ByY(const PclNum& v) { return Signed(v, 'v'); }
    PclSequence& Row(const PclNum& v) { return Param(v, 'r'); }
    PclSequence& Column(const PclNum& v) { return Param(v, 'c'); }
    PclSequence& Direction(const PclNum& v) { return Param(v, 'p'); }
    PclSequence& LeftMargin(const PclNum& v) { return Param(v, 'l'); }
    PclSequence& RightMargin(const PclNum& v) { return Param(v, 'm'); }
    // The cursor in dots (ESC * p).
    PclSequence& ToXDots(const PclNum& v) { return Param(v, 'x'); }
    PclSequence& ToYDots(const PclNum& v) { return Param(v, 'y'); }
    // A rectangle (ESC * c): its size in decipoints and in dots, its fill.
    PclSequence& Width(const PclNum& v) { return Param(v, 'h'); }
    PclSequence& Height(const PclNum& v) { return Param(v, 'v'); }
    PclSequence& WidthDots(const PclNum& v) { return Param(v, 'a'); }
    PclSequence& HeightDots(const PclNum& v) { return Param(v, 'b'); }
    PclSequence& Fill(const PclNum& v) { return Param(v, 'p'); }
    PclSequence& Fill() { return Letter('p'); }
    PclSequence& FillText(std::string_view v) { return Raw(v).Letter('p'); }
    PclSequence& PatternId(const PclNum& v) { return Param(v, 'g'); }
    // The count of the pattern's bytes that follow (ESC * c # W).
    PclSequence& PatternData(const PclNum& v) { return Param(v, 'w'); }
    // The HP-GL/2 picture frame (ESC * c): its size in decipoints, its anchor.
    PclSequence& FrameWidth(const PclNum& v) { return Param(v, 'x'); }
    PclSequence& FrameHeight(const PclNum& v) { return Param(v, 'y'); }
    PclSequence& FrameAnchor(const PclNum& v) { return Param(v, 't'); }
    // A font selection (ESC ( s, ESC ) s).
    PclSequence& Spacing(const PclNum& v) { return Param(v, 'p'); }
    PclSequence& Pitch(const PclNum& v) { return Param(v, 'h'); }
    PclSequence& PointSize(const PclNum& v) { return Param(v, 'v'); }
    PclSequence& Style(const PclNum& v) { return Param(v, 's'); }
    PclSequence& Weight(const PclNum& v) { return Param(v, 'b'); }
    // Style and weight as a selection wrote them ("8,24", "-3").
    PclSequence& StyleText(std::string_view v) { return Raw(v).Letter('s'); }
    PclSequence& WeightText(std::string_view v) { return Raw(v).Letter('b'); }
    PclSequence& Typeface(const PclNum& v) { return Param(v, 't'); }
    // Macros (ESC & f): the macro's number and what is done with it
    // (the pcl_macro values).
    PclSequence& MacroId(const PclNum& v) { return Param(v, 'y'); }
    PclSequence& MacroControl(const PclNum& v) { return Param(v, 'x'); }
    // The control without a value: the definition begins.
    PclSequence& DefineMacro() { return Letter('x'); }
    // The cursor kept on the stack (0) or taken back (1).
    PclSequence& CursorStack(const PclNum& v) { return Param(v, 's'); }
    // Raster graphics (ESC * r): presentation, start, source size.
    PclSequence& Presentation(const PclNum& v) { return Param(v, 'f'); }
    PclSequence& StartRaster(const PclNum& v) { return Param(v, 'a'); }
    PclSequence& SourceWidth(const PclNum& v) { return Param(v, 's'); }
    PclSequence& SourceHeight(const PclNum& v) { return Param(v, 't'); }
    // Raster rows (ESC * b): the compression method and a row's byte count.
    PclSequence& Compression(const PclNum& v) { return Param(v, 'm'); }
    PclSequence& RowBytes(const PclNum& v) { return Param(v, 'w'); }
    // Colour and transparency (ESC * v).
    PclSequence& SourceTransparency(const PclNum& v) { return Param(v, 'n'); }
    PclSequence& PatternTransparency(const PclNum& v) { return Param(v, 'o'); }
    PclSequence& Pattern(const PclNum& v) { return Param(v, 't'); }
    PclSequence& Foreground(const PclNum& v) { return Param(v, 's'); }
    PclSequence& Component1(const PclNum& v) { return Param(v, 'a'); }
    PclSequence& Component2(const PclNum& v) { return Param(v, 'b'); }
    PclSequence& Component3(const PclNum& v) { return Param(v, 'c'); }
    // The components given to a palette index.
    PclSequence& AssignColour(const PclNum& index) { return Param(index, 'i'); }
    // Palettes (ESC & p): select, control, and the number a palette gets.
    PclSequence& SelectPalette(const PclNum& v) { return Param(v, 's'); }
    PclSequence& PaletteControl(const PclNum& v) { return Param(v, 'c'); }
    PclSequence& PaletteId(const PclNum& v) { return Param(v, 'i'); }
    // The page (ESC & l).
    PclSequence& PageSize(const PclNum& v) { return Param(v, 'a'); }
    PclSequence& Tray(const PclNum& v) { return Param(v, 'h'); }
    PclSequence& Orientation(const PclNum& v) { return Param(v, 'o'); }
    PclSequence& TopMargin(const PclNum& v) { return Param(v, 'e'); }
    PclSequence& TextLength(const PclNum& v) { return Param(v, 'f'); }
    PclSequence& LineHeight(const PclNum& v) { return Param(v, 'c'); }  // in 1/48 inch
    PclSequence& LinesPerInch(const PclNum& v) { return Param(v, 'd'); }
    PclSequence& PerforationSkip(const PclNum& v) { return Param(v, 'l'); }
    PclSequence& LeftOffset(const PclNum& v) { return Param(v, 'u'); }
    PclSequence& TopOffset(const PclNum& v) { return Param(v, 'z'); }
    PclSequence& Copies(const PclNum& v) { return Param(v, 'x'); }
    PclSequence& Duplex(const PclNum& v) { return Param(v, 's'); }
    PclSequence& OutputBin(const PclNum& v) { return Param(v, 'g'); }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // A text, and a fixed buffer (which cuts what does not fit byte for byte
    // and says nothing), take a parameter's sign, value and letter in one
    // append: the same bytes as one append each.
    static constexpr bool kOneAppend = std::is_same_v<Out, std::string> || std::is_same_v<Out, PclFixedBuffer>;

    static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

    // A parameter in one append: the sign (none when '\0'), the value, the
    // letter, which ends the sequence when it was written whole.
    PclSequence& Whole(char sign, const PclNum& value, char letter) {
        GoOn();
        char text[kPclNumRoom + 2];
        char* at = text;
        if (sign != '\0') *at++ = sign;
        at = FormatPclNum(at, value);
        *at++ = Upper(letter);
        const auto length = static_cast<std::size_t>(at - text);
        const std::size_t before = out_.size();
        out_.append(text, length);
        if (out_.size() == before + length) last_ = out_.size() - 1;
        return *this;
    }

    // The letter written last no longer ends the sequence.
    void GoOn() {
        if (last_ == kNone) return;
        const char c = out_[last_];
        if (c >= 'A' && c <= 'Z') out_[last_] = static_cast<char>(c + 32);
        last_ = kNone;
    }

    Out& out_;
    std::size_t last_ = kNone;
};

// The writer: each call appends one thing to the caller's buffer.
template <class Out>
class BasicPclWriter {
public:
    explicit BasicPclWriter(Out& out) : out_(out) {}

    Out& out() { return out_; }

    // --- Bytes and numbers ---
    [[gnu::noinline]] BasicPclWriter& Raw(std::string_view bytes) {
        out_.append(bytes.data(), bytes.size());
        return *this;
    }
    [[gnu::noinline]] BasicPclWriter& Raw(std::span<const std::uint8_t> bytes) {
        out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return *this;
    }
    [[gnu::noinline]] BasicPclWriter& Byte(char c) {
        out_.push_back(c);
        return *this;
    }
    // A zero-terminated text, up to its zero (printf's %s).
    BasicPclWriter& Text(const char* text) { return Raw(std::string_view(text)); }
    [[gnu::noinline]] BasicPclWriter& Number(const PclNum& n) {
        AppendPclNum(out_, n);
        return *this;
    }

    // --- Escape sequences ---
    // ESC alone, or ESC and the fixed rest of a sequence ("&l0H").
    [[gnu::noinline]] BasicPclWriter& Esc(std::string_view rest = {}) {
        out_.push_back(kEsc);
        return Raw(rest);
    }
    // A parameterised sequence of the group that follows ESC ("&a", "(s").
    PclSequence<Out> Sequence(std::string_view group) { return PclSequence<Out>(out_, group); }
    // ESC & a: the cursor in decipoints, rows and columns, margins, direction.
    PclSequence<Out> Cursor() { return Sequence("&a"); }
    // ESC * p: the cursor in dots.
    PclSequence<Out> CursorDots() { return Sequence("*p"); }
    // ESC * c: a rectangle's size and fill.
    PclSequence<Out> Rectangle() { return Sequence("*c"); }
    // ESC ( s and ESC ) s: the attributes of the primary or secondary font.
    PclSequence<Out> Font(bool secondary = false) { return Sequence(secondary ? ")s" : "(s"); }
    // ESC & f: macros and the cursor stack.
    PclSequence<Out> Macro() { return Sequence("&f"); }
    // ESC & l: the page (size, margins, lines, trays, copies).
    PclSequence<Out> Page() { return Sequence("&l"); }
    // ESC * r: raster graphics.
    PclSequence<Out> Raster() { return Sequence("*r"); }
    // ESC * v: colour and transparency.
    PclSequence<Out> Colour() { return Sequence("*v"); }
    // ESC * b: raster rows, a row's compression method and byte count.
    PclSequence<Out> RasterData() { return Sequence("*b"); }
    // ESC * t: the raster resolution and the size scaled raster graphics fill
    // (its Width and Height in decipoints).
    PclSequence<Out> RasterArea() { return Sequence("*t"); }
    // ESC & p: palettes.
    PclSequence<Out> Palette() { return Sequence("&p"); }
    // A simple colour palette of 1 (black and white), 3 or -3 planes (ESC * r # U).
    BasicPclWriter& SimpleColour(const PclNum& planes) { return (Sequence("*r").Param(planes, 'U'), *this); }

    // An HP-GL/2 picture frame as large as a page can be, anchored where the
    // page begins; the cursor stays where it was.
    BasicPclWriter& PageWidePictureFrame() {
        PushCursor().Cursor().ToX(kNoValue).ToY(kNoValue);
        Rectangle().FrameWidth(10000).FrameHeight(20000);
        Rectangle().FrameAnchor(0);
        return PopCursor();
    }

    // The palette stack (ESC * p P, ESC * p 1 P).
    BasicPclWriter& PushPalette() { return Esc("*pP"); }
    BasicPclWriter& PopPalette() { return Esc("*p1P"); }
    // The logical operation of source, texture and destination (ESC * l # O).
    BasicPclWriter& LogicalOperation(const PclNum& rop) { return (Sequence("*l").Param(rop, 'O'), *this); }
    // How text bytes are read (ESC & t # P).
    BasicPclWriter& TextParsingMethod(const PclNum& method) { return (Sequence("&t").Param(method, 'P'), *this); }
    // A mark of the program's own for a later reading of its output
    // (ESC ) s # Z, which a printer ignores): a page break, a guard, the
    // bounds of a value put in.
    BasicPclWriter& Mark(const PclNum& n) { return (Sequence(")s").Param(n, 'Z'), *this); }

    // The universal exit of a job: ESC % -12345 X.
    BasicPclWriter& Uel() { return Raw(kUel); }
    // The left and right margins cleared: ESC 9.
    BasicPclWriter& ClearMargins() { return Esc("9"); }
    // The printer's reset: ESC E.
    BasicPclWriter& Reset() { return Esc("E"); }
    // The cursor kept on the stack and taken back (ESC & f S, ESC & f 1 S).
    BasicPclWriter& PushCursor() { return Constant("\x1b&fS"); }
    BasicPclWriter& PopCursor() { return Constant("\x1b&f1S"); }
    // Relative cursor moves in decipoints, each a sequence of its own.
    BasicPclWriter& MoveRight(const PclNum& v) { return (Cursor().Right(v), *this); }
    BasicPclWriter& MoveLeft(const PclNum& v) { return (Cursor().Left(v), *this); }
    BasicPclWriter& MoveDown(const PclNum& v) { return (Cursor().Down(v), *this); }
    BasicPclWriter& MoveUp(const PclNum& v) { return (Cursor().Up(v), *this); }
    // The print direction (ESC & a # P), 0 to 270 degrees.
    BasicPclWriter& PrintDirection(const PclNum& degrees) { return (Cursor().Direction(degrees), *this); }
    // A macro control alone (ESC & f # X, a pcl_macro value).
    BasicPclWriter& MacroControl(const PclNum& op) { return (Macro().MacroControl(op), *this); }
    // The symbol set of the primary or secondary font (ESC ( 10U).
    BasicPclWriter& SymbolSet(std::string_view set, bool secondary = false) {
        return Esc(secondary ? ")" : "(").Raw(set);
    }
    // A symbol set by its number and letter (ESC ( 10 U): a set's id is
    // number * 32 + letter - 64.
    BasicPclWriter& SymbolSet(const PclNum& number, char letter, bool secondary = false) {
        return Esc(secondary ? ")" : "(").Number(number).Byte(letter);
    }
    // A font chosen by its number (ESC ( # X).
    BasicPclWriter& FontId(const PclNum& id, bool secondary = false) {
        return (Sequence(secondary ? ")" : "(").Param(id, 'X'), *this);
    }
    // The number that font management acts on (ESC * c # D) and what it does
    // (ESC * c # F; 6: the current font becomes a temporary font of it).
    BasicPclWriter& AssignFontId(const PclNum& id) { return (Sequence("*c").Param(id, 'D'), *this); }
    BasicPclWriter& FontControl(const PclNum& op) { return (Sequence("*c").Param(op, 'F'), *this); }
    // The media type by its name (ESC & n # W, the operation 'd', the name).
    BasicPclWriter& MediaType(std::string_view name) {
        Sequence("&n").Param(name.size() + 1, 'W');
        return Byte('d').Raw(name);
    }
    // Soft fonts: the n bytes of a font header (ESC ) s # W), the character
    // code that the next character's data are for (ESC * c # E), and the n
    // bytes of a character (ESC ( s # W), each before its bytes.
    BasicPclWriter& FontHeaderFollows(const PclNum& n) { return (Sequence(")s").Param(n, 'W'), *this); }
    BasicPclWriter& CharacterCode(const PclNum& code) { return (Sequence("*c").Param(code, 'E'), *this); }
    BasicPclWriter& CharacterFollows(const PclNum& n) { return (Sequence("(s").Param(n, 'W'), *this); }
    // Bytes printed as they are (ESC & p # X and the bytes).
    BasicPclWriter& TransparentData(std::string_view bytes) {
        Sequence("&p").Param(bytes.size(), 'X');
        return Raw(bytes);
    }
    // The next n bytes printed as they are (ESC & p # X, the bytes to follow).
    BasicPclWriter& TransparentDataFollows(const PclNum& n) { return (Sequence("&p").Param(n, 'X'), *this); }
    // The horizontal motion index in 1/120 inch (ESC & k # H).
    BasicPclWriter& Hmi(const PclNum& v) { return (Sequence("&k").Param(v, 'H'), *this); }
    // What CR, LF and FF do (ESC & k # G).
    BasicPclWriter& LineTermination(const PclNum& v) { return (Sequence("&k").Param(v, 'G'), *this); }
    // Underlining on (ESC & d # D: 0 fixed, 3 floating) and off (ESC & d @).
    BasicPclWriter& Underline(const PclNum& mode) { return (Sequence("&d").Param(mode, 'D'), *this); }
    BasicPclWriter& UnderlineOff() { return Esc("&d@"); }
    // A raster row of its bytes (ESC * b # W and the bytes), or the head of
    // one whose n bytes the caller writes.
    BasicPclWriter& RasterRow(std::span<const std::uint8_t> bytes) { return RasterRowFollows(bytes.size()).Raw(bytes); }
    BasicPclWriter& RasterRow(std::string_view bytes) { return RasterRowFollows(bytes.size()).Raw(bytes); }
    BasicPclWriter& RasterRowFollows(const PclNum& n) { return (Sequence("*b").Param(n, 'W'), *this); }
    // The compression method of the raster rows that follow (ESC * b # M).
    BasicPclWriter& RasterCompression(const PclNum& method) { return (Sequence("*b").Param(method, 'M'), *this); }
    // Raster rows left blank (ESC * b # Y).
    BasicPclWriter& RasterSkip(const PclNum& rows) { return (Sequence("*b").Param(rows, 'Y'), *this); }
    // The end of raster graphics (ESC * r C).
    BasicPclWriter& EndRaster() { return Esc("*rC"); }
    // The raster resolution in dots an inch (ESC * t # R).
    BasicPclWriter& RasterResolution(const PclNum& dpi) { return (Sequence("*t").Param(dpi, 'R'), *this); }
    // Lines wrapped at the right margin (ESC & s 0 C) or cut (1).
    BasicPclWriter& LineWrap(const PclNum& v) { return (Sequence("&s").Param(v, 'C'), *this); }
    // The unit of measure in units an inch (ESC & u # D).
    BasicPclWriter& UnitOfMeasure(const PclNum& units) { return (Sequence("&u").Param(units, 'D'), *this); }
    // HP-GL/2 entered (ESC % # B; 1: the pen where the PCL cursor is) and
    // PCL entered again (ESC % # A; 1: the cursor where the pen is, 0:
    // where it was before).
    BasicPclWriter& EnterHpgl2(const PclNum& mode) { return (Sequence("%").Param(mode, 'B'), *this); }
    BasicPclWriter& EnterPcl(const PclNum& mode) { return (Sequence("%").Param(mode, 'A'), *this); }
    // The same with mode 1, which drawings write around each of their texts.
    BasicPclWriter& EnterHpgl2() { return Constant("\x1b%1B"); }
    BasicPclWriter& EnterPcl() { return Constant("\x1b%1A"); }

private:
    // A text and a fixed buffer take a whole sequence in one append (the
    // same bytes, cut the same); other outputs get ESC and the rest apart.
    static constexpr bool kOneAppend = std::is_same_v<Out, std::string> || std::is_same_v<Out, PclFixedBuffer>;

    // A sequence without a variable part, ESC included.
    BasicPclWriter& Constant(std::string_view sequence) {
        if constexpr (kOneAppend) return Raw(sequence);
        return Esc(sequence.substr(1));
    }

    Out& out_;
};

// The page-break marker of the program's own output (a private sequence
// between the cursor kept and taken back), which the emulations pass whole.
inline constexpr std::string_view kPclPageBreakMarker = "\x1b&fS\x1b&a20000H\x1b)s-1985Z\x1b&f1S";

using PclWriter = BasicPclWriter<std::string>;
using PclFixedWriter = BasicPclWriter<PclFixedBuffer>;

// PCL written through write(PclWriter&), as a text.
template <class Write>
std::string PclText(Write write) {
    std::string text;
    PclWriter w(text);
    write(w);
    return text;
}

// A short piece of PCL (a bar, a move) written on the stack and handed on
// whole. Its room holds two numbers of any size and what stands around them.
template <std::size_t N = 2 * kPclNumRoom + 64>
class PclShortText {
public:
    PclShortText() = default;
    PclShortText(const PclShortText&) = delete;
    PclShortText& operator=(const PclShortText&) = delete;

    PclFixedWriter& writer() { return writer_; }
    std::string_view view() const { return buffer_.view(); }
    bool cut() const { return buffer_.cut(); }

private:
    char bytes_[N];
    PclFixedBuffer buffer_{bytes_};
    PclFixedWriter writer_{buffer_};
};

}  // namespace qor
