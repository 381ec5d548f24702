#include "barcode/barcode_context.h"

#include "barcode/barcode_output.h"
#include "base/tracked_memory.h"

namespace qor {

BCDefStruct* BCDef = nullptr;

BarcodeContextOwner::BarcodeContextOwner() : outer_(BCDef) {
    context_ = ts_create<BCDefStruct>();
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
