// Tables of test cases that give a linear kind by its number, as the
// engine's numbering lists them, and the kind printed by its number when an
// expectation fails.
#pragma once

#include <cstdint>
#include <ostream>

#include "barcode/symbology_kind.h"

namespace qor {

inline std::ostream& operator<<(std::ostream& out, Kind kind) {
    return out << "Kind " << static_cast<unsigned>(kind);
}

namespace test {

struct KindNo {
    Kind kind = Kind::kNone;
    constexpr KindNo() = default;
    constexpr KindNo(int number) : kind(static_cast<Kind>(number)) {}  // NOLINT: a table's number
    constexpr KindNo(Kind k) : kind(k) {}                               // NOLINT
    constexpr operator Kind() const { return kind; }                    // NOLINT
};

inline std::ostream& operator<<(std::ostream& out, KindNo k) { return out << k.kind; }

}  // namespace test
}  // namespace qor
