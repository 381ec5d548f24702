// The page list and the page order at the end of the job.
//
// The list records, for each page, WrittenBytes right after its form feed.
// Reordering rewrites the output file through its descriptor: the job stays
// as it was and the reordered pages follow it; the PJL START value of the
// program's own job line makes the printer skip the old order.
#include "io/page_order.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/interrupt_cleanup.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "io/pjl_job_header.h"
#include "io/port_records.h"

namespace qor {

namespace {

constexpr std::uint32_t kHeadScan = 2046;
constexpr std::uint32_t kReversePiece = 60000;
constexpr std::uint32_t kBookletPiece = 32000;

// The rewritten output is job output: a write that fails is the job's failure.
void WriteOut(int fd, const void* data, std::size_t n) { WriteOutputToDescriptor(fd, data, n); }
void WriteOut(int fd, const std::string& s) { WriteOut(fd, s.data(), s.size()); }

std::size_t ReadAt(int fd, void* out, std::size_t n, off_t at) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(out) + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

// Positions count the bytes handed to the sink; they are file offsets only
// while the file gets those bytes unchanged.
bool OutputIsPlain(const char* what) {
    if (CodecParse().CompressionState != 0 || CodecParse().EncryptOutput != 0) {
        LogF(10, "%s printing switched off: the output is compressed or enciphered", what);
        return false;
    }
    return true;
}

FF_Pos* DropEntry(FF_Pos* entry) {
    FF_Pos* next = entry->Next;
    ts_destroy(entry);
    return next;
}

// Every port record of the types whose file receives the output's bytes.
std::vector<PortStruct*> CopyFiles(std::uint32_t types) {
    std::vector<PortStruct*> files;
    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if ((p->Type & types) != 0 && p->File != nullptr) files.push_back(p);
    }
    return files;
}

// Writes the bytes at the offset (at the end when at is negative) of every
// copy; a copy that misses them is marked as failed.
void WriteToCopies(const std::vector<PortStruct*>& copies, const void* data, std::size_t n, long at) {
    for (PortStruct* p : copies) {
        if (std::fseek(p->File, at >= 0 ? at : 0, at >= 0 ? SEEK_SET : SEEK_END) != 0 ||
            !WritePortFile(p, data, n) || std::fflush(p->File) != 0)
            p->WriteFailed = 1;
    }
}

std::uint32_t SetupHeadLength(const std::uint8_t* data, std::uint32_t length) {
    return GetDataStreamInitialisation(data, length, static_cast<std::uint8_t>(IoParse().FreeEscapeChar),
                                      IoCommands().FREE_ESCAPE);
}

// A piece that more of the span follows ends before the last kEsc near its
// end: the soft-font filter then judges every sequence whole, never as two
// halves of which it would keep the first.
std::uint32_t PieceEnd(const std::uint8_t* piece, std::uint32_t n, bool last) {
    constexpr std::uint32_t kLongestSequence = 255;
    if (last) return n;
    for (std::uint32_t i = n - 1; i > 0 && n - i <= kLongestSequence; --i) {
        if (piece[i] == kEsc) return i;
    }
    return n;
}

// Copies [start, end) of the file read through 'from' to the descriptor 'to'
// (at its current offset) in pieces, without soft-font downloads; a span that
// starts at 0 loses the job's set-up head, and when the head ends inside a
// combined sequence the rest of that sequence is begun again (kEsc & l 6 d 3 E
// for kEsc & l 26 a 0 o 6 d 3 E), so that it is not printed as text. The
// unchanged pieces also go to the copies. False when memory for a piece
// cannot be had.
bool CopySpan(int from, int to, std::uint32_t start, std::uint32_t end, std::uint32_t pieceSize,
              const std::vector<PortStruct*>& copies, std::uint32_t dropLastBytes) {
    std::int32_t state = 0;
    std::uint8_t kind = 0;
    std::uint32_t skip = 0;
    if (end < start + dropLastBytes) return true;
    end -= dropLastBytes;
    for (std::uint32_t at = start; at < end;) {
        std::uint32_t n = std::min(pieceSize, end - at);
        auto* piece = static_cast<std::uint8_t*>(ts_malloc(n));
        if (piece == nullptr) return false;
        n = static_cast<std::uint32_t>(ReadAt(from, piece, n, at));
        if (n == 0) {
            ts_free(piece);
            break;
        }
        n = PieceEnd(piece, n, at + n >= end);
        std::uint32_t first = skip;
        if (at == 0) {
            const std::uint32_t head = SetupHeadLength(piece, n);
            if (head >= first && head < n) {
                const std::uint32_t open = SequenceOpenAtHeadEnd(piece, head);
                if (open < head) DoWriteWithoutSoftFontHeader(to, piece + open, 3, 0, state, kind);
            }
            first = std::max(first, head);
        }
        if (first > n) first = n;
        skip = DoWriteWithoutSoftFontHeader(to, piece, n, first, state, kind);
        WriteToCopies(copies, piece, n, -1);
        ts_free(piece);
        at += n;
    }
    return true;
}

std::uint32_t PageCount() {
    std::int32_t count = GetIntVariable("#ACCTOTALPAGES#");
    return count < 0 ? 0 : static_cast<std::uint32_t>(count);
}

}  // namespace

