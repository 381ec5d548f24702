// What the input search stage delivers ahead of new input: the replacement
// queue (the bytes its searches queued, delivered right after what a search
// lets through) and the rest (bytes in front of the unread input: pushed
// back by a search, given back by a reader behind the stage through its
// Unread, delivered by a start-up program). The stage
// (triggers/input_search_stage.h) derives from it; readers on the road's
// floor give bytes back through the road's stage. io is handed the stage
// where a higher floor calls it (the start-up programs, the reset), and
// otherwise asks for it through its hooks (io/io_hooks.h: the search over a
// file read onto the refeed chain, the bytes in front for a new input port).
//
// The bytes stand in the Commands record (IoCommandsShared), so they weigh
// on the heap count as a field of the record and a tracked block; only this
// class reads and writes those fields.
#pragma once

#include <cstdint>
#include <span>

#include "base/data_buffer.h"
#include "io/input_pipeline.h"
#include "io/io_state.h"

namespace qor {

// What the stage holds in front of the unread input, in the order it comes:
// the queued bytes, then the rest (whose data may be set while it is empty).
struct BytesInFront {
    std::span<const std::uint8_t> queued;
    std::span<const std::uint8_t> rest;
};

class SearchStageOutput : public InputStage {
public:
    static constexpr std::uint32_t kQueueSize = 510;

    // The replacement queue: kQueueSize bytes of room, QueueLength() of them
    // used (a length beyond the room is read as the room, see Queued()).
    std::uint8_t* Queue() { return Fields().Search_ReplaceStrg; }
    std::uint32_t QueueLength() const { return Fields().Search_ReplaceStrgLen; }
    void SetQueueLength(std::uint32_t n) { Fields().Search_ReplaceStrgLen = n; }
    // The queued bytes, at most the room.
    std::span<std::uint8_t> Queued() {
        const std::uint32_t n = QueueLength();
        return {Queue(), n < kQueueSize ? n : kQueueSize};
    }

    // The bytes given back. A rest cut to nothing keeps its block until it is
    // taken or dropped, so Rest().data() may be set while it is empty.
    std::span<std::uint8_t> Rest() { return {Fields().Search_ReplaceRestBuffer, RestLength()}; }
    std::uint32_t RestLength() const { return Fields().Search_ReplaceRestBufferLen; }
    // Moves up to room bytes of the front of the rest to to; their count. The
    // block goes with its last byte.
    std::uint32_t TakeFromRest(std::uint8_t* to, std::uint32_t room) {
        IoCommandsShared& c = Fields();
        return MoveRestHeapBufferToHeapBuffer(to, room, &c.Search_ReplaceRestBuffer, &c.Search_ReplaceRestBufferLen);
    }
    // Gives bytes back to the stage (a reader behind it leaves them
    // unconverted): they stand in front of the rest, behind the replacement
    // queue, and come next with them, ahead of new input, passing the
    // searches again as the input they were. False, with nothing kept, when
    // refused (memory ceiling, memory short, logged); the caller says what
    // is lost. The stage's own, in place of InputStage's slot, which it
    // never fills.
    bool Unread(std::span<const std::uint8_t> bytes);
    // Unread for bytes read before the searches queued what waits now (the
    // data a reader was converting when it gave up): the queue joins the
    // front of the rest first, so that the bytes come ahead of it and it
    // ahead of the older rest. A queue the rest refuses stays where it is.
    bool UnreadAheadOfQueue(std::span<const std::uint8_t> bytes);

    // Puts n bytes in front of the rest, or behind it. True when the rest
    // grew; false, with the rest as it was, when they are refused (memory
    // ceiling, memory short, logged) or n is 0.
    bool PutInFrontOfRest(const std::uint8_t* bytes, std::uint32_t n) { return AddToRest(bytes, n, 1); }
    bool AppendToRest(const std::uint8_t* bytes, std::uint32_t n) { return AddToRest(bytes, n, 0); }
    // Keeps the first n bytes of the rest (n at most its length), for a
    // reader that worked on them in place.
    void CutRestTo(std::uint32_t n);
    // Moves the queued bytes, then the front of the rest, to to (room bytes,
    // at least the queue's length); their count. The queue empties.
    std::uint32_t TakeQueuedAndRest(std::uint8_t* to, std::uint32_t room);
    BytesInFront InFront() { return {Queued(), Rest()}; }
    // Frees the rest.
    void DropRest();
    // Empties the queue and frees the rest.
    void DropQueued() {
        SetQueueLength(0);
        DropRest();
    }

    // The input searches over a buffer of a file read onto the refeed chain
    // (io/variable_search_heap.h): the count of leading bytes that stay;
    // what they queue and push back is read from here. The stage on the
    // floor above implements it.
    virtual std::uint32_t SearchFileBuffer(std::uint8_t* buffer, std::uint32_t length) = 0;

private:
    static IoCommandsShared& Fields() { return io_state_detail::Commands(); }
    bool AddToRest(const std::uint8_t* bytes, std::uint32_t n, std::uint8_t mode) {
        IoCommandsShared& c = Fields();
        const std::uint32_t before = c.Search_ReplaceRestBufferLen;
        c.Search_ReplaceRestBufferLen = AddToRestBuffer(&c.Search_ReplaceRestBuffer, before, bytes, n, mode);
        return c.Search_ReplaceRestBufferLen != before;
    }
};

}  // namespace qor
