// The output search: OUTSEARCH_ items matched on every string written as job
// output, and their hits' actions; and the scan for e-mail addresses written
// between single quotes in the job.
#include "triggers/output_search.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/config_state.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/email.h"
#include "io/io_keys.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "pcl/hpgl2.h"
#include "triggers/byte_matchers.h"
#include "triggers/command_language.h"
#include "triggers/command_syntax.h"
#include "triggers/search_actions.h"
#include "triggers/search_lists.h"
#include "triggers/search_queue.h"
#include "triggers/trigger_engine.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

// One size for the buffers that key values are read into; commands, file names and inserted text
// are also expanded in place there, so it bounds the expanded text too.
constexpr std::uint32_t kValueSize = 510;
constexpr const char* kNoMoreSearch = "SoWasSuchenWirNichtMehr!";

// A store waits for the next word of the output. Once the word is complete its kind becomes
// kKindVariable, so this turns false and the search loop learns of the end from the changed kind.
bool IsStore(const SearchEntity* e) { return e->Kind == kKindNextWordText || e->Kind == kKindNextWordInt; }

bool ItemByteMatches(const SearchEntity* e, std::uint8_t b, std::uint32_t at) {
    const auto x = static_cast<std::uint8_t>(e->SearchItem[at]);
    // In a text item a capital letter also accepts its small form: an item's 'A' (65) matches 'a'
    // because 97 - 32 = 65. The reverse does not hold: an item's 'a' does not match 'A'.
    return b == x || (e->Kind == kKindText && static_cast<std::uint8_t>(b - 32) == x);
}

bool Complete(const SearchEntity* e) {
    // A length of 0 means that the item ends at its terminating zero. With a length set only the
    // count decides.
    if (e->SearchItemLen == 0) return e->SearchItem[e->MatchedLen] == '\0';
    return e->MatchedLen == e->SearchItemLen;
}

// After a mismatch: the longest start of the item that the bytes matched so
// far, with b, still end in, so that an occurrence that began inside the
// broken match is found ("ABAC" in "ABABAC").
std::uint32_t FallBack(const SearchEntity* e, std::uint8_t b) {
    const std::uint32_t m = e->MatchedLen;
    const char* item = e->SearchItem.c_str();
    // k is the new matched length, tried from the longest down so that no earlier start is lost.
    // The input is not kept, so the item's own bytes stand in for it: with "ABA" of "ABAC" matched
    // (m = 3) and 'B' read, k = 3 compares "BA" with "AB" and fails, k = 2 compares "A" with "A"
    // and finds 'B' at place 1, so 2 bytes stay matched.
    for (std::uint32_t k = m; k >= 2; --k) {
        if (std::memcmp(item + (m - k + 1), item, k - 1) == 0 && ItemByteMatches(e, b, k - 1)) return k;
    }
    return ItemByteMatches(e, b, 0) ? 1 : 0;
}

// Holds copies of the name and the word, because the record they come from is erased before the
// next byte is looked at.
struct CompletedStore {
    std::string name;
    std::string word;
};

// A word that a store finished: the variable is set in the search list
// (the word comes from the job's output, outside input) and the store's
// records leave the output-search list.
void StoreWords(std::vector<CompletedStore>& done) {
    // Must run after the walk over the list for a byte has ended: erasing a record during the walk
    // would take it from under the loop.
    for (const CompletedStore& c : done) {
        AddChangeVariableMarked(0, c.name.c_str(), c.word.c_str(), kKindVariable,
                                static_cast<std::uint32_t>(c.word.size()), true);
        OutSearchList() = EraseVariable(c.name.c_str(), OutSearchList(), nullptr);
    }
    done.clear();
}

void NoteCompleted(SearchEntity* e, std::vector<CompletedStore>& done) {
    // The word's length is bounded by the field, so a word that fills it without a terminating
    // zero is still read correctly.
    done.push_back({e->SearchItem.str(), std::string(e->StoredWord, strnlen(e->StoredWord, sizeof e->StoredWord))});
}

