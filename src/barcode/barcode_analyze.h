// The barcode-font analysis: the product table and the lookups the report
// is made of (barcode_services.h has the calls of the filter).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qor {

struct FontSelection;
struct BarcodeAnalyzeRecord;

// One known product: the selection values it is known by and the compare
// mask that says which of them count (the attribute bits of the analysis).
struct BarcodeProductRow {
    const char* symbolSet;  // value and letter without ESC and group ("0Y")
    std::uint32_t spacing;
    float pitch;
    float height;
    const char* style;
    const char* weight;
    std::uint32_t typeface;
    std::uint32_t mask;
    const char* product;
};

std::span<const BarcodeProductRow> BarcodeProductTable();

// The row's product when the selection matches it under its mask, else null.
const char* barcodeanalyze_map_matches(const FontSelection& f, const BarcodeProductRow& row);
// HP's bitmapped Code 128 fonts, named by their pitch; else null.
const char* barcodeanalyze_map_special(const FontSelection& f);
const char* barcodeanalyze_get_product(const FontSelection& f);
bool barcodeanalyze_is_barcode_font(const FontSelection& f);
bool barcodeanalyze_is_builtin_font(const FontSelection& f);
bool barcodeanalyze_is_known_font(const FontSelection& f);
bool barcodeanalyze_font_equals(const FontSelection& a, const FontSelection& b);
void copy_font_struct(FontSelection& to, const FontSelection& from);
// No spacing, pitch, height, style or stroke weight given.
bool is_invalid_font(const FontSelection& f);
BarcodeAnalyzeRecord* barcodeanalyze_find_font(BarcodeAnalyzeRecord* list, const FontSelection& f,
                                               std::uint32_t primary, std::uint32_t mask);
BarcodeAnalyzeRecord* barcodeanalyze_find_symbolset_only_primary(BarcodeAnalyzeRecord* list,
                                                                 std::string_view symbolSet);
BarcodeAnalyzeRecord* barcodeanalyze_find_symbolset_only_secondary(BarcodeAnalyzeRecord* list,
                                                                   std::string_view symbolSet);
// The record's selection as readable escape text ("Esc(s1p12.00v24670T"); empty
// when its mask names no attribute.
std::string fontstruct_to_descriptive_esc_seq(const BarcodeAnalyzeRecord& r);

}  // namespace qor
