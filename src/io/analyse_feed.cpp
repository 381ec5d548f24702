// The feed of the PCL filter: the refeed chain in front of the unread analyse
// chain, then new data from the job front end.
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/input_reader.h"
#include "io/input_reader_parts.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"

namespace qor {

namespace {

std::uint32_t Unread(const DataBuffer* d) { return d->HeapAktLen < d->HeapLen ? d->HeapLen - d->HeapAktLen : 0; }

std::uint8_t* OwnData(DataBuffer* d) { return reinterpret_cast<std::uint8_t*>(d + 1); }

}  // namespace

void AddReFeedToAnalyseData() {
    BaseParseFields& ps = BaseParse();
    if (ps.ReFeedChain == nullptr) return;
    DataBuffer* last = ps.ReFeedChain;
    while (last->Next != nullptr) last = last->Next;
    last->Next = IoParse().AnalyseChain;
    IoParse().AnalyseChain = ps.ReFeedChain;
    ps.ReFeedChain = nullptr;
}

void GetNextBufferToAnalyse(std::uint8_t flag) {
    IoParseFields& ps = IoParse();
    DebugInLogFile("GetNextBufferToAnalyse()", 100);
    if (ReFeedChain() != nullptr) {
        AddReFeedToAnalyseData();
        if (Unread(ps.AnalyseChain) > 0) {
            ps.AnalyseUnreadCount = Unread(ps.AnalyseChain);
            DebugInLogFile("return GetNextBufferToAnalyse()", 100);
            return;
        }
    }
    DataBuffer* head = ps.AnalyseChain;
    if (head == nullptr) {
        ps.AnalyseUnreadCount = 0;
        return;
    }
    while (Unread(head) == 0) {
        // A marker's bytes are made now, right behind it.
        if (head->Kind == kKindMadeOnReading) ExpandMarker(head);
        if (head->Next == nullptr) break;
        ps.AnalyseChain = head->Next;
        ts_free(head);
        head = ps.AnalyseChain;
    }
    if (Unread(head) > 0) {
        ps.AnalyseUnreadCount = Unread(head);
    } else {
        head->HeapAktLen = 0;
        head->HeapLen = 0;
        head->Kind = 0;
        head->Data = nullptr;
        FrontEndData(flag);
        head = ps.AnalyseChain;  // the front end may have given it a larger data area
        if (head == nullptr) {
            ps.AnalyseUnreadCount = 0;
            return;
        }
        head->Data = OwnData(head);
        ps.AnalyseUnreadCount = head->HeapLen;
        if (LogLevelActive(100)) LogF(100, "  GetNextBufferToAnalyse received %u Bytes", head->HeapLen);
    }
    if (LogLevelActive(100))
        LogF(100, "  return GetNextBufferToAnalyse(): AktLen %u HeapLen%u", head->HeapAktLen, head->HeapLen);
}

}  // namespace qor
