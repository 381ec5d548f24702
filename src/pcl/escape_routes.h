// The escape routes: which handler serves each escape key. One table of
// routes, each named by the sequence its handler serves; a key that two
// sequences share (the groups "*" and "&" collide pairwise, "%k" with ")s")
// reaches the same handler in both readings, unless the route serves its own
// final letter only. The keys are computed from the sequences and checked
// unique when the program is compiled; the dispatch looks a key up in a table
// made from the routes at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "io/pcl_lexer.h"

namespace qor {

// The handler that serves a key; Unknown for a key no route names.
enum class EscTopic : std::uint8_t {
    Unknown, Uel, Macro, PageFormat, Hpgl2, Colour, Font, Barcode, Raster, Text, FreeEscape, UnitOfMeasure, Pass,
};

struct EscRoute {
    // The sequence the handler serves, which gives the key.
    EscSequence sequence;
    EscTopic topic;
    // The other reading of the key (another final letter) passes unchanged.
    bool ownFinalOnly = false;
    // A run of finals from the sequence's final to this one, a key each
    // (0: the one final).
    char lastFinal = 0;
};

inline constexpr EscRoute kEscRoutes[] = {
        // The dispatch itself.
        {{'*', '*', 'J'}, EscTopic::FreeEscape},
        {{'&', 'u', 'D'}, EscTopic::UnitOfMeasure},
        // UEL.
        {{'%', '-', 'X'}, EscTopic::Uel},
        // Macros and private commands.
        {{'*', '*', 'M'}, EscTopic::Macro},
        {{'(', 's', 'Z'}, EscTopic::Macro},
        {{')', 's', 'Z'}, EscTopic::Macro},  // [ESC % k # V]
        {{'&', 'f', 'X'}, EscTopic::Macro},
        {{'&', 'f', 'Y'}, EscTopic::Macro},
        // Page format, trays, bins, copies and scaling.
        {.sequence = {'&', 'l', 'G'}, .topic = EscTopic::PageFormat, .ownFinalOnly = true},  // output bin; ESC * t # K passes
        {.sequence = {'*', 't', 'R'}, .topic = EscTopic::PageFormat, .ownFinalOnly = true},  // raster resolution; ESC & l # N passes
        {{'&', 'l', 'D'}, EscTopic::PageFormat},  // lines per inch, and ESC * t # H (the handler reads the final)
        {{'&', 'a', 'G'}, EscTopic::PageFormat},  // [* i # K]
        {{'&', 'l', 'H'}, EscTopic::PageFormat},  // [* t # L]
        {{'&', 'l', 'M'}, EscTopic::PageFormat},  // [* t # Q]
        {{'*', 'p', 'Y'}, EscTopic::PageFormat},
        {{'&', 'a', 'P'}, EscTopic::PageFormat},  // [* i # T]
        {{'*', 'p', 'X'}, EscTopic::PageFormat},
        {{'&', 'k', 'H'}, EscTopic::PageFormat},  // [* s # L]
        {{'&', 'a', 'H'}, EscTopic::PageFormat},  // [* i # L]
        {{'*', 'c', 'A'}, EscTopic::PageFormat},
        {{'*', 'c', 'B'}, EscTopic::PageFormat},
        {{'*', 'c', 'H'}, EscTopic::PageFormat},
        {{'*', 'c', 'X'}, EscTopic::PageFormat},
        {{'&', 'a', 'M'}, EscTopic::PageFormat},  // [* i # Q]
        {{'&', 'l', 'E'}, EscTopic::PageFormat},  // [* t # I]
        {{'&', 'a', 'L'}, EscTopic::PageFormat},  // [* i # P]
        {{'&', 'a', 'V'}, EscTopic::PageFormat},  // [* i # Z]
        {{'&', 'l', 'C'}, EscTopic::PageFormat},  // [* t # G]
        {{'*', 'c', 'V'}, EscTopic::PageFormat},
        {{'*', 'c', 'Y'}, EscTopic::PageFormat},
        {{'&', 'b', 'M'}, EscTopic::PageFormat},
        {{'&', 'b', 'F'}, EscTopic::PageFormat},
        {{'&', 'l', 'L'}, EscTopic::PageFormat},  // [* t # P]
        {{'&', 'l', 'O'}, EscTopic::PageFormat},  // [* t # S]
        {{'&', 'l', 'S'}, EscTopic::PageFormat},  // [* t # W]
        {{'&', 'l', 'A'}, EscTopic::PageFormat},  // [* t # E]
        {{'&', 'l', 'T'}, EscTopic::PageFormat},  // [* t # X]
        {{'&', 'l', 'U'}, EscTopic::PageFormat},  // [* t # Y]
        {{'&', 'l', 'X'}, EscTopic::PageFormat},
        {{'&', 'l', 'Z'}, EscTopic::PageFormat},
        {{'*', 'r', 'T'}, EscTopic::PageFormat},
        {{'*', 'r', 'S'}, EscTopic::PageFormat},
        {{'*', 't', 'V'}, EscTopic::PageFormat},  // [& l # R]
        {{'*', 'r', 'B'}, EscTopic::PageFormat},
        {{'*', 'r', 'C'}, EscTopic::PageFormat},
        {{'*', 'r', 'A'}, EscTopic::PageFormat},
        {{'&', 'n', 'W'}, EscTopic::PageFormat},
        {{'&', 'a', 'W'}, EscTopic::PageFormat},
        // HP-GL/2 entry and exit.
        {{'%', 0, 'B'}, EscTopic::Hpgl2},
        {{'%', '-', 'B'}, EscTopic::Hpgl2},
        {{'%', 0, 'A'}, EscTopic::Hpgl2},
        // Colour and patterns.
        {{'*', 'v', 'I'}, EscTopic::Colour},  // [& n # E]
        {{'&', 'p', 'S'}, EscTopic::Colour},
        {{'*', 'r', 'U'}, EscTopic::Colour},
        {{'&', 'p', 'C'}, EscTopic::Colour},
        {{'*', 'c', 'F'}, EscTopic::Colour},
        {{'&', 'p', 'I'}, EscTopic::Colour},
        {{'*', 'p', 'P'}, EscTopic::Colour},
        {{'*', 'c', 'G'}, EscTopic::Colour},
        {{'*', 'l', 'O'}, EscTopic::Colour},  // [& d # K]
        {{'*', 'c', 'W'}, EscTopic::Colour},
        {{'*', 'i', 'W'}, EscTopic::Colour},  // [& a # S]
        {{'*', 'g', 'W'}, EscTopic::Colour},
        {{'&', 'b', 'W'}, EscTopic::Colour},
        {{'*', 'v', 'W'}, EscTopic::Colour},  // [& n # S]
        {{'*', 'o', 'W'}, EscTopic::Colour},  // [& g # S]
        {{'*', 'v', 'S'}, EscTopic::Colour},  // [& n # O]
        {{'*', 'v', 'A'}, EscTopic::Colour},
        {{'*', 'v', 'B'}, EscTopic::Colour},
        {{'*', 'v', 'C'}, EscTopic::Colour},
        {{'*', 'v', 'O'}, EscTopic::Colour},  // [& n # K]
        {{'*', 'v', 'N'}, EscTopic::Colour},  // [& n # J]
        // Font selection and downloads (the ")s" keys also carry a "%k" reading).
        {{'*', 'c', 'D'}, EscTopic::Font},
        {{')', 's', 'P'}, EscTopic::Font},
        {{'(', 's', 'P'}, EscTopic::Font},
        {{'&', 'k', 'S'}, EscTopic::Font},  // [* s # W]
        {{'(', 's', 'H'}, EscTopic::Font},
        {{')', 's', 'H'}, EscTopic::Font},
        {{'(', 's', 'V'}, EscTopic::Font},
        {{')', 's', 'V'}, EscTopic::Font},
        {{'(', 's', 'S'}, EscTopic::Font},
        {{')', 's', 'S'}, EscTopic::Font},
        {{')', 's', 'B'}, EscTopic::Font},
        {{'(', 's', 'B'}, EscTopic::Font},
        {{'(', 's', 'T'}, EscTopic::Font},
        {{')', 's', 'T'}, EscTopic::Font},
        {{'(', 'f', 'W'}, EscTopic::Font},
        {{'(', 's', 'W'}, EscTopic::Font},
        {{')', 's', 'W'}, EscTopic::Font},
        // Symbol sets and font ids: ESC ( # @ to ESC ( # Z, ESC ) # @ to ESC ) # Z.
        {.sequence = {'(', 0, '@'}, .topic = EscTopic::Font, .lastFinal = 'Z'},
        {.sequence = {')', 0, '@'}, .topic = EscTopic::Font, .lastFinal = 'Z'},
        // Barcode requests.
        {{'*', 'z', 'V'}, EscTopic::Barcode},  // [& r # R]
        {{'*', 'z', 'C'}, EscTopic::Barcode},
        {{'*', 'z', 'R'}, EscTopic::Barcode},
        {{'*', 'z', 'T'}, EscTopic::Barcode},
        {{'*', 'z', 'U'}, EscTopic::Barcode},
        {{'*', 'z', 'H'}, EscTopic::Barcode},
        {{'*', 'z', 'Q'}, EscTopic::Barcode},
        {{'*', 'z', 'S'}, EscTopic::Barcode},
        {{'*', 'z', 'O'}, EscTopic::Barcode},
        {{'*', 'z', '<'}, EscTopic::Barcode},
        {{'&', 'p', 'X'}, EscTopic::Barcode},
        // Raster.
        {{'*', 'b', 'M'}, EscTopic::Raster},
        {{'*', 'b', 'W'}, EscTopic::Raster},
        {{'*', 'b', 'V'}, EscTopic::Raster},
        {{'*', 'b', 'Y'}, EscTopic::Raster},
        // Text parsing method.
        {{'&', 't', 'P'}, EscTopic::Text},
        // Keys that pass unchanged.
        {{'(', 's', 'C'}, EscTopic::Pass},
        {{'(', 's', 'Q'}, EscTopic::Pass},
        {{'*', 'b', 'S'}, EscTopic::Pass},
        {{'&', 'a', 'C'}, EscTopic::Pass},
        {{'&', 'c', 'T'}, EscTopic::Pass},
        {{'&', 'd', '@'}, EscTopic::Pass},
        {{'&', 'd', 'S'}, EscTopic::Pass},
        {{'&', 'g', '@'}, EscTopic::Pass},
        {{'&', 'g', 'I'}, EscTopic::Pass},
        {{'*', 'p', 'R'}, EscTopic::Pass},
        {{'*', 'r', 'F'}, EscTopic::Pass},
        {{'&', 'k', 'D'}, EscTopic::Pass},
        {{'&', 'k', 'I'}, EscTopic::Pass},
        {{'&', 'n', 'L'}, EscTopic::Pass},
        {{'&', 'n', 'N'}, EscTopic::Pass},
        {{'*', 'v', 'T'}, EscTopic::Pass},
        {{'&', 's', 'C'}, EscTopic::Pass},
        {{'&', 't', 'K'}, EscTopic::Pass},
        {{')', 's', 'Q'}, EscTopic::Pass},
        {{'*', 'b', 'L'}, EscTopic::Pass},
        {{'*', 'c', 'E'}, EscTopic::Pass},
        {{'*', 'c', 'K'}, EscTopic::Pass},
        {{'*', 'c', 'L'}, EscTopic::Pass},
        {{'*', 'c', 'P'}, EscTopic::Pass},
        {{'*', 'c', 'Q'}, EscTopic::Pass},
        {{'*', 'c', 'R'}, EscTopic::Pass},
        {{'*', 'c', 'S'}, EscTopic::Pass},
        {{'*', 'c', 'T'}, EscTopic::Pass},
        {{'&', 'a', 'N'}, EscTopic::Pass},
        {{'&', 'a', 'R'}, EscTopic::Pass},
        {{'&', 'd', 'D'}, EscTopic::Pass},
        {{'&', 'd', 'N'}, EscTopic::Pass},
        {{'&', 'f', 'F'}, EscTopic::Pass},
        {{'&', 'f', 'G'}, EscTopic::Pass},
        {{'&', 'f', 'I'}, EscTopic::Pass},
        {{'&', 'f', 'J'}, EscTopic::Pass},
        {{'&', 'f', 'S'}, EscTopic::Pass},
        {{'&', 'g', 'M'}, EscTopic::Pass},
        {{'*', 'r', 'Q'}, EscTopic::Pass},
        {{'*', 'r', 'R'}, EscTopic::Pass},
        {{'&', 'k', 'G'}, EscTopic::Pass},
        {{'&', 'k', 'P'}, EscTopic::Pass},
        {{'&', 'k', 'Q'}, EscTopic::Pass},
        {{'&', 'k', 'T'}, EscTopic::Pass},
        {{'&', 'l', 'F'}, EscTopic::Pass},
        {{'&', 'l', 'P'}, EscTopic::Pass},
        {{'&', 'l', 'Q'}, EscTopic::Pass},
        {{'&', 'r', 'F'}, EscTopic::Pass},
        {{'&', 'r', 'T'}, EscTopic::Pass},
};

namespace escape_route_table {

// One byte a key: the topic, whether a route names the key, and whether it
// serves its own final only.
constexpr std::uint8_t kTopicBits = 0x0F;
constexpr std::uint8_t kRouted = 0x40;
constexpr std::uint8_t kOwnFinalOnly = 0x80;

struct KeyTable {
    std::array<std::uint8_t, 65536> entry{};
    bool unique = true;  // no key is named twice
};

template <std::size_t N>
constexpr KeyTable Build(const EscRoute (&routes)[N]) {
    KeyTable table;
    for (const EscRoute& r : routes) {
        const char last = r.lastFinal != 0 ? r.lastFinal : r.sequence.final;
        for (char f = r.sequence.final; f <= last; ++f) {
            const std::uint32_t key = EscapeKey(r.sequence.group, r.sequence.parameter, f);
            if ((table.entry[key] & kRouted) != 0) table.unique = false;
            table.entry[key] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(r.topic) | kRouted |
                                                         (r.ownFinalOnly ? kOwnFinalOnly : 0));
        }
    }
    return table;
}

inline constexpr KeyTable kKeys = Build(kEscRoutes);
static_assert(kKeys.unique, "two escape routes name the same key");

// The final of the route that serves only its own (looked up on those keys alone).
constexpr std::uint32_t OwnFinal(std::uint32_t key) {
    for (const EscRoute& r : kEscRoutes)
        if (r.ownFinalOnly && r.sequence.key() == key) return EscKeyLetter(r.sequence.final);
    return 0;
}

}  // namespace escape_route_table

// Whether no two routes of a table name the same key.
template <std::size_t N>
constexpr bool EscRouteKeysUnique(const EscRoute (&routes)[N]) {
    return escape_route_table::Build(routes).unique;
}

// The handler that serves a complete sequence's key; c is the letter that
// ends the parameter, as it stands in the data.
inline EscTopic EscTopicOf(std::uint32_t key, std::uint8_t c) {
    using namespace escape_route_table;
    const std::uint8_t e = kKeys.entry[key & 0xFFFF];
    const auto topic = static_cast<EscTopic>(e & kTopicBits);
    if ((e & kOwnFinalOnly) == 0 || EscKeyLetter(static_cast<char>(c)) == OwnFinal(key)) return topic;
    return EscTopic::Pass;
}

}  // namespace qor
