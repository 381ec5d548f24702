#include "emulations/emulation_frame.h"
#include "emulations/emulation_member_call.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "emulations/emulation_readers.h"
#include "emulations/emulations.h"
#include "io/io_state.h"

namespace qor {

bool EmulationOutput::Append(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > Room()) return false;
    if (!bytes.empty()) std::memcpy(data_ + length_, bytes.data(), bytes.size());
    length_ += static_cast<std::uint32_t>(bytes.size());
    return true;
}

bool EmulationOutput::Append(const char* text) {
    return Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
}

namespace {

// The frame's shared work lives in the emulation stage of the job's road.
EmulationFrameWork& Work() { return JobEmulationStage().Frame(); }

RestBlockHead& Head(std::uint8_t* block) { return RestBlockHeadOf(block); }

SpareRestBlock& Spare() { return Work().spare; }

// The heap count's part of adding count bytes to a rest of current bytes for
// which it holds counted: as AddToRestBuffer does it, in a new block (fresh)
// or by resizing the one there is. False (logged) when refused.
[[gnu::always_inline]] inline bool CountGrowth(std::uint32_t current, std::uint32_t counted, std::uint32_t count,
                                               bool fresh) {
    if (!RestBufferMayGrow(current, count)) return false;
    const std::uint64_t total = std::uint64_t{current} + count;
    if (!(fresh ? ts_count_new(total) : ts_count_resize(counted, total))) {
        LogF(10, "Malloc Error AddToSearch_ReplaceRestBuffer %u", count);
        return false;
    }
    if (fresh) ts_count_free(counted);
    return true;
}

void LogAddition(std::uint32_t count, bool front) {
    if (LogLevelActive(100)) LogF(100, "AddToRestBuffer(%u, Mode %i)", count, front ? 1 : 0);
}

}  // namespace

std::uint32_t EmulationUnread::Add(const std::uint8_t* bytes, std::uint32_t count, bool front) {
    LogAddition(count, front);
    std::uint8_t* block = BlockHere();
    const std::uint32_t current = block != nullptr ? length_ : 0;
    if (bytes == nullptr || count == 0) return current;
    const std::uint32_t counted = block != nullptr ? Head(block).counted : 0;
    if (!CountGrowth(current, counted, count, front || block == nullptr)) return current;
    const std::uint64_t total = std::uint64_t{current} + count;
    std::uint32_t begin = offset_;
    const bool fits = block != nullptr && (front ? begin >= count : begin + total <= Head(block).room);
    if (fits) {
        // The bytes may be a piece of the block itself: memmove.
        if (front) begin -= count;
        std::memmove(block + begin + (front ? 0 : current), bytes, count);
    } else {
        std::uint8_t* fresh = Spare().Take(total, total + total / 2);
        if (fresh == nullptr) {
            TotalNeededHeap = TotalNeededHeap + counted - total;
            LogF(10, "Malloc Error AddToSearch_ReplaceRestBuffer %u", count);
            return current;
        }
        // The spare room goes where the next addition will want it: behind
        // the rest for one behind, and in front for one in front, so that a
        // run of additions in front (nested macro calls) copies the rest
        // once per growth of the block, not once per addition. Half of it
        // stays behind: the next call's input is read in there.
        begin = front ? static_cast<std::uint32_t>((Head(fresh).room - total + 1) / 2) : 0;
        // The old block stays until both are copied: the bytes may lie in it.
        std::memcpy(fresh + begin + (front ? 0 : current), bytes, count);
        if (current != 0) std::memcpy(fresh + begin + (front ? count : 0), bytes_, current);
        Spare().Give(block);
        block = fresh;
    }
    Head(block).counted = static_cast<std::uint32_t>(total);
    bytes_ = block + begin;
    offset_ = begin;
    length_ = static_cast<std::uint32_t>(total);
    ++Work().restChanges;
    return length_;
}

