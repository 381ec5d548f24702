// Chains of byte buffers: the analyse, refeed and write chains, files held in
// memory, held jobs, cache chunks and barcode output; and the rest buffers,
// plain blocks of bytes pushed back in front of unread input.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer {
    std::uint8_t Kind = 0;          // 0 ordinary data; 1 some fed-back text; see also below
    // A view of the mapped input file whose bytes nothing has written: they
    // are the file's, and may be read from the file instead of the view.
    bool SameAsFile = false;
    std::uint32_t HeapLen = 0;      // data length; for a write buffer its capacity
    std::uint32_t HeapAktLen = 0;   // read position; for a write buffer its fill level
    std::uint32_t ReadIndex = 0;    // used by the pre-parse chunk cache
    DataBuffer* Next = nullptr;
    std::uint8_t* Data = nullptr;   // follows the record in the same allocation
};

// A new record for n data bytes (and 4 spare zero bytes) in one tracked block,
// or null when n is 0 or memory is short.
DataBuffer* GetNewDataBuffer(std::uint32_t n);
// The size of the block of such a record.
constexpr std::uint64_t DataBufferBlockSize(std::uint32_t n) { return sizeof(DataBuffer) + static_cast<std::uint64_t>(n) + 4; }
// The same record made in room of that size that the caller keeps, counted
// as a tracked block of that size would be (ts_count_new); the caller gives
// the count back when the room is free again.
DataBuffer* NewDataBufferIn(void* room, std::uint32_t n);
// The same from grouped memory (ts_malloc_grouped), for the many records of
// a held job.
DataBuffer* GetNewGroupedDataBuffer(std::uint32_t n);
// A record in grouped memory whose data are n bytes kept elsewhere (a view
// of the mapped input file), which outlive it; null when memory is short.
// The bytes may be null, to be set once they are had.
DataBuffer* GetDataBufferView(std::uint8_t* bytes, std::uint32_t n);
// A view record that counts in the tracked total as GetNewGroupedDataBuffer
// (capacity) would: its bytes are kept outside memory (the held job's
// temporary file) and weigh against the memory ceiling as if they were not.
// Its data are set once they are had; null when memory is short.
DataBuffer* GetDataBufferStandIn(std::uint32_t capacity);
// Whether the record's data follow it in its own block, with room for
// HeapLen bytes and the spare zeros; false for a view.
inline bool OwnsData(const DataBuffer* d) { return d->Data == reinterpret_cast<const std::uint8_t*>(d + 1); }
// Frees every record of a chain; null does nothing.
void FreeDataBufferChain(DataBuffer* head);
// The last record of a chain (null for none).
DataBuffer* LastBufferOf(DataBuffer* chain);

// A record that stands for bytes still to be made: it holds no bytes (HeapLen
// 0), and its data are the state of whoever made it. Whoever reads the chain
// on past it (the feeder of the filter, the write of a chain as output) first
// has its bytes made and put right behind it (ExpandMarker). The R copy mode
// so makes each replay of a page when the one before has been read, instead
// of holding them all.
// (Kinds 0 to 2 are those of texts: ordinary, fed back, a replaced tray.)
constexpr std::uint8_t kKindMadeOnReading = 128;
// Makes the bytes of a marker from its state: what it feeds back goes behind
// the marker. Registered by the job floor (the command language's replays).
using MarkerExpander = void (*)(const std::uint8_t* state);
void SetMarkerExpander(MarkerExpander expander);
// Appends a marker with a copy of the state to the refeed chain; null when
// memory is short.
DataBuffer* AddMarkerToReFeed(const void* state, std::uint32_t size);
// Has the marker's bytes made and linked in behind it; the marker stays in
// the chain as an empty record of kind 0.
void ExpandMarker(DataBuffer* marker);

// While a run lives, finding the end of the refeed chain starts from the end
// the run last saw instead of walking the chain from its head, so a loop that
// feeds back many texts in a row (the R copy mode's replays of a page) pays
// the same for each. Nothing may take records off the chain while it lives;
// a record put in front of the chain or another chain put in its place shows
// as a changed head, and the chain is then walked once more.
class ReFeedAppendRun {
public:
    ReFeedAppendRun();
    ~ReFeedAppendRun();
    ReFeedAppendRun(const ReFeedAppendRun&) = delete;
    ReFeedAppendRun& operator=(const ReFeedAppendRun&) = delete;

private:
    bool outerAlive_;  // a run inside another leaves the outer one alive
};
// The last record of the refeed chain (null when it is empty).
DataBuffer* ReFeedChainEnd();
// Tells a living run that end is now the last record of the refeed chain.
void NoteReFeedChainEnd(DataBuffer* end);
// Records stepped over in finding the end of the refeed chain since the
// cycle began: the work that tests and the bench count to see that feeding
// back grows with what is fed back, not with its square.
std::uint64_t ReFeedChainSteps();

// What the refeed chain may keep when QOR_MAX_HEAP is set lower.
constexpr std::uint64_t kReFeedFloor = 16u * 1024 * 1024;
// Appends one record holding the bytes of first then second to the end of the
// refeed chain (a length of 0 measures the text up to its zero; a null part is
// empty). Null when both parts are empty or memory is short, and when the
// texts fed back since the chain was last found empty would pass
// QOR_MAX_HEAP, or kReFeedFloor when that is higher (logged): a backstop for
// anything that feeds back without end. A loop that
// appends many texts passes what its last call returned as last, so that the
// chain is not walked again for each (nothing may take from the chain
// in between).
DataBuffer* AddStringToReFeed(const void* first, std::uint32_t firstLength, const void* second,
                              std::uint32_t secondLength, std::uint8_t kind, DataBuffer* last = nullptr);
// Writes the first HeapLen bytes of every record to the open descriptor; false,
// with errno set, when a write fails (the caller logs).
bool WriteChainToDescriptor(int fd, const DataBuffer* chain);

// Whether a rest buffer of current bytes may take count more under the
// memory ceiling (logged when not).
bool RestBufferMayGrow(std::uint32_t current, std::uint32_t count);
// Adds count bytes to a rest buffer: in front with mode 1, behind otherwise.
// Returns its new length; the old one when refused (memory ceiling, memory
// short, no bytes).
std::uint32_t AddToRestBuffer(std::uint8_t** block, std::uint32_t length, const std::uint8_t* bytes,
                              std::uint32_t count, std::uint8_t mode);
// Moves at most space bytes from the front of a rest buffer to destination and
// returns how many; frees the block when its last byte is handed out.
std::uint32_t MoveRestHeapBufferToHeapBuffer(std::uint8_t* destination, std::uint32_t space, std::uint8_t** block,
                                             std::uint32_t* length);

}  // namespace qor
