/*
 * Keeps a buffer with unread bytes at the head of the analyse chain: refeed data are spliced in
 * front, spent buffers are freed, and when the chain is used up the hold fills the last one. The
 * unread count carries the result to the caller, 0 when nothing came.
 */
#include "road/analyse_feed.h"

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/io_state.h"
#include "road/input_road.h"

namespace qor {

namespace {

// The comparison keeps the unsigned subtraction from wrapping when the read position is at or past
// the end.
std::uint32_t Unread(const DataBuffer* d) { return d->HeapAktLen < d->HeapLen ? d->HeapLen - d->HeapAktLen : 0; }

}  // namespace

void AddReFeedToAnalyseData() {
    BaseParseFields& ps = BaseParse();
    if (ps.ReFeedChain == nullptr) return;
    DataBuffer* last = ps.ReFeedChain;
    while (last->Next != nullptr) last = last->Next;
    last->Next = AnalyseChain();
    SetAnalyseChain(ps.ReFeedChain);
    ps.ReFeedChain = nullptr;
}

void GetNextBufferToAnalyse(std::uint8_t flag) {
    DebugInLogFile("GetNextBufferToAnalyse()", 100);
    if (ReFeedChain() != nullptr) {
        AddReFeedToAnalyseData();
        if (Unread(AnalyseChain()) > 0) {
            SetAnalyseUnreadCount(Unread(AnalyseChain()));
            DebugInLogFile("return GetNextBufferToAnalyse()", 100);
            return;
        }
    }
    DataBuffer* head = AnalyseChain();
    if (head == nullptr) {
        SetAnalyseUnreadCount(0);
        return;
    }
    while (Unread(head) == 0) {
        // A marker's bytes are made now, right behind it.
        if (head->Kind == kKindMadeOnReading) ExpandMarker(head);
        // The last buffer stays in the chain even when spent, as the hold is handed it to fill.
        if (head->Next == nullptr) break;
        DataBuffer* next = head->Next;
        // The chain moves on before the old head is freed, so it does not point at freed memory.
        SetAnalyseChain(next);
        ts_free(head);
        head = next;
    }
    if (Unread(head) > 0) {
        SetAnalyseUnreadCount(Unread(head));
    } else {
        head = g_inputRoad.hold.FillAnalyseHead(head, flag);  // perhaps with a larger data area
        if (head == nullptr) {
            SetAnalyseUnreadCount(0);
            return;
        }
        SetAnalyseUnreadCount(head->HeapLen);
        if (LogLevelActive(100)) LogF(100, "  GetNextBufferToAnalyse received %u Bytes", head->HeapLen);
    }
    if (LogLevelActive(100))
        LogF(100, "  return GetNextBufferToAnalyse(): AktLen %u HeapLen%u", head->HeapAktLen, head->HeapLen);
}

}  // namespace qor
