// The trigger evaluation: which trigger sections hold for the job (all their
// items found, their conditions met), read as configuration in file order;
// the rule of one named section; and the texts a section inserts on pages.
#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "pcl/command_state_services.h"
#include "triggers/search_queue.h"
#include "triggers/trigger_engine.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr std::uint32_t kValueSize = 510;
// NEXTTRIGGERRULE jumps and restarts over a new configuration file within
// one evaluation: rules that lead to each other in a circle stop here.
constexpr std::uint32_t kMaxTriggerPasses = 100;

// Callers take an empty string to mean that the key is not set.
std::string ValueOf(const char* section, const char* key) {
    char value[kValueSize];
    keys::ReadValue(section, key, value, sizeof value);
    return value;
}

// The trigger list in the order of the configuration file's sections.
void SortTriggerList() {
    // Moves records from rest to a new list, one pass for each section name in file order, keeping
    // the order within a section. With sections A and B in the file, b1, a1, a2 becomes a1, a2,
    // b1. AnalyseTrigger depends on this grouping, because it sees the end of a section by the
    // name changing.
    SearchEntity* rest = TriggerList();
    SearchEntity* head = nullptr;
    // Points at the link to fill next, so appending to the empty list needs no case of its own.
    SearchEntity** tail = &head;
    char name[kValueSize];
    GetIniSetting(0, Command_FileName.c_str(), nullptr, nullptr, name, sizeof name);
    bool more = name[0] != '\0';
    while (rest != nullptr && more) {
        // Walking by the address of the link lets a record be taken out at the front or in the
        // middle alike. After a removal link stays put, since it already refers to the following
        // record.
        for (SearchEntity** link = &rest; *link != nullptr;) {
            SearchEntity* e = *link;
            if (std::strcmp(e->SectionName.c_str(), name) != 0) {
                link = &e->Next;
                continue;
            }
            *link = e->Next;
            // The record is now the last of the new list; its old link would lead back into rest.
            e->Next = nullptr;
            *tail = e;
            tail = &e->Next;
        }
        more = GetNextSetting(name, sizeof name) == 1;
    }
    // Records whose section the file did not list go to the end, so none is lost from the list.
    if (rest != nullptr) {
        DebugInLogFile("Error in sorting Trigger arguments comapred to ini file", 10);
        *tail = rest;
    }
    TriggerList() = head;
}

// The length is compared first, so both comparisons stay inside both items. The two text kinds
// that trigger keys produce ignore case; other kinds must agree byte for byte.
bool SameItem(const SearchEntity* a, const SearchEntity* b) {
    if (a->SearchItemLen != b->SearchItemLen) return false;
    if (a->Kind == kKindText || a->Kind == kKindHexConversion)
        return strnicmp(a->SearchItem.c_str(), b->SearchItem.c_str(), a->SearchItemLen) == 0;
    return std::memcmp(a->SearchItem.c_str(), b->SearchItem.c_str(), a->SearchItemLen) == 0;
}

// The new file's trigger records take over what the old list knew of the
// same items.
void TakeOverFoundFlags(SearchEntity* old) {
    for (SearchEntity* n = TriggerList(); n != nullptr; n = n->Next) {
        n->FoundSaved = 0;
        for (const SearchEntity* o = old; o != nullptr; o = o->Next) {
            if (!SameItem(n, o)) continue;
            n->SearchLen = o->SearchLen;
            // Taken from FoundSaved and not from Found, because the walk clears Found as it
            // passes, while FoundSaved still holds the state from the start of the evaluation.
            n->Found = o->FoundSaved;
            n->FoundSaved = o->FoundSaved;
            break;
        }
    }
}

// Tells the walk whether its record pointers still hold: only after kSameFile are the old records
// still in the list.
enum class ReadOutcome { kSameFile, kFileChanged, kRestart };

