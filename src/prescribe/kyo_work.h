// What the PRESCRIBE emulation keeps from call to call only to save work:
// texts made before, kept by what they were made from, the strings whose
// storage the commands reuse, the answers of the configuration read at every
// reset, and the reader's work copy. None of it is the emulation's state (a
// cache that is lost is made again), so it stays outside KYO and its weight
// on the heap count; it is made afresh with KYO for each conversion and
// dropped with it, so nothing of one job reaches the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/bounded_text.h"
#include "io/pcl_writer.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_recent.h"

namespace qor {

namespace kyo_work {

// A text kept by the numbers it is made of.
template <std::size_t N>
struct KeptPcl {
    std::array<std::int64_t, N> key{};
    std::string text;
};

// The HP-GL/2 set-up, by the set-up, the top margin and the fill type.
struct KeptSetUp {
    int index = -1;
    std::uint32_t top = 0;
    bool fill = false;
    std::string text;
};

// What an orientation text is made from besides the angle (floats by their
// bits: -0 and 0 are written differently).
struct OrientationKey {
    std::int32_t angle;
    std::uint32_t fontModeFlags, pageHasContent;
    std::uint32_t xMove, yMove, xMoveLandscape, yMoveLandscape, leftMargin, topMargin, lineSpacing, cursorX, cursorY,
        fixedHmi, fixedVmi;
    std::array<char, sizeof KYO::cStoredHMI_String> storedHmi;
    bool operator==(const OrientationKey&) const = default;
};
struct KeptOrientation {
    OrientationKey key;
    std::string text;
};

// What a font's selection text is made from.
struct SelectionKey {
    std::uint32_t number, update, fontModeFlags, dutch, swiss, symbolSet;
    std::uint32_t scale, lineSpacing, fixedHmi, fixedVmi;
    std::array<char, sizeof KYO::cStoredHMI_String> storedHmi;
    bool operator==(const SelectionKey&) const = default;
};
struct KeptSelection {
    SelectionKey key;
    std::string text;
};

// A selection text exchanged, by the text and the selection it started from.
struct KeptExchange {
    std::uint64_t sizes = 0;  // of text and from: most entries differ in them
    std::string text, from, made;
};

struct KeptSort {
    std::uint32_t size = 0;
    bool changed = false;
    std::string in, out;
};
struct KeptHmi {
    std::uint32_t bits = 0;
    std::string text;
};
struct KeptFset {
    std::string attributes, sequence;
};
struct KeptDefinition {
    std::string selection, definition;
};

// A configured text and the same text with its hex escapes converted.
struct ConvertedValue {
    bool made = false;
    Text<510> raw;
    Text<510> converted;
};

// The keys every reset reads again and their answers, kept while the INI
// handler holds the configuration file unchanged (its stamp).
inline constexpr std::size_t kKeptKeys = 11;
struct KeptAnswers {
    std::uint64_t stamp = 0;
    std::uint32_t known = 0;  // a bit for each key
    std::array<Text<510>, kKeptKeys> values;
};
// Inside a group of keys read one after the other the handler's stamp is
// checked once.
struct StampGroup {
    std::uint32_t depth = 0;
    bool checked = false;
    std::uint64_t stamp = 0;
};

// The name of the kept-fonts file last made and what it was made of.
struct KeptFontsName {
    bool made = false;
    std::string directory;
    std::string printer;
    char illegal = '\0';
    std::string name;
};

}  // namespace kyo_work

struct KyoWork {
    // Drawing (kyo_paths.cpp, kyo_shapes.cpp, kyo_fills.cpp, kyo_colour.cpp).
    std::string absoluteLine, relativeLine, pathEnd, pmzp, pcrp, pczp, rectangle, arc, cid;
    std::array<kyo_work::KeptSetUp, 8> setUps;
    std::size_t nextSetUp = 0;
    bool penMade = false;
    std::uint32_t penWidth = 0;
    std::array<char, kPclNumRoom> penText{};
    std::size_t penLength = 0;
    std::string fills[14][2][2];

    // Text (kyo_text.cpp).
    std::string text, textOut, textDefinition, glSelection;
    KyoRecent<kyo_work::KeptPcl<1>, 4> backwards, forwards;
    KyoRecent<kyo_work::KeptPcl<3>, 4> transparencies;
    KyoRecent<kyo_work::KeptDefinition, 32> definitions;

    // Fonts (kyo_font_select.cpp, kyo_font_selection_text.cpp, kyo_font_tables.cpp).
    std::string fontNumber, fset;
    KyoRecent<kyo_work::KeptSort, 16> sorts;
    KyoRecent<kyo_work::KeptHmi, 8> hmis;
    KyoRecent<kyo_work::KeptFset, 8> fsets;
    std::int32_t savedNumber = 0;
    std::string savedNumberText;
    KyoRecent<kyo_work::KeptExchange, 32> exchanges;
    KyoRecent<kyo_work::KeptSelection, 32> selections;

    // Layout (kyo_layout.cpp).
    KyoRecent<kyo_work::KeptOrientation, 16> orientations;

    // Start-up settings (kyo_startup.cpp).
    std::int32_t symbolSetId = 0;
    std::string symbolSet;
    kyo_work::ConvertedValue init, upperSymbolSet, configuredInit;
    kyo_work::KeptAnswers answers;
    kyo_work::StampGroup stampGroup;

    // Kept fonts (kyo_kept_fonts.cpp).
    kyo_work::KeptFontsName keptFontsName;

    // The reader (kyo_reader.cpp): the text a scan returns to be read next
    // (see KyoReadNext), and the call's work copy of its data. The copy is
    // left uncleared when the workspace is made (KyoCall::Writable writes
    // the data and the zero behind them before anything reads it): clearing
    // its 16 KB was most of making the workspace, once a job.
    std::string readNextInsert, readNextCcpy;
    std::array<std::uint8_t, 16385> workCopy;
};

// Holds the workspace of the conversion that runs. It is made at the first
// use, so a conversion without PRESCRIBE pays nothing for it, and dropped
// with KYO.
class KyoWorkHolder {
public:
    KyoWork& Get() { return work_ ? *work_ : Make(); }
    void Drop() { work_.reset(); }

private:
    KyoWork& Make();  // out of line: the look above stays inlined
    std::unique_ptr<KyoWork> work_;
};

extern KyoWorkHolder KyoWorkOwner;
inline KyoWork& KyoWorkspace() { return KyoWorkOwner.Get(); }

}  // namespace qor
