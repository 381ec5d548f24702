// The pre-parsing pass: loading the input into the chunk cache, the
// top-of-first-page marker, the scan and the end of the pass.
#include "pcl/preparser.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/input_source.h"
#include "io/io_state.h"
#include "io/language_detection.h"
#include "io/pcl_writer.h"
#include "io/pjl_job_header.h"
#include "pcl/include_analysis.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparse_chunks.h"
#include "pcl/preparse_scan.h"
#include "pcl/softfont_remap.h"

namespace qor {

namespace {

constexpr std::uint32_t kDirectBlock = 10000;
constexpr const char* kPageCountVariable = "#PREPARSEPAGECOUNT#";
constexpr const char* kCacheFileName = "preparse-cache";

bool Tracing(std::int32_t level) { return Commands != nullptr && LogMode() >= level; }

// Reads until count bytes arrived or the file ends; -1 on an error.
std::int64_t ReadFully(std::int32_t fd, std::uint8_t* buffer, std::uint32_t count) {
    std::uint32_t got = 0;
    while (got < count) {
        const ssize_t r = ::read(fd, buffer + got, count - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            LogF(10, "PreParsing: read error on the input, errno %d (%s)", errno, std::strerror(errno));
            return -1;
        }
        if (r == 0) break;
        got += static_cast<std::uint32_t>(r);
    }
    // Short of count only at the end of the file. ReadChunk takes a short result for a failure;
    // the direct loop in PreParsing scans it and reads on until nothing comes.
    return got;
}

bool GlobalKeyOn(const char* key) {
    char value[16] = {};
    GetIniSetting(0, Command_FileName.c_str(), "GLOBAL", key, value, sizeof value);
    return StartsNoCase(value, "ON");
}

bool GlobalKeyNotEmpty(const char* key) {
    char value[510] = {};
    GetIniSetting(0, Command_FileName.c_str(), "GLOBAL", key, value, sizeof value);
    return value[0] != '\0';
}

std::uint8_t NeedsOfConfiguration() {
    inianalyze_init();
    inianalyze_build(Command_FileName.c_str());
    const std::uint8_t needs = inianalyze_get_needs();
    inianalyze_exit();
    // The analysis made the handler hold the included files; the one a lookup
    // without a file name means is the configuration in use again.
    if (!Command_FileName.empty()) {
        char value[8];
        // The lookup is made only for its effect on the handler; the value is dropped.
        GetIniSetting(0, Command_FileName.c_str(), "GLOBAL", "PREPARSING", value, sizeof value);
    }
    return needs;
}

// Reads one chunk of exactly count bytes and chains it behind *tail.
std::int32_t ReadChunk(std::int32_t fd, std::uint32_t count, DataBuffer*** tail, std::uint64_t* bytesRead,
                       const char* shortReadText, const char* noMemoryText) {
    DataBuffer* chunk = NewPreparseChunk(count);
    if (chunk == nullptr) {
        if (noMemoryText != nullptr) DebugInLogFile(noMemoryText, 10);
        return -4;
    }
    const std::int64_t got = ReadFully(fd, chunk->Data, count);
    if (got > 0) *bytesRead += static_cast<std::uint64_t>(got);
    if (got != count) {
        DebugInLogFile(shortReadText, 10);
        ts_free(chunk);
        return -5;
    }
    // Only a full chunk is chained. tail points to the link to set next, at first the caller's
    // head pointer and later the Next of the last chunk, so the first chunk needs no case of its
    // own.
    chunk->HeapAktLen = count;
    **tail = chunk;
    *tail = &chunk->Next;
    return 0;
}

void InsertTopOfFirstPageMarker() {
    const DataBuffer* first = PreparseChunkList();
    if (first == nullptr || first->HeapAktLen == 0) return;
    PlaceTopOfFirstPageMarker(GetDataStreamInitialisation(first->Data, first->HeapAktLen,
                                                          static_cast<std::uint8_t>(FreeEscapeChar()),
                                                          FreeEscapeSwitch()));
}

void LogLanguageRefusal(std::int32_t answer) {
    if (answer == kLangEnciphered) {
        DebugInLogFile("  input file is encrypted", 50);
    } else if (answer == kLangCompressed) {
        DebugInLogFile("  input file is compressed", 50);
    } else {
        DebugInLogFile("  input file is not PCL5/PCL3GUI or could not be determined", 50);
    }
}

void Seek(std::int32_t fd, std::uint64_t position) {
    NoteInputPositioned();
    if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0)
        LogF(10, "PreParsing: the input cannot be positioned at %llu", static_cast<unsigned long long>(position));
}

// The debug copy goes where the other debug copies go: without a working
// directory there is none.
std::string CachePath() {
    if (WorkingDirectory.empty()) return {};
    std::string path = WorkingDirectory.c_str();
    // No separator is added, so WorkingDirectory has to end in its slash.
    path += kCacheFileName;
    return path;
}

}  // namespace

