// The program's private in-band commands. They are written into the job by
// the program itself (page-break markers of the pre-parser, the command
// language's page commands) or by the application that made the job, obeyed
// here and, except ESC ) s -999 Z, removed from the output.
#include "pcl/private_commands.h"

#include <cstring>
#include <string>

#include "barcode/barcode_services.h"
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/char_conversion_table.h"
#include "config/config_state.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "pcl/command_language_calls.h"
#include "pcl/escape_helpers.h"
#include "pcl/handler_support.h"
#include "pcl/pcl_fields.h"
#include "pcl/variable_table.h"

namespace qor {

namespace {

constexpr std::int32_t kSkipEverything = 100000000;

// ESC ) s -1986 Z: the texts waiting for the top of the first page.
void InsertTopOfFirstPage() {
    DataBuffer* last = nullptr;
    for (const InsertOnPageEntry* e = PclParse().InsertOnPageList; e != nullptr; e = e->Next)
        if (e->page_break_counter_current == 0 && e->top_of_page != 0) last = FeedInsert(*e, last);
}

// ESC ) s -1985 Z: a page break of the job held in memory.
void PageBreakMarker() {
    DebugInLogFile("Page Break encountered", 100);
    const std::int64_t offset = static_cast<std::int64_t>(ActualPrintPageNumber()) -
                                static_cast<std::int64_t>(PclParse().additionalPageBreakCount);
    LogF(101, "QOR_ActualPrintPageNumber=%u, additionalPageBreakCount=%u -> offset=%d", ActualPrintPageNumber(),
         PclParse().additionalPageBreakCount, static_cast<int>(offset));
    if (offset < 0) return;
    if (PclParse().InsertOnPageList == nullptr) {
        DebugInLogFile("Page Break list is empty", 101);
        return;
    }
    // Every page break walks every entry: their traces are formatted only
    // where they are written, or where a long text makes an error line of one.
    constexpr std::size_t kShortEnough = 160;
    const bool traced = LogLevelActive(101);
    DataBuffer* last = nullptr;
    for (InsertOnPageEntry* e = PclParse().InsertOnPageList; e != nullptr; e = e->Next) {
        if (traced || std::strlen(e->valueToBeInserted) > kShortEnough)
            LogF(101, "elem in list: page_break_counter_current = %u, valueToBeInserted=%s",
                 static_cast<unsigned>(e->page_break_counter_current), e->valueToBeInserted);
        if (traced) LogF(101, "  top_of_page=%u", e->top_of_page);
        if (e->page_break_counter_current != offset) continue;
        if (e->top_of_page == 0) {
            LogF(50, "inserting value: %s", e->valueToBeInserted);
            last = FeedInsert(*e, last);
        } else if (PclParse().InsertOnPagePending == nullptr) {
            PclParse().InsertOnPagePending = e;  // fed after the next form feed
        }
    }
}

void AndIntVariable(const char* name, std::int32_t mask) { AddChangeIntVariable(name, GetIntVariable(name) & mask); }

void RaiseCount(std::uint8_t& count) {
    if (count < 255) ++count;
}

// The character conversion table's selection or deselection sequence takes
// the place of the collected one.
EscEnd ReplaceByTableSequence(const char* replacement, std::uint8_t c) {
    PclParseFields& p = PclParse();
    const std::size_t n = std::strlen(replacement);
    if (n == 0) return DropWholeSequence();
    if (IsParameterLetter(c)) {
        // Further parameters follow: the replacement goes out now and the
        // collection goes on without this parameter.
        WriteOut(1, std::string_view(replacement, n));
        EraseLastSequence(0);
        return EscEnd::Done;
    }
    std::memcpy(p.EscSEQ, replacement, n);
    p.EscSEQ[n] = 0;
    p.EscSEQCount = static_cast<std::uint32_t>(n);
    p.EscActive = 0;  // the tail writes the replacement as a complete sequence
    p.EscConfirmed = 1;
    return EscEnd::Tail;
}

// Replaces every refeed buffer behind after by one whose secret values are
// masked.
void MaskRefeedBuffersAfter(DataBuffer* after) {
    BaseParseFields& ps = BaseParse();
    DataBuffer** link = after == nullptr ? &ps.ReFeedChain : &after->Next;
    while (*link != nullptr) {
        DataBuffer* d = *link;
        const std::string_view text(reinterpret_cast<const char*>(d->Data) + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
        const std::string masked = MaskSecretLines(text);
        if (masked != text) {
            DataBuffer* replacement = GetNewDataBuffer(static_cast<std::uint32_t>(masked.size()));
            if (replacement == nullptr) {
                // Rather no listing than one showing a secret.
                *link = d->Next;
                d->Next = nullptr;
                FreeDataBufferChain(d);
                DebugInLogFile("Configuration listing dropped: no memory to mask it", 10);
                continue;
            }
            std::memcpy(replacement->Data, masked.data(), masked.size());
            replacement->HeapLen = static_cast<std::uint32_t>(masked.size());
            replacement->Kind = d->Kind;
            replacement->Next = d->Next;
            d->Next = nullptr;
            FreeDataBufferChain(d);
            *link = replacement;
            d = replacement;
        }
        link = &d->Next;
    }
}

// The configuration keys that define variables.
bool IsVariableKey(std::string_view key) {
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    if (key.size() != 8) return false;
    for (std::size_t i = 0; i < 8; ++i)
        if ((key[i] & ~0x20) != "VARIABLE"[i]) return false;
    return true;
}

DataBuffer* LastRefeedBuffer() {
    DataBuffer* d = ReFeedChain();
    while (d != nullptr && d->Next != nullptr) d = d->Next;
    return d;
}

}  // namespace

DataBuffer* FeedInsert(const InsertOnPageEntry& entry, DataBuffer* last) {
    char text[510];
    strcpy_s(text, sizeof text, entry.valueToBeInserted);
    if (text[0] == '\0') return last;
    ReplaceVariablesInString(text, 0, sizeof text);
    const std::uint32_t length = ConvertFromHexToAscii(1, text);
    DataBuffer* fed = AddStringToReFeed(text, length, nullptr, 0, 0, last);
    return fed != nullptr ? fed : last;
}

std::string MaskSecretLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(from, end - from);
        from = end;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            out.append(line);
            continue;
        }
        // The value starts after the '=', or, for a variable the key defines
        // ("VARIABLE=name:value"), after the ':' behind the variable's name.
        std::size_t valueStart = std::string_view::npos;
        if (NameHoldsSecret(line.substr(0, eq))) {
            valueStart = eq + 1;
        } else if (IsVariableKey(line.substr(0, eq))) {
            const std::size_t colon = line.find(':', eq + 1);
            if (colon != std::string_view::npos && NameHoldsSecret(line.substr(eq + 1, colon - eq - 1)))
                valueStart = colon + 1;
        }
        if (valueStart == std::string_view::npos) {
            out.append(line);
            continue;
        }
        std::size_t valueEnd = line.size();
        while (valueEnd > valueStart && (line[valueEnd - 1] == '\n' || line[valueEnd - 1] == '\r')) --valueEnd;
        out.append(line.substr(0, valueStart));
        out.append("****");
        out.append(line.substr(valueEnd));
    }
    return out;
}

