/*
 * Searches print data for trigger items and gathers the words that follow them, tolerating printer
 * sequences in between. SearchTrigger runs each open trigger record over a buffer, while
 * SearchAWord and WindowsSkipBytesMode take one byte at a time for one record and turn a finished
 * word into a variable. All of them share one small state machine that decides which escape
 * sequences may interrupt a text. Progress is kept in the records themselves, so an item may be
 * split between buffers and the bytes must arrive in stream order. Two further functions compare
 * the records' progress to find the partial match that spans the most bytes.
 */
#include "triggers/byte_matchers.h"

#include <cstring>
#include <limits>
#include <vector>

#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "io/pcl_writer.h"
#include "pcl/hpgl2.h"
#include "triggers/search_lists.h"
#include "triggers/trigger_engine.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool IsNumberByte(std::uint8_t c) { return c == ' ' || c == '+' || c == '-' || c == '.' || IsDigit(c); }

// The count of a download is gathered as a negative number; a count too
// large for the field saturates.
void GatherDigit(SearchEntity* record, std::uint8_t digit) {
    if (record == nullptr) return;
    // Computed in 64 bits so that the multiplication cannot overflow. The digits "12" take the
    // count from 0 to -1 to -12. The lower bound is -2147483647, because its negation still fits
    // the field and that of the smallest 32-bit number would not.
    const std::int64_t next = static_cast<std::int64_t>(record->DataSkipCount) * 10 - (digit - '0');
    record->DataSkipCount = next < -std::numeric_limits<std::int32_t>::max()
                                ? -std::numeric_limits<std::int32_t>::max()
                                : static_cast<std::int32_t>(next);
}

void DecreaseActive(std::uint32_t* active) {
    // Stops at 0, since an unsigned count would wrap to a huge number of active records.
    if (active != nullptr && *active > 0) --*active;
}

// The caller must keep at below the item's length.
bool Matches(const SearchEntity* e, std::uint8_t c, std::uint32_t at) {
    const auto x = static_cast<std::uint8_t>(e->SearchItem[at]);
    // Text items also accept the byte 32 above the item's own: 'a' (97) matches an item's 'A'
    // (65). This works one way only, so a lower-case letter in the item is not matched by its
    // capital.
    return c == x || (e->Kind == kKindText && static_cast<std::uint8_t>(c - 32) == x);
}

// Longest proper border of each prefix of the item: where a match carried
// over from an earlier buffer falls back to when it breaks, so that a start
// inside the earlier buffer is not lost.
std::vector<std::uint32_t> Borders(const SearchEntity* e) {
    const std::uint32_t n = e->SearchItemLen;
    // Indexed by the number of bytes matched, hence n + 1 entries. For "ABAB" the table is 0, 0,
    // 0, 1, 2: after four bytes the last two can still be the start of the item.
    std::vector<std::uint32_t> fail(n + 1, 0);
    std::uint32_t k = 0;
    for (std::uint32_t i = 1; i < n; ++i) {
        while (k > 0 && e->SearchItem[i] != e->SearchItem[k]) k = fail[k];
        if (e->SearchItem[i] == e->SearchItem[k]) ++k;
        fail[i + 1] = k;
    }
    return fail;
}

// The word of a store is done: it becomes a variable of job data.
void BecomeVariable(SearchEntity* e) {
    TouchSearchList();
    e->Kind = kKindVariable;
    // The word may fill the array completely, so it is closed before strlen measures it.
    e->StoredWord[sizeof e->StoredWord - 1] = '\0';
    e->ValueLen = static_cast<std::uint32_t>(std::strlen(e->StoredWord));
    e->FromOutside = 1;
}

