// The pre-parse chunk cache: the job's input held as a list of DataBuffer
// chunks (data length HeapAktLen, capacity HeapLen, read position ReadIndex),
// the edits made to it, and the writer of its debug copy.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor {

struct DataBuffer;

constexpr std::uint32_t PREPARSE_CHUNK_SIZE = 61440;

// A chunk with room for capacity bytes (an empty chunk is possible); null when
// memory is short.
DataBuffer* NewPreparseChunk(std::uint32_t capacity);
// The bytes of the job loaded into the chunks. Edits may make the held data
// grow by up to the memory ceiling beyond them (and the other memory held).
void SetPreparseHeldBytes(std::uint64_t bytes);
// Frees the whole chunk list of the cycle. Chunks left after the job was read
// are logged at level 10 unless a restart was asked for.
void FreePreparseChunkList(bool restartRequested);

// The edits below take the link that points to the chunk (the list head or
// the Next field of the chunk before it), so a chunk that moves when it grows
// stays in its list. A chunk grows with slack, so a run of insertions does not
// reallocate it each time, and never beyond the memory ceiling.

// Inserts length bytes (0: the length of the zero-terminated text) at the
// index; returns the index after them, or the index unchanged when nothing
// could be inserted.
std::uint32_t growListElemAndInsertAtIndex(DataBuffer** link, std::uint32_t index, const std::uint8_t* bytes,
                                           std::uint32_t length);

// The UTF-8 form of a code point as RFC 2279 writes it (1 to 6 bytes, values
// up to 2^31 - 1) and a zero; *length 0 for larger values. buffer holds 7.
void encode_utf8(std::uint8_t* buffer, std::uint32_t* length, std::uint32_t codePoint);

// Writes the data of every held chunk, in order, to the file (created with
// mode 0600, never through a symbolic link). False when it cannot be written
// whole.
bool writeout_preparse_cache_for_debugging(const char* path);

// Edits the chunks of a list in the order a walk passes over them, so that
// every chunk is rewritten at most once, however many of its bytes change.
// The walk reads the input bytes of the current chunk (chunk()); edits are
// given in positions of those bytes, in rising order. An edit that keeps the
// length of an unchanged chunk is made in place; the first other edit starts a
// new copy of the chunk that takes the bytes up to each edit and the edit,
// and Finish puts it into the list in place of the old chunk.
class ChunkEditor {
public:
    explicit ChunkEditor(DataBuffer** head);
    ChunkEditor(const ChunkEditor&) = delete;
    ChunkEditor& operator=(const ChunkEditor&) = delete;
    ~ChunkEditor();

    // The chunk being walked; null after the last one.
    DataBuffer* chunk() const { return current_; }
    // Replaces the input bytes [from, to) of the current chunk by the bytes.
    // False (nothing changed, logged) when memory is short or the range lies
    // before an earlier edit.
    bool Replace(std::uint32_t from, std::uint32_t to, std::string_view bytes);
    bool Insert(std::uint32_t at, std::string_view bytes) { return Replace(at, at, bytes); }
    // Ends the current chunk and moves to the next; returns the finished chunk
    // as it now stands in the list.
    DataBuffer* Finish();
    // Removes the last n bytes of a finished chunk (a sequence that began
    // there and ended in a later chunk).
    static void CutFinishedTail(DataBuffer* finished, std::uint32_t n);

private:
    bool Reserve(std::uint64_t needed);
    bool Refused();

    DataBuffer** link_;
    DataBuffer* current_;
    DataBuffer* copy_ = nullptr;   // the new copy of the current chunk, once one is needed
    std::uint32_t copied_ = 0;     // input bytes of the current chunk taken into the copy
    bool refusalLogged_ = false;   // one log line per walk, however many edits are refused
};

}  // namespace qor
