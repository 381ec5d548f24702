#include "barcode/barcode_context.h"

#include <new>

#include "barcode/barcode_output.h"
#include "barcode/barcode_workspace.h"
#include "base/tracked_memory.h"

namespace qor {

namespace {

// What requests reuse one after another (see BarcodeWorkspace). Initialised
// as the program is loaded, as its large tables start empty: no request pays
// for making it. Not marked constinit: the clang of the fuzzing build cannot
// make its strings constant, while g++ initialises it constantly regardless.
BarcodeWorkspace workspace;

}  // namespace

BarcodeContextOwner::BarcodeContextOwner() {
    // Default-initialised, as the large buffers need no clearing (see
    // BCDefStruct); ts_destroy ends it.
    if (void* p = ts_malloc(sizeof(BCDefStruct)); p != nullptr) {
        context_ = ::new (p) BCDefStruct;
        context_->BarcodeData[0] = '\0';
        context_->ReadableText[0] = '\0';
        context_->Work = &workspace;
    }
}

BarcodeContextOwner::~BarcodeContextOwner() {
    if (context_ != nullptr) {
        FreeBarcodeOutputList(context_->OutputList);
        ts_destroy(context_);
    }
}

DataBuffer* BarcodeContextOwner::TakeOutputList() {
    if (context_ == nullptr) return nullptr;
    DataBuffer* list = context_->OutputList;
    context_->OutputList = nullptr;
    return list;
}

}  // namespace qor