// Completing a store in skip mode (the sequence ended the word).
std::int32_t CompleteStoreInSkipMode(SearchEntity* e, std::uint32_t* active) {
    e->StoredWord[sizeof e->StoredWord - 1] = '\0';
    // The order matters: blanks are removed first, so that a word of blanks alone shows up as
    // empty in the next test.
    Delete_Leading_Blank(e->StoredWord, sizeof e->StoredWord, 1);
    if (e->StoredWord[0] == '\0') {
        // A variable made here does not stay empty; this fixed text takes the place of the missing
        // word.
        PclFixedBuffer word(e->StoredWord);
        PclFixedWriter(word).Raw("Nonsens, Value was 0");
    }
    BecomeVariable(e);
    // Very long words are reported without their text.
    if (std::strlen(e->StoredWord) > 1999) DebugInLogFile("StoreNextWord found PA: (length > 2000)", 50);
    else LogF(50, "StoreNextWord found PA: %s", e->StoredWord);
    // Evaluated after the record has become a variable, so the rule meets the finished value. The
    // match state is reset only afterwards.
    AnalyseSpecificTriggerRule(Command_FileName.c_str(), e, "TRIGGERSECTIONAFTERSTORE");
    ResetMatchState(e);
    DecreaseActive(active);
    return 1;
}

// True for an empty word as well. The size test comes first, so an array without a closing zero is
// not read past its end.
bool WordIsBlank(const SearchEntity* e) {
    for (std::size_t i = 0; i < sizeof e->StoredWord && e->StoredWord[i] != '\0'; ++i)
        if (e->StoredWord[i] != ' ') return false;
    return true;
}

// The simpler skipping of a store whose word has not begun: any final byte
// from '@' to 'Z' ends the sequence.
std::int32_t SkipBeforeWord(SearchEntity* e, std::uint32_t* active, std::uint8_t c) {
    if (c >= '@' && c <= 'Z') {
        e->EscState = 0;
        if (c == 'B' && e->TotalParsedStr != nullptr) {
            // Looks back over at most three stored bytes for the escape that opened this sequence.
            // With SearchLen 4 and ESC % 0 stored, back = 3 reaches index 0 and finds ESC followed
            // by '%', so HP-GL/2 begins. The test against SearchLen keeps the index from going
            // below 0.
            for (std::uint32_t back = 1; back <= 3 && back < e->SearchLen; ++back) {
                const std::uint32_t at = e->SearchLen - back - 1;
                if (e->TotalParsedStr[at] == kEsc) {
                    if (e->TotalParsedStr[at + 1] == '%') e->GL2State = 1;
                    break;
                }
            }
        }
        // The count was gathered as a negative number; the closing 'W' makes it positive.
        if (c == 'W') e->DataSkipCount = -e->DataSkipCount;
    } else if (e->EscState == kEsc && c == '(') {
        e->EscState = '(';
    } else if (e->EscState == '(' && c == 's') {
        e->EscState = 's';
        e->DataSkipCount = 0;
    } else if (e->EscState == 's') {
        if (IsDigit(c)) GatherDigit(e, c);
    } else {
        // This value equals none of the states tested above, so the bytes that follow are passed
        // over until a final byte comes.
        e->EscState = 12;
    }
    // The byte is kept with the others parsed so far. When it cannot be stored the word is
    // completed at once, as further skipping could not be recorded.
    if (store_byte_totalparsedstr(e, c) == 1) return 1;
    return CompleteStoreInSkipMode(e, active);
}

// Finishes a word met in normal reading. The result is 1 only if the rule was to be evaluated and
// itself returned 1.
std::int32_t EndWord(SearchEntity* e, std::uint32_t* active, std::uint8_t evaluateRule) {
    ResetMatchState(e);
    e->StoredWord[sizeof e->StoredWord - 1] = '\0';
    // The word is replaced by its leading number: "  -12ab" becomes -12, and a word without
    // leading digits becomes 0.
    if (e->Kind == kKindNextWordInt) {
        // The number the word begins with, signed.
        const char* p = e->StoredWord;
        while (*p == ' ') ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        std::int64_t n = 0;
        for (; IsDigit(static_cast<std::uint8_t>(*p)); ++p) {
            n = n * 10 + (*p - '0');
            // Capping inside the loop keeps n small enough for the next multiplication, however
            // many digits follow.
            if (n > std::numeric_limits<std::int32_t>::max()) n = std::numeric_limits<std::int32_t>::max();
        }
        PclFixedBuffer word(e->StoredWord);
        PclFixedWriter(word).Number(static_cast<std::int32_t>(negative ? -n : n));
    }
    BecomeVariable(e);
    LogF(50, "StoreNextWord found PB: %s:%s in %s", e->SearchItem.c_str(), e->StoredWord, e->SectionName.c_str());
    DecreaseActive(active);
    if (evaluateRule != 1) return 0;
    return AnalyseSpecificTriggerRule(Command_FileName.c_str(), e, "TRIGGERSECTIONAFTERSTORE") == 1 ? 1 : 0;
}

}  // namespace