// Counted and logged as the addition.
bool EmulationUnread::Restore(std::uint32_t count) {
    LogAddition(count, true);
    std::uint8_t* block = BlockHere();
    const std::uint32_t current = length_;
    if (!CountGrowth(current, Head(block).counted, count, true)) return false;
    const std::uint32_t total = current + count;
    Head(block).counted = total;
    bytes_ -= count;
    offset_ -= count;
    length_ = total;
    ++Work().restChanges;
    return true;
}

std::uint32_t EmulationUnread::Move(std::uint8_t* destination, std::uint32_t space) {
    const std::uint32_t held = bytes_ != nullptr ? length_ : 0;
    if (destination == nullptr) space = 0;
    if (held <= space) {
        if (held != 0) std::memcpy(destination, bytes_, held);
        Drop();
        return held;
    }
    if (space == 0) return 0;
    // What stays keeps its place, and its weight on the heap count; the bytes
    // moved stay in the block in front of it until something else goes there.
    std::memcpy(destination, bytes_, space);
    bytes_ += space;
    offset_ += space;
    length_ -= space;
    ++Work().restChanges;
    return space;
}

void EmulationUnread::Drop() {
    if (std::uint8_t* block = BlockHere()) {
        ts_count_free(Head(block).counted);
        Spare().Give(block);
    }
    bytes_ = nullptr;
    length_ = 0;
    offset_ = 0;
    ++Work().restChanges;
}

std::uint64_t EmulationUnread::Counted() const {
    std::uint8_t* block = BlockHere();
    return block != nullptr ? Head(block).counted : 0;
}

FrameCallData::~FrameCallData() {
    if (block_ != nullptr) Spare().Give(block_);
}

bool FrameCallData::Begin(EmulationUnread& r, const std::uint8_t* handed, std::uint32_t& length,
                          std::uint32_t capacity) {
    if (block_ != nullptr) Spare().Give(std::exchange(block_, nullptr));
    taken_ = 0;
    inRest_ = false;
    split_ = false;
    const std::uint64_t want = 2 * std::uint64_t{capacity};
    if (length == 0 && r.bytes_ != nullptr && r.length_ <= capacity) {
        std::uint8_t* block = r.BlockHere();
        std::uint32_t begin = r.offset_;
        std::uint8_t* fresh = nullptr;
        if (begin + std::uint64_t{capacity} > Head(block).room && Head(block).room < capacity) {
            fresh = Spare().Take(capacity, want);
            if (fresh == nullptr) return false;
        }
        length = r.length_;
        ts_count_free(Head(block).counted);
        r.bytes_ = nullptr;
        r.length_ = 0;
        r.offset_ = 0;
        ++Work().restChanges;
        if (fresh != nullptr) {
            std::memcpy(fresh, block + begin, length);
            Spare().Give(block);
            block = fresh;
            begin = 0;
        } else if (begin + std::uint64_t{capacity} > Head(block).room) {
            // Moved to the front once the room behind it runs short: a
            // copy of at most one call's data for every call's worth used.
            std::memmove(block, block + begin, length);
            begin = 0;
        }
        block_ = block;
        begin_ = begin;
        taken_ = length;
        return true;
    }
    if (length == 0 && r.bytes_ != nullptr) return SplitRest(r, length, capacity);
    block_ = Spare().Take(capacity, want);
    if (block_ == nullptr) return false;
    begin_ = 0;
    if (length > 0) std::memcpy(block_, handed, length);
    return true;
}