void MakeOutputStore(const std::string& section, const char* key, std::uint8_t kind, std::uint8_t parentKind) {
    char name[kValueSize];
    if (!keys::ReadValue(section.c_str(), key, name, sizeof name)) return;
    // The variable's old value goes as soon as the store is set up, so until the new word is
    // complete no value of an earlier hit can be taken for it.
    SearchList() = EraseVariable(name, SearchList(), nullptr);
    SearchEntity* store = GetEmptyTriggerBuffer();
    if (store == nullptr) return;
    store->SearchItem = name;
    store->SearchItemLen = static_cast<std::uint32_t>(store->SearchItem.size());
    store->SectionName = section;
    store->Kind = kind;
    store->EscState = 0;
    store->ParentKind = parentKind;
    // The store goes to the front of the list. The walk that found the hit is already past that
    // place, so the store does not see the byte that completed the hit.
    store->Next = OutSearchList();
    OutSearchList() = store;
}

void TakeCommand(const std::string& section) {
    char command[kValueSize];
    if (!keys::ReadValue(section.c_str(), "QOR_COMMAND", command, sizeof command)) return;
    ReplaceVariablesInString(command, 0, sizeof command);
    if (command[0] == '\0') return;
    SetJobCommand(command);
    TriggersCommands().Qor_Command = command;
    // An accepted command is made known through the two variables; after a refused one
    // QOR_InitDruckVars runs and the trigger's command is emptied again.
    if (CheckSyntax(4, static_cast<std::int8_t>(TriggersParse().QOR_Verbose), 1) == 1) {
        AddChangeVariable(0, "#VAR_QORCOMMAND_USED#", "TRUE", kKindVariable, 0);
        AddChangeVariable(0, "#VAR_QORCOMMAND#", JobCommand().c_str(), kKindVariable, 0);
    } else {
        QOR_InitDruckVars(0);
        TriggersCommands().Qor_Command.clear();
    }
}

void SwitchConfigurationFile(const std::string& section) {
    char file[kValueSize];
    if (!keys::ReadValue(section.c_str(), "INIFILE", file, sizeof file)) return;
    // Values from the job lose their path characters: the name stays in
    // the directory the configuration chose.
    ReplaceVariablesInFileName(file, sizeof file);
    if (file[0] == '\0') return;
    // A name with a slash is used as it stands, one without is looked for in InitWorkingDirectory.
    if (std::strchr(file, '/') != nullptr) Command_FileName = file;
    else Command_FileName = InitWorkingDirectory.str() + file;
    GetSearchEntities();
}

