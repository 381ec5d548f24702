// Which elements of the job's command apply to the current copy and page, the
// added pages, the copy modes Q and R (the printer's copy count, or each page
// recorded as a macro and replayed), the S page macro, and the first page's
// start strings and commands.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bounded_text.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "barcode/barcode_services.h"
#include "config/variables.h"
#include "io/external_programs.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "pcl/command_state_services.h"
#include "pcl/escape_helpers.h"
#include "io/font_selection_record.h"
#include "pcl/macros.h"
#include "triggers/command_language.h"
#include "triggers/command_syntax.h"
#include "triggers/page_commands.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr char kFormFeed = 12;
constexpr std::uint32_t kSavedPageMacro = 29850;
constexpr std::uint32_t kTextSize = 510;

enum : std::int32_t { kModeJobEnd = 0, kModePartEnd = 4, kModeAddedPagesEnd = 16 };

bool IsElementStart(std::string_view s, std::size_t i) { return i == 0 || s[i - 1] == ';'; }

// The start of a copy's element: "C<copy>", then what follows (":", ":R").
std::string CopyElement(std::uint32_t copy, std::string_view after = {}) {
    std::string text = "C";
    PclWriter(text).Number(copy).Raw(after);
    return text;
}

// The run of digits at i; false when there is none.
bool DigitsAt(std::string_view s, std::size_t& i, std::uint32_t& value) {
    const std::size_t start = i;
    std::uint64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (v < 0xFFFFFFFFu) v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
        ++i;
    }
    value = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    return i > start;
}

// Phase 1 for one copy number: the position of the letters of the element
// for page p, or npos.
std::size_t FindCopyElement(std::string_view s, std::uint32_t c, std::uint32_t p) {
    std::string exact = CopyElement(c, ":");
    PclWriter(exact).Number(p);
    for (std::size_t i = s.find(exact); i != std::string_view::npos; i = s.find(exact, i + 1)) {
        const std::size_t after = i + exact.size();
        if (IsElementStart(s, i) && after < s.size() && static_cast<unsigned char>(s[after]) >= 64) return after;
    }
    const std::string ranged = CopyElement(c, ":");
    for (std::size_t i = s.find(ranged); i != std::string_view::npos; i = s.find(ranged, i + 1)) {
        std::size_t at = i + ranged.size();
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        if (!DigitsAt(s, at, first) || at >= s.size() || s[at] != '-') continue;
        ++at;
        if (!DigitsAt(s, at, last)) continue;
        if (first <= p && p <= last) return at;
    }
    const std::string plain = CopyElement(c);
    for (std::size_t i = s.find(plain); i != std::string_view::npos; i = s.find(plain, i + 1)) {
        const std::size_t after = i + plain.size();
        if (IsElementStart(s, i) && after < s.size() && static_cast<unsigned char>(s[after]) >= 64) return after;
    }
    return std::string_view::npos;
}

// The copy a D element names for the copies that have none of their own; -1
// when there is none. A D+ element counts for odd copies only: an even copy
// takes the next D element.
std::int64_t DefaultCopy(std::string_view s, std::uint32_t copy) {
    for (std::size_t i = s.find('D'); i != std::string_view::npos; i = s.find('D', i + 1)) {
        if (!IsElementStart(s, i)) continue;
        const bool plus = i + 1 < s.size() && s[i + 1] == '+';
        if (plus && copy % 2 == 0) continue;
        const std::string number(s.substr(i + 1 + (plus ? 1 : 0), 12));
        return ts_atol(number.c_str());
    }
    return -1;
}

std::size_t FindPageElement(std::string_view s, std::uint32_t copy, std::uint32_t page) {
    const std::size_t at = FindCopyElement(s, copy, page);
    if (at != std::string_view::npos) return at;
    const std::int64_t c = DefaultCopy(s, copy);
    if (c < 0) return std::string_view::npos;
    return FindCopyElement(s, static_cast<std::uint32_t>(c), page);
}

