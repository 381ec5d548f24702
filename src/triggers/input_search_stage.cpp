#include "triggers/input_search_stage.h"

#include <cassert>
#include <cstring>

#include "base/base_fields.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "io/input_reader.h"
#include "io/input_reader_parts.h"
#include "io/input_road_stages.h"
#include "io/io_state.h"
#include "io/variable_search_heap.h"
#include "road/input_road.h"
#include "triggers/input_search.h"

namespace qor {

namespace {

// What waits in front of the unread input, reduced to a value that changes
// when the waiting bytes change: a search that pushes back the same bytes
// again and again cannot make the reader loop.
struct Signature {
    std::uint32_t restLength = 0;
    std::int64_t byteSum = 0;
    bool operator==(const Signature&) const = default;
};

InputSearchStage& Stage() { return g_inputRoad.search; }

Signature CurrentSignature() {
    Signature s;
    SearchStageOutput& out = Stage();
    s.restLength = out.RestLength();
    for (const std::uint8_t b : out.Queued()) s.byteSum += static_cast<std::int8_t>(b);
    for (const std::uint8_t b : out.Rest()) s.byteSum += static_cast<std::int8_t>(b);
    return s;
}

// The bytes the searches queued (their replacements, then what they pushed
// back) wait in front of new input.
bool SomethingQueued() {
    const SearchStageOutput& out = Stage();
    return out.QueueLength() > 0 || out.RestLength() > 0;
}

// What the searches queued, into the room at to; its count.
std::uint32_t TakeQueued(std::uint8_t* to, std::uint32_t room, std::uint64_t sumBefore) {
    SearchStageOutput& out = Stage();
    std::uint32_t n = 0;
    if (out.QueueLength() > 0 && room > 0) {
        std::uint8_t* q = out.Queue();
        const std::uint32_t have = static_cast<std::uint32_t>(out.Queued().size());
        if (have <= room) {
            std::memcpy(to, q, have);
            n = have;
            out.SetQueueLength(0);
            LogF(101, "   Commands->Search_ReplaceStrgLen Pos 1 %u added  sumread %lu", have,
                 static_cast<unsigned long>(sumBefore + n));
        } else {
            std::memcpy(to, q, room);
            std::memmove(q, q + room, have - room);
            out.SetQueueLength(have - room);
            n = room;
            LogF(101, "   Commands->Search_ReplaceStrgLen Pos 2 %u added   sumread %lu", room,
                 static_cast<unsigned long>(sumBefore + n));
        }
    }
    while (n < room && out.RestLength() > 0) {
        const std::uint32_t moved = out.TakeFromRest(to + n, room - n);
        if (moved == 0) break;
        n += moved;
        LogF(101, "   Commands->Search_ReplaceRestBuffer %u added  sumread %lu", moved,
             static_cast<unsigned long>(sumBefore + n));
    }
    return n;
}

RawReaderStage& RawReader() { return JobInputStages().rawReader; }

std::uint32_t Search(std::uint8_t* buffer, std::uint32_t length, std::uint32_t capacity, std::uint32_t offset,
                     std::int32_t pass) {
    return BinarySearchAndTrigger(buffer, length, capacity, SearchRowMode(), offset, pass);
}

// What a call keeps from one pass to the next.
struct Passes {
    std::uint32_t searched = 0;  // bytes at the front that earlier passes have searched
    bool firstPass = true;
    RawReaderStage::Call read;
    bool signatureSaved = false;
    Signature saved;
};

// After a pass whose search left bytes waiting in front of the input: whether
// a further pass follows (the signature of what waits decides, so that a
// search pushing back the same bytes cannot make the call loop).
bool PassFollows(Passes& p, std::uint32_t capacity, std::uint32_t filled, std::uint32_t delivered, bool readAny,
                 bool queuedAtSearch) {
    const Signature now = CurrentSignature();
    bool again = false;
    if (!p.signatureSaved) {
        p.saved = now;
        p.signatureSaved = true;
        again = p.firstPass || delivered == 0;
    } else if (!(now == p.saved)) {
        again = true;
        if (delivered == 0) p.saved = now;
    }
    if (!again) {
        // The input has ended while the searches still wait for bytes:
        // what they hold is given up, not kept forever.
        if (!readAny && !queuedAtSearch && capacity > 510 && p.searched == 0) {
            if (FlushSearchWordsAtInputEnd()) p.searched = filled;
            Stage().DropQueued();
        }
        return false;
    }
    p.firstPass = false;
    return p.searched < capacity;
}

// A call cut short (a job killed for its size, a restart asked for, the
// output full, no room): it ends with nothing, without the end of a pull.
constexpr std::int32_t kCutShort = -1;
// DeliverStraight's answer for a call it leaves to DeliverInput.
constexpr std::int32_t kNotStraight = -2;

// The passes of a call from where p stands: the count of bytes searched at
// the front of the buffer, or kCutShort. With inPlace, the buffer is a view
// of the next capacity bytes of the input file, which stand for the first
// read.
std::int32_t RunPasses(std::uint8_t* buffer, std::uint32_t capacity, bool inPlace, Passes& p) {
    for (;;) {
        const std::uint32_t passStart = p.searched;
        const bool queuedInFront = SomethingQueued();
        std::uint32_t filled = passStart + TakeQueued(buffer + passStart, capacity - passStart, p.searched);
        // With inPlace nothing stands in front (see DeliverInPlace).
        assert(!inPlace || filled == 0);
        const RawReaderStage::Read read =
            inPlace ? RawReader().TakeView(buffer, capacity)
                    : RawReader().ReadOn(buffer, filled, capacity, !queuedInFront && filled == 0, p.read);
        inPlace = false;
        if (read.killed) return kCutShort;
        filled = read.filled;
        const bool readAny = read.readAny;
        if (readAny) p.signatureSaved = false;

        if (DataMode() != kDataModeNormal) {
            p.searched = filled;
            break;
        }
        const std::uint32_t offset = p.firstPass ? 0 : passStart;
        const std::uint32_t length = filled - offset;
        const std::int32_t passNumber = p.firstPass ? 4 : (Stage().QueueLength() > 0 ? 1 : 3);
        const bool queuedAtSearch = SomethingQueued();
        std::uint32_t delivered = Search(buffer + offset, length, capacity - offset, offset, passNumber);
        if (delivered > length) delivered = length;
        if (RestartRequested()) return kCutShort;
        p.searched = offset + delivered;
        if (delivered == length || !SomethingQueued()) break;
        if (!PassFollows(p, capacity, filled, delivered, readAny, queuedAtSearch)) break;
    }
    return static_cast<std::int32_t>(p.searched);
}

// The search's work of a pull (see RunPasses for inPlace).
std::int32_t DeliverInput(std::uint8_t* buffer, std::uint32_t capacity, bool inPlace) {
    if (LogMode() > 99 && LogLevelActive(100))
        LogF(100, "GetNextDataFromInput(Buffer, %u) FileSize %lu", capacity,
             static_cast<unsigned long>(InputBytesRead()));
    if (OutputLimitPassed()) {
        DebugInLogFile("   GetNextDataFromInput   return 0 (outbuffer overflow)", 100);
        return kCutShort;
    }
    if (buffer == nullptr || capacity == 0) return kCutShort;
    Passes p;
    return RunPasses(buffer, capacity, inPlace, p);
}

// A call that nothing logs and whose first pass reads straight from the
// read-ahead (an emulation reading a command at a time makes nearly all its
// calls so): the steps of DeliverInput without their general paths.
// kNotStraight, with nothing done, for any other call.
std::int32_t DeliverStraight(std::uint8_t* buffer, std::uint32_t capacity) {
    if (LogMode() > 99 || buffer == nullptr || capacity == 0 || OutputLimitPassed() ||
        DataMode() != kDataModeNormal || SomethingQueued() || !RawReader().TakeStraight({buffer, capacity}))
        return kNotStraight;
    std::uint32_t delivered = Search(buffer, capacity, capacity, 0, 4);
    if (delivered > capacity) delivered = capacity;
    if (RestartRequested()) return kCutShort;
    if (delivered < capacity && SomethingQueued()) {
        Passes p;
        p.searched = delivered;
        if (PassFollows(p, capacity, capacity, delivered, true, false)) return RunPasses(buffer, capacity, false, p);
        return static_cast<std::int32_t>(p.searched);
    }
    return static_cast<std::int32_t>(delivered);
}

}  // namespace

std::size_t InputSearchStage::Produce(std::span<std::uint8_t> to) {
    // Nothing gives bytes back to this stage: what the searches hold back
    // waits in their own queue, in front of new input.
    assert(UnreadLength() == 0);
    const auto capacity = static_cast<std::uint32_t>(to.size() < UINT32_MAX ? to.size() : UINT32_MAX);
    // The general passes: the straight way gives the same bytes (the stage's
    // split test pulls both) and is the readers' (GetNextDataFromInput), the
    // one place that takes it, so that what it calls is put in line there.
    const std::int32_t n = DeliverInput(to.data(), capacity, false);
    cutShort_ = n == kCutShort;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::int32_t InputSearchStage::DeliverInPlace(std::uint8_t** data, std::uint32_t capacity, std::uint8_t* delivered,
                                              bool* sameAsFile, FirstBlockStageBase& end) {
    if (data == nullptr || delivered == nullptr || sameAsFile == nullptr || capacity == 0 || UnreadLength() != 0 ||
        SomethingQueued())
        return -1;
    const std::span<std::uint8_t> view = RawReader().InPlaceView(capacity);
    if (view.empty()) return -1;
    *data = view.data();
    // The block is worked on in the caller's buffer, and the view left
    // untouched while it stays as the file holds it.
    const std::uint8_t* file = MappedFileBytes(view.data(), capacity);
    std::memcpy(delivered, file != nullptr ? file : view.data(), capacity);
    const std::int32_t searched = DeliverInput(delivered, capacity, true);
    const std::int32_t n =
        searched == kCutShort ? 0 : end.EndPull({delivered, capacity}, static_cast<std::uint32_t>(searched));
    file = MappedFileBytes(view.data(), capacity);
    *sameAsFile = file != nullptr && n == static_cast<std::int32_t>(capacity) &&
                  std::memcmp(delivered, file, capacity) == 0;
    if (!*sameAsFile && n > 0) std::memcpy(view.data(), delivered, static_cast<std::size_t>(n));
    return n;
}

std::uint32_t InputSearchStage::SearchFileBuffer(std::uint8_t* buffer, std::uint32_t length) {
    return BinarySearchAndTrigger(buffer, length, length, 0, 0, 1);
}

DataBuffer* SearchChainOfFile(DataBuffer* chain) { return VariableSearchHeap(chain, Stage()); }

BytesInFront SearchStageBytesInFront() { return Stage().InFront(); }

void InputSearchStage::Reset() {
    engaged.engaged.clear();
    engaged.next.clear();
    filter.itemCount = input_search::kNone;
    setup.valid = false;
    rest.valid = false;
    rows.Forget();
    cutShort_ = false;
    InputStage::Reset();
}

// Kept out of line: the readers call it for every command they convert, and
// its work inlined into each of them costs more than the call.
[[gnu::noinline]] std::int32_t GetNextDataFromInput(std::uint8_t* buffer, std::uint32_t capacity) {
    // The pull of the first block's stage (FirstBlockStageOver::Produce) over
    // the search's work, which takes the straight way where it can. Nothing
    // gives bytes back to that stage.
    FirstBlockStage& stage = JobInputRoad().firstBlock;
    assert(stage.UnreadLength() == 0);
    std::int32_t n = DeliverStraight(buffer, capacity);
    // Taken straight, with nothing to decide, log or add: as searched.
    if (n > 0 && FirstBlockReadOfJob() == 0 && LogMode() <= 99) return n;
    if (n == kNotStraight) n = DeliverInput(buffer, capacity, false);
    if (n == kCutShort) return 0;
    return stage.EndPull({buffer, capacity}, static_cast<std::uint32_t>(n));
}

std::int32_t GetNextDataInPlace(std::uint8_t** data, std::uint32_t capacity, std::uint8_t* delivered,
                                bool* sameAsFile) {
    InputRoad& road = JobInputRoad();
    return road.search.DeliverInPlace(data, capacity, delivered, sameAsFile, road.firstBlock);
}

std::uint32_t ReadInputBlock(std::uint8_t* buffer, std::uint32_t capacity) {
    const std::uint32_t ask = FirstBlockReadOfJob() && capacity > 500 ? capacity - 10 : capacity;
    const std::int32_t n = GetNextDataFromInput(buffer, ask);
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

}  // namespace qor