bool DoPrivateCommand(std::int32_t n) {
    PclParseFields& psPcl = PclParse();
    switch (n) {
        case -1986:
            InsertTopOfFirstPage();
            break;
        case -1985:
            PageBreakMarker();
            break;
        case -999:
            MakroDownloadActive = 0;
            DebugInLogFile("Esc)sZ deactivate Macro download", 50);
            break;
        case -998:
            DebugInLogFile("Esc)s-998Z found", 50);
            if (psPcl.QOR_PendingPageRepeats > 0) psPcl.FormFeedRefed = 1;
            if (psPcl.QOR_PendingPageRepeats > INT32_MIN) --psPcl.QOR_PendingPageRepeats;
            break;
        case -997:
            DebugInLogFile("Esc)s-997Z split found", 50);
            SetSplitRequest(1);
            if (ReversePrinting() == 1) {
                SetReversePrinting(0);
                DebugInLogFile("Reverse printing not supported in SplitJob mode", 10);
            }
            break;
        case 996:
            DebugInLogFile("Activate QOR Command", 50);
            SetQorCommandPerformed(true);
            break;
        case -996:
            DebugInLogFile("De-Activate QOR Command", 50);
            SetQorCommandPerformed(false);
            break;
        case -995:
            psPcl.QOR_RestartPageNumbering = 1;
            break;
        case -994:
            RaiseCount(psPcl.InsertAfterFormFeedCount);
            break;
        case 993:
            SetSkipUntilEnd(1);
            psPcl.SkipUntilEndByJob = 1;
            psPcl.QOR_SkipPageCounter = kSkipEverything;
            break;
        case -993:
            SetSkipUntilEnd(1);
            psPcl.QOR_SkipPageCounter = kSkipEverything;
            break;
        case -992:
            psPcl.RasterSuppress = 2;
            break;
        case -991:
            psPcl.RasterSuppress = 1;
            break;
        case -990: {
            LogF(50, "Esc)s-990Z OMR Barcode found, page %u", ActualPrintPageNumber());
            std::int32_t count = 1;
            if (CommandMode() == 2 && RepeatEachPage() > 1) count = RepeatEachPage();
            SetOmrEndOfSet(count);
            break;
        }
        case -989:
            AndIntVariable("#OMR_PFE_SELECTFEED#", 1);
            break;
        case -988:
            AndIntVariable("#OMR_PFE_SELECTFEED#", 2);
            break;
        case -987:
            AndIntVariable("#OMR_PFE_SELECTFEED#", 4);
            break;
        case -986:
            AddChangeIntVariable("#OMR_NOOMRONTHISPAGE#", 1);
            break;
        case -985:
            psPcl.QorPageCommandsFollow = 1;
            break;
        case -984:
            RaiseCount(psPcl.InsertBeforeFormFeedCount);
            break;
        case -554:
            VariableTableOpen();
            break;
        default:
            return false;
    }
    return true;
}