void PlaceTopOfFirstPageMarker(std::uint32_t at) {
    DataBuffer* first = PreparseChunkList();
    // at is the number of bytes in front of the marker; 0 means there is no place for it, and a
    // value past the first chunk is refused.
    if (first == nullptr || at == 0 || at > first->HeapAktLen) return;
    const std::string marker = PclText([](PclWriter& w) { w.Mark(-1986); });
    const std::uint8_t c = first->Data[at - 1];
    // After an upper-case letter, which ends an escape sequence, or a line end no sequence is open
    // and the marker can stand as it is.
    if ((c >= 'A' && c <= 'Z') || c == '\n' || c == '\r') {
        growListElemAndInsertAtIndex(PreparseChunkListHead(), at, reinterpret_cast<const std::uint8_t*>(marker.c_str()), 0);
        return;
    }
    // The head ends on a lower-case parameter letter of a combined ESC & l
    // sequence: that letter ends the sequence, the marker follows, and the
    // rest of the parameters follow as an ESC & l sequence of their own.
    if (at <= 5) return;
    const std::uint32_t e = SequenceOpenAtHeadEnd(first->Data, at);
    // Only an open ESC & l sequence can be split, because the part behind the marker is restarted
    // with exactly that prefix.
    if (e == at || first->Data[e + 1] != '&' || first->Data[e + 2] != 'l') return;
    // For ESC & l 1o2A with at behind the o, the result is ESC & l 1O, the marker, then ESC & l
    // 2A.
    const std::string split = marker + PclText([](PclWriter& w) { w.Esc("&l"); });
    const std::uint32_t after =
        growListElemAndInsertAtIndex(PreparseChunkListHead(), at, reinterpret_cast<const std::uint8_t*>(split.c_str()), 0);
    // The letter is raised only when the insertion took place, or the untouched parameters behind
    // it would lose their prefix: o (111) becomes O (79).
    if (after != at) PreparseChunkList()->Data[at - 1] = static_cast<std::uint8_t>(c - 32);
}