bool FrameCallData::SplitRest(EmulationUnread& r, std::uint32_t& length, std::uint32_t capacity) {
    // The smaller side is copied: a long rest is not copied for every call
    // that reads a piece of it, nor a whole call for a short tail.
    std::uint8_t* block = r.BlockHere();
    const std::uint32_t tail = r.length_ - capacity;
    if (tail <= capacity) {
        // The call's bytes stay where they are, the tail gets a block of its
        // own.
        std::uint8_t* small = Spare().Take(tail, tail);
        if (small == nullptr) return false;
        std::memcpy(small, r.bytes_ + capacity, tail);
        Head(small).counted = Head(block).counted;
        block_ = block;
        begin_ = r.offset_;
        r.bytes_ = small;
        r.offset_ = 0;
        split_ = true;
    } else {
        // The call's bytes are copied out, and the rest keeps its place with
        // room in front for what the call puts back.
        block_ = Spare().Take(capacity, 2 * std::uint64_t{capacity});
        if (block_ == nullptr) return false;
        std::memcpy(block_, r.bytes_, capacity);
        begin_ = 0;
        r.bytes_ += capacity;
        r.offset_ += capacity;
    }
    // Either way the rest keeps its weight on the heap count, as it does
    // when the call's bytes are moved out of it.
    taken_ = capacity;
    length = capacity;
    r.length_ = tail;
    ++Work().restChanges;
    restChanges_ = Work().restChanges;
    return true;
}

void FrameCallData::NoteDataInFrontOfRest(std::uint64_t changes) {
    inRest_ = true;
    restChanges_ = changes;
}

bool FrameCallData::Keep(EmulationUnread& r, std::uint32_t used, std::uint32_t length) {
    const std::uint32_t count = length - used;
    if (count == 0) return true;
    if (r.bytes_ != nullptr) {
        if (inRest_ && Work().restChanges == restChanges_) return r.Restore(count);
        if (split_ && Work().restChanges == restChanges_) return JoinSplitRest(r, used, count);
        const std::uint32_t kept = r.length_;
        return r.Add(Bytes() + used, count, true) != kept;
    }
    LogAddition(count, true);
    if (!CountGrowth(0, 0, count, true)) return false;
    Head(block_).counted = count;
    r.bytes_ = Bytes() + used;
    r.offset_ = begin_ + used;
    r.length_ = count;
    ++Work().restChanges;
    block_ = nullptr;
    return true;
}

bool FrameCallData::JoinSplitRest(EmulationUnread& r, std::uint32_t used, std::uint32_t count) {
    LogAddition(count, true);
    std::uint8_t* small = r.BlockHere();
    const std::uint32_t tail = r.length_;
    if (!CountGrowth(tail, Head(small).counted, count, true)) return false;
    // Nothing has written into the data's block: the rest's bytes still stand
    // behind the data there.
    Spare().Give(small);
    Head(block_).counted = tail + count;
    r.bytes_ = Bytes() + used;
    r.offset_ = begin_ + used;
    r.length_ = tail + count;
    ++Work().restChanges;
    block_ = nullptr;
    return true;
}

FrameCallData::NextPass FrameCallData::KeepForNextPass(const EmulationUnread& r, std::uint32_t used,
                                                       std::uint32_t length, std::uint32_t capacity) {
    const std::uint32_t count = length - used;
    if (count == 0 || r.bytes_ != nullptr || Head(block_).room < capacity) return NextPass::kAsUsual;
    LogAddition(count, true);
    if (!CountGrowth(0, 0, count, true)) return NextPass::kRefused;
    ts_count_free(count);
    begin_ += used;
    taken_ = count;
    inRest_ = false;
    if (begin_ + std::uint64_t{capacity} > Head(block_).room) {
        std::memmove(block_, block_ + begin_, count);
        begin_ = 0;
    }
    return NextPass::kTakenBack;
}

