/*
 * Gives the command language and the job front end small access functions to the filter's job
 * state, which the byte dispatch reads and changes in the same fields. Most calls test for the
 * parse or command record first and do nothing, or return a neutral value, while there is none.
 * Beyond plain flags, the code hands over the escape sequence being collected, either to the
 * output, to the refeed chain or to a caller's buffer, and owns the list of texts to insert on
 * pages, which grows entry by entry and is freed at the end.
 */
#include "pcl/command_state_services.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "pcl/pcl_fields.h"

namespace qor {

// The added-pages flag goes back to 0 as well. The request to place the first-page commands again,
// the form-feed counts and the insert list are not touched here.
void ResetFilterCommandState() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    ps.QOR_SuppressPage = 0;
    ps.QOR_FormNumber = 0;
    ps.QOR_SkipPageCounter = 0;
    ps.QOR_StapleCode = 0;
    ps.QOR_FirstPageInsertPos = 0;
    ps.QOR_FirstPageDone = 0;
    ps.QOR_PendingPageRepeats = 0;
    ps.QOR_ECommandFlag = 0;
}

void StartFilterCopy() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    // Ends only a skip marked as started by the job itself; a skip with another cause stays in
    // force, and its page counter is kept.
    if (ps.SkipUntilEndByJob != 0) {
        SetSkipUntilEnd(0);
        ps.QOR_SkipPageCounter = 0;
        ps.SkipUntilEndByJob = 0;
    }
    // SequenceOutputStep leaves 'c' here once the commands are placed, and FirstPageLookAhead
    // returns at once on 'c'. Without this reset the next copy would get no look-ahead.
    ps.FirstPageInsertState = 0;
    ps.QOR_FirstPageDone = 0;
}

std::int32_t FilterFormNumber() { return ParseStruct != nullptr ? PclParse().QOR_FormNumber : 0; }

void SetFilterFormNumber(std::int32_t number) {
    if (ParseStruct != nullptr) PclParse().QOR_FormNumber = number;
}

void ForgetMacrosSentInOutput() {
    if (ParseStruct != nullptr) PclParse().LoadedMacroIds.Clear();
}

// FirstPageLookAhead works only while the position is 4; with another value it returns without
// deciding anything.
void SetFirstPageInsertPos(std::int32_t position) {
    if (ParseStruct != nullptr) PclParse().QOR_FirstPageInsertPos = position;
}

bool JobConfigurationOpen() { return ParseStruct != nullptr && PclParse().IniHandlerStarted == 1; }

void SetTwoOfFiveAutoLengthAdjustment() {
    if (Commands != nullptr) PclCommands().AUTOLENAJUSTMENT_2OF5 = 1;
}
std::int32_t FirstPageInsertPos() { return ParseStruct != nullptr ? PclParse().QOR_FirstPageInsertPos : 0; }


void SetFilterPageSuppressed(bool on) {
    if (ParseStruct != nullptr) PclParse().QOR_SuppressPage = on ? 1 : 0;
}

void MoveInsertOnPageCounters(std::int32_t delta) {
    if (ParseStruct == nullptr) return;
    for (InsertOnPageEntry* e = PclParse().InsertOnPageList; e != nullptr; e = e->Next) {
        // A counter at 0 stays there when lowered, so down and up do not cancel out: counters 2
        // and 0 become 1 and 0 with -1, then 2 and 1 with +1.
        if (delta < 0 && e->page_break_counter_current <= 0) continue;
        e->page_break_counter_current += delta;
    }
}

bool TakeFormFeedInsertDue(bool before) {
    if (ParseStruct == nullptr) return false;
    std::uint8_t& count = before ? PclParse().InsertBeforeFormFeedCount : PclParse().InsertAfterFormFeedCount;
    // The count is an unsigned byte: lowering it at 0 would wrap to 255 and make 255 texts due.
    if (count == 0) return false;
    --count;
    return true;
}

void SetFilterCopyCount(std::int32_t copies) {
    if (ParseStruct != nullptr) PclParse().Copies = copies;
}

std::int32_t FilterLogicalOperation() { return ParseStruct != nullptr ? PclParse().LogicalOperation : 252; }

void SetRegistrationOffset(bool top, std::int32_t value) {
    if (Commands == nullptr) return;
    (top ? PclCommands().QOR_TopOffsetAddition : PclCommands().QOR_LeftOffsetAddition) = value;
}