// Fills the chunk list from the current file position. Returns 1 when the whole file is held and 2
// when only the first MaxHeap bytes are; -1 stands for compressed input, -2 for encrypted, -4 for
// no memory, -5 for a failed stat or read and -6 for any other refused language. bytesRead is
// added to, not set, so the caller starts it at 0.
std::int32_t loadStreamIntoMemory(std::int32_t fd, std::uint64_t* bytesRead) {
    std::uint64_t readHere = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return -5;
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::int32_t result = 1;
    if (size > MaxHeap()) {
        size = MaxHeap();
        result = 2;
    }
    const std::uint64_t chunks = size / PREPARSE_CHUNK_SIZE;
    const auto lastChunkSize = static_cast<std::uint32_t>(size % PREPARSE_CHUNK_SIZE);
    LogF(101, "  loadStreamIntoMemory(): chunks=%u (0x%08x), lastChunkSize=%i (0x%08x)",
         static_cast<unsigned>(chunks), static_cast<unsigned>(chunks), static_cast<int>(lastChunkSize),
         static_cast<unsigned>(lastChunkSize));

    DataBuffer* head = nullptr;
    DataBuffer** tail = &head;
    // A file of two and a half chunks gives chunks 2 and a last chunk of half the size. Below one
    // chunk the first chunk is also the last one.
    const std::uint32_t firstSize = chunks > 0 ? PREPARSE_CHUNK_SIZE : lastChunkSize;
    // The first chunk is read by itself, so a job in another language is turned away before the
    // rest is loaded.
    std::int32_t r = ReadChunk(fd, firstSize, &tail, &readHere,
                               chunks > 0 ? "  loadStreamIntoMemory(): bytesRead != PREPARSE_CHUNK_SIZE for first chunk"
                                          : "  loadStreamIntoMemory(): bytesRead != lastChunkSize for first chunk",
                               nullptr);
    if (r < 0) {
        if (bytesRead != nullptr) *bytesRead += readHere;
        return r;
    }

    // The language test may shorten the block (a job ticket taken out); it
    // never gets to write beyond the chunk.
    std::uint32_t tested = head->HeapAktLen;
    const std::int32_t answer = TestLanguage(head->Data, &tested, 0, "loadStreamIntoMemory", 0);
    head->HeapAktLen = tested < head->HeapLen ? tested : head->HeapLen;
    std::int32_t refusal = 0;
    if (answer == kLangPcl || answer == kLangPcl3Gui || (answer == kLangNone && GlobalKeyOn("RunThroughPreparser"))) {
        refusal = 0;
    } else if (answer == kLangEnciphered) {
        DebugInLogFile("  loadStreamIntoMemory(): input file is encrypted", 50);
        refusal = -2;
    } else if (answer == kLangCompressed) {
        DebugInLogFile("  loadStreamIntoMemory(): input file is compressed", 50);
        refusal = -1;
    } else {
        DebugInLogFile("  PreParsing(): input file is not PCL5/PCL3GUI or could not be determined", 50);
        refusal = -6;
    }
    if (refusal != 0) {
        FreeDataBufferChain(head);
        return refusal;
    }

    SetPreparseChunkList(head);
    std::uint64_t created = 1;
    for (std::uint64_t n = 1; n < chunks && r == 0; ++n) {
        r = ReadChunk(fd, PREPARSE_CHUNK_SIZE, &tail, &readHere,
                      "  loadStreamIntoMemory(): bytesRead != PREPARSE_CHUNK_SIZE", nullptr);
        if (r == 0) ++created;
    }
    // With no full chunk the first read has already taken the remainder. A size that is an exact
    // multiple asks for a last chunk of 0 bytes here.
    if (r == 0 && chunks >= 1) {
        r = ReadChunk(fd, lastChunkSize, &tail, &readHere, "  loadStreamIntoMemory(): bytesRead != lastChunkSize",
                      "Malloc Error in loadStreamIntoMemory(): couldn't allocate mem for last chunk");
        if (r == 0) ++created;
    }
    if (bytesRead != nullptr) *bytesRead += readHere;
    LogF(101, "  loadStreamIntoMemory(): chunksCreated = %u (0x%08x)", static_cast<unsigned>(created),
         static_cast<unsigned>(created));
    if (r < 0) {
        // One failure drops everything loaded and clears the shared head, since the caller then
        // scans the file directly and must not find a partial list.
        FreeDataBufferChain(PreparseChunkList());
        SetPreparseChunkList(nullptr);
        return r;
    }
    SetPreparseHeldBytes(readHere);
    if (result == 1) {
        DebugInLogFile("  loadStreamIntoMemory(): setting ParseStruct->inputCompletelyInMem", 101);
        SetInputCompletelyInMemory(1);
        if (Tracing(102)) {
            DebugInLogFile("  loadStreamIntoMemory(): dump of preparse cache:", 102);
            dump_chunk_list(PreparseChunkList());
        }
    }
    return result;
}