bool PatchPjlStart(std::string& head, std::uint32_t count) {
    std::size_t at = head.find("START=1");
    if (at == std::string::npos) return false;
    std::string digits = std::to_string(count);
    std::size_t value = at + 6;
    std::size_t room = 1;
    while (value + room < head.size() && head[value + room] == ' ') ++room;
    if (digits.size() > room) return false;
    head.replace(value, digits.size(), digits);
    return true;
}

void AddPageBreaktoList() {
    if (ParseStruct == nullptr) return;
    FF_Pos* entry = ts_create<FF_Pos>();
    if (entry == nullptr) {
        IoParse().REVERSE_PRINTING = 0;
        DebugInLogFile("Malloc == NULL at FormFeedPos", 100);
        return;
    }
    entry->Position = IoParse().WrittenBytes;
    entry->Next = IoParse().structFF_Pos;
    IoParse().structFF_Pos = entry;
}

void FreePageBreakList() {
    if (ParseStruct == nullptr) return;
    while (IoParse().structFF_Pos != nullptr) IoParse().structFF_Pos = DropEntry(IoParse().structFF_Pos);
}

void CheckForEvenOddPages() {
    if (ParseStruct == nullptr) return;
    std::int32_t count = GetIntVariable("#ACCTOTALPAGES#");
    if (!LogLineIdle(100, 0))  // a short line at every job's end: formatted only when logged
        LogF(100, "CheckForEvenOddPages Flag Even: %u Odd: %u PCount %i", IoParse().ALLWAYSEVENAMOUNTOFPAGES,
             IoParse().ALLWAYSODDAMOUNTOFPAGES, count);
    auto addPage = [count]() {
        PageEmptied();
        const std::uint8_t formFeed = '\f';
        AddOutString(1, &formFeed, 1);
        AddChangeIntVariable("#ACCTOTALPAGES#", count + 1);
        AddPageBreaktoList();
    };
    if (IoParse().ALLWAYSEVENAMOUNTOFPAGES) {
        if (count > 0 && count % 2 == 1) {
            LogF(100, "Additional FormFeed added to make pages even count %u", static_cast<unsigned>(count));
            addPage();
        }
        IoParse().ALLWAYSEVENAMOUNTOFPAGES = 0;
    } else if (IoParse().ALLWAYSODDAMOUNTOFPAGES) {
        if (count > 0 && count % 2 == 0) {
            LogF(100, "Additional FormFeed added to make pages odd count %u", static_cast<unsigned>(count));
            addPage();
        }
        IoParse().ALLWAYSODDAMOUNTOFPAGES = 0;
    }
}

