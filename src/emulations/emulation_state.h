// The one way a line-printer emulation keeps its state: an object of its
// state type held by an owner in the emulation's own file and reached through
// the emulation's accessor (Philips(), Printronix_VGL(), ...). The emulation's
// Init sets it back to the defaults of the type, carrying over by name only
// what the emulation keeps from one conversion to the next; its Exit frees
// what the state holds (rest buffer, output kept back, lists) and runs Init.
//
// The object is made once and set back in place, never replaced: a reader
// that runs Exit at the end of its data still works on the state's frame
// afterwards.
#pragma once

#include <memory>

namespace qor {

template <typename State>
class EmulationStateOwner {
public:
    // The state; one on its defaults is made when there is none yet (a key
    // reader or a test before the first Init).
    State& Get() {
        if (state_ == nullptr) state_ = std::make_unique<State>();
        return *state_;
    }

    // Sets the state back to its defaults; keep(old, fresh) carries over what
    // the emulation keeps. Pointers the old state held are forgotten, not
    // freed: Exit frees them before.
    template <typename Keep>
    State& Reset(Keep keep) {
        State& state = Get();
        State fresh;
        keep(static_cast<const State&>(state), fresh);
        state = std::move(fresh);
        return state;
    }
    State& Reset() {
        return Reset([](const State&, State&) {});
    }

    // The state, or null when none was made (asked without making one).
    const State* Find() const { return state_.get(); }

private:
    std::unique_ptr<State> state_;
};

}  // namespace qor