// Runs the pass when PREPARSING is 1; a different value becomes 6, not applicable. The job is held
// in memory, where it can be edited, or scanned from the file in blocks (direct), or first the one
// and then the other (mixed) when it exceeds MaxHeap. One PreparseScan serves all of it;
// afterwards the page count, the font records and the file position are settled.
void PreParsing() {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    PclParseFields& ps = PclParse();
    if (ps.PREPARSING != 1) {
        ps.PREPARSING = 6;
        return;
    }
    // Set before any work, so the early returns below leave 5 behind and not a pending 1; refused
    // input changes it to 6.
    ps.PREPARSING = 5;
    AddChangeLongVariable(kPageCountVariable, 0);
    const std::int32_t fd = InputHandle();
    if (fd == kStdHandle || fd < 0) return;

    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) {
        // A pipe or terminal given by name: reading it here would take the
        // job's bytes away from the conversion.
        DebugInLogFile("PreParsing: the input cannot be positioned, no pre-parsing", 10);
        return;
    }
    const auto remembered = static_cast<std::uint64_t>(position);
    // Bytes the reader has read ahead are not yet the job's: the reader
    // stands before them.
    const bool readAhead = InputHasReadAhead();
    DebugInLogFile("PreParsing: Start at beginning of file", 50);
    if (remembered > 0) Seek(fd, 0);

    if (GlobalKeyNotEmpty("RemoveDownloadFont")) ps.CONVERTSOFTFONT2ISO = 1;
    const std::uint8_t needs = NeedsOfConfiguration();

    bool direct = false;
    bool mixed = false;
    std::uint64_t returnTo = remembered;
    // Chunks are loaded only when the reader stands at byte 0 with nothing read ahead and no list
    // exists. Otherwise the file is only read, from its start, and gets neither markers nor
    // remapping.
    if (remembered != 0 || readAhead || PreparseChunkList() != nullptr) {
        DebugInLogFile("PreParsing: file position not at 0", 10);
        direct = true;
    } else {
        std::uint64_t held = 0;
        const std::int32_t loaded = loadStreamIntoMemory(fd, &held);
        if (loaded == 2) {
            mixed = true;
            returnTo = held;  // the bytes actually read, so none is read twice
        } else if (loaded == 1) {
            direct = PreparseChunkList() == nullptr;
        } else if (loaded == -6) {
            Seek(fd, 0);
            ps.PREPARSING = 6;
            return;
        } else {
            // Compressed and encrypted input (-1 and -2) comes through here too: the language test
            // on the direct block then decides whether PREPARSING becomes 6.
            LogF(10, "PreParsing: loadStreamIntoMemory() failed: %i, switching to direct I/O", loaded);
            Seek(fd, 0);
            direct = true;
        }
    }

    std::unique_ptr<std::uint8_t, void (*)(void*)> buffer(nullptr, ts_free);
    if (direct || mixed) {
        buffer.reset(static_cast<std::uint8_t*>(ts_malloc(kDirectBlock)));
        if (buffer == nullptr) {
            DebugInLogFile("Malloc Error in PreParsing: couldn't allocate mem for buffer (directio || mixedmode)", 10);
            Seek(fd, returnTo);
            return;
        }
    }
    std::uint32_t firstLength = 0;
    if (direct) {
        const std::int64_t got = ReadFully(fd, buffer.get(), kDirectBlock);
        firstLength = got > 0 ? static_cast<std::uint32_t>(got) : 0;
        std::uint32_t tested = firstLength;
        const std::int32_t answer = TestLanguage(buffer.get(), &tested, 0, "PreParsing", 0);
        if (answer != kLangPcl && answer != kLangPcl3Gui) {
            LogLanguageRefusal(answer);
            Seek(fd, returnTo);
            ps.PREPARSING = 6;
            return;
        }
        firstLength = tested < kDirectBlock ? tested : kDirectBlock;
    }

    // Placed before the scan, so the held positions the scan records already include this marker.
    if (!direct && (needs & kNeedPageInsert) != 0) InsertTopOfFirstPageMarker();

    PreparseScan scan(needs, static_cast<std::uint8_t>(FreeEscapeChar()), FreeEscapeSwitch() == 1);
    // The same scan object goes on from the held chunks to the file blocks, so a sequence cut by
    // the border is still read as one.
    if (!direct) scan.ScanHeld(PreparseChunkListHead());
    if (direct || mixed) {
        if (mixed && Tracing(102)) DebugInLogFile(" chunk list exhausted && mixedmode -> switching to direct i/O", 102);
        std::uint32_t length = firstLength;
        // In mixed mode the file stands right behind the held bytes; a direct run already has its
        // first block from the language test.
        if (!direct) {
            const std::int64_t got = ReadFully(fd, buffer.get(), kDirectBlock);
            length = got > 0 ? static_cast<std::uint32_t>(got) : 0;
        }
        while (length > 0) {
            scan.ScanBlock(buffer.get(), length);
            if (Tracing(102)) DebugInLogFile(" in outer loop, directio=1, reading per read()", 102);
            const std::int64_t got = ReadFully(fd, buffer.get(), kDirectBlock);
            length = got > 0 ? static_cast<std::uint32_t>(got) : 0;
        }
    }
    AddChangeLongVariable(kPageCountVariable, static_cast<long>(scan.pages()));

    for (DataBuffer* d = PreparseChunkList(); d != nullptr; d = d->Next) d->ReadIndex = 0;
    if (Tracing(102)) {
        DebugInLogFile("font list collected in preparse (before purging):", 101);
        dump_preparse_font_list();
    }
    purge_preparse_font_list();
    if (Tracing(101)) {
        DebugInLogFile("font list collected in preparse (after purging):", 101);
        dump_preparse_font_list();
    }
    // The definitions carry positions in the held data, and the remapping replays them, so it
    // needs the complete job in memory.
    if (!direct && !mixed && InputCompletelyInMemory() && ps.CONVERTSOFTFONT2ISO && ps.PreparseFontList != nullptr)
        char_remapping(scan.definitions());
    if (ps.WRITEPREPARSECACHE) {
        const std::string path = CachePath();
        if (!path.empty()) writeout_preparse_cache_for_debugging(path.c_str());
    }

    buffer.reset();
    // Back to where the reader stood, or in mixed mode behind the held bytes, where the rest of
    // the job begins.
    Seek(fd, returnTo);
    DebugInLogFile("EXIT PreParse<<<<", 100);
}