void DoReversePrinting() {
    if (ParseStruct == nullptr || Commands == nullptr || IoParse().REVERSE_PRINTING != 1) return;
    std::uint32_t count = PageCount();
    if (IoParse().structFF_Pos == nullptr || count < 2) {
        DebugInLogFile("Reverse Printing: structFF_Pos == NULL || ACCTOTALPAGES < 2", 50);
        return;
    }
    if (!OutputIsPlain("Reverse")) {
        IoParse().REVERSE_PRINTING = 0;
        return;
    }
    OutputWriteBufferToFile();
    const int fd = OutputHandle();
    if (fd < 0) return;

    std::string head(kHeadScan, '\0');
    head.resize(ReadAt(fd, head.data(), head.size(), 0));
    if (head.find("START=1") == std::string::npos) {
        DebugInLogFile("Reverse Printing PJL START Command not found", 10);
        return;
    }
    // The job line leaves blanks behind START=1; a count that does not fit
    // them would need the whole file moved, so it is refused.
    if (!PatchPjlStart(head, count)) {
        LogF(10, "Reverse Printing: page count %u does not fit the PJL START value", count);
        return;
    }
    LogF(50, "Reverse start printing on page %u", count);
    std::vector<PortStruct*> copies = CopyFiles(OUTARCHIVE | DEBUG_OUTDATA);
    if (::lseek(fd, 0, SEEK_SET) == 0) {
        WriteOut(fd, head);
    } else {
        RecordOutputFailure("reverse printing: the output file cannot be positioned");
    }
    WriteToCopies(copies, head.data(), head.size(), 0);

    const off_t end = ::lseek(fd, 0, SEEK_END);
    FF_Pos*& list = IoParse().structFF_Pos;
    std::string tail;
    if (static_cast<off_t>(list->Position) < end) {
        std::size_t n = static_cast<std::size_t>(end - list->Position);
        auto* block = static_cast<char*>(ts_malloc(n));
        if (block == nullptr) {
            DebugInLogFile("Error malloc Reverse Printing", 10);
        } else {
            tail.assign(block, ReadAt(fd, block, n, list->Position));
            ts_free(block);
        }
    }
    const bool duplex = IoParse().REVERSE_PRINTING_DUPLEX != 0;
    list = DropEntry(list);
    if (duplex && list != nullptr) list = DropEntry(list);

    while (list != nullptr) {
        std::uint32_t stop = list->Position;
        const FF_Pos* behind = list->Next;
        if (duplex && behind != nullptr) behind = behind->Next;
        std::uint32_t start = behind != nullptr ? behind->Position : 0;
        ::lseek(fd, 0, SEEK_END);
        if (!CopySpan(fd, fd, start, stop, kReversePiece, copies, 0)) {
            DebugInLogFile("Error malloc Reverse Printing Diff", 10);
        }
        list = DropEntry(list);
        if (duplex && list != nullptr) list = DropEntry(list);
    }
    ::lseek(fd, 0, SEEK_END);
    if (!tail.empty()) {
        WriteOut(fd, tail);
        WriteToCopies(copies, tail.data(), tail.size(), -1);
    }
    if (IoParse().QOR_ET_Mode == 0) SendEndOfQOR_Job();
    DebugInLogFile("Reverse Printing done", 50);
}

