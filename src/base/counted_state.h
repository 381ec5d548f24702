// A state that one owner keeps at a fixed place for a stretch it chooses (a
// stage's state that lasts longer than the stage's runs), weighing on the
// heap count meanwhile as a tracked block of its size would: the hot paths
// reach it at its place, with no pointer to load.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "base/kept_room.h"
#include "base/tracked_memory.h"

namespace qor {

template <typename T>
class CountedState {
public:
    CountedState() = default;
    CountedState(const CountedState&) = delete;
    CountedState& operator=(const CountedState&) = delete;
    // An owner that goes while it holds the state gives its count back.
    ~CountedState() {
        if (made_) ts_count_free(sizeof(T));
    }

    // A new T (default-initialised: what its constructor and member
    // initialisers set, nothing more) in place of any before; false, with
    // none, when memory is short (the count refused it). A T that keeps a
    // large buffer whose bytes are always written before they are read
    // leaves it without an initialiser, so that a cycle does not clear it.
    bool Make() {
        Free();
        if (!ts_count_new(sizeof(T))) return false;
        UnpoisonKeptRoom(&value_, sizeof value_);
        std::destroy_at(&value_);
        ::new (static_cast<void*>(&value_)) T;
        made_ = true;
        return true;
    }
    // Given back to the count; the sanitizer catches a use until the next
    // Make.
    void Free() {
        if (!made_) return;
        made_ = false;
        ts_count_free(sizeof(T));
        PoisonKeptRoom(&value_, sizeof value_);
    }
    // Null while none is made.
    T* get() { return made_ ? &value_ : nullptr; }
    T& operator*() { return value_; }
    // Its counted size (0 while none is made).
    std::uint64_t Size() const { return made_ ? sizeof(T) : 0; }

private:
    T value_{};
    bool made_ = false;
};

}  // namespace qor