// Feeds one byte to the sequence that state describes. The result is 0 when the byte does not
// belong to an accepted sequence, 3 or 4 when HP-GL/2 is entered or left, and otherwise 1; a state
// of 0 after a 1 means the sequence is complete. ESC & a 1 2 0 H moves through '&' and 'a', stays
// there for the digits and ends at 'H'. The record may be null, and then no data count is kept.
std::int32_t TestNextESCMoveByteInTrigger(std::uint8_t c, std::int32_t* state, std::uint8_t percentAllowed,
                                          SearchEntity* record) {
    // In this mode vertical moves are not accepted, so text on different lines is not joined into
    // one match.
    const bool yPositions = ParseStruct != nullptr && TriggersParse().TRIGGERWINDOWSYPOSMODE == 1;
    auto next = [&](std::int32_t s) {
        *state = s;
        return 1;
    };
    auto ends = [&] {
        *state = 0;
        return 1;
    };
    switch (*state) {
    case kEsc:
        if (c == '*' || c == '&' || c == '(') return next(c);
        if (c == '%' && percentAllowed == 1) return next('%');
        break;
    case '%':
        if (c == ' ' || IsDigit(c)) return 1;
        // ESC % with a number and 'B' enters HP-GL/2, and with 'A' returns to PCL; callers set
        // GL2State from the two results.
        if (c == 'B' || c == 'A') {
            *state = 0;
            return c == 'B' ? 3 : 4;
        }
        break;
    case '&':
        if (c == 't' || c == 'a' || c == 'p') return next(c);
        if (c == 'd') {
            if (record != nullptr) record->DataSkipCount = 0;
            return next('d');
        }
        break;
    case '(':
        if (c == 's' || (c >= '1' && c <= '9')) {
            // Any count left over from an earlier sequence must go before new digits are gathered.
            if (record != nullptr) record->DataSkipCount = 0;
            return next(c == 's' ? 's' : 'X');
        }
        break;
    case '*':
        if (c == 'p' || c == 'c') return next(c);
        break;
    case 'X':
        if (IsDigit(c)) return 1;
        if (c == 'X') return ends();
        break;
    case 'a':
        // A lower-case 'h' closes one value but lets the sequence go on, as PCL allows for
        // combined commands; the capital ends it.
        if (IsNumberByte(c) || c == 'h') return 1;
        if (c == 'H') return ends();
        if ((c == 'v' || c == 'V') && !yPositions) return ends();
        break;
    case 'c':
        if (c == 'D' || c == 'E') return ends();
        if (IsDigit(c) || c == 'd') return 1;
        break;
    case 'd':
        if (IsDigit(c)) return 1;
        if (c == 'D' || c == '@') return ends();
        break;
    case 'p':
        if (IsNumberByte(c) || c == 'x') return 1;
        if (c == 'X') return ends();
        if ((c == 'y' || c == 'Y') && !yPositions) return ends();
        break;
    case 's':
        if (IsDigit(c)) {
            GatherDigit(record, c);
            return 1;
        }
        if (c == 'W') {
            // For ESC ( s 2 6 W the count runs -2, -26 and becomes 26 here: the number of data
            // bytes that follow the sequence.
            if (record != nullptr) record->DataSkipCount = -record->DataSkipCount;
            return ends();
        }
        // Another final byte means that no data follows, so the digits gathered so far must not be
        // taken for a length.
        if (record != nullptr) record->DataSkipCount = 0;
        break;
    case 't':
        if (IsNumberByte(c)) return 1;
        if (c == 'P') return ends();
        break;
    default:
        break;
    }
    *state = 0;
    return 0;
}