// Reads a section as configuration with the trigger list taken out of the
// record, so that an evaluation started while it is read finds no triggers
// and a new list built meanwhile cannot free the records being walked.
ReadOutcome ReadSectionDetached(const char* section) {
    // A copy, since the section being read may switch Command_FileName; comparing the two
    // afterwards is how a switch is noticed.
    const std::string file = Command_FileName.str();
    SearchEntity* old = TriggerList();
    TriggerList() = nullptr;
    ReadKeysFromINIFile(section, 0);
    if (Command_FileName.str() == file) {
        // A list built from the same file again gives way to the one walked.
        TriggerList() = EraseCommandsStartSearchTrigger(TriggerList());
        TriggerList() = old;
        return ReadOutcome::kSameFile;
    }
    TakeOverFoundFlags(old);
    // Only after the flags were copied may the old records go. From here on a caller's pointer
    // into the old list is invalid.
    EraseCommandsStartSearchTrigger(old);
    return RestartRequested() != 0 ? ReadOutcome::kRestart : ReadOutcome::kFileChanged;
}

ReadOutcome ReadElseSection(const char* section) {
    const std::string other = ValueOf(section, "ELSETRIGGERACTIVATESECTION");
    // Without an ELSE section nothing was read, so the caller goes on as after an ordinary read.
    if (other.empty()) return ReadOutcome::kSameFile;
    CheckSectionForCounterAndIncrease(other.c_str(), Command_FileName.c_str());
    return ReadSectionDetached(other.c_str());
}

// Ignores case, because the name comes from a configured value, while sorting and walking compare
// section names exactly.
SearchEntity* FirstOfSection(const char* name) {
    for (SearchEntity* e = TriggerList(); e != nullptr; e = e->Next)
        if (EqualNoCase(e->SectionName.c_str(), name)) return e;
    return nullptr;
}

void GiveBackFoundFlags() {
    for (SearchEntity* e = TriggerList(); e != nullptr; e = e->Next) e->Found = e->FoundSaved;
}

}  // namespace

// Variables are replaced first, so quotes that come from a variable's value are taken off too. One
// pair goes at most: a quoted ab has length 4, two bytes move down and the terminator lands at
// index 2. A lone quote stays.
char* ReplaceVariablesDeleteChr34(char* text, std::uint32_t size) {
    if (text == nullptr || size == 0) return text;
    ReplaceVariablesInString(text, 0, size);
    const std::size_t n = strnlen(text, size);
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
        std::memmove(text, text + 1, n - 2);
        text[n - 2] = '\0';
    }
    return text;
}

