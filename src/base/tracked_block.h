// A tracked block held by one owner (a stage's state that lasts longer than
// the stage's runs).
#pragma once

#include <cstdint>
#include <memory>

#include "base/tracked_memory.h"

namespace qor {

// A T in a tracked block with one owner, who makes it and frees it at the
// moments it chooses; it weighs on the heap count meanwhile.
template <typename T>
class TrackedBlock {
public:
    // A new T (value-initialised) in place of any before; false, with none,
    // when memory is short.
    bool Make() {
        block_.reset(ts_create<T>());
        return block_ != nullptr;
    }
    void Free() { block_.reset(); }
    T* get() const { return block_.get(); }
    T& operator*() const { return *block_; }
    // Its tracked size (0 while there is none).
    std::uint64_t Size() const { return ts_blocksize(block_.get()); }

private:
    struct Destroy {
        void operator()(T* p) const { ts_destroy(p); }
    };
    std::unique_ptr<T, Destroy> block_;
};

}  // namespace qor