namespace {

// One trigger record over one buffer. A match that began in this buffer and
// breaks is tried again from the byte after its first byte; one carried over
// from an earlier buffer falls back along the item's borders instead, since
// the bytes before this buffer cannot be read again.
void MatchTrigger(SearchEntity* e, const std::uint8_t* buffer, std::uint32_t length) {
    const bool folds = e->Kind == kKindWindows || e->Kind == kKindText;
    const std::uint8_t terminator = Gl2CurrentLabelTerminator();
    std::vector<std::uint32_t> borders;
    // SearchLen counts bytes within this buffer only. Starting at 0 while MatchedLen is kept marks
    // a match that was carried over from an earlier buffer.
    e->SearchLen = 0;
    // Gives up the partial match at i; returns the position to go on after
    // (the loop adds one), or length when c is to be compared at once.
    auto giveUp = [&](std::uint32_t& i) -> bool {
        const bool began_here = e->SearchLen > 0;
        // SearchLen counts the current byte too. A match begun at 10 that breaks at 13 has
        // SearchLen 4, so first is 10 and the loop resumes at 11.
        const std::uint32_t first = i + 1 - e->SearchLen;
        e->EscState = 0;
        e->GL2State = 0;
        if (began_here) {
            e->MatchedLen = 0;
            e->SearchLen = 0;
            i = first;  // the loop goes on at the byte after the first matched byte
            return false;
        }
        // Built on first need, because only a carried-over match that breaks uses the table.
        if (borders.empty()) borders = Borders(e);
        std::uint32_t m = e->MatchedLen < borders.size() ? borders[e->MatchedLen] : 0;
        while (m > 0 && !Matches(e, buffer[i], m)) m = borders[m];
        // With item "ABAC" and three bytes matched, a 'B' falls back to length 1; the caller then
        // compares it with the second item byte and reaches length 2.
        e->MatchedLen = m;
        return true;  // compare buffer[i] now
    };
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t c = buffer[i];
        // Counts every byte since the match began, including those of skipped sequences, so that
        // giveUp can find the first byte again.
        if (e->SearchLen > 0) ++e->SearchLen;
        bool mismatch = false;
        bool compare = true;
        // State 1 is HP-GL/2 outside a label, 2 follows an 'L' and 3 is inside an LB label. Only
        // label text reaches the comparison: in LBHi plus the terminator, 'H' and 'i' are compared
        // and the terminator returns to state 1.
        if (e->GL2State >= 1 && e->GL2State <= 3) {
            if (c == kEsc) {
                // State 4 lies outside the tested range, so the next bytes go to the escape
                // handling, whose result decides whether HP-GL/2 is left or entered again.
                e->GL2State = 4;
                mismatch = true;
            } else if (e->GL2State == 1) {
                if (c == 'L') e->GL2State = 2;
                continue;
            } else if (e->GL2State == 2) {
                e->GL2State = c == 'B' ? 3 : 1;
                continue;
            } else if (c == terminator) {
                e->GL2State = 1;
                continue;
            }
        } else if (e->EscState > 0) {
            const std::int32_t r = TestNextESCMoveByteInTrigger(c, &e->EscState, 1, e);
            if (r == 3) e->GL2State = 1;
            if (r == 4) e->GL2State = 0;
            // The byte belongs to an accepted sequence and is passed over; MatchedLen stays, so
            // the text match continues behind the sequence.
            if (r != 0) continue;
            // False means the position was moved back for a new try; true means this same byte
            // must still be compared with the shortened match.
            if (!giveUp(i)) continue;
            compare = true;
        }
        if (!mismatch && compare) {
            if (e->MatchedLen < e->SearchItemLen && Matches(e, c, e->MatchedLen)) {
                // Only a match whose first byte lies in this buffer starts counting; a carried one
                // keeps SearchLen 0.
                if (e->MatchedLen == 0 && e->SearchLen == 0) e->SearchLen = 1;
                ++e->MatchedLen;
                if (e->MatchedLen == e->SearchItemLen) {
                    // The partial state is cleared and the rest of the buffer is not read for this
                    // record. SearchTrigger passes over it while Found is set.
                    e->Found = 1;
                    LogF(50, "  One TriggerItem at pos 2 '%s' found", e->SearchItem.c_str());
                    e->MatchedLen = 0;
                    e->SearchLen = 0;
                    e->EscState = 0;
                    e->GL2State = 0;
                    return;
                }
                continue;
            }
            mismatch = true;
        }
        if (!mismatch) continue;
        // An escape inside a begun match may be a mere movement, so the match is held while the
        // sequence is examined. Item "ABC" is thus found in "AB", ESC & a 1 0 0 H, "C".
        if (folds && c == kEsc && e->MatchedLen > 0) {
            e->EscState = kEsc;
            continue;
        }
        if (e->MatchedLen == 0) {
            e->SearchLen = 0;
            e->GL2State = 0;
            continue;
        }
        if (!giveUp(i)) continue;
        // Carried over and fallen back: c starts or extends the shorter match.
        if (Matches(e, c, e->MatchedLen)) {
            // A match that starts afresh on this byte belongs to this buffer and may be retried
            // from here; one that fell back to a longer border is still a carried match.
            if (e->MatchedLen == 0) e->SearchLen = 1;
            ++e->MatchedLen;
            if (e->MatchedLen == e->SearchItemLen) {
                e->Found = 1;
                LogF(50, "  One TriggerItem at pos 2 '%s' found", e->SearchItem.c_str());
                e->MatchedLen = 0;
                e->SearchLen = 0;
                return;
            }
        }
    }
}

}  // namespace

