#include "barcode/barcode_context.h"

#include <memory>
#include <new>

#include "barcode/barcode_output.h"
#include "barcode/barcode_workspace.h"
#include "base/tracked_memory.h"

namespace qor {

BCDefStruct* BCDef = nullptr;

namespace {

// Made by the first request and reused by the ones after it (see
// BarcodeWorkspace); null until then.
std::unique_ptr<BarcodeWorkspace> workspace;

// Null when memory was short.
BarcodeWorkspace* SharedWorkspace() {
    if (workspace == nullptr) {
        try {
            workspace = std::make_unique<BarcodeWorkspace>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return workspace.get();
}

}  // namespace

BarcodeContextOwner::BarcodeContextOwner() : outer_(BCDef) {
    // Default-initialised, as the large buffers need no clearing (see
    // BCDefStruct); ts_destroy ends it.
    if (void* p = ts_malloc(sizeof(BCDefStruct)); p != nullptr) {
        context_ = ::new (p) BCDefStruct;
        context_->BarcodeData[0] = '\0';
        context_->ReadableText[0] = '\0';
        context_->Work = SharedWorkspace();
        if (context_->Work == nullptr) {
            ts_destroy(context_);
            context_ = nullptr;
        }
    }
    BCDef = context_;
}

BarcodeContextOwner::~BarcodeContextOwner() {
    if (context_ != nullptr) {
        FreeBarcodeOutputList(context_->OutputList);
        ts_destroy(context_);
    }
    BCDef = outer_;
}

DataBuffer* BarcodeContextOwner::TakeOutputList() {
    if (context_ == nullptr) return nullptr;
    DataBuffer* list = context_->OutputList;
    context_->OutputList = nullptr;
    return list;
}

}  // namespace qor