// Walks the sorted list section by section. A section holds when its records have Found set and
// TestForDocumentProperties agrees; it is then read as configuration, otherwise its ELSE section
// is. A non-empty name limits the walk to that section and what NEXTTRIGGERRULE leads to. Returns
// 1 once a section became active, but 0 when a restart is requested, whatever happened before.
std::uint32_t AnalyseTrigger(const char* name) {
    if (Commands == nullptr || ParseStruct == nullptr) return 0;
    const bool named = name != nullptr && name[0] != '\0';
    // Copied: reading a section may change where the name lived.
    const std::string wanted = named ? name : "";
    if (name == nullptr) DebugInLogFile("AnalyseTrigger(NULL)", 50);
    else LogF(50, "AnalyseTrigger(%s)", name);
    LogF(100, "   Actual QOR_COMMAND: %s", TriggersCommands().Qor_Command.c_str());
    // The walk clears Found, so the state is saved first. Jumps, a change of file and the end of
    // the walk all restore from this copy.
    for (SearchEntity* e = TriggerList(); e != nullptr; e = e->Next) e->FoundSaved = e->Found;
    if (TriggerList() == nullptr) {
        DebugInLogFile("No Trigger defined (Maybe PCL 6 stream)", 101);
        return 0;
    }
    std::uint32_t result = 0;
    // Counts jumps and file changes together, so a circle that mixes the two is bounded as well.
    std::uint32_t passes = 0;
    bool sort = true;
    SearchEntity* r = nullptr;
    // A section read switched the configuration file: the walk starts again
    // on the new file's triggers, a bounded number of times.
    enum class NewFile { kStop, kCut, kResort };
    // With kStop the list is empty and the caller can return at once; with kCut records exist, so
    // the caller breaks out and their flags are given back.
    const auto newFile = [&]() {
        if (TriggerList() == nullptr) {
            DebugInLogFile("No Trigger defined (Maybe PCL 6 stream)", 101);
            return NewFile::kStop;
        }
        // The increment comes first, so the 101st pass is refused and the message reports 100.
        if (++passes > kMaxTriggerPasses) {
            LogF(10, "AnalyseTrigger: stopped after %u passes over new configuration files", passes - 1);
            return NewFile::kCut;
        }
        // Makes the loop choose r again from the new list before using it; the record it points to
        // has been freed.
        sort = true;
        return NewFile::kResort;
    };
    // The ELSE section of a section whose triggers failed is read; what the
    // walk does next.
    enum class AfterElse { kSameFile, kResorted, kBreak, kReturnZero, kReturnResult };
    const auto readElse = [&](const std::string& section) {
        const ReadOutcome read = ReadElseSection(section.c_str());
        // A restart is tested before anything else, since it ends the evaluation with 0 even if a
        // section was already active.
        if (read == ReadOutcome::kRestart) return AfterElse::kReturnZero;
        if (read != ReadOutcome::kFileChanged) return AfterElse::kSameFile;
        if (DataMode() != kDataModeNormal) return AfterElse::kReturnResult;
        const NewFile step = newFile();
        if (step == NewFile::kStop) return AfterElse::kReturnResult;
        if (step == NewFile::kCut) return AfterElse::kBreak;
        return AfterElse::kResorted;
    };
    for (;;) {
        if (sort) {
            sort = false;
            SortTriggerList();
            r = named ? FirstOfSection(wanted.c_str()) : TriggerList();
        }
        if (r == nullptr) break;
        r->MatchedLen = 0;
        // A copy, because reading a section can free the record that owns the name.
        const std::string section = r->SectionName.str();
        if (r->Found == 0) {
            LogF(100, "FALSE: [%s]  Argument %s", section.c_str(), r->SearchItem.c_str());
            if (named) break;
            // One missing item fails the whole section, so its remaining records are passed over
            // and cleared. r stands on the next section before the ELSE section is read, and the
            // walk resumes there if the file stays the same.
            r = r->Next;
            while (r != nullptr && std::strcmp(r->SectionName.c_str(), section.c_str()) == 0) {
                r->Found = 0;
                r->MatchedLen = 0;
                r = r->Next;
            }
            const AfterElse after = readElse(section);
            if (after == AfterElse::kReturnZero) return 0;
            if (after == AfterElse::kReturnResult) return result;
            if (after == AfterElse::kBreak) break;
            continue;
        }
        if (!named) r->Found = 0;
        LogF(100, "True: [%s]  Argument %s", section.c_str(), r->SearchItem.c_str());
        // More items of the same section follow, so the decision waits. With items x and y both
        // found, x leads on to y, and only y, whose successor has another section name, reaches
        // the tests below.
        if (r->Next != nullptr && std::strcmp(r->Next->SectionName.c_str(), section.c_str()) == 0) {
            if (named) break;
            r = r->Next;
            continue;
        }
        LogF(50, "  All main triggers true in section %s, search addon Triggers", section.c_str());
        if (TestForDocumentProperties(section.c_str()) == 0) {
            LogF(100, "FALSE: [%s]  Argument %s", section.c_str(), r->SearchItem.c_str());
            r = r->Next;
            const AfterElse after = readElse(section);
            if (after == AfterElse::kReturnZero) return 0;
            if (after == AfterElse::kReturnResult) return result;
            // When the file stayed the same, a named evaluation is finished. After a change of
            // file it goes on and looks the name up in the new list.
            if (after == AfterElse::kBreak || (after == AfterElse::kSameFile && named)) break;
            continue;
        }

        // The section becomes active.
        result = 1;
        CheckSectionForCounterAndIncrease(section.c_str(), Command_FileName.c_str());
        char scratch[kValueSize];
        // Comes before the section is read, because that read may switch to another file, where
        // this section name need not exist.
        TestForInsertLastTopPage(section.c_str(), scratch, sizeof scratch);
        const ReadOutcome read = ReadSectionDetached(section.c_str());
        if (read == ReadOutcome::kRestart) return 0;
        // A data mode changed by the section ends the walk but keeps the result, unlike a restart.
        if (DataMode() != kDataModeNormal) return result;
        if (read == ReadOutcome::kFileChanged) {
            const NewFile step = newFile();
            if (step == NewFile::kStop) return result;
            if (step == NewFile::kCut) break;
            continue;
        }
        // Reached only with the file unchanged, so r and the list are still valid here.
        const std::string next = ValueOf(section.c_str(), "NEXTTRIGGERRULE");
        SearchEntity* jump = next.empty() ? nullptr : FirstOfSection(next.c_str());
        if (jump != nullptr) {
            if (++passes > kMaxTriggerPasses) {
                LogF(10, "NEXTTRIGGERRULE: the rules of [%s] lead back in a circle; stopped after %u jumps",
                     section.c_str(), kMaxTriggerPasses);
                break;
            }
            // The walk may have cleared these flags already, so a jump backwards could not succeed
            // without restoring them. This is also what makes endless circles possible, hence the
            // count above.
            for (SearchEntity* e = jump; e != nullptr; e = e->Next) e->Found = e->FoundSaved;
            r = jump;
            continue;
        }
        if (named) break;
        // The active section's last record is done, so this step enters the next section; a
        // NEXTTRIGGERRULE that is unset or names a section without triggers also ends up here.
        r = r->Next;
    }
    GiveBackFoundFlags();
    return result;
}