void ClearRegistrationOffsets() {
    SetRegistrationOffset(false, 0);
    SetRegistrationOffset(true, 0);
}

void MarkMacroIdSentInOutput(std::uint32_t id) {
    // The test keeps an id from being listed twice.
    if (ParseStruct != nullptr && !PclParse().LoadedMacroIds.Contains(id)) PclParse().LoadedMacroIds.Add(id);
}

std::int32_t PageStartTextMethod() {
    if (ParseStruct == nullptr) return 0;
    const PclParseFields& ps = PclParse();
    if (ps.TextParsingMethod == 83 && ps.SAP_UNICODE != 0) return 0;
    return ps.TextParsingMethod;
}

bool FilterMacroDefinitionOpen() { return Commands != nullptr && PclCommands().MacroDepth != 0; }

// Sets the depth to 0 whatever it was, so nested definitions are closed together.
void ClearFilterMacroDefinition() {
    if (Commands != nullptr) PclCommands().MacroDepth = 0;
}

bool FilterPageHasContent() { return ParseStruct != nullptr && PclParse().PageHasContent != 0; }

void ClearFilterPageContent() {
    if (ParseStruct != nullptr) PclParse().PageHasContent = 0;
}

// The dispatch clears this flag again as soon as it recognises a valid escape sequence.
void SetFilterOutsideJob(bool outside) {
    if (ParseStruct != nullptr) PclParse().PjlHeaderText = outside ? 1 : 0;
}

namespace {

// EscKey keeps its old value; StartSequence sets it anew before the next sequence is collected.
void ResetCollector(PclParseFields& ps) {
    ps.EscSEQCount = 0;
    ps.EscSEQ[0] = 0;
    ps.EscActive = 0;
    ps.EscConfirmed = 0;
    ps.EscFreeEscape = 0;
}

}  // namespace

// Writes the bytes as collected, bypassing SequenceOutputStep: no zero value is shortened, the
// free escape character is not replaced by ESC, and PRINTONLYASCII is not consulted.
void WriteCollectedSequence() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    if (ps.EscSEQCount == 0) return;
    AddOutSequence(ps.EscSEQ, ps.EscSEQCount > 255 ? 255 : ps.EscSEQCount);
    ResetCollector(ps);
}

void FeedBackCollectedSequence() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    if (ps.EscSEQCount == 0) return;
    AddStringToReFeed(ps.EscSEQ, ps.EscSEQCount > 255 ? 255 : ps.EscSEQCount, nullptr, 0, 0);
    // The collector must be empty before the bytes are read again; otherwise StartSequence could
    // write the held bytes in addition to the ones fed back.
    ResetCollector(ps);
}

void TakeHeldPageSequence(char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = '\0';
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    // For any other sequence out stays empty and the collector keeps what it holds.
    if (ps.EscSEQCount < 3 || ps.EscSEQ[0] != 0x1B || ps.EscSEQ[1] != '&' || ps.EscSEQ[2] != 'l') return;
    std::size_t n = 0;
    const auto put = [&](std::uint8_t c) {
        // Keeps one byte for the closing zero. Bytes that no longer fit are dropped from out, yet
        // still count as taken from the buffer.
        if (n + 1 < size) out[n++] = static_cast<char>(c);
    };
    const std::uint32_t held = ps.EscSEQCount > 255 ? 255 : ps.EscSEQCount;
    for (std::uint32_t i = 0; i < held; ++i) put(ps.EscSEQ[i]);
    // The rest of the sequence still waits in the analyse buffer, behind the
    // byte being handled.
    DataBuffer* buf = AnalyseChain();
    // Only the head buffer is searched. If it ends before a capital letter, what it held is taken
    // and the collector is reset all the same.
    if (buf != nullptr && buf->Data != nullptr && buf->HeapAktLen < buf->HeapLen) {
        // The byte at the read position is already in EscSEQ, so copying starts one behind it.
        std::uint32_t pos = buf->HeapAktLen + 1;
        const std::uint32_t start = pos;
        bool ended = false;
        while (pos < buf->HeapLen && !ended) {
            const std::uint8_t c = buf->Data[pos++];
            put(c);
            if (c >= 'A' && c <= 'Z') {
                // A following ESC "&l" that chains on directly is taken along.
                if (pos + 3 <= buf->HeapLen && buf->Data[pos] == 0x1B && buf->Data[pos + 1] == '&' &&
                    buf->Data[pos + 2] == 'l') {
                    put(buf->Data[pos]);
                    put(buf->Data[pos + 1]);
                    put(buf->Data[pos + 2]);
                    pos += 3;
                } else {
                    ended = true;
                }
            }
        }
        ps.AnalysedByteCount += pos - start;
        buf->HeapAktLen = pos - 1;  // the byte loop steps past the last byte taken
    }
    out[n] = '\0';
    ResetCollector(ps);
}