void SearchTrigger(const std::uint8_t* buffer, std::uint32_t length) {
    if (Commands == nullptr || DataMode() != kDataModeNormal) return;
    // Called for every piece of input: the short trace is formatted only where it is written.
    if (LogLevelActive(100)) LogF(100, "SearchTrigger(Buffer, %u)", length);
    if (length == 0 || buffer == nullptr) return;
    for (SearchEntity* e = TriggerList(); e != nullptr; e = e->Next) {
        // Records already found, finished variables and items without bytes have nothing left to
        // match.
        if (e->Found != 0 || e->Kind == kKindVariable || e->SearchItemLen == 0) continue;
        MatchTrigger(e, buffer, length);
    }
}

// Handles one byte of a sequence that interrupts this record. A result of 1 means the byte was
// taken or a store was completed; 0 means the record was given up or is left to the caller.
std::int32_t WindowsSkipBytesMode(SearchEntity* e, std::uint32_t* active, std::uint8_t c) {
    const bool store = e->Kind == kKindNextWordText || e->Kind == kKindNextWordInt;
    // Before a word has begun, any sequence may stand in front of it, so the looser skipping
    // applies; later only the accepted ones may interrupt it.
    if (store && WordIsBlank(e)) return SkipBeforeWord(e, active, c);
    std::int32_t r = TestNextESCMoveByteInTrigger(c, &e->EscState, 1, e);
    if (r == 3) e->GL2State = 1;
    if (r == 4) e->GL2State = 0;
    if (r != 0) {
        if (store_byte_totalparsedstr(e, c) == 1) return 1;
        // The byte fits the sequence but could not be stored, so the record is dropped and no
        // longer counted as active.
        DecreaseActive(active);
        ResetMatchState(e);
        if (store)
            DebugInLogFile(
                "internal Error SEARCH.C:SearchLen run into limitation of store_byte_totalparsedstr, increase "
                "Max_ReadBuffer",
                10);
        return 0;
    }
    // A sequence that is not accepted ends the word instead of discarding it.
    if (store) return CompleteStoreInSkipMode(e, active);
    // For the furthest partial match the count is set to 0 and the record keeps its match state; a
    // shorter one is reset and only its own count is taken off.
    if (IsLongestPartialMatch(e, true)) {
        if (active != nullptr) *active = 0;
        return 0;
    }
    ResetMatchState(e);
    DecreaseActive(active);
    return 0;
}

