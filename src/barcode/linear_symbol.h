// What a linear encoder hands to the drawing: the symbol's modules as an
// element string and what the readable line needs. Encoders fill it from the
// data and their options alone; the engine draws it (linear_engine.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/symbology_kind.h"

namespace qor {

// A C string's text: what stands before the first zero byte.
inline std::string_view CText(std::string_view s) { return s.substr(0, s.find('\0')); }

struct LinearSymbol {
    // The internal type the elements are drawn and labelled as (an encoder
    // may narrow the type it was asked for, as GS1-128 to set C).
    Kind type = Kind::kNone;
    // The symbol's characters, check characters included.
    std::string data;
    // One digit per element: its width in modules less one (bars and spaces
    // alternating, bar first), or for EAN/UPC one per module ('1' dark) with
    // a blank between characters.
    std::string elements;
    // The start and stop characters' elements, for a line that shows them.
    std::string startPattern;
    std::string stopPattern;
    std::string readable;
    std::string checkChars;
    // The digits an EAN/UPC line sets outside the guards, if any.
    std::string leadDigit;
    std::string trailDigit;
    // An encoder's work text while it builds the symbol (a full ASCII
    // expansion, Code 128's code sets), kept with its room.
    std::string scratch;

    // Emptied for the next symbol of a type (the strings keep their room),
    // its data and line taken as C strings are read.
    void Begin(Kind symbolType, std::string_view text, std::string_view line);
    // Emptied for the next symbol; the strings keep their room.
    void Clear() {
        type = Kind::kNone;
        for (std::string* s : {&data, &elements, &startPattern, &stopPattern, &readable, &checkChars, &leadDigit,
                               &trailDigit})
            s->clear();
    }
};


inline void LinearSymbol::Begin(Kind symbolType, std::string_view text, std::string_view line) {
    Clear();
    type = symbolType;
    data.assign(CText(text));
    readable.assign(CText(line));
}

// Digits only, up to a zero byte (as a C string is read); otherwise false
// and the refusal logged.
bool NumericText(std::string_view text);

}  // namespace qor
