#include "barcode/barcode_context.h"

#include <new>

#include "barcode/barcode_output.h"
#include "barcode/barcode_workspace.h"
#include "base/tracked_memory.h"

namespace qor {

namespace {

// What requests reuse one after another (see BarcodeWorkspace). Initialised
// as the program is loaded, as its large tables start empty: no job pays for
// making it. Without constinit g++ builds it at start-up instead, clearing
// its 200 KB for every job, barcodes or not. The clang of the fuzzing build
// cannot make its strings constant, so there it is built at start-up.
#if defined(__clang__)
BarcodeWorkspace workspace;
#else
constinit BarcodeWorkspace workspace;
#endif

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