namespace {

bool LanguageIsPcl(bool exact) {
    const char* language = GetPtrToKeptVariable(Work().printerLanguage, "#PRINTERLANGUAGE#", kKindVariable);
    if (language == nullptr) return true;
    // Asked on every call: the usual value is answered in one comparison (a
    // value is held in a record of more than four bytes).
    if (std::memcmp(language, "PCL", 4) == 0 || language[0] == '\0') return true;
    return exact ? false : EqualNoCase(language, "PCL");
}

// Moves what the rest buffer holds to the end of the data, as far as it fits.
std::uint32_t TakeRest(EmulationUnread& r, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    if (r.Length() == 0 || length >= capacity) return length;
    return length + r.Move(buffer + length, capacity - length);
}

// The first reader of the chain fills its data from its rest buffer and its
// source; false when reading switched the emulation off. taken: the bytes of
// the rest already in front of the data, which count as the first pass's.
bool FillFromInput(EmulationUnread& r, const EmulationMember& m, EmulationSource& source, std::uint8_t* buffer,
                   std::uint32_t capacity, std::uint32_t& length, bool firstBlock, std::uint32_t taken) {
    // Each pass adds bytes or ends the loop; the buffer bounds the passes.
    for (std::uint32_t pass = 0; length - taken < capacity && pass <= capacity; ++pass) {
        const std::uint32_t before = length - taken;
        taken = 0;
        length = TakeRest(r, buffer, capacity, length);
        if (length < capacity) {
            const std::int32_t n = source.PullCount(buffer + length, capacity - length);
            if (n > 0)
                length += static_cast<std::uint32_t>(n) <= capacity - length ? static_cast<std::uint32_t>(n)
                                                                             : capacity - length;
        }
        if (firstBlock && *m.switchByte() != 1) return false;
        if (length == before) break;
    }
    return true;
}

// A later reader of the chain reads no raw input: its own rest comes before
// what the earlier reader handed on.
void PutRestInFront(EmulationUnread& r, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& length) {
    if (r.Length() == 0) return;
    if (r.Length() + length <= capacity) {
        std::memmove(buffer + r.Length(), buffer, length);
        length += r.Move(buffer, r.Length());
        return;
    }
    // Too much for one call: the new data wait behind the rest.
    const std::uint32_t kept = r.Length();
    r.Add(buffer, length, false);
    if (r.Length() == kept && length > 0) LogF(10, "Emulation rest buffer full: %u bytes dropped", length);
    length = r.Move(buffer, capacity);
}

// The emulation gave up on the data: they pass unconverted. The first reader
// of the chain still hands on its rest and the input, so that a switch that
// goes off never ends the job early.
std::uint32_t PassOn(EmulationUnread& r, EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                     std::uint32_t length) {
    if (source == nullptr || length > 0) return length;
    length = TakeRest(r, buffer, capacity, 0);
    if (length == 0) length = source->Pull(buffer, capacity);
    return length;
}

// The data handed in wait behind the rest while held output goes out.
void KeepBehindRest(EmulationUnread& r, const std::uint8_t* buffer, std::uint32_t length) {
    if (length == 0) return;
    const std::uint32_t kept = r.Length();
    r.Add(buffer, length, false);
    if (r.Length() == kept) LogF(10, "Emulation rest buffer full: %u bytes dropped", length);
}

// Output kept from an earlier call: it goes out first, whole, before any
// new conversion; the data handed in wait behind the rest.
std::uint32_t ServePending(EmulationFrameState& s, EmulationUnread& r, std::uint8_t* buffer, std::uint32_t capacity,
                           std::uint32_t length) {
    KeepBehindRest(r, buffer, length);
    return MoveRestHeapBufferToHeapBuffer(buffer, capacity, &s.PendingOut, &s.PendingOutLen);
}


void SaveRest(EmulationUnread& r, const std::uint8_t* bytes, std::uint32_t count) {
    if (count == 0) return;
    const std::uint32_t kept = r.Length();
    r.Add(bytes, count, true);
    if (r.Length() == kept) LogF(10, "Emulation rest buffer full: %u bytes dropped", count);
}

// What the conversion left of the data becomes the rest, in front of what
// the rest holds.
[[gnu::always_inline]] inline void KeepRest(EmulationUnread& r, FrameCallData& held, const std::uint8_t* data,
                                             std::uint32_t used, std::uint32_t length, bool first) {
    if (!first) {
        SaveRest(r, data + used, length - used);
        return;
    }
    if (!held.Keep(r, used, length)) LogF(10, "Emulation rest buffer full: %u bytes dropped", length - used);
}

// The text the conversion wants read next goes in front of the rest it left,
// a piece at a time.
[[gnu::noinline, gnu::cold]] void GiveReadNextBack(EmulationUnread& r, const EmulationOutput& out,
                                                    const char* refused) {
    for (std::uint32_t i = 0; i < out.ReadNextCount(); ++i) {
        const std::span<const std::uint8_t> piece = out.ReadNext(i);
        const std::uint32_t kept = r.Length();
        r.Add(piece.data(), static_cast<std::uint32_t>(piece.size()), true);
        if (r.Length() == kept)
            LogF(10, refused != nullptr ? refused : "Emulation rest buffer full: %u bytes dropped",
                 static_cast<unsigned>(piece.size()));
    }
}

// A member that is off hands on, unconverted, what it still holds (its kept
// output first, then its rest), with the data given to it behind them.
std::uint32_t HandOnHeldData(EmulationFrameState& s, EmulationUnread& r, std::uint8_t* buffer, std::uint32_t capacity,
                             std::uint32_t length) {
    if (!EmulationFrameHoldsData(s, r)) return length;
    if (length > 0) {
        const std::uint32_t kept = r.Length();
        r.Add(buffer, length, false);
        if (r.Length() == kept) LogF(10, "Emulation rest buffer full: %u bytes dropped", length);
    }
    std::uint32_t n = MoveRestHeapBufferToHeapBuffer(buffer, capacity, &s.PendingOut, &s.PendingOutLen);
    if (n < capacity) n += r.Move(buffer + n, capacity - n);
    return n;
}

// The member switched itself off while converting: its output goes out, and
// the data from used on, with its rest, go on unconverted: the first member
// of the chain gives them back to the search stage (so that no member behind it
// and the filter miss them), a later one hands them on itself.
std::uint32_t HandOnAfterSwitchOff(EmulationFrameState& s, EmulationUnread& r, std::span<const std::uint8_t> out,
                                   const std::uint8_t* data,
                                   std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length, std::uint32_t used,
                                   EmulationSource* source) {
    SaveRest(r, data + used, length - used);
    if (source != nullptr && r.Length() > 0) {
        HandBackToSearchStage(r.Bytes());
        r.Drop();
    }
    std::uint32_t n = CopyEmulationOutput(s, out, buffer, capacity);
    if (n > 0) return n;
    if (source == nullptr) return HandOnHeldData(s, r, buffer, capacity, 0);
    return source->Pull(buffer, capacity);
}

// A member that went off still holding data is run until it has handed them
// on: its switch no longer says so.
[[gnu::cold]] void NoteHeldWhileOff(const EmulationFrameState& s, const EmulationUnread& r, EmulationSlot slot) {
    if (EmulationFrameHoldsData(s, r)) JobEmulationStage().NoteHolder(slot);
}

template <EmulationSlot S>
bool HolderOn() {
    return JobEmulationStage().HolderRuns(S);
}

template <std::size_t... S>
constexpr std::array<bool (*)(), sizeof...(S)> HolderSwitches(std::index_sequence<S...>) {
    return {&HolderOn<static_cast<EmulationSlot>(S)>...};
}

constexpr auto kHolderSwitches = HolderSwitches(std::make_index_sequence<kEmulationSlots>{});

// Whether a call made now would convert on where this one stands: the
// checks at the start of a call.
bool NextCallConvertsOn(const EmulationFrameState& s, const EmulationMember& m, std::uint32_t capacity) {
    return m.readerGoesStraightIn() && *m.switchByte() == 1 && LanguageIsPcl(m.exactPcl) && s.PendingOutLen == 0 &&
           !(capacity > MaxReadBuffer() && MaxReadBuffer() > 0) && FirstBlockReadOfJob() == 0;
}

// The sink is the outermost call's: one made inside a conversion sees none.
class SinkOfThisCall {
public:
    SinkOfThisCall() : sink_(std::exchange(Work().heldSink, nullptr)) {}
    ~SinkOfThisCall() { Work().heldSink = sink_; }
    SinkOfThisCall(const SinkOfThisCall&) = delete;
    SinkOfThisCall& operator=(const SinkOfThisCall&) = delete;
    HeldOutputSink* Get() const { return sink_; }

private:
    HeldOutputSink* sink_;
};

// The output area of one call: the stage's kept area. The heap count holds
// it only while the call runs, as it would a block of its own. A call made
// while the kept area is in use gets a block of its own.
class OutputArea {
public:
    OutputArea() {
        EmulationFrameWork& kept = Work();
        if (!kept.outputBusy) {
            kept.outputBusy = true;
            kept_ = &kept;
            data_ = kept.outputBytes.data();
            TotalNeededHeap += EmulationOutput::kCapacity;
        } else {
            data_ = static_cast<std::uint8_t*>(ts_malloc(EmulationOutput::kCapacity));
        }
    }
    ~OutputArea() {
        if (kept_ == nullptr) {
            ts_free(data_);
            return;
        }
        TotalNeededHeap -= EmulationOutput::kCapacity;
        kept_->outputBusy = false;
    }
    OutputArea(const OutputArea&) = delete;
    OutputArea& operator=(const OutputArea&) = delete;
    std::uint8_t* Data() const { return data_; }

private:
    EmulationFrameWork* kept_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

}  // namespace

std::uint32_t RunEmulationFrame(EmulationFrameState& s, EmulationUnread& rest, const EmulationMember& m,
                                EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                std::uint32_t length) {
    const bool firstBlock = FirstBlockReadOfJob() != 0;
    // The length is formatted only for a line that is written.
    std::string_view firstLine = m.firstLogLine;
    char withLength[96];
    if (m.logsLength && !LogLineIdle(100, firstLine.size() + 11)) {
        std::snprintf(withLength, sizeof withLength, "%.*s %u", static_cast<int>(firstLine.size()), firstLine.data(),
                      length);
        firstLine = withLength;
    }
    DebugInLogFile(firstLine, 100);
    if (capacity > MaxReadBuffer() && MaxReadBuffer() > 0) {
        DebugInLogFile(m.internalError, 10);
        return 0;
    }
    if (length > capacity) length = capacity;
    // Switched off but still holding data: they are handed on unconverted.
    if (*m.switchByte() != 1) return HandOnHeldData(s, rest, buffer, capacity, length);
    if (!LanguageIsPcl(m.exactPcl)) {
        *m.switchByte() = 0;
        // A later reader's rest came before the data it is handed now.
        const std::uint32_t n = source == nullptr ? HandOnHeldData(s, rest, buffer, capacity, length)
                                                  : PassOn(rest, source, buffer, capacity, length);
        NoteHeldWhileOff(s, rest, m.slot);
        return n;
    }
    if (s.PendingOutLen > 0) return ServePending(s, rest, buffer, capacity, length);
    const OutputArea area;
    std::uint8_t* outbuffer = area.Data();
    if (outbuffer == nullptr) {
        DebugInLogFile(m.outbufferError, 10);
        return PassOn(rest, source, buffer, capacity, length);
    }
    const bool first = source != nullptr;
    const SinkOfThisCall sinkOfCall;
    HeldOutputSink* const sink =
        first && !firstBlock && m.readerGoesStraightIn != nullptr ? sinkOfCall.Get() : nullptr;
    const std::uint32_t handedIn = length;
    // The first reader converts its data where it reads them (see FrameCallData);
    // a later one in the caller's buffer, behind its own rest.
    FrameCallData held;
    bool takenBack = false;  // the data the last pass left are in held already
    // A pass that used bytes but wrote nothing reads on; every such pass
    // consumes input, so the loop ends with the input.
    for (;;) {
        std::uint8_t* data = buffer;
        if (first) {
            if (!std::exchange(takenBack, false) && !held.Begin(rest, buffer, length, capacity)) {
                DebugInLogFile(m.outbufferError, 10);
                return PassOn(rest, source, buffer, capacity, length);
            }
            data = held.Bytes();
            // A rest larger than a call is moved out capacity bytes at a time.
            const std::uint8_t* const restBefore = length == 0 && held.Taken() == 0 ? rest.Data() : nullptr;
            const std::uint64_t changesBefore = Work().restChanges;
            if (!FillFromInput(rest, m, *source, data, capacity, length, firstBlock, held.Taken())) {
                if (length > 0) std::memcpy(buffer, data, length);
                return length;
            }
            if (restBefore != nullptr && length == capacity && Work().restChanges == changesBefore + 1 &&
                rest.Data() == restBefore + capacity)
                held.NoteDataInFrontOfRest(Work().restChanges);
        } else {
            PutRestInFront(rest, buffer, capacity, length);
        }
        if (length == 0) {
            if (m.exitAtEnd != nullptr) m.exitAtEnd();
            if (m.keepsSwitchAtEnd) s.FirstCall = 0;
            else *m.switchByte() = 0;
            return 0;
        }
        if (s.FirstCall == 1) {
            if (m.readSettings != nullptr) m.readSettings();
            s.FirstCall = 0;
        }
        EmulationOutput out(outbuffer);
        std::uint32_t used = m.convert(std::span<const std::uint8_t>(data, length), out);
        if (used > length) used = length;
        if (*m.switchByte() != 1) {
            // The member gave up on the data: what it left unconverted goes on
            // unconverted, behind what it did convert.
            const std::uint32_t n =
                HandOnAfterSwitchOff(s, rest, out.Bytes(), data, buffer, capacity, length, used, source);
            NoteHeldWhileOff(s, rest, m.slot);
            return n;
        }
        if (out.Bytes().empty()) {
            if (used > 0) {
                const FrameCallData::NextPass next =
                    first ? held.KeepForNextPass(rest, used, length, capacity) : FrameCallData::NextPass::kAsUsual;
                if (next == FrameCallData::NextPass::kTakenBack) {
                    length = held.Taken();
                    takenBack = true;
                    continue;
                }
                if (next == FrameCallData::NextPass::kRefused)
                    LogF(10, "Emulation rest buffer full: %u bytes dropped", length - used);
                else
                    KeepRest(rest, held, data, used, length, first);
                length = 0;
                if (first) continue;
                // A later member cannot read on: the chain is run again.
                return 0;
            }
            if (!first && handedIn > 0 && length < capacity) {
                // A command cut by the end of what the earlier member handed
                // on: it waits for the rest, which the next pass brings.
                SaveRest(rest, data, length);
                return 0;
            }
            // Nothing converted and no more input behind the data to finish
            // the command: it passes unconverted, as a result of 0 would end
            // the job.
            DebugInLogFile("Emulation: an unfinished command passes unconverted", 100);
            out.Append(std::span<const std::uint8_t>(data, length < out.Room() ? length : out.Room()));
            used = static_cast<std::uint32_t>(out.Bytes().size());
        }
        KeepRest(rest, held, data, used, length, first);
        if (out.ReadNextCount() != 0) [[unlikely]]
            GiveReadNextBack(rest, out, m.readNextRefused);
        const std::span<const std::uint8_t> bytes = out.Bytes();
        if (sink != nullptr && bytes.size() <= capacity) {
            const HeldOutputSink::Verdict verdict = sink->Take(bytes, EmulationOutput::kCapacity);
            if (verdict == HeldOutputSink::Verdict::kTaken && NextCallConvertsOn(s, m, capacity)) {
                length = 0;
                continue;
            }
            if (verdict != HeldOutputSink::Verdict::kRefused) {
                sink->EndCall();
                return 0;
            }
        }
        // The usual output fits the caller's buffer: copied here, not queued.
        if (bytes.size() <= capacity) {
            std::memmove(buffer, bytes.data(), bytes.size());
            return static_cast<std::uint32_t>(bytes.size());
        }
        return CopyEmulationOutput(s, bytes, buffer, capacity);
    }
}

std::uint32_t HandOutOwnOutput(const EmulationMember& m, std::uint8_t* buffer, std::uint32_t capacity,
                               std::uint32_t length) {
    if (!CallStarts(m, capacity)) return 0;
    KeepBehindRest(MemberUnread(m.slot), buffer, length < capacity ? length : capacity);
    return m.handOutOwn(buffer, capacity);
}

void HandRestBack(EmulationUnread& rest) {
    if (rest.Length() == 0) return;
    HandBackToSearchStage(rest.Bytes());
    rest.Drop();
}

std::uint32_t PassRestOrSource(EmulationUnread& rest, EmulationSource& source, std::uint8_t* buffer,
                               std::uint32_t capacity) {
    return PassOn(rest, &source, buffer, capacity, 0);
}

std::uint32_t RunMemberByDescriptor(const EmulationMember& m, EmulationSource* source, std::uint8_t* buffer,
                                    std::uint32_t capacity, std::uint32_t length) {
    return RunMemberSteps(m, source, buffer, capacity, length);
}

HeldOutputSinkScope::HeldOutputSinkScope(HeldOutputSink* sink) : before_(std::exchange(Work().heldSink, sink)) {
    if (sink != nullptr) sink->BeginCall();
}

HeldOutputSinkScope::~HeldOutputSinkScope() { Work().heldSink = before_; }


bool (*HolderSwitch(EmulationSlot slot))() { return kHolderSwitches[slot]; }

void HandBackToSearchStage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // The bytes were read before the searches queued what waits now.
    if (!JobInputRoad().search.UnreadAheadOfQueue(bytes))
        LogF(10, "Emulation: %u bytes could not be handed back to the input", static_cast<unsigned>(bytes.size()));
}

