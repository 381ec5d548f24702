// Resetting a field group's settings: the listed fields go back to the
// default member initialisers of their group's declaration, so that each
// default is written once, where the field is declared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "base/bounded_text.h"

namespace qor {

// A text's default member initialiser.
template <std::size_t N, std::size_t M>
constexpr Text<N> TextOf(const char (&s)[M]) {
    static_assert(M <= N, "the default does not fit");
    Text<N> t;
    for (std::size_t i = 0; i < M; ++i) t.buf[i] = s[i];
    return t;
}

template <auto... Fields, typename Group>
void ResetToDefaults(Group& group) {
    static const Group defaults{};
    auto reset = [&](auto field) {
        auto& to = group.*field;
        const auto& from = defaults.*field;
        if constexpr (std::is_array_v<std::remove_reference_t<decltype(to)>>)
            std::ranges::copy(from, to);
        else
            to = from;
    };
    (reset(Fields), ...);
}

}  // namespace qor