std::size_t FindSideElement(std::string_view s, std::uint32_t copy, std::uint32_t page) {
    const char side = page % 2 == 1 ? 'R' : 'L';
    const char element[] = {':', side};
    const std::string own = CopyElement(copy, std::string_view(element, 2));
    std::size_t at = s.find(own);
    if (at != std::string_view::npos) return at + own.size();
    const std::int64_t c = DefaultCopy(s, copy);
    if (c < 0) return std::string_view::npos;
    const std::string needle = CopyElement(static_cast<std::uint32_t>(c), std::string_view(element, 2));
    at = s.find(needle);
    return at == std::string_view::npos ? at : at + needle.size();
}

// Feeds back the texts of a form-feed insert list that the job made due.
void FeedDueInserts(bool before) {
    TriggersParseFields& t = TriggersParse();
    DataBuffer*& list = before ? t.InsertBeforeFormFeedList : t.InsertAfterFormFeedList;
    DataBuffer* last = nullptr;
    while (list != nullptr && TakeFormFeedInsertDue(before)) {
        DataBuffer* node = list;
        list = node->Next;
        char text[kTextSize] = {};
        const std::uint32_t n = node->HeapLen < kTextSize - 1 ? node->HeapLen : kTextSize - 1;
        std::memcpy(text, node->Data, n);
        text[n] = '\0';
        ts_free(node);
        ReplaceVariablesInString(text, 0, kTextSize);
        const std::uint32_t length = ConvertFromHexToAscii(1, text);
        if (DataBuffer* fed = AddStringToReFeed(text, length, nullptr, 0, 0, last)) last = fed;
    }
}

// The text that begins a later page: the text parsing method and
// QOR_PAGEINIT_PCL.
void FeedPageStart(std::uint8_t textMethod) {
    std::string text;
    const std::int32_t method = PageStartTextMethod();
    if (method > 0 || textMethod != 0)
        PclWriter(text).TextParsingMethod(static_cast<unsigned>(method > 0 ? method : 0));
    const Text510& init = TriggersCommands().QOR_PAGEINIT_PCL;
    if (!init.empty()) {
        char expanded[kTextSize];
        strcpy_s(expanded, sizeof expanded, init.c_str());
        ReplaceVariablesInString(expanded, 0, sizeof expanded);
        if (text.size() + std::strlen(expanded) < kTextSize) text += expanded;
    }
    if (text.empty()) return;
    LogF(50, "Begin of Page \"%s\" inserted", text.c_str());
    AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, 1);
}

void TranslateTwice(std::string_view letters, std::uint32_t copy, std::uint32_t page, PageCommandText& out) {
    TranslatePageLetters(letters, kPassFirstPageStart, copy, page, out);
    TranslatePageLetters(letters, kPassPageEnd, copy, page, out);
}

// The S page macro after an added-page element.
void SavePageMacroAfterElement(PageCommandText& out) {
    std::uint8_t& save = TriggersCommands().QOR_SavePageMacro;
    if (save == 1) {
        AddToNewEscparameterString(out.leftRight, out.formFeedAdded,
                                   BlankPageMacro({pcl_macro::kStopDefinition, pcl_macro::kMakePermanent,
                                                   pcl_macro::kExecute}),
                                   out.text);
        SetFilterPageSuppressed(true);
        save = 2;
    } else if (save == 2) {
        AddToNewEscparameterString(out.leftRight, out.formFeedAdded,
                                   PclText([](PclWriter& w) {
                                       w.Cursor().Param(9, 'G');  // the page on the front side
                                       w.Macro()
                                           .CursorStack(kNoValue)
                                           .MacroId(kSavedPageMacro)
                                           .MacroControl(pcl_macro::kCall)
                                           .CursorStack(1);
                                   }),
                                   out.text);
        save = 1;
    }
}

// The S page macro at the end of the job.
void SavePageMacroAtJobEnd(PageCommandText& out) {
    std::uint8_t& save = TriggersCommands().QOR_SavePageMacro;
    if (save == 1) {
        AddToNewEscparameterString(false, false, PclText([](PclWriter& w) {
                                       w.Macro()
                                           .MacroControl(pcl_macro::kStopDefinition)
                                           .MacroControl(pcl_macro::kMakePermanent)
                                           .MacroControl(pcl_macro::kCall);
                                   }),
                                   out.text);
    } else if (save == 2) {
        const std::string text = PclText([](PclWriter& w) {
            if (FilterMacroDefinitionOpen()) {
                w.Macro().MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
                w.Byte(kFormFeed).MacroControl(pcl_macro::kCall);
            } else {
                w.Byte(kFormFeed).Macro().MacroId(kSavedPageMacro).MacroControl(pcl_macro::kCall);
            }
        });
        AddToNewEscparameterString(false, false, text, out.text);
    }
    save = 0;
}