std::uint32_t CopyEmulationOutput(EmulationFrameState& s, std::span<const std::uint8_t> bytes, std::uint8_t* buffer,
                      std::uint32_t capacity) {
    const std::uint32_t n = bytes.size() <= capacity ? static_cast<std::uint32_t>(bytes.size()) : capacity;
    if (n > 0) std::memmove(buffer, bytes.data(), n);
    if (n < bytes.size()) {
        const std::uint32_t kept = s.PendingOutLen;
        s.PendingOutLen = AddToRestBuffer(&s.PendingOut, s.PendingOutLen, bytes.data() + n,
                                          static_cast<std::uint32_t>(bytes.size()) - n, 0);
        if (s.PendingOutLen == kept)
            LogF(10, "Emulation output queue full: %u bytes dropped", static_cast<unsigned>(bytes.size() - n));
    }
    return n;
}

void FreeEmulationFrameState(EmulationFrameState& s, EmulationUnread& rest) {
    rest.Drop();
    ts_free(s.PendingOut);
    s = EmulationFrameState{};
}

void HandHeldDataBackToSearchStage(EmulationFrameState& s, EmulationUnread& rest, const char* name) {
    const std::uint32_t held = s.PendingOutLen + rest.Length();
    if (held == 0) return;
    InputSearchStage& search = JobInputRoad().search;
    std::uint32_t taken = 0;
    if (rest.Length() > 0 && search.Unread(rest.Bytes())) taken += rest.Length();
    if (s.PendingOutLen > 0 && search.Unread({s.PendingOut, s.PendingOutLen})) taken += s.PendingOutLen;
    if (taken != held) LogF(10, "%s: %u bytes could not be handed back", name, held - taken);
    FreeEmulationFrameState(s, rest);
}

}  // namespace qor
