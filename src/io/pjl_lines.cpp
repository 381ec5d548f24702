// The lines of the PJL header of the job that stands at the head of the
// analyse chain: deleting lines by prefix, copying one, inserting finishing
// and setting lines. The job's UEL stands at the start of the head buffer and
// its read position on the UEL's last byte, so the header starts behind it.
#include <cstring>
#include <string>
#include <string_view>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "io/io_fields.h"
#include "io/pjl_job_header.h"
#include "io/pjl_text.h"

namespace qor {

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The job's finishing lines, removed before the program's stapling line goes in.
constexpr std::string_view kFinishingPrefixes[] = {
    "@PJL SET FINISH",
    "@PJL SET STAPLEOPTION",
    "@PJL SET PROCESSINGTYPE",
    "@PJL SET PROCESSINGOPTION",
    "@PJL SET PROCESSINGBOUNDARY",
    "@PJL SET OUTBIN",
    "@PJL SET JOBSTAPLE",
    "@PJL SET AUTOTRAYCHANGE",
    "@PJL SET STAPLE",
    "@PJL SET PUNCH",
    "@PJL SET JOBBOOKLET",
    "@PJL SET PUNCHHOLE",
    "@PJL SET LPUNCH",
    "@PJL SET LSTAPLE",
    "@PJL SET PUNCHNUM",
    "@PJL COMMENT DSSC PRINT STAPLING",
    "@PJL COMMENT DSSC PRINT HOLEPUNCH",
    "@PJL SET OKIPUNCH",
    "@PJL SET OKISTAPLER",
    "@PJL SET OKISADDLESTICH",
    "@PJL COMMENT CANPJL SET STAPLE",
    "@PJL COMMENT CANPJL SET SORTERMODE",
};

constexpr char kOwnJobLine[] = "@PJL JOB NAME=\"QOR_JOB\" DISPLAY=\"MYQORJOB\"\n";

DataBuffer* HeadBuffer() {
    if (ParseStruct == nullptr) return nullptr;
    DataBuffer* buf = IoParse().AnalyseChain;
    if (buf == nullptr || buf->Data == nullptr) return nullptr;
    return buf;
}

std::uint32_t HeaderStart(const DataBuffer* buf) { return buf->HeapAktLen + 1; }

// A line matches a prefix that it begins with. "@PJL JOB" names the whole
// command: a JOBATTR line is no JOB line.
bool LineMatches(const DataBuffer* buf, std::uint32_t p, std::string_view prefix) {
    if (!BytesAtNoCase(buf->Data, buf->HeapLen, p, prefix)) return false;
    if (prefix.size() == 8 && BytesAtNoCase(reinterpret_cast<const std::uint8_t*>(prefix.data()), 8, 0, "@PJL JOB")) {
        const std::uint32_t next = p + 8;
        return next >= buf->HeapLen || buf->Data[next] <= 32;
    }
    return true;
}

std::uint32_t NextLine(const DataBuffer* buf, std::uint32_t p) {
    while (p < buf->HeapLen && buf->Data[p] != kLf) ++p;
    return p < buf->HeapLen ? p + 1 : buf->HeapLen;
}

// The first header line from p on that begins with the prefix, or kNone.
std::uint32_t FindLine(const DataBuffer* buf, std::uint32_t p, std::string_view prefix) {
    while (p + prefix.size() < buf->HeapLen && BytesAt(buf->Data, buf->HeapLen, p, "@PJL")) {
        if (LineMatches(buf, p, prefix)) return p;
        p = NextLine(buf, p);
    }
    return kNone;
}

// An "@PJL" line with nothing behind it but blanks.
bool EmptyLine(const DataBuffer* buf, std::uint32_t p) {
    std::uint32_t q = p + 4;
    if (q < buf->HeapLen && buf->Data[q] == ' ')
        while (q < buf->HeapLen && buf->Data[q] == ' ') ++q;
    return q < buf->HeapLen && buf->Data[q] < 32;
}

std::uint32_t Capacity(const DataBuffer* buf) {
    if (buf->Data != reinterpret_cast<const std::uint8_t*>(buf + 1)) return buf->HeapLen;
    const std::uint64_t block = ts_blocksize(buf);
    const std::uint64_t overhead = sizeof(DataBuffer) + 4;
    return block > overhead ? static_cast<std::uint32_t>(block - overhead) : 0;
}

// Makes the head buffer hold at least need data bytes. The process ends when
// memory is short: the header cannot be written without the room.
DataBuffer* GrowHead(DataBuffer* buf, std::uint32_t need) {
    if (Capacity(buf) >= need) return buf;
    DataBuffer* grown = nullptr;
    if (buf->Data == reinterpret_cast<std::uint8_t*>(buf + 1)) {
        grown = static_cast<DataBuffer*>(ts_realloc(buf, sizeof(DataBuffer) + static_cast<std::uint64_t>(need) + 4));
        if (grown != nullptr) grown->Data = reinterpret_cast<std::uint8_t*>(grown + 1);
    } else if ((grown = GetNewDataBuffer(need)) != nullptr) {
        // Data held elsewhere: the record gets an area of its own.
        std::memcpy(grown->Data, buf->Data, buf->HeapLen);
        grown->Kind = buf->Kind;
        grown->HeapLen = buf->HeapLen;
        grown->HeapAktLen = buf->HeapAktLen;
        grown->ReadIndex = buf->ReadIndex;
        grown->Next = buf->Next;
        ts_free(buf);
    }
    if (grown == nullptr) {
        DebugInLogFile("Realloc Error at AddStapleCommandInPJL", 10);
        ExitProcess(18);
    }
    std::memset(grown->Data + grown->HeapLen, 0, need + 4 - grown->HeapLen);
    IoParse().AnalyseChain = grown;
    return grown;
}

}  // namespace

