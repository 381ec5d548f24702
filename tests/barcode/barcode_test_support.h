// A barcode request's context for unit tests, and the output list as text.
#pragma once

#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "base/data_buffer.h"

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

// One request's context, in PCL unless the test says otherwise.
class BarcodeContextTest {
public:
    explicit BarcodeContextTest(std::uint32_t mode = kBarcodePcl) { BC().OutputMode = mode; }
    std::string Output() const { return ListText(BC().OutputList); }

private:
    BarcodeContextOwner owner_;
};

inline const std::string E = "\x1b";

}  // namespace qor::test