// Any slot other than 0 means the primary font. There is no fallback record to refer to, so the
// parse state must exist before the call.
FontSelection& FilterFontSlot(int slot) { return PclParse().Fonts[slot == 0 ? 0 : 1]; }

void ResetFilterHmi() {
    if (ParseStruct != nullptr) PclParse().Hmi = 0.0f;
}

bool FilterEraseAllPjl() { return ParseStruct != nullptr && PclParse().ERASEALLPJL != 0; }
std::int32_t FilterOnLoadErrorMacroId() { return ParseStruct != nullptr ? PclParse().ONLOADERRORMACROID : 0; }
bool FilterFastMacroLoading() { return ParseStruct != nullptr && PclParse().FASTMACROLOADING != 0; }

bool FilterFirstPageDone() { return ParseStruct != nullptr && PclParse().QOR_FirstPageDone != 0; }

void SetFilterFirstPageDone(bool done) {
    if (ParseStruct != nullptr) PclParse().QOR_FirstPageDone = done ? 1 : 0;
}

// PrinterReset sets this request when #RESET_PAGECOUNT# is not 0, where the page number is not set
// back to 1.
bool FilterFirstPageAgain() { return ParseStruct != nullptr && PclParse().QOR_FirstPageAgain != 0; }

void ClearFilterFirstPageAgain() {
    if (ParseStruct != nullptr) PclParse().QOR_FirstPageAgain = 0;
}

std::int32_t FilterPendingPageRepeats() { return ParseStruct != nullptr ? PclParse().QOR_PendingPageRepeats : 0; }

void ChangeFilterPendingPageRepeats(std::int32_t count) {
    if (ParseStruct == nullptr) return;
    std::int32_t& pending = PclParse().QOR_PendingPageRepeats;
    // Added in 64 bits and then limited, since overflow of a signed 32-bit sum is undefined. The
    // result may fall below zero: 1 changed by -3 gives -2.
    const std::int64_t changed = std::int64_t{pending} + count;
    pending = static_cast<std::int32_t>(std::clamp<std::int64_t>(changed, INT32_MIN, INT32_MAX));
}

void SetFilterAddedPagesStarted(bool on) {
    if (ParseStruct != nullptr) PclParse().QOR_ECommandFlag = on ? 1 : 0;
}

void SetFilterStapleCode(std::int32_t code) {
    if (ParseStruct != nullptr) PclParse().QOR_StapleCode = code;
}

std::int32_t FilterStapleCode() { return ParseStruct != nullptr ? PclParse().QOR_StapleCode : 0; }

bool AddInsertOnPageEntry(const char* text, std::int32_t targetPage, std::uint32_t topOfPage) {
    if (ParseStruct == nullptr || text == nullptr) return false;
    auto* entry = ts_create<InsertOnPageEntry>();
    if (entry == nullptr) return false;
    // A longer text is cut to one byte less than the field.
    std::strncpy(entry->valueToBeInserted, text, sizeof entry->valueToBeInserted - 1);
    entry->TargetPage = targetPage;
    // The counter starts at the target page and is what MoveInsertOnPageCounters changes;
    // TargetPage keeps the number asked for.
    entry->page_break_counter_current = targetPage;
    entry->top_of_page = topOfPage;
    entry->Next = PclParse().InsertOnPageList;
    PclParse().InsertOnPageList = entry;
    return true;
}

void FreeTriggerInsertLists() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    while (InsertOnPageEntry* e = ps.InsertOnPageList) {
        // The head moves on before the entry is destroyed, so the list never points at freed
        // memory.
        ps.InsertOnPageList = e->Next;
        ts_destroy(e);
    }
    // The pending pointer is only cleared, not freed separately.
    ps.InsertOnPagePending = nullptr;
}

}  // namespace qor