// Runs each value of key as a named rule through AnalyseTrigger and, when that rule becomes
// active, queues the ADD_BINARY text of the record's section. The result turns 1 only when such a
// text was queued. A null file stands for the current configuration file.
std::uint32_t AnalyseSpecificTriggerRule(const char* file, SearchEntity* record, const char* key) {
    if (Commands == nullptr || ParseStruct == nullptr || record == nullptr || key == nullptr) return 0;
    // The record may be freed while a section is read: its section is kept.
    const std::string section = record->SectionName.str();
    const std::string fileAtStart = file != nullptr ? file : Command_FileName.str();
    std::uint32_t result = 0;
    char value[2055];
    // Each value once, in its place: the evaluation in between reads the
    // configuration itself, so the place is looked up anew each time.
    for (std::uint32_t index = 0; keys::ReadNthValue(section.c_str(), key, index, value, sizeof value); ++index) {
        if (value[0] == '\0') continue;
        const std::string rule = value;
        if (AnalyseTrigger(rule.c_str()) == 1) {
            // The replacement term is read from the rule's section, whereas ADD_BINARY below comes
            // from the section of the record that was hit.
            ReplaceNextTerm(Command_FileName.c_str(), rule.c_str());
            char add[kValueSize];
            keys::ReadValue(section.c_str(), "ADD_BINARY", add, sizeof add);
            if (add[0] != '\0') {
                const std::uint32_t n = PrepareQueuedText(add, sizeof add, true);
                // The length is passed on explicitly, and the record goes along so that its own
                // item inside these bytes is guarded as an echo. A text that would take the queue
                // past its limit is refused whole, and later values are still tried.
                if (QueueAppend(reinterpret_cast<const std::uint8_t*>(add), n, record)) {
                    LogF(50, "  Add_Binary while Analysetriggerafter '%s'", add);
                    result = 1;
                } else {
                    DebugInLogFile(" Add_Binary too small!", 10);
                }
            }
        }
        // section and index belong to the file the loop began with, so after a switch the
        // remaining values are not looked up.
        if (Command_FileName.str() != fileAtStart) break;
    }
    return result;
}