// The added pages of the EA (first page) or EX (job end) elements.
void AddedPages(const char* head, std::uint32_t copy, std::uint32_t page, PageCommandText& out) {
    TriggersParseFields& t = TriggersParse();
    const std::string_view s = JobCommand();
    const char* first = GetNextECommand(JobCommand().c_str(), head);
    t.QOR_EX_Active = 1;
    SetFilterAddedPagesStarted(true);
    if (first == nullptr) return;
    const std::string ownPages = CopyElement(copy, ":X");
    const std::size_t own = s.find(ownPages);
    if (own != std::string_view::npos) TranslateTwice(s.substr(own + ownPages.size()), copy, page, out);
    for (const char* e = first; e != nullptr; e = GetNextECommand(e + 2, head)) {
        const std::size_t at = static_cast<std::size_t>(e - JobCommand().c_str()) + 2;
        TranslateTwice(s.substr(at), copy, page, out);
        SavePageMacroAfterElement(out);
    }
}

std::uint32_t PageMacroNumber() { return static_cast<std::uint32_t>(kPageMacroId) + TriggersParse().QOR_ReversePageCount; }

void SetCopyAndPage(std::uint32_t copy, std::uint32_t page) {
    SetActualCopyNumber(copy);
    SetActualPrintPageNumber(page);
    AddChangeIntVariable("#PAGEPERCOPYCOUNT#", static_cast<std::int32_t>(page));
    AddChangeIntVariable("#COPYCOUNT#", static_cast<std::int32_t>(copy));
}

void FeedBack(const std::string& text) {
    AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, 1);
}

// The replays of a page still to be made (R copy mode), kept in the marker
// that stands where the next one goes: each replay is made when the filter
// has read the one before, as the copies of K are, so that what the job
// holds does not grow with the count. The job's command follows the record,
// with its zero.
struct PendingReplays {
    std::uint32_t next;         // the copy number of the replay the marker stands for
    std::uint32_t repeats;      // R
    std::uint32_t page;         // the page counter of the page replayed
    std::uint32_t macroNumber;  // the page's macro
    std::uint8_t textMethod;
};

// Feeds back replay r.next: its page start, the call of the page's macro with
// the mark the filter meets, its page end and, but for the last, the form
// feed between replays; with a marker, the marker of the next one behind it.
// False when the replay could not be fed back (the refeed chain full).
bool MakeReplay(const PendingReplays& r, const char* command, bool marker) {
    TriggersParseFields& t = TriggersParse();
    const bool last = r.next == r.repeats;
    SetCommandMode(0);
    SetCopyAndPage(r.next, r.page);
    // Every page start after the second repeats the second (the same copy
    // and page), whose text the repeat check keeps from being sent again:
    // running one per earlier page would make the job's work grow with the
    // square of its pages.
    const std::uint32_t starts = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(2, (std::uint64_t{r.page} + r.repeats - 1) / r.repeats));
    for (std::uint32_t k = 1; k <= starts; ++k) {
        if (k == 1) QOR_AddPrintCommands(kPassFirstPageStart, 1, 0, r.textMethod);
        else QOR_AddPrintCommands(kPassPageStart, 1, 1, r.textMethod);
    }
    std::string text = t.QOR_PageEscapeSeq.str();
    t.QOR_PageEscapeSeq.clear();
    // The page replayed (run, the last time, called before), and the replay
    // marked for a later reading.
    PclWriter w(text);
    w.Macro().CursorStack(kNoValue).MacroId(r.macroNumber).MacroControl(last ? 2u : 3u).CursorStack(1);
    w.Mark(-998);
    const bool fed = AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, 1) != nullptr;
    SetCopyAndPage(r.next, r.page);
    QOR_AddPrintCommands(kPassPageEnd, 1, 0, r.textMethod);
    SetCommandMode(2);
    if (last) return fed;
    // The form feed between the replays passes by the replay marker in front
    // of it, without page commands.
    FeedBack(std::string(1, kFormFeed));
    if (!marker) return fed;
    std::string state(sizeof r, '\0');
    PendingReplays following = r;
    ++following.next;
    std::memcpy(state.data(), &following, sizeof following);
    state.append(command);
    state.push_back('\0');
    if (AddMarkerToReFeed(state.data(), static_cast<std::uint32_t>(state.size())) == nullptr) {
        LogF(10, "R copy mode: the replays of page %u from copy %u on are lost: memory is short", r.page,
             following.next);
        ChangeFilterPendingPageRepeats(-static_cast<std::int32_t>(r.repeats - r.next));
        return false;
    }
    return fed;
}