EscEnd HandleConversionSwitch(char group, std::uint8_t c) {
    const std::int32_t n = SequenceLongValue('z');
    CharConvertionTable* table = CharConvertion();
    const bool tableValue = table != nullptr && n == table->EnableValue;
    if (group == '(') {
        if (!tableValue) return DropParameter(c);
        table->State = 1;
        table->PendingCount = 0;
        return ReplaceByTableSequence(table->SelectionSequence, c);
    }
    if (tableValue) {
        // A pending partial match was written when the ESC of this sequence
        // arrived; the table is off from here.
        table->State = 0;
        table->PendingCount = 0;
        return ReplaceByTableSequence(table->DeselectionSequence, c);
    }
    if (!DoPrivateCommand(n)) return EscEnd::Tail;
    if (n == -999) return EscEnd::Tail;  // passes on to the output
    return DropParameter(c);
}

EscEnd HandleVariablesPage(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    const std::int32_t v = SequenceLongValue('m');
    if (v != 4) return DropParameter(c);
    DropParameter(c);
    ps.PageHasContent = 1;
    OutputWriteBufferToFile();
    // The page switches printing on for an undecided job, never against a
    // configuration or command that switched it off.
    if (NoPrinting() != 1) SetNoPrinting(0);
    StoreVariablesToFile(2);
    DataBuffer* before = LastRefeedBuffer();
    add_inifile_contents_to_refeed(0);
    MaskRefeedBuffersAfter(before);
    return EscEnd::Done;
}

}  // namespace qor
