// A barcode request's context for unit tests, and the output list as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/barcode_request.h"
#include "barcode/symbology_table.h"
#include "base/data_buffer.h"
#include "io/font_selection_record.h"

namespace qor::test {

// The bytes of an output list, chunk after chunk.
inline std::string ListText(const DataBuffer* list) {
    std::string text;
    for (; list != nullptr; list = list->Next) text.append(reinterpret_cast<const char*>(list->Data), list->HeapAktLen);
    return text;
}

// Takes an output list over, frees it and returns its bytes.
inline std::string TakeText(DataBuffer* list) {
    std::string text = ListText(list);
    FreeBarcodeOutputList(list);
    return text;
}

// The context of the test's request: the one the innermost living
// BarcodeContextTest owns.
inline BCDefStruct* gTestContext = nullptr;
inline BCDefStruct& BC() { return *gTestContext; }

// One request's context, in PCL unless the test says otherwise; BC() while
// it lives.
class BarcodeContextTest {
public:
    explicit BarcodeContextTest(std::uint32_t mode = kBarcodePcl) : outer_(gTestContext) {
        gTestContext = &owner_.context();
        BC().OutputMode = mode;
    }
    ~BarcodeContextTest() { gTestContext = outer_; }
    BarcodeContextTest(const BarcodeContextTest&) = delete;
    BarcodeContextTest& operator=(const BarcodeContextTest&) = delete;
    std::string Output() const { return ListText(BC().OutputList); }

private:
    BarcodeContextOwner owner_;
    BCDefStruct* outer_;
};

inline const std::string E = "\x1b";

// The test's context asks for a kind, as the linear engine leaves it before
// the kind's operation runs.
inline void SetKind(Kind kind) {
    BC().BarcodeType = kind;
    BC().DrawnType = kind;
}

// Runs the operation of the kind's row in the table of symbologies on the
// test's context, as the linear engine does.
inline void DrawKind(Kind kind) {
    const SymbologyRow* row = SymbologyOfKind(kind);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->linear.draw, nullptr);
    row->linear.draw(BC());
}

// A linear request of the type code for the data: no readable line, bars 24
// points high, narrow elements of 5 dots and wide ones of 12.
inline BarcodeRequest LinearBarcodeRequest(std::uint32_t typeCode) {
    BarcodeRequest r;
    r.TypeCode = typeCode;
    r.SymbolOptions = 1;
    r.Height = 24.0f;
    r.BarWidthList = "5,12";
    r.SpaceWidthList = "5,12";
    return r;
}

// Draws the request for the data (copied, so the engine may change them);
// the bytes of its output.
inline std::string DrawRequest(BarcodeRequest r, const std::string& data) {
    std::vector<char> buffer(data.begin(), data.end());
    buffer.resize(data.size() + 256, '\0');
    r.Data = buffer.data();
    return TakeText(DruckeVelmoorBarcode(r));
}

// A font selection as a job's escape sequence sets it.
inline FontSelection Font(const std::string& symbolSet, std::uint32_t spacing, float pitch, float height,
                          const char* style, const char* weight, std::uint32_t typeface) {
    FontSelection f;
    f.SymbolSet = symbolSet;
    f.Spacing = spacing;
    f.Pitch = pitch;
    f.Height = height;
    f.Style = style;
    f.StrokeWeight = weight;
    f.Typeface = typeface;
    return f;
}

}  // namespace qor::test
