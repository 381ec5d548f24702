// The last few results of a font text, kept by the values they were made
// from: a job selects the same few fonts again and again (every text command
// makes its font current once more), and building the PCL costs more than
// looking it up.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace qor {

template <typename Entry, std::size_t N = 8>
class KyoRecent {
public:
    // The entry that match accepts, newest first; null when none does.
    template <typename Match>
    const Entry* Find(Match match) const {
        for (std::size_t i = 0; i < used_; ++i) {
            const Entry& e = entries_[(next_ + N - 1 - i) % N];
            if (match(e)) return &e;
        }
        return nullptr;
    }
    // The place of a new entry: the oldest one goes.
    Entry& Next() {
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % N;
        used_ = std::min(used_ + 1, N);
        return e;
    }

private:
    std::array<Entry, N> entries_{};
    std::size_t used_ = 0;
    std::size_t next_ = 0;
};

}  // namespace qor
