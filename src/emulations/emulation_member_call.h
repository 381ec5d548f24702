// One call of an emulation member through its descriptor: the steps around
// the frame (ready, beginCall, its own output, the frame again while a call
// consumes data without output, the switching off), or the frame of a member
// that converts one item per call. RunEmulationMember runs them for any
// descriptor; a member whose reader is hot names RunMemberCall<its
// descriptor> as its run, made for it, so that its hooks are called directly
// and no hook costs an indirect call per command.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "base/log.h"
#include "emulations/emulation_frame.h"
#include "emulations/emulation_source.h"
#include "emulations/emulations.h"
#include "io/io_state.h"

namespace qor {

// The checks at the start of a call of a frame (its first log line without
// the length); false: the call ends with nothing.
[[gnu::always_inline]] inline bool CallStarts(const EmulationMember& m, std::uint32_t capacity) {
    DebugInLogFile(m.firstLogLine, 100);
    if (capacity > MaxReadBuffer() && MaxReadBuffer() > 0) {
        DebugInLogFile(m.internalError, 10);
        return false;
    }
    return true;
}

// The frame of a member that converts one item per call: its output queue
// first; then its data (the rest taken over where it stands, new input read
// in behind it); on the first call its text alone; then one item (see
// EmulationItem). What the item leaves stays in its block as the rest. Each
// item without output consumes data, so the loop ends with the input.
[[gnu::always_inline]] inline std::uint32_t RunItemFrame(const EmulationMember& m, EmulationSource& source,
                                                         std::uint8_t* buffer, std::uint32_t capacity) {
    if (!CallStarts(m, capacity)) return 0;
    EmulationFrameState& s = m.state();
    EmulationUnread& rest = MemberUnread(m.slot);
    FrameCallData held;
    EmulationItemOutput out(buffer, capacity);
    for (;;) {
        if (s.PendingOutLen > 0) return m.handOutOwn(buffer, capacity);
        std::uint32_t length = 0;
        if (!held.Begin(rest, nullptr, length, capacity)) {
            DebugInLogFile(m.outbufferError, 10);
            return PassRestOrSource(rest, source, buffer, capacity);
        }
        std::uint8_t* const data = held.Bytes();
        if (s.FirstCall == 1) {
            s.FirstCall = 0;
            if (m.readSettings != nullptr) m.readSettings();
            if (const std::span<const std::uint8_t> text = m.firstCallText(); !text.empty()) {
                held.Keep(rest, 0, length);
                return CopyEmulationOutput(s, text, buffer, capacity);
            }
        }
        while (length < capacity) {
            const std::int32_t n = source.PullCount(data + length, capacity - length);
            if (n <= 0) break;
            length += static_cast<std::uint32_t>(n) < capacity - length ? static_cast<std::uint32_t>(n)
                                                                         : capacity - length;
        }
        const EmulationItem item = m.convertItem(std::span<const std::uint8_t>(data, length), out);
        // Output that does not fit the caller's buffer waits in the state's
        // queue, whole, and goes out first at the next call.
        if (const std::span<const std::uint8_t> over = out.Oversized(); !over.empty())
            out.OversizedTaken(CopyEmulationOutput(s, over, buffer, capacity));
        const std::uint32_t used = item.used < length ? item.used : length;
        if (item.off) {
            HandRestBack(rest);
            if (used == length && length > 0) return source.Pull(buffer, capacity);
            if (used < length) std::memcpy(buffer, data + used, length - used);
            return length - used;
        }
        held.Keep(rest, used, length);
        if (const std::span<const std::uint8_t> next = out.ReadNext(); !next.empty()) {
            rest.Add(next.data(), static_cast<std::uint32_t>(next.size()), true);
            out.ForgetReadNext();
        }
        if (out.Written() > 0) return out.Written();
    }
}

// The steps of one call of the member.
[[gnu::always_inline]] inline std::uint32_t RunMemberSteps(const EmulationMember& m, EmulationSource* source,
                                                           std::uint8_t* buffer, std::uint32_t capacity,
                                                           std::uint32_t length) {
    if (m.convertItem != nullptr) return source != nullptr ? RunItemFrame(m, *source, buffer, capacity) : length;
    if (m.ready != nullptr && !m.ready()) return PassDataUnconverted(source, buffer, capacity, length);
    if (m.beginCall != nullptr) m.beginCall(capacity, source != nullptr);
    if (m.ownOutputHeld != nullptr && m.ownOutputHeld()) return HandOutOwnOutput(m, buffer, capacity, length);
    EmulationUnread& rest = MemberUnread(m.slot);
    std::uint32_t n = RunEmulationFrame(m.state(), rest, m, source, buffer, capacity, length);
    // Commands without output were passed over: the first of the chain reads
    // on until one gives output or the input is spent. A later one that was
    // handed data returns 0, so that the chain runs again and hands it more
    // behind what it holds (a command cut where the earlier reader's output
    // ended is then whole); given nothing, as the input is spent, it goes on
    // with what it still holds.
    if (m.consumedWithoutOutput != nullptr) {
        while (n == 0 && m.consumedWithoutOutput() && *m.switchByte() == 1 &&
               (source != nullptr || (length == 0 && rest.Length() > 0)))
            n = RunEmulationFrame(m.state(), rest, m, source, buffer, capacity, 0);
    }
    if (m.leftInCall != nullptr && m.leftInCall()) return n > 0 ? n : PassDataUnconverted(source, buffer, capacity, 0);
    // A later reader keeps what it holds and hands it on itself, in its
    // place behind what the readers before it handed on: given back to the
    // search stage, it would pass them again and come behind later input.
    if (m.handsBackWhenOff != nullptr && *m.switchByte() != 1 && source != nullptr)
        HandHeldDataBackToSearchStage(m.state(), rest, m.handsBackWhenOff);
    return n;
}

// The call made for one member: its descriptor is a constant, so each hook
// is a direct call.
template <const EmulationMember& M>
std::uint32_t RunMemberCall(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                            std::uint32_t length) {
    return RunMemberSteps(M, source, buffer, capacity, length);
}

}  // namespace qor