// Adds one byte to the word being gathered. Blanks, control bytes, escapes and the length limit
// decide where it ends; a byte that ends the word by its kind is not made part of it.
std::int32_t SearchAWord(SearchEntity* e, std::uint32_t* active, std::uint8_t c, std::uint8_t evaluateRule) {
    const std::size_t length = strnlen(e->StoredWord, sizeof e->StoredWord - 1);
    if (c == ' ') {
        // Blanks are kept until the word is longer than BlankLimit. With a limit of 0 "AB " ends
        // at the blank; with 5 the blank in "AB CD" is stored and the word goes on.
        if (length > e->BlankLimit) return EndWord(e, active, evaluateRule);
    } else if (c == kEsc) {
        if (length > 0 && e->ParentKind == kKindBinary) return EndWord(e, active, evaluateRule);
        // The escape does not end the word here: EscState marks the sequence as begun, and the
        // word gathered so far stays in the record.
        e->EscState = kEsc;
        store_byte_totalparsedstr(e, c);
        return 0;
    } else if (c < 32) {
        // Control bytes ahead of the word, such as line ends, are ignored and not stored.
        if (length == 0) return 0;
        return EndWord(e, active, evaluateRule);
    }
    if (c == ' ' && length == 0) {
        store_byte_totalparsedstr(e, c);  // leading blanks are not kept
        return 0;
    }
    // A MaxWordLen outside 1 to 254 counts as 254, the same length that AddChangeVariable allows
    // for a value.
    const std::uint32_t limit = e->MaxWordLen >= 1 && e->MaxWordLen <= 254 ? e->MaxWordLen : 254;
    if (length < sizeof e->StoredWord - 1) {
        e->StoredWord[length] = static_cast<char>(c);
        e->StoredWord[length + 1] = '\0';
    }
    store_byte_totalparsedstr(e, c);
    // length was taken before this byte was added. With MaxWordLen 3 the third byte finds length 2
    // and ends the word.
    if (length + 1 >= limit) return EndWord(e, active, evaluateRule);
    return 0;
}

// Returns the greatest SearchLen in the list and, through largestMatched, the greatest MatchedLen.
std::uint32_t GetActMaxFoundLen(std::uint32_t* largestMatched) {
    std::uint32_t r = 0;
    std::uint32_t largest = 0;
    if (Commands != nullptr) {
        for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
            if (e->Kind == kKindNextWordText || e->Kind == kKindNextWordInt) {
                if (largestMatched != nullptr) *largestMatched = largest;
                // A word being gathered outranks every partial match. The walk stops here, so
                // largestMatched covers only the records ahead of this one.
                return 9999;
            }
            if (e->MatchedLen > largest) largest = e->MatchedLen;
            if (e->SearchLen > r) r = e->SearchLen;
            else if (e->SearchLen == r && r > 0) ++r;
        }
    }
    if (largestMatched != nullptr) *largestMatched = largest;
    return r;
}

bool IsLongestPartialMatch(const SearchEntity* record, bool matchedToo) {
    const std::uint32_t mine = record->SearchLen;
    // A length equal to the marker 9999 cannot be ruled out by the quick test, so it goes straight
    // to the full walk below.
    if (mine != 9999 && Commands != nullptr) {
        // The result never falls while the list is walked: a record with a
        // SearchLen of at least this one's (a tie raises it) rules it out.
        // The records behind this one are looked at first: when many matches
        // break on one byte, those ahead have already been reset.
        auto rulesOut = [&](const SearchEntity* e) {
            return e->Kind == kKindNextWordText || e->Kind == kKindNextWordInt ||
                   (e != record && e->SearchLen >= mine && e->SearchLen > 0);
        };
        for (const SearchEntity* e = record->Next; e != nullptr; e = e->Next)
            if (rulesOut(e)) return false;
        for (const SearchEntity* e = SearchList(); e != nullptr && e != record; e = e->Next)
            if (rulesOut(e)) return false;
    }
    std::uint32_t largest = 0;
    // The quick test can only say no; the full walk confirms the rest and supplies the greatest
    // MatchedLen.
    if (GetActMaxFoundLen(&largest) != mine) return false;
    // With matchedToo the record must also have no other record ahead of it in item bytes matched,
    // since SearchLen includes skipped bytes as well.
    return !matchedToo || record->MatchedLen == largest;
}

}  // namespace qor
