// The one way a line-printer emulation keeps its state: an object of its
// state type held by its owner (`EmulationStateOwner`, defined in the
// emulation's own file) and reached through the emulation's accessor
// (Philips(), Printronix_VGL(), ...). The emulation's Init sets it back to
// the defaults of the type, carrying over by name only what the emulation
// keeps from one conversion to the next; its Exit frees what the state holds
// (rest buffer, output kept back, lists) and runs Init.
//
// The object is set back in place, never replaced: a reader that runs Exit at
// the end of its data still works on the state's frame afterwards. The
// accessors are inline, so the byte loops reach their state as directly as a
// plain object.
#pragma once

#include <utility>

namespace qor {

template <typename State>
class EmulationStateOwner {
public:
    State& Get() { return state_; }

    // Sets the state back to its defaults; keep(old, fresh) carries over what
    // the emulation keeps. Pointers the old state held are forgotten, not
    // freed: Exit frees them before.
    template <typename Keep>
    State& Reset(Keep keep) {
        State fresh;
        keep(static_cast<const State&>(state_), fresh);
        state_ = std::move(fresh);
        return state_;
    }
    State& Reset() {
        return Reset([](const State&, State&) {});
    }

private:
    State state_;
};

}  // namespace qor