bool PreparseNotApplicable() { return ParseStruct != nullptr && PclParse().PREPARSING == 6; }

// Returns the first match from the head, where the scan puts its new records, or null. The record
// belongs to the list.
const PreparseFontRecord* FindPreparseFontRecord(std::int32_t id) {
    if (ParseStruct == nullptr) return nullptr;
    for (const PreparseFontRecord* r = PclParse().PreparseFontList; r != nullptr; r = r->Next)
        if (r->FontId == id) return r;
    return nullptr;
}

bool PreparseFontsKnown() { return ParseStruct != nullptr && PclParse().PreparseFontList != nullptr; }

// A state of 6 is lowered to 0 for the job block, so PreparseAfterJobBlock can tell a fresh
// request (1) from the old refusal. Other states stay, and the returned value must be passed on to
// it.
std::uint8_t PreparseBeforeJobBlock() {
    const std::uint8_t before = PclParse().PREPARSING;
    if (before == 6) PclParse().PREPARSING = 0;
    return before;
}

void PreparseAfterJobBlock(std::uint8_t before) {
    // If 6 became 0 and the block set 1, the pass runs now; if it stayed 0 nothing happens. A
    // state of 5 before the block never starts a second pass here.
    if (before == 6 && PclParse().PREPARSING == 1) PreParsing();
}

}  // namespace qor