// Whether a page's replays change or read what the filter's reading of them
// changes (the page suppressed, form feeds added, offsets, the copy count, the
// page number, the output searches, forms loaded from files, the orientation
// a form depends on): the letters of a copy's element that do so. Such
// replays are all made at once, before the filter reads any, so that each
// meets the filter as it was at the page's end.
bool ReplaysActOnTheFilter(std::string_view command) {
    for (std::size_t i = 0; i < command.size(); i = command.find(';', i) + 1) {
        std::size_t at = i;
        if (command[at] != 'C') {
            if (command.find(';', i) == std::string_view::npos) break;
            continue;
        }
        ++at;
        while (at < command.size() && command[at] >= '0' && command[at] <= '9') ++at;
        if (at < command.size() && command[at] == ':') {
            ++at;
            if (at < command.size() && (command[at] == 'R' || command[at] == 'L' || command[at] == 'X')) ++at;
            while (at < command.size() && ((command[at] >= '0' && command[at] <= '9') || command[at] == '-')) ++at;
        }
        for (bool quoted = false; at < command.size() && (quoted || command[at] != ';'); ++at) {
            if (command[at] == '"') quoted = !quoted;
            if (!quoted && std::string_view("EFGNPQRX").find(command[at]) != std::string_view::npos) return true;
        }
        if (at >= command.size()) break;
    }
    return false;
}