// Goes through the three keys in table order and makes one entry for each usable value. buffer is
// overwritten by every value read and holds the text while its entry is made.
void TestForInsertLastTopPage(const char* section, char* buffer, std::uint32_t size) {
    if (Commands == nullptr || ParseStruct == nullptr || section == nullptr || buffer == nullptr || size < 2) return;
    struct KeyRule {
        const char* key;
        // Lowest page counter at which the key applies. INSERTONPREVIOUSPAGE needs 2, so that its
        // target, the counter less one, is at least 1.
        std::int32_t minimum;
        const char* missing;
    };
    static constexpr KeyRule kKeys[] = {
        {"INSERTONPREVIOUSPAGE", 2, "search: VARIABLE_ACTREADPAGECOUNTER not present [1]"},
        {"INSERTONTOPOFPAGE", 1, "search: VARIABLE_ACTREADPAGECOUNTER not present [2]"},
        {"INSERTONRELATIVEPAGENUM", 1, "search: VARIABLE_ACTREADPAGECOUNTER not present [1]"},
    };
    for (const KeyRule& rule : kKeys) {
        for (std::uint32_t index = 0; keys::ReadNthValue(section, rule.key, index, buffer, size); ++index) {
            if (buffer[0] == '\0') continue;
            // Read again for every value, since a form feed in an earlier text raises the counter
            // at the end of this loop.
            const std::int32_t c = GetIntVariable("#ACTREADPAGECOUNTER#");
            // A negative counter is taken as the variable being absent; it ends this key only, and
            // the next key makes its own test.
            if (c < 0) {
                DebugInLogFile(rule.missing, 10);
                break;
            }
            if (c < rule.minimum) break;
            // Done before the semicolon is looked for, so the page number in front of it may come
            // from a variable.
            PrepareInsertedText(buffer, size);
            const char* text = buffer;
            std::int32_t target = c - 1;
            std::uint32_t top = 0;
            // The minimum of 2 serves as the mark of INSERTONPREVIOUSPAGE; giving another key that
            // minimum would send it into this branch.
            if (rule.minimum == 2) {
                char line[255];
                std::snprintf(line, sizeof line, "search: InsertOnPreviousPage counter %i ", c - 1);
                // The text joins the log line only if it fits completely; otherwise the line is
                // logged with the counter alone.
                if (std::strlen(line) + std::strlen(text) < sizeof line) std::strncat(line, text, sizeof line - 1);
                DebugInLogFile(line, 50);
            } else if (std::strcmp(rule.key, "INSERTONTOPOFPAGE") == 0) {
                top = 1;
                LogF(50, "Search: InsertOnTopOfPage counter %i %s", c - 1, text);
            } else {
                const char* semicolon = std::strchr(buffer, ';');
                // Without a semicolon there is no page number to part from the text, so the value
                // is passed over.
                if (semicolon == nullptr) continue;
                const std::int32_t n = keys::Number(buffer);
                text = semicolon + 1;
                if (n == 0) {
                    top = 1;
                } else {
                    // Added in 64 bits and clamped, so an extreme offset cannot overflow. With the
                    // counter at 5, an offset of 2 targets 7 and -1 targets 4, while 0 keeps the
                    // target 4 and sets top.
                    const std::int64_t page = static_cast<std::int64_t>(c) + n;
                    target = page > INT32_MAX ? INT32_MAX : page < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(page);
                }
                char line[255];
                std::snprintf(line, sizeof line, "search: InsertOnRelativePageNum counter %i ", c - 1);
                if (std::strlen(line) + std::strlen(buffer) < sizeof line) std::strncat(line, buffer, sizeof line - 1);
                DebugInLogFile(line, 50);
            }
            // An entry that was not made must not raise the page counter.
            if (!AddInsertOnPageEntry(text, target, top)) continue;
            // The inserted text adds a page.
            if (std::strchr(text, '\f') != nullptr) IncreaseIntVariable("#ACTREADPAGECOUNTER#", 1, false);
        }
    }
}

}  // namespace qor
