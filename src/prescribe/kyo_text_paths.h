// Handlers of the PRESCRIBE reader for text, paths and shapes, and what they
// share: the HP-GL/2 set-up before the first drawing of a page, the path
// buffer, the line ends and joins, and the label font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "prescribe/kyo_internal.h"

namespace qor {

// Text (kyo_text.cpp).
// The HP-GL/2 alternate font definition ("AD1,..;AD2,..;...") of the current
// font, empty when it has no selection; with record, the defined font it came
// from, or null.
void GetGLFontSelection(std::string& output, const KyoFontRecord** record);
// The alternate font definition read out of a PCL font selection text.
std::string KyoGLFontDefinition(std::string_view selection);
// The label form of a text: the label character size ("w,h" in centimetres)
// for a font definition and its width factor; empty when the definition gives
// neither a height nor a pitch.
std::string KyoLabelCharacterSize(std::string_view definition, float widthFactor);
void KyoText(KyoCall& call);
void KyoCtxt(KyoCall& call);
void KyoRtxt(KyoCall& call);
void KyoRttx(KyoCall& call);

// Paths and lines (kyo_paths.cpp). DoInitHPGL2 is declared with the reader's
// shared operations.
void OpenNewPath();
// Appends to the path buffer, creating it; when it cannot grow the bytes are
// not collected and what it holds stays as it was.
void AddToPathExecCommands(const std::uint8_t* bytes, std::uint32_t count);
inline void AddToPathExecCommands(std::string_view text) {
    AddToPathExecCommands(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}
// The end of the path: the collected text in polygon mode, edged and filled,
// and the cursor move owed; the buffer is freed.
// The text is kept until the next call.
const std::string& SetPathEnd();
// The set-up when it is due (after the reset and each form feed), else empty.
std::string_view KyoSetUpWhenDue();
// The current line width as HP-GL/2 pen width in millimetres.
double KyoPenWidthMm();
// KyoPenWidthMm as HP-GL/2 writes it (KyoMm); good until the next call.
std::string_view KyoPenWidthText();
// HP-GL/2 values in millimetres and plotter units: four decimals.
inline PclNum KyoMm(double v) { return num::Fixed(v, 4); }
// A pair of such values, "x,y".
// Written into one buffer and appended once: lines and shapes write many.
inline void KyoPair(std::string& out, double x, double y) {
    char text[2 * kPclNumRoom + 1];
    char* end = FormatPclNum(text, KyoMm(x));
    *end++ = ',';
    end = FormatPclNum(end, KyoMm(y));
    out.append(text, static_cast<std::size_t>(end - text));
}
// Appends the current fill choice as HP-GL/2 (and a PCL pattern download);
// it may hold zero bytes. Callers are in HP-GL/2 mode; inText is set by TEXT
// for grey levels only.
void KyoAddFillSelection(std::string& out, std::uint8_t inText);
// A quoted text that runs to the end of the data while more input follows:
// the command is left unread (true) and comes again at the front of a filled
// buffer. False when it already stood there or the input is spent.
bool KyoComesAgain(KyoCall& call, std::uint32_t word);
// The integer at the front of the text, as atoi reads it (saturated).
std::int32_t KyoLeadingInt(std::string_view text);
// A drawing sets the page mark unless a PCL macro is being defined.
void KyoPageMark();
// A number of the command text as a length: scaled on the axis, converted to
// decipoints in the current unit. False (logged) when the result is not a
// finite number, so that the command is refused.
bool KyoLength(std::string_view text, std::uint8_t axis, float& value);
void KyoNewp(KyoCall& call);
void KyoPmzp(KyoCall& call);
void KyoClsp(KyoCall& call);
void KyoStrk(KyoCall& call);
void KyoFill(KyoCall& call);
void KyoDap(KyoCall& call);
void KyoDzp(KyoCall& call);
void KyoPdzp(KyoCall& call);
void KyoDrp(KyoCall& call);
void KyoPdrp(KyoCall& call);
void KyoDrpa(KyoCall& call);
void KyoPcrp(KyoCall& call);
void KyoPczp(KyoCall& call);
void KyoCpth(KyoCall& call);

// Shapes and line attributes (kyo_shapes.cpp).
// Writes the HP-GL/2 line ends for the code from the start of output (1, 2,
// 3; other codes write nothing and store 0); the length written.
std::uint32_t SetLineEnd(std::int32_t code, char* output, std::uint32_t size);
// Writes the HP-GL/2 line join for the code (1 to 4) from the start of
// output; other codes leave output as it is and store 0.
void DoLineJoins(std::int32_t code, char* output, std::uint32_t size);
void KyoScap(KyoCall& call);
void KyoSljn(KyoCall& call);
void KyoSmlt(KyoCall& call);
void KyoSpd(KyoCall& call);
void KyoDpat(KyoCall& call);
void KyoCir(KyoCall& call);
void KyoPelp(KyoCall& call);
void KyoArc(KyoCall& call);
void KyoBox(KyoCall& call);
void KyoPrbx(KyoCall& call);
void KyoBlk(KyoCall& call);

}  // namespace qor