// The actions of a hit; true when ADD_BINARY wrote the string up to the hit
// and moved the rest to the front (length then holds the rest).
bool OutputHit(SearchEntity* e, std::uint8_t* block, std::uint32_t& length, std::uint32_t pos) {
    const std::string section = e->SectionName.str();
    LogF(50, "  Binary OutSearch found '%s' Len %u in %s", section.empty() ? e->SearchItem.c_str() : section.c_str(),
         e->SearchItemLen, section.c_str());
    GetActualFilePosition(Command_FileName.c_str(), section.c_str());
    CheckSectionForCounterAndIncrease(section.c_str(), Command_FileName.c_str());
    ReadInFileKeyOverwriteOutFile(section.c_str());
    AnalyseSpecificTriggerRule(Command_FileName.c_str(), e, "TRIGGERSECTION");
    if (TriggersCommands().QOR == 1) TakeCommand(section);
    MakeOutputStore(section, "STORENEXTWORDTOVARIABLE", kKindNextWordText, e->Kind);
    MakeOutputStore(section, "STORENEXTWORDTOINTVARIABLE", kKindNextWordInt, e->Kind);
    // While the variable !DIMM_EMULATION! exists, the section's insert, delete and rename keys are
    // passed over.
    if (GetPtrToVariable("!DIMM_EMULATION!", kKindVariable) == nullptr) {
        ReadInsertKeys(section.c_str());
        ReadDeleteRenameVariablesOfIniFileSection(section.c_str());
    }
    SwitchConfigurationFile(section);
    std::uint8_t once = 0;
    GetKeyOnOff(&once, section.c_str(), "SEARCH_ONLY_ONCE");
    if (once == 1) {
        e->SearchItem = kNoMoreSearch;
        e->SearchItemLen = static_cast<std::uint32_t>(std::strlen(kNoMoreSearch));
        e->Found = 1;  // never compared again
    }
    char add[kValueSize];
    keys::ReadValue(section.c_str(), "ADD_BINARY", add, sizeof add);
    // Needed on both ways out: a hit leaves MatchedLen at the item's full length, and the next
    // comparison would read behind its end.
    ResetMatchState(e);
    if (add[0] == '\0') return false;
    if (std::strlen(add) > 254) LogF(50, "  Add_Binary while out '%.230s'", add);
    else LogF(50, "  Add_Binary while out '%s'", add);
    // The hit's last byte is at pos, so pos + 1 bytes go out before the inserted text. With length
    // 10 and pos 3, 4 bytes are written, the other 6 move to the front and length becomes 6.
    AddOutString(0, block, pos + 1);
    const std::uint32_t n = PrepareQueuedText(add, sizeof add, true);
    AddOutString(0, reinterpret_cast<const std::uint8_t*>(add), n);
    std::memmove(block, block + pos + 1, length - pos - 1);
    length -= pos + 1;
    // A store halfway through a word starts anew with the rest of the block, which now follows the
    // inserted text.
    for (SearchEntity* r = OutSearchList(); r != nullptr; r = r->Next)
        if (IsStore(r)) ResetMatchState(r);
    return true;
}

}  // namespace

// Each byte is offered to the records in list order. Match lengths and escape states live in the
// records, not here, so an item split over two blocks is still found. The result is 0 when an
// insertion follows the block's last byte.
std::uint32_t SearchDuringOutAddValues(std::uint8_t* block, std::uint32_t length) {
    if (OutSearchList() == nullptr || length == 0 || block == nullptr) return length;
    std::vector<CompletedStore> done;
    const std::uint8_t terminator = Gl2CurrentLabelTerminator();
    std::uint32_t pos = 0;
    while (pos < length) {
        const std::uint8_t b = block[pos];
        bool restarted = false;
        for (SearchEntity* e = OutSearchList(); e != nullptr; e = e->Next) {
            // States 1 to 3 follow HP-GL/2 so that only label text is searched: 'L' leads from 1
            // to 2, a 'B' after it to 3, and the terminator back to 1. In "LBABC" only A, B and C
            // reach the matching below. An ESC ends these states and is itself processed further.
            if (e->GL2State >= 1 && e->GL2State <= 3) {
                if (b == kEsc) {
                    e->GL2State = 4;
                } else if (e->GL2State == 1) {
                    if (b == 'L') e->GL2State = 2;
                    continue;
                } else if (e->GL2State == 2) {
                    e->GL2State = b == 'B' ? 3 : 1;
                    continue;
                } else if (b == terminator) {
                    e->GL2State = 1;
                    continue;
                }
            }
            if (e->EscState > 0) {
                // The kind is noted first because skipping an escape sequence can also complete a
                // store's word, which shows only as a change of kind.
                const std::uint8_t kind = e->Kind;
                std::uint32_t active = 0;
                if (WindowsSkipBytesMode(e, &active, b) == 1) {
                    if (e->Kind != kind && e->Kind == kKindVariable) NoteCompleted(e, done);
                    continue;
                }
            }
            if (IsStore(e)) {
                std::uint32_t active = 1;
                SearchAWord(e, &active, b, 0);
                if (e->Kind == kKindVariable) NoteCompleted(e, done);
                continue;
            }
            // Leaves out stores completed earlier, other records that are no search items, and
            // items switched off by SEARCH_ONLY_ONCE.
            if (e->Kind > kKindText || e->Found != 0) continue;
            if (ItemByteMatches(e, b, e->MatchedLen)) {
                ++e->MatchedLen;
            } else if (e->MatchedLen > 0) {
                // An escape sequence inside a text match is skipped with MatchedLen kept, so "ABC"
                // is found even if a font change stands between B and C. For a binary item ESC is
                // a byte like any other.
                if (b == kEsc && e->Kind != kKindBinary) {
                    e->EscState = kEsc;
                    continue;
                }
                e->MatchedLen = FallBack(e, b);
                if (e->MatchedLen == 0) {
                    ResetMatchState(e);
                    continue;
                }
            } else {
                continue;
            }
            if (!Complete(e)) continue;
            if (OutputHit(e, block, length, pos)) {
                pos = 0;
                restarted = true;
                break;
            }
        }
        StoreWords(done);
        // After an insertion pos is 0 and already names the first byte of the rest; advancing
        // would skip it.
        if (!restarted) ++pos;
    }
    return length;
}