// R copy mode: each page is recorded as a macro and replayed once per copy.
std::int32_t RepeatEachPageMode(std::int32_t mode, std::uint8_t textMethod) {
    TriggersParseFields& t = TriggersParse();
    switch (mode) {
        case kPassFirstPageStart: {
            FeedBack(PclText([](PclWriter& w) { w.Macro().MacroId(PageMacroNumber()).DefineMacro(); }));
            t.QOR_PageMacroOpen = 1;
            SetBarcodeTextMacroSwitch(0);
            ClearFilterMacroDefinition();
            t.QOR_PageEscapeSeq.clear();
            TakeHeldPageSequence(t.QOR_PageEscapeSeq.data(), t.QOR_PageEscapeSeq.capacity());
            return 1;
        }
        case kPassPageStart:
            if (ActualPrintPageNumber() > 0) SetActualPrintPageNumber(ActualPrintPageNumber() - 1);
            IncreaseIntVariable("#PAGEPERCOPYCOUNT#", -1, false);
            if (FilterPendingPageRepeats() == 0) return QOR_AddPrintCommands(kPassFirstPageStart, 1, 0, textMethod);
            return 0;
        case kPassPageEnd: {
            const std::uint32_t page = ActualPrintPageNumber();
            if (t.QOR_PageMacroOpen == 1) {
                FeedBack(PclText([](PclWriter& w) {
                    w.Macro().MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
                }));
                t.QOR_PageMacroOpen = 0;
            }
            const std::int32_t repeats = RepeatEachPage();
            if (repeats < 1) {
                SetActualPrintPageNumber(ActualPrintPageNumber() + 1);
                return 1;
            }
            ChangeFilterPendingPageRepeats(repeats);
            PendingReplays replay{1, static_cast<std::uint32_t>(repeats), page, PageMacroNumber(), textMethod};
            if (ReversePrinting() == 1) ++t.QOR_ReversePageCount;
            if (ReplaysActOnTheFilter(JobCommand())) {
                // Every replay is fed back behind the one before it.
                const ReFeedAppendRun run;
                for (; replay.next <= replay.repeats; ++replay.next) {
                    if (MakeReplay(replay, JobCommand().c_str(), false)) continue;
                    LogF(10, "R copy mode: the replays of page %u from copy %u on are not made", page, replay.next);
                    ChangeFilterPendingPageRepeats(-static_cast<std::int32_t>(replay.repeats - replay.next + 1));
                    break;
                }
                SetActualPrintPageNumber(ActualPrintPageNumber() + 1);
                return 1;
            }
            // The first replay now, each other one when the filter has read the
            // one before. The filter meets them as if all were made at once:
            // their markers counted, copy, page and the reverse-printing count
            // as the last replay leaves them.
            MakeReplay(replay, JobCommand().c_str(), true);
            SetCopyAndPage(replay.repeats, page);
            SetActualPrintPageNumber(page + 1);
            return 1;
        }
        case kModeJobEnd:
            if (t.QOR_PageMacroOpen == 1) {
                FeedBack(PclText([](PclWriter& w) {
                    w.Macro().MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
                }));
                t.QOR_PageMacroOpen = 0;
            }
            FeedBack(PclText([](PclWriter& w) { w.Uel(); }));
            return 1;
        case kModePartEnd: {
            if (ActualPrintPageNumber() == 1) return 0;
            if (t.QOR_PageMacroOpen != 1) {
                t.QOR_AddedFormFeeds = 0;
                return 1;
            }
            // The page's macro ends, and a page that holds anything is printed.
            char text[kTextSize];
            PclFixedBuffer end(text);
            auto macro = PclFixedWriter(end).Macro();
            macro.MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
            if (FilterPageHasContent()) macro.MacroControl(pcl_macro::kCall);
            Add2ByteStuffAroundMacroCall(text, sizeof text, 2);
            AddOutString(1, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(std::strlen(text)));
            t.QOR_PageMacroOpen = 0;
            t.QOR_AddedFormFeeds = 0;
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace

void MakeNextPageReplay(const std::uint8_t* state) {
    if (ParseStruct == nullptr || Commands == nullptr || state == nullptr) return;
    PendingReplays r;
    std::memcpy(&r, state, sizeof r);
    const char* command = reinterpret_cast<const char*>(state) + sizeof r;
    // The filter has read on since the page ended: its copy, page and mode
    // come back once the replay is made, and the replay is made with the
    // command of its page. Of the variables the replay sets, the copy's is
    // the last replay's for the filter, as if all were made at once (the
    // page's stays: the form feeds between replays count it up and down).
    const std::uint32_t copy = ActualCopyNumber();
    const std::uint32_t page = ActualPrintPageNumber();
    const std::uint8_t mode = CommandMode();
    std::string own;
    if (JobCommand() != std::string_view(command)) {
        own = JobCommand().str();
        SetJobCommand(command);
    }
    MakeReplay(r, command, true);
    if (!own.empty()) SetJobCommand(own);
    SetActualCopyNumber(copy);
    SetActualPrintPageNumber(page);
    SetCommandMode(mode);
    AddChangeIntVariable("#COPYCOUNT#", static_cast<std::int32_t>(r.repeats));
}

bool QueueFormFeedInsert(bool before, std::string_view text) {
    if (ParseStruct == nullptr) return false;
    const std::size_t n = text.size() < kTextSize - 1 ? text.size() : kTextSize - 1;
    DataBuffer* node = GetNewDataBuffer(kTextSize);
    if (node == nullptr) return false;
    std::memcpy(node->Data, text.data(), n);
    node->Data[n] = 0;
    node->HeapLen = static_cast<std::uint32_t>(n);
    TriggersParseFields& t = TriggersParse();
    DataBuffer*& list = before ? t.InsertBeforeFormFeedList : t.InsertAfterFormFeedList;
    DataBuffer*& last = before ? t.InsertBeforeFormFeedLast : t.InsertAfterFormFeedLast;
    if (list == nullptr || last == nullptr) last = LastBufferOf(list);
    (last != nullptr ? last->Next : list) = node;
    last = node;
    return true;
}

void FreeCommandInsertLists() {
    if (ParseStruct == nullptr) return;
    TriggersParseFields& t = TriggersParse();
    FreeDataBufferChain(t.InsertBeforeFormFeedList);
    FreeDataBufferChain(t.InsertAfterFormFeedList);
    t.InsertBeforeFormFeedList = nullptr;
    t.InsertAfterFormFeedList = nullptr;
    t.InsertBeforeFormFeedLast = nullptr;
    t.InsertAfterFormFeedLast = nullptr;
    FreeTriggerInsertLists();
}

std::int32_t QOR_AddPrintCommands(std::int32_t mode, std::int32_t internal, std::int32_t repeatCheck,
                                  std::uint8_t textMethod) {
    if (ParseStruct == nullptr || Commands == nullptr) return 0;
    TriggersParseFields& t = TriggersParse();
    // Called twice a page: a line no level writes is not even formatted.
    if (LogLevelActive(100))
        LogF(100, "QOR_AddPrintCommands(%i, %i, %u) of  ActPageNum %u", static_cast<int>(mode),
             static_cast<int>(internal), static_cast<unsigned>(textMethod), ActualPrintPageNumber());
    if (repeatCheck == 0) t.QOR_LastPageCommands.clear();
    if (mode == kPassPageEnd) {
        CallExternalSoftWare(kCallAtFormFeed);
        FeedDueInserts(true);
    } else if (mode == kPassPageStart) {
        FeedDueInserts(false);
    }
    if (JobCommand().empty()) return 0;
    if (t.QOR_AddedFormFeeds > 0 && internal == 0) {
        // The form feed the commands added passes without commands of its own.
        if (mode == kPassPageEnd) --t.QOR_AddedFormFeeds;
        return 0;
    }
    if (OutputLimitExceeded()) return 0;
    if (t.QOR_PerFormQOR_Command == 0) {
        DebugInLogFile("ParseStruct->QOR_PerFormQOR_Command == FALSE -> Return", 100);
        return 0;
    }
    if (CommandMode() == 2) return RepeatEachPageMode(mode, textMethod);

    PageCommandText out;
    const std::string_view s = JobCommand();
    const std::uint32_t copy = ActualCopyNumber();
    std::uint32_t page = ActualPrintPageNumber();
    if (mode == kModeAddedPagesEnd) {
        if (TriggersCommands().QOR_SavePageMacro != 0) SavePageMacroAtJobEnd(out);
        AddedPages("EX", copy, page, out);
        t.QOR_EX_Active = 0;
        SetFilterAddedPagesStarted(false);
    } else {
        if (mode == kPassPageStart) {
            if (repeatCheck != 1) FeedPageStart(textMethod);
            ++page;
        }
        const std::size_t element = FindPageElement(s, copy, page);
        if (element != std::string_view::npos) TranslatePageLetters(s.substr(element), mode, copy, page, out);
        const std::size_t side = FindSideElement(s, copy, page);
        if (side != std::string_view::npos) {
            out.leftRight = true;
            TranslatePageLetters(s.substr(side), mode, copy, page, out);
            out.leftRight = false;
        }
        if (mode == kPassFirstPageStart && t.QOR_EX_Active == 0 && internal == 0 && !FilterFirstPageDone())
            AddedPages("EA", copy, page, out);
    }
    if (mode > 1 && CommandMode() == 1) {
        AddToNewEscparameterString(out.leftRight, out.formFeedAdded,
                                   PclText([](PclWriter& w) { w.Page().Copies(static_cast<int>(RepeatFullDataStream())); }),
                                   out.text);
        SetRepeatFullDataStream(1);
        AddChangeIntVariable("#QORCOPYFACTOR_K#", 1);
        SetCommandMode(0);
    }
    if (out.text.empty()) {
        t.QOR_LastPageCommands.clear();
        return out.added ? 1 : 0;
    }
    if (repeatCheck == 1 && t.QOR_LastPageCommands == out.text) return 0;
    t.QOR_LastPageCommands = out.text;
    LogF(101, "Adding... %.240s", out.text.c_str());
    AddStringToReFeed(out.text.data(), static_cast<std::uint32_t>(out.text.size()), nullptr, 0, 1);
    return 1;
}

std::int32_t QOR_PrintCommandsFirstPage(std::int32_t position) {
    if (ParseStruct == nullptr || Commands == nullptr) return 0;
    // Asked at every UEL and reset: the line is short, so it is formatted
    // only when it is logged.
    if (!LogLineIdle(100, 0))
        LogF(100, "QOR_PrintCommandsFirstPage=%u   ParseStruct->QOR_FirstPageInsertPos=%u",
             static_cast<unsigned>(position), static_cast<unsigned>(FirstPageInsertPos()));
    TriggersCommandsFields& c = TriggersCommands();
    if (position == 8 && !c.QOR_INIT_JOB.empty()) {
        char text[kTextSize];
        strcpy_s(text, sizeof text, c.QOR_INIT_JOB.c_str());
        ReplaceVariablesInString(text, 0, sizeof text);
        AddStringToReFeed(text, 0, nullptr, 0, 1);
        c.QOR_INIT_JOB.clear();
    }
    if (JobCommand().empty()) return 0;
    if (!FilterFirstPageAgain() && (ActualPrintPageNumber() > 1 || FilterFirstPageDone())) return 0;
    if (position != FirstPageInsertPos()) return 0;
    ClearFilterFirstPageAgain();
    for (const Text510* init : {&c.QOR_INIT_PCL, &c.QOR_PAGEINIT_PCL}) {
        if (init->empty()) continue;
        char text[kTextSize];
        strcpy_s(text, sizeof text, init->c_str());
        ReplaceVariablesInString(text, 0, sizeof text);
        if (init == &c.QOR_INIT_PCL) ReadFontSeqOutOfString(text);
        AddOutString(1, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(std::strlen(text)));
    }
    std::int32_t result = 0;
    if (QOR_AddPrintCommands(kPassFirstPageStart, 0, 0, 0) != 0) {
        result = 1;
        if (position == 4) FeedBackCollectedSequence();
        else WriteCollectedSequence();
        DebugInLogFile("Some addings made on top of first page", 101);
    }
    SetFilterFirstPageDone(true);
    return result;
}

void ReadFontSeqOutOfString(const char* text) {
    if (text == nullptr || ParseStruct == nullptr) return;
    const std::string_view s(text);
    for (int slot = 0; slot < 2; ++slot) {
        const char head[3] = {kEsc, slot == 0 ? ')' : '(', '\0'};
        FontSelection& font = FilterFontSlot(slot);
        for (std::size_t at = s.find(head); at != std::string_view::npos; at = s.find(head, at + 2)) {
            if (at + 2 < s.size() && s[at + 2] == 's') {
                // The sequence alone, for the value reader.
                std::size_t end = at + 3;
                while (end < s.size() && !(s[end] >= 'A' && s[end] <= 'Z') && s[end] != kEsc) ++end;
                const std::string sequence(s.substr(at, end < s.size() ? end - at + 1 : end - at));
                std::size_t i = 3;
                while (i < sequence.size()) {
                    const std::size_t valueStart = i;
                    while (i < sequence.size() && sequence[i] >= 32 && sequence[i] <= 64) ++i;
                    if (i >= sequence.size()) break;
                    const char letter = sequence[i];
                    const std::string value = sequence.substr(valueStart, i - valueStart);
                    bool stored = true;
                    switch (letter | 0x20) {
                        case 'p':
                            font.Spacing = static_cast<std::uint32_t>(ts_atol(value.c_str()));
                            break;
                        case 'h':
                            font.Pitch = ts_atof(value.c_str());
                            break;
                        case 'v':
                            font.Height = ts_atof(value.c_str());
                            break;
                        case 's':
                            font.Style = std::string_view(GetEscStrvalueOutOfString(sequence.c_str(), 's')).substr(0, 29);
                            break;
                        case 'b':
                            font.StrokeWeight =
                                std::string_view(GetEscStrvalueOutOfString(sequence.c_str(), 'b')).substr(0, 29);
                            break;
                        case 't':
                            font.Typeface = static_cast<std::uint32_t>(ts_atol(value.c_str()));
                            break;
                        default:
                            stored = false;
                            break;
                    }
                    if (stored) ResetFilterHmi();
                    ++i;
                    if (letter >= 'A' && letter <= 'Z') break;
                }
            } else {
                // A symbol-set selection: kept as the filter keeps it, with
                // its final letter.
                std::size_t end = at + 2;
                while (end < s.size() && static_cast<unsigned char>(s[end]) <= 64 && s[end] != kEsc) ++end;
                if (end < s.size() && s[end] != kEsc) ++end;
                font.SymbolSet = s.substr(at, end - at < 29 ? end - at : 29);
            }
        }
    }
}

}  // namespace qor
