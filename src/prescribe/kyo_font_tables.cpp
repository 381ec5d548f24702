// The printer's resident fonts by number (FONT n and the commands that name a
// font number): each number's PCL selection, pitch or height, HMI and line
// spacing, and whether it prints across the page.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "base/log.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_recent.h"
#include "prescribe/kyo_work.h"

namespace qor {

namespace {

// Turns a resident font number into PCL text that selects the font. The number leads through an
// index built at compile time to a table row, whose pitch or height is scaled by the horizontal
// percentage. In text mode with update 1 the shared KYO state is changed first, because the text
// is then built from that state. Finished texts are kept under a key of their inputs, so a
// repeated request costs a search and a copy. Landscape or portrait is decided from the number
// alone, since numbers of both kinds share rows.
enum class Face : std::uint8_t { Fixed, Dutch, Swiss };

// A row of the font-number table: the selection, its pitch or height
// computed at the scale or spelled as the row has it, and whether the HMI
// follows. A proportional row's typeface comes from the settings.
struct FontRow {
    // Slots a row does not fill are 0, which the index builder skips.
    std::uint16_t numbers[4];
    const char* symbolSet;  // written ahead of the selection; null for none
    // Affects the written text only: the pitch returned and stored still comes from pitchOrHeight.
    // Font 731 at 100 % writes 10 but reports 9.38.
    bool pitchSpelled;      // a fixed row's pitch as written here, not computed
    PclNum pitch;
    // Such a height does not follow the scale. Proportional rows leave this false, as their height
    // is computed from pitchOrHeight.
    bool hasHeight;         // a fixed row's height, as written here
    PclNum height;
    PclNum style;
    PclNum weight;
    PclNum typeface;
    // False for font 110 and the proportional rows, so their selection carries no HMI from the
    // row.
    bool hmiWritten;
    Face face;
    // The face decides the unit and how the scale acts: a fixed row's pitch is divided by it, a
    // proportional row's points are multiplied.
    float pitchOrHeight;  // characters per inch, or points, at 100 %
    float hmi;            // 1/120 inch at 100 %; 0 none
    // Taken over only with update 1 and font mode flag 2; otherwise the line spacing in force
    // stays. 120 is 1/6 inch, or six lines per inch.
    float lineSpacing;    // 1/720 inch
};

// clang-format off
constexpr PclNum kNo = kNoValue;
// numbers, symbol set, pitch spelled, pitch, height spelled, height, style,
// weight, typeface, HMI written, face, pitch or height, HMI, line spacing
constexpr FontRow kFontRows[] = {
    {{1, 17},              nullptr, false, kNo,                  false, kNo,                kNo, kNo, 4099, true,  Face::Fixed, 10.0f,  12.0f,    120},
    {{18, 37},             nullptr, false, kNo,                  false, kNo,                1,   kNo, 4099, true,  Face::Fixed, 10.0f,  12.0f,    120},
    {{38, 67},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   4099, true,  Face::Fixed, 10.0f,  12.0f,    120},
    {{39, 68},             nullptr, false, kNo,                  false, kNo,                1,   3,   4099, true,  Face::Fixed, 10.0f,  12.0f,    120},
    {{6, 23},              nullptr, false, kNo,                  false, kNo,                kNo, kNo, 8,    true,  Face::Fixed, 12.0f,  10.0f,    98},
    {{24, 44},             nullptr, false, kNo,                  false, kNo,                1,   kNo, 8,    true,  Face::Fixed, 12.0f,  10.0f,    98},
    {{45, 71},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   8,    true,  Face::Fixed, 12.0f,  10.0f,    98},
    {{46, 72},             nullptr, false, kNo,                  false, kNo,                1,   3,   8,    true,  Face::Fixed, 12.0f,  10.0f,    98},
    {{7, 25},              nullptr, false, kNo,                  false, kNo,                kNo, kNo, 8,    true,  Face::Fixed, 16.67f, 7.2f,     120},
    {{47},                 nullptr, false, kNo,                  false, kNo,                1,   kNo, 8,    true,  Face::Fixed, 16.67f, 7.19856f, 120},
    {{48, 73},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   8,    true,  Face::Fixed, 16.67f, 7.19856f, 120},
    {{49},                 nullptr, false, kNo,                  false, kNo,                1,   3,   8,    true,  Face::Fixed, 16.67f, 7.19856f, 120},
    {{8, 26},              nullptr, false, kNo,                  false, kNo,                kNo, kNo, 4102, true,  Face::Fixed, 12.0f,  10.0f,    120},
    {{27, 50},             nullptr, false, kNo,                  false, kNo,                1,   kNo, 4102, true,  Face::Fixed, 12.0f,  10.0f,    120},
    {{9, 28},              nullptr, false, kNo,                  false, kNo,                kNo, 3,   4102, true,  Face::Fixed, 12.0f,  10.0f,    120},
    {{51, 79},             nullptr, false, kNo,                  false, kNo,                1,   3,   4102, true,  Face::Fixed, 12.0f,  10.0f,    120},
    {{15, 34, 88},         nullptr, true,  num::Fixed(16.67, 2), true,  num::Fixed(8.6, 1), kNo, kNo, 4102, true,  Face::Fixed, 16.67f, 7.19856f, 90},
    {{35, 61},             nullptr, true,  num::Fixed(16.6, 1),  false, kNo,                1,   kNo, 4102, true,  Face::Fixed, 16.67f, 7.19856f, 90},
    {{62, 76},             nullptr, true,  num::Fixed(16.6, 1),  false, kNo,                kNo, 3,   4102, true,  Face::Fixed, 16.67f, 7.19856f, 90},
    {{63, 77},             nullptr, true,  num::Fixed(16.6, 1),  false, kNo,                1,   3,   4102, true,  Face::Fixed, 16.67f, 7.19856f, 90},
    {{16, 36},             nullptr, false, kNo,                  false, kNo,                kNo, kNo, 4102, true,  Face::Fixed, 21.4f,  5.7142f,  80},
    {{64},                 nullptr, false, kNo,                  false, kNo,                1,   kNo, 4102, true,  Face::Fixed, 21.43f, 5.6f,     80},
    {{65, 78},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   4102, true,  Face::Fixed, 21.43f, 5.6f,     80},
    {{66},                 nullptr, false, kNo,                  false, kNo,                1,   3,   4102, true,  Face::Fixed, 21.43f, 5.6f,     80},
    {{731, 733},           "0O",    true,  10,                   false, kNo,                kNo, kNo, 104,  true,  Face::Fixed, 9.38f,  12.0f,    120},
    {{732, 734},           "0O",    true,  10,                   false, kNo,                kNo, kNo, 104,  true,  Face::Fixed, 10.0f,  12.0f,    120},
    {{735, 736, 737, 738}, "1O",    true,  10,                   false, kNo,                kNo, kNo, 110,  true,  Face::Fixed, 10.0f,  12.0f,    120},
    {{110},                "0Q",    true,  8,                    true,  num::Fixed(8.4, 1), kNo, kNo, kNo,  false, Face::Fixed, 10.0f,  0.0f,     120},
    {{2, 19},              nullptr, false, kNo,                  false, kNo,                kNo, kNo, kNo,  false, Face::Dutch, 10.0f,  0.0f,     100},
    {{3, 20},              nullptr, false, kNo,                  false, kNo,                1,   kNo, kNo,  false, Face::Dutch, 10.0f,  0.0f,     100},
    {{4, 21},              nullptr, false, kNo,                  false, kNo,                kNo, 3,   kNo,  false, Face::Dutch, 10.0f,  0.0f,     100},
    {{40, 69},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   kNo,  false, Face::Dutch, 10.0f,  0.0f,     100},
    {{5, 22},              nullptr, false, kNo,                  false, kNo,                kNo, kNo, kNo,  false, Face::Dutch, 8.0f,   0.0f,     80},
    {{41},                 nullptr, false, kNo,                  false, kNo,                1,   kNo, kNo,  false, Face::Dutch, 7.5f,   0.0f,     80},
    {{42, 70},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   kNo,  false, Face::Dutch, 7.5f,   0.0f,     80},
    {{43},                 nullptr, false, kNo,                  false, kNo,                1,   3,   kNo,  false, Face::Dutch, 7.5f,   0.0f,     80},
    {{10, 29},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   kNo,  false, Face::Swiss, 14.5f,  0.0f,     140},
    {{52},                 nullptr, false, kNo,                  false, kNo,                1,   3,   kNo,  false, Face::Swiss, 14.0f,  0.0f,     140},
    {{11, 30},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   kNo,  false, Face::Swiss, 12.0f,  0.0f,     120},
    {{53},                 nullptr, false, kNo,                  false, kNo,                1,   3,   kNo,  false, Face::Swiss, 12.0f,  0.0f,     120},
    {{12, 31},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   kNo,  false, Face::Swiss, 10.0f,  0.0f,     100},
    {{54},                 nullptr, false, kNo,                  false, kNo,                1,   3,   kNo,  false, Face::Swiss, 10.0f,  0.0f,     100},
    {{13, 32},             nullptr, false, kNo,                  false, kNo,                kNo, kNo, kNo,  false, Face::Swiss, 7.5f,   0.0f,     80},
    {{55},                 nullptr, false, kNo,                  false, kNo,                1,   kNo, kNo,  false, Face::Swiss, 7.5f,   0.0f,     80},
    {{56, 74},             nullptr, false, kNo,                  false, kNo,                kNo, kNo, kNo,  false, Face::Swiss, 7.5f,   0.0f,     80},
    {{57},                 nullptr, false, kNo,                  false, kNo,                1,   3,   kNo,  false, Face::Swiss, 7.5f,   0.0f,     80},
    {{14, 33},             nullptr, false, kNo,                  false, kNo,                kNo, kNo, kNo,  false, Face::Swiss, 6.0f,   0.0f,     60},
    {{58},                 nullptr, false, kNo,                  false, kNo,                1,   kNo, kNo,  false, Face::Swiss, 6.0f,   0.0f,     60},
    {{59, 75},             nullptr, false, kNo,                  false, kNo,                kNo, 3,   kNo,  false, Face::Swiss, 6.0f,   0.0f,     60},
    {{60},                 nullptr, false, kNo,                  false, kNo,                1,   3,   kNo,  false, Face::Swiss, 6.0f,   0.0f,     60},
};
// clang-format on
static_assert(std::size(kFontRows) == 50);

// Must be the highest number in the table: the index has this size, and the builder drops a larger
// number without an error.
constexpr std::uint32_t kLastFontNumber = 738;

// The row of each font number, one past its index (0: none); the first row
// that names a number has it.
constexpr auto kRowOfNumber = [] {
    // A byte holds the row index plus one, so the table must stay within 255 rows.
    std::array<std::uint8_t, kLastFontNumber + 1> rows{};
    for (std::size_t r = 0; r < std::size(kFontRows); ++r)
        for (const std::uint16_t n : kFontRows[r].numbers)
            if (n != 0 && n <= kLastFontNumber && rows[n] == 0) rows[n] = static_cast<std::uint8_t>(r + 1);
    return rows;
}();

const FontRow* FindRow(std::uint32_t number) {
    // The index has no entry beyond the last number, so this test must come before the array
    // access.
    if (number == 0 || number > kLastFontNumber) return nullptr;
    const std::uint8_t r = kRowOfNumber[number];
    // Takes the offset of one back: fonts 1 and 17 both hold 1 and give row 0. A gap inside the
    // range, such as 80, holds 0 and gives null.
    return r == 0 ? nullptr : &kFontRows[r - 1];
}

bool Landscape(std::uint32_t n) {
    // The ranges have holes on purpose: 34 and 36 are landscape, but 35 between them is portrait.
    // A number added to the table counts as portrait until it is named here.
    return (n >= 17 && n <= 34) || n == 36 || (n >= 67 && n <= 79) || n == 731 || n == 732 || n == 735 || n == 736;
}

// The row's selection at the pitch (or height) and HMI of the scale.
void Selection(std::string& text, const FontRow& row, float pitch, float height, float hmi, std::int32_t typeface) {
    // Appends to the caller's text, so a symbol set already written there stays in front.
    PclWriter w(text);
    if (row.symbolSet != nullptr) w.SymbolSet(row.symbolSet);
    // A proportional row uses only the height and the typeface passed in; pitch, HMI and the row's
    // own typeface are ignored. 14.5 points at 98 % is written as 14.21.
    if (row.face != Face::Fixed) {
        w.Font().Spacing(1).PointSize(num::Fixed(height, 2)).Style(row.style).Weight(row.weight).Typeface(typeface);
        return;
    }
    auto selection = w.Font();
    // A computed pitch follows the scale, so 10 at 98 % becomes 10.2, while a spelled one is the
    // same at any scale.
    selection.Spacing(kNoValue).Pitch(row.pitchSpelled ? row.pitch : num::Fixed(pitch, 2));
    if (row.hasHeight) selection.PointSize(row.height);
    selection.Style(row.style).Weight(row.weight).Typeface(row.typeface);
    // Must follow the font selection, because in PCL selecting a font sets the HMI anew from that
    // font.
    if (row.hmiWritten) w.Hmi(num::Fixed(hmi, 2));
}

// What the selection text of a row is made from besides the row (floats by
// their bits: -0 and 0 are written differently).
using kyo_work::KeptSelection;
using kyo_work::SelectionKey;

// The entries live in the shared workspace, and SelectionText hands out references into them.
KyoRecent<KeptSelection, 32>& KeptSelections() { return KyoWorkspace().selections; }

// The selection text of the row with the VMI of the line spacing, the symbol
// set in front when one is current and, with update 1, the fixed HMI and VMI;
// s is the scale, pitch and height the row's at that scale.
const std::string& SelectionText(const FontRow& row, std::uint32_t number, std::uint8_t update, float s, float pitch,
                                 float height) {
    const KYO& k = Kyo();
    // Whatever can change the text must be in this key, or a text built under other settings would
    // be returned. The row, pitch and height need no fields, since they follow from the number and
    // the scale percentage.
    SelectionKey key{number,
                     update,
                     static_cast<std::uint32_t>(k.iFontModeFlags),
                     static_cast<std::uint32_t>(k.iDutchTypeface),
                     static_cast<std::uint32_t>(k.iSwissTypeface),
                     static_cast<std::uint32_t>(k.iActualSymbolSet),
                     std::bit_cast<std::uint32_t>(k.fXScalePercent),
                     std::bit_cast<std::uint32_t>(k.fLineSpacing),
                     std::bit_cast<std::uint32_t>(k.fFixedHMI),
                     std::bit_cast<std::uint32_t>(k.fFixedVMI),
                     {}};
    // The whole field is compared, including bytes after the string's end; a difference there
    // costs at most a rebuild.
    std::memcpy(key.storedHmi.data(), k.cStoredHMI_String, key.storedHmi.size());
    if (const KeptSelection* kept = KeptSelections().Find([&](const KeptSelection& e) { return e.key == key; }))
        return kept->text;

    const bool fixed = row.face == Face::Fixed;
    std::string text;
    PclWriter w(text);
    // A symbol set number is value times 32 plus the letter's place: 277 gives 8 and 21, and 21 +
    // 64 is 'U', hence 8U. A row with a symbol set of its own writes it afterwards, so that one
    // takes effect.
    if (k.iActualSymbolSet > 0)
        w.Esc("(").Number(static_cast<unsigned>(k.iActualSymbolSet / 32)).Byte(
            static_cast<char>(k.iActualSymbolSet % 32 + 64));
    if (fixed) {
        // The HMI grows with the scale as the pitch shrinks: 12 at 98 % is 11.76. The typeface
        // argument 0 is not used for a fixed row.
        Selection(text, row, pitch, height, row.hmi * s, 0);
    } else {
        Selection(text, row, pitch, height, 0.0f, row.face == Face::Dutch ? k.iDutchTypeface : k.iSwissTypeface);
        // Only these two numbers of the Swiss 12 point row get an HMI, and only with font mode
        // flag 1: 6 at 100 %, which is 1/20 inch per character.
        if ((number == 11 || number == 30) && (k.iFontModeFlags & 1) != 0) w.Hmi(num::Fixed(k.fXScalePercent * 0.06f, 2));
    }
    // Converts 1/720 inch to the 1/48 inch of the VMI: 120 gives 8, 98 gives 6.53. It reads the
    // spacing in force, not the row's, so the caller must have stored a new one already.
    w.Page().LineHeight(num::Fixed(k.fLineSpacing * 48.0f / 720.0f, 2));
    // Comes last so that the fixed values override the HMI and VMI written above.
    if (update == 1) AddCpiLineSpacing(text);
    KeptSelection& e = KeptSelections().Next();
    e.key = key;
    e.text = std::move(text);
    // The local text has been moved from, so the kept copy is what must be returned.
    return e.text;
}

// Copies the text into a buffer of the size, cut to fit (logged).
void CopyCut(char* to, std::uint32_t size, const std::string& text) {
    // A size of 0 must stop here, as size - 1 below would wrap around.
    if (to == nullptr || size == 0) return;
    std::size_t n = text.size();
    // One byte is reserved for the terminator: a buffer of 4 takes 3 bytes of a longer text.
    if (n + 1 > size) {
        LogF(10, "Kyo font selection cut to %u bytes", size - 1);
        n = size - 1;
    }
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

}  // namespace

// Measuring returns before KYO is written, so it cannot change the current font. In text mode an
// unknown number also leaves the current font as it was, with emptied outputs and a result of 0.
float GetBitMapFontSelectionSeq(std::uint8_t mode, std::uint32_t number, char* selection, std::uint32_t selectionSize,
                                char* direction, std::uint32_t directionSize, std::uint32_t* orientation,
                                std::uint8_t update, KyoDirectionRead read) {
    KYO& k = Kyo();
    // Read before the orientation calls below, because the turning test needs the direction in
    // force on entry.
    const std::uint32_t before = k.iPrintDirection;
    // Cleared ahead of the lookup, so an unknown number leaves empty texts and orientation 0
    // instead of old contents.
    if (mode == kKyoFontTexts) {
        CopyCut(selection, selectionSize, "");
        CopyCut(direction, directionSize, "");
        if (orientation != nullptr) *orientation = 0;
    }
    const FontRow* row = FindRow(number);
    if (row == nullptr) return 0.0f;
    // A scale of 0 or below cannot come from the settings; it would divide by zero.
    const float s = k.fXScalePercent > 0.0f ? k.fXScalePercent / 100.0f : 1.0f;
    const bool fixed = row->face == Face::Fixed;
    // At 98 % a 10 pitch font becomes 10.2 characters per inch, while a 10 point font becomes 9.8
    // points.
    const float pitch = fixed ? row->pitchOrHeight / s : 0.0f;
    const float height = fixed ? 0.0f : row->pitchOrHeight * s;
    // The sign tells the two measures apart: at 100 % font 1 gives -10 (a pitch), font 2 gives 10
    // (a height).
    if (mode != kKyoFontTexts) return fixed ? -pitch : height;

    // Has to run before SelectionText, which puts the line spacing into both the key and the VMI.
    // A proportional font stores a pitch of 0.
    if (update == 1) {
        k.cActualFont_FSET_String[0] = '\0';
        k.iActualFontNumber = static_cast<std::int32_t>(number);
        k.fActualFontPitch = pitch;
        if ((k.iFontModeFlags & 2) != 0) k.fLineSpacing = MyZoom(row->lineSpacing, 1);
    }
    // Refers to a kept entry until the final copy, so nothing in between may request another
    // selection and reuse that entry.
    const std::string& text = SelectionText(*row, number, update, s, pitch, height);
    const bool landscape = Landscape(number);
    if (orientation != nullptr) *orientation = landscape ? 3 : 0;
    if (update == 1) {
        if ((k.iFontModeFlags & 8) != 0) {
            // Only 0 and 90 count as starting directions: from 90, font 1 turns the page and font
            // 17 does not; from any other value neither does.
            const bool turns = (before == 0 && landscape) || (before == 90 && !landscape);
            const bool wanted = read == KyoDirectionRead::Always || (read == KyoDirectionRead::WhenTurning && turns);
            // An unwanted text is still built when it might not fit the buffer, so that CopyCut
            // can log the cut.
            if (direction != nullptr && directionSize != 0 && (wanted || !KyoOrientationTextFits(directionSize))) {
                std::string turn;
                SetKyoOrientation(landscape ? 90 : 0, turn);
                CopyCut(direction, directionSize, turn);
            } else {
                // The direction is recorded even though no text is built; the caller's buffer, if
                // there is one, keeps the empty string set at the start.
                RecordKyoOrientation(landscape ? 90 : 0);
            }
        }
    }
    CopyCut(selection, selectionSize, text);
    return pitch;
}

}  // namespace qor