void Search_eMailAdress(const std::uint8_t* block, std::uint32_t length) {
    if (length == 0 || block == nullptr || ParseStruct == nullptr || DataMode() != kDataModeNormal) return;
    LogF(100, "Search_eMailAdress(Buffer, %u)", length);
    TriggersParseFields& t = TriggersParse();
    // An empty collect means outside of quotes; otherwise it holds the opening quote and the
    // characters so far. Being a parse field, it carries an address across a block's end.
    Text255& collect = t.EMailCollect;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t b = block[i];
        if (collect.empty()) {
            if (b == '\'') collect = "'";
            continue;
        }
        if (b == '\'') {
            AddFoundMailAddress(collect.c_str() + 1);
            collect = "'";
            continue;
        }
        if (t.EMailEscState > 0) {
            if (TestNextESCMoveByteInTrigger(b, &t.EMailEscState, 0, nullptr) == 0) collect.clear();
            continue;
        }
        if (b == kEsc) {
            t.EMailEscState = kEsc;
            continue;
        }
        const bool allowed = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                             b == '.' || b == '-' || b == '_' || b == '@';
        // The limit counts the leading quote, so a candidate has at most 253 characters; one more
        // drops it whole instead of cutting it.
        if (!allowed || collect.size() >= 254) {
            collect.clear();
            continue;
        }
        const char text[2] = {static_cast<char>(b), '\0'};
        collect += text;
    }
}

void AddFoundMailAddress(const char* candidate) {
    const std::string_view c = candidate;
    const std::size_t at = c.find('@');
    if (at == std::string_view::npos || c.find('@', at + 1) != std::string_view::npos ||
        c.find('.', at + 1) == std::string_view::npos)
        return;
    // The mailer gets the list as one argument: an address that does not
    // have the plain form (one that begins with '-' above all) could be read
    // as an option, and is refused.
    if (!MailAddressIsPlain(c)) {
        LogF(10, "eMail Adress refused, not a plain address: %.200s", candidate);
        return;
    }
    Text255& list = EmailAddressList();
    const std::string_view l = list;
    // The comma is counted even for the first entry: a list of 200 characters takes an address of
    // 53 but not one of 54.
    if (c.size() + l.size() + 1 > 254) return;
    if (!l.empty()) {
        const std::size_t comma = l.find(',');
        if (comma == std::string_view::npos) {
            if (EqualNoCase(l, c)) return;
        } else {
            if (EqualNoCase(l.substr(0, comma), c)) return;
            std::string_view rest = l.substr(comma + 1);
            while (true) {
                // For the last entry next is npos, and substr then gives all that is left, so it
                // is compared before the loop ends.
                const std::size_t next = rest.find(',');
                if (rest.substr(0, next) == c) return;
                if (next == std::string_view::npos) break;
                rest.remove_prefix(next + 1);
            }
        }
        list += ",";
    }
    list += c;
    LogF(50, "eMail Adress added %s", list.c_str());
}

}  // namespace qor