const char* DeletePJLCommand(const char* prefix) {
    DataBuffer* buf = HeadBuffer();
    if (buf == nullptr || prefix == nullptr) return prefix;
    const std::string_view pre(prefix);
    const bool bare = pre == "@PJL";
    std::uint32_t p = HeaderStart(buf);
    for (;;) {
        p = FindLine(buf, p, pre);
        if (p == kNone) break;
        std::uint32_t lf = p + static_cast<std::uint32_t>(pre.size());
        while (lf < buf->HeapLen && buf->Data[lf] != kLf) ++lf;
        if (lf >= buf->HeapLen) break;  // a line without its end is left alone
        if (bare && !EmptyLine(buf, p)) {
            p = lf + 1;
            continue;
        }
        const std::uint32_t removed = lf + 1 - p;
        std::memmove(buf->Data + p, buf->Data + lf + 1, buf->HeapLen - (lf + 1));
        buf->HeapLen -= removed;
        std::memset(buf->Data + buf->HeapLen, 0, removed);
        LogF(50, "Erasing: %s", prefix);
        p = HeaderStart(buf);
    }
    return prefix;
}

const char* GetPJLCommandArgument(const char* prefix, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return prefix;
    buffer[0] = '\0';
    const DataBuffer* buf = HeadBuffer();
    if (buf == nullptr || prefix == nullptr || size < 3) return prefix;
    const std::uint32_t p = FindLine(buf, HeaderStart(buf), prefix);
    if (p == kNone) return prefix;
    const std::size_t most = size - 2 < 255 ? size - 2 : 255;
    std::size_t n = 0;
    while (p + n < buf->HeapLen && n < most && buf->Data[p + n] != kLf) {
        buffer[n] = static_cast<char>(buf->Data[p + n]);
        ++n;
    }
    buffer[n] = '\n';
    buffer[n + 1] = '\0';
    return prefix;
}

std::int32_t AddStapleCommandInPJL(const char* line, std::uint8_t keep, std::uint8_t afterHeader) {
    DataBuffer* buf = HeadBuffer();
    if (buf == nullptr) return 0;
    std::uint32_t p = HeaderStart(buf);
    if (buf->HeapLen <= p) return 0;
    if (buf->HeapLen > p + 9 && BytesAt(buf->Data, buf->HeapLen, p + 1, kUel.substr(1))) return 0;

    std::string job;
    if (keep == 0) {
        DeletePJLCommand("@PJL");
        for (std::string_view prefix : kFinishingPrefixes) DeletePJLCommand(std::string(prefix).c_str());
        char found[257];
        GetPJLCommandArgument("@PJL JOB", found, sizeof found);
        if (found[0] == '\0') {
            GetPJLCommandArgument("@PJL EOJ", found, sizeof found);
            if (found[0] != '\0') return 0;
            job = kOwnJobLine;
        } else {
            // The copy is taken up to the line end it was given, not to its
            // first zero byte: a JOB line holding one would otherwise come
            // back cut short and without its line end, the inserted line
            // glued onto it.
            const void* end = std::memchr(found, '\n', sizeof found);
            job.assign(found, end != nullptr ? static_cast<const char*>(end) - found + 1 : std::strlen(found));
            DeletePJLCommand("@PJL JOB");
        }
        buf = HeadBuffer();
    }

    if (afterHeader == 1) {
        while (BytesAt(buf->Data, buf->HeapLen, p, "@PJL")) {
            std::uint32_t e = p + 1;
            while (e < buf->HeapLen && buf->Data[e] != kLf && buf->Data[e] != kEsc) ++e;
            if (e >= buf->HeapLen) return 0;
            if (buf->Data[e] == kEsc) {
                p = e;
                break;
            }
            p = e + 1;
            if (p >= buf->HeapLen) return 0;
        }
    }

    const std::string_view inserted = line != nullptr ? std::string_view(line) : std::string_view();
    const std::uint64_t n = job.size() + inserted.size();
    if (n == 0) return 0;
    if (buf->HeapLen + n > 0xFFFFFFF0ull) return 0;
    buf = GrowHead(buf, buf->HeapLen + static_cast<std::uint32_t>(n));
    std::memmove(buf->Data + p + n, buf->Data + p, buf->HeapLen - p);
    std::memcpy(buf->Data + p, job.data(), job.size());
    std::memcpy(buf->Data + p + job.size(), inserted.data(), inserted.size());
    buf->HeapLen += static_cast<std::uint32_t>(n);
    return 1;
}

}  // namespace qor