void DoBookletPrinting() {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    if (IoParse().REVERSE_PRINTING != 1 || IoParse().BOOKLET_PRINTING != 1) return;
    IoParse().REVERSE_PRINTING = 0;
    std::uint32_t count = PageCount();
    if (IoParse().structFF_Pos == nullptr || count <= 1) {
        DebugInLogFile("Booklet Printing: structFF_Pos == NULL || ACCTOTALPAGES < 2", 50);
        return;
    }
    if (!OutputIsPlain("Booklet")) return;
    auto* work = static_cast<std::uint8_t*>(ts_malloc(kBookletPiece));
    if (work == nullptr) {
        DebugInLogFile("Error malloc Booklet Printing", 10);
        return;
    }
    OutputWriteBufferToFile();
    const int fd = OutputHandle();

    // The copy gets a name of its own beside the output file.
    char outName[255];
    GetVariable("#OUT_QOR_FILENAME#", outName, sizeof outName);
    std::string pattern = std::string(outName[0] ? outName : OutputFileName().c_str()) + ".XXXXXX";
    int copy = -1;
    std::int32_t copySlot = -1;
    if (fd >= 0) {
        const InterruptsDeferred deferred;
        copy = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (copy >= 0) copySlot = RemoveOnInterrupt(pattern.c_str());
    }
    bool copied = copy >= 0;
    for (off_t at = 0; copied;) {
        std::size_t n = ReadAt(fd, work, kBookletPiece, at);
        if (n == 0) break;
        // A booklet made from part of the job would lose pages.
        if (!WriteAllBytes(copy, work, n)) {
            LogF(10, "Booklet Printing: copy %s failed, errno %u", pattern.c_str(), static_cast<unsigned>(errno));
            copied = false;
        }
        at += static_cast<off_t>(n);
    }
    if (copy < 0 && fd >= 0) {
        LogF(10, "Open read error Booklet %s errno %u", pattern.c_str(), static_cast<unsigned>(errno));
    }

    if (copied) {
        // First page first, and the number of pages recorded.
        FF_Pos* reversed = nullptr;
        std::uint32_t n = 0;
        for (FF_Pos* e = IoParse().structFF_Pos; e != nullptr;) {
            FF_Pos* next = e->Next;
            e->Next = reversed;
            reversed = e;
            e = next;
            ++n;
        }
        IoParse().structFF_Pos = reversed;
        std::vector<std::uint32_t> ends;
        for (FF_Pos* e = reversed; e != nullptr; e = e->Next) ends.push_back(e->Position);
        if (count != n) DebugInLogFile("Error: Booklet Printing VARIABLE_ACCTOTALPAGES != AmountOfStoredPages", 50);
        if (n % 2 == 1) ++n;

        if (::lseek(fd, 0, SEEK_SET) != 0)
            RecordOutputFailure("booklet printing: the output file cannot be positioned");
        WriteOut(fd, PclText([&](PclWriter& w) {
                     w.Uel().Raw("@PJL JOB NAME=\"QOR_JOB\" START=").Number(static_cast<int>(n + 1));
                     w.Raw(" DISPLAY=\"MY QOR JOB\"\n");
                 }));
        DoAddTovarinNoteAfterUEL(fd, nullptr, 0);
        if (!IoParse().BOOKLET_STAPLE.empty()) {
            char staple[510];
            std::snprintf(staple, sizeof staple, "%s", IoParse().BOOKLET_STAPLE.c_str());
            ReplaceVariablesInString(staple, 0, sizeof staple);
            std::uint32_t len = ConvertFromHexToAscii(0, staple);
            WriteOut(fd, staple, len);
        }
        WriteOut(fd, std::string("@PJL ENTER LANGUAGE=PCL\n"));
        for (off_t at = 0;;) {
            std::size_t got = ReadAt(copy, work, kBookletPiece, at);
            if (got == 0) break;
            WriteOut(fd, work, got);
            at += static_cast<off_t>(got);
        }
        WriteOut(fd, PclText([](PclWriter& w) { w.Page().Tray(kNoValue); }));

        std::uint32_t page = IoParse().QOR_ActualPrintPageNumber;
        std::uint32_t copyNumber = IoParse().QOR_ActualCopyNumber;
        IoParse().QOR_ActualPrintPageNumber = 9998;
        IoParse().QOR_ActualCopyNumber = 1;
        AddPrintCommands(3, 0, 0, 0);
        IoParse().QOR_ActualPrintPageNumber = page;
        IoParse().QOR_ActualCopyNumber = copyNumber;
        for (DataBuffer* d = ReFeedChain(); d != nullptr; d = d->Next) {
            if (d->HeapLen > d->HeapAktLen) WriteOut(fd, d->Data + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
        }
        FreeDataBufferChain(ReFeedChain());
        ReFeedChain() = nullptr;

        if (n % 4 != 0) n += 4 - n % 4;
        const std::vector<PortStruct*> none;
        for (std::uint32_t s = 0; s < n / 4; ++s) {
            const std::uint32_t order[4] = {n - 2 * s, 2 * s + 1, 2 * s + 2, n - 2 * s - 1};
            for (int k = 0; k < 4; ++k) {
                if (k == 1 || k == 3) {
                    int x = k == 1 ? -IoParse().BOOKLET_XMOVE : IoParse().BOOKLET_XMOVE;
                    // The page is turned: its x move is the vertical offset of the registration.
                    WriteOut(fd, PclText([&](PclWriter& w) { w.Page().TopOffset(x).LeftOffset(IoParse().BOOKLET_YMOVE); }));
                }
                std::uint32_t p = order[k];
                if (p >= 1 && p <= ends.size()) {
                    std::uint32_t start = p == 1 ? 0 : ends[p - 2];
                    CopySpan(copy, fd, start, ends[p - 1], kBookletPiece, none, 1);
                }
                if (k == 1 || k == 3) {
                    WriteOut(fd, PclText([](PclWriter& w) {
                                 w.Page().TopOffset(kNoValue).LeftOffset(kNoValue);
                                 w.Cursor().ToX(kNoValue).ToY(kNoValue);
                                 w.Byte('\f');
                             }));
                }
            }
        }
        ::close(copy);
        ::unlink(pattern.c_str());
        ForgetOnInterrupt(copySlot);
        WriteOut(fd, PclText([](PclWriter& w) { w.Uel().Raw("@PJL EOJ NAME=\"QOR_JOB\"\n").Uel(); }));
    } else if (copy >= 0) {
        ::close(copy);
        ::unlink(pattern.c_str());
        ForgetOnInterrupt(copySlot);
    }

    const std::vector<PortStruct*> archives = CopyFiles(OUTARCHIVE);
    if (!archives.empty() && fd >= 0) {
        for (off_t at = 0;;) {
            std::size_t got = ReadAt(fd, work, kBookletPiece, at);
            if (got == 0) break;
            WriteToCopies(archives, work, got, static_cast<long>(at));
            at += static_cast<off_t>(got);
        }
    }
    ts_free(work);
}

}  // namespace qor
