// A run of drawing steps that a drawer may keep and write again: drawn
// through d.Segment(id, context, draw) when the drawer keeps segments (the
// gathering drawer of module_drawer.h), else drawn step by step.
#pragma once

#include <cstdint>

namespace qor {

template <class Drawer, class Draw>
void DrawSegment(Drawer& d, std::uint32_t id, std::uint64_t context, Draw draw) {
    if constexpr (requires { d.Segment(id, context, draw); })
        d.Segment(id, context, draw);
    else
        draw();
}

}  // namespace qor
