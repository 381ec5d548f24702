// The positioned-text scan: it reads the held job as the pages show it. It
// follows the escape sequences (its own collector: fonts selected by number,
// font headers, data that follows a sequence, HP-GL/2), reads each text byte
// through the glyph map that the pre-parser made for the soft font in use,
// and matches the shown characters against the positioned-text items.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/pcl_lexer.h"
#include "pcl/escape_helpers.h"
#include "pcl/positioned_text_services.h"
#include "pcl/preparse_fonts.h"
#include "pcl/preparser.h"
#include "triggers/byte_matchers.h"
#include "triggers/positioned_text.h"
#include "triggers/search_lists.h"

namespace qor {

namespace {

// Shown leaves these three control bytes as they are where the font's map has no entry for them;
// other bytes without an entry become '#'.
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint32_t kSequenceRoom = 254;  // a sequence that would reach 255 bytes is dropped
constexpr std::int32_t kPageBreakMarker = -1985;
constexpr std::uint32_t kMaxPasses = 100;     // passes started again by switched configuration files
constexpr const char* kPageCounter = "#ACTREADPAGECOUNTER#";

// What a sequence does to the scan, by its key.
enum class Effect : std::uint8_t {
    kNone,
    kGl2Off,
    kGl2On,
    kTextParsing,
    kTransparent,
    kRasterData,
    kFontById,
    kFontForDownload,
    kTypeface,
    kFontHeader,
    kDownloadData,
    kPosition,
    kUel,
    kWordEnd,
    kData,
    kPrivate,
};

// One row of the table below. A parameter of 0 stands for a sequence whose group character is
// followed directly by its value, as in "(3X".
struct KeyEffect {
    char group;
    char parameter;
    char final;
    Effect effect;
};

// clang-format off
constexpr KeyEffect kEffects[] = {
    {'%', 0, 'A', Effect::kGl2Off}, {'%', '-', 'A', Effect::kGl2Off},
    {'%', 0, 'B', Effect::kGl2On}, {'%', '-', 'B', Effect::kGl2On},
    {'&', 't', 'P', Effect::kTextParsing},
    {'&', 'p', 'X', Effect::kTransparent},
    {'*', 'b', 'V', Effect::kRasterData},
    {'(', 0, 'X', Effect::kFontById}, {')', 0, 'X', Effect::kFontById},
    {'*', 'c', 'D', Effect::kFontForDownload},
    {'(', 's', 'T', Effect::kTypeface}, {')', 's', 'T', Effect::kTypeface},
    {')', 's', 'W', Effect::kFontHeader},
    {'(', 's', 'W', Effect::kDownloadData}, {'&', 'n', 'W', Effect::kDownloadData},
    {'&', 'a', 'H', Effect::kPosition}, {'&', 'a', 'V', Effect::kPosition}, {'*', 'p', 'X', Effect::kPosition},
    {'&', 'a', 'C', Effect::kPosition}, {'&', 'a', 'R', Effect::kPosition},
    {'%', '-', 'X', Effect::kUel},
    {')', 's', 'Z', Effect::kPrivate},
    // Commands that end a word being stored.
    {'(', 's', 'C', Effect::kWordEnd}, {'*', 'b', 'S', Effect::kWordEnd}, {'*', 'b', 'Y', Effect::kWordEnd},
    {'&', 'a', 'G', Effect::kWordEnd}, {'&', 'a', 'P', Effect::kWordEnd}, {'&', 'b', 'F', Effect::kWordEnd},
    {'&', 'b', 'M', Effect::kWordEnd}, {'*', 'l', 'R', Effect::kWordEnd}, {'&', 'f', 'S', Effect::kWordEnd},
    {'*', 'o', 'D', Effect::kWordEnd}, {'*', 'o', 'M', Effect::kWordEnd}, {'*', 'p', 'P', Effect::kWordEnd},
    {'*', 'r', 'F', Effect::kWordEnd}, {'&', 'k', 'D', Effect::kWordEnd}, {'&', 'l', 'A', Effect::kWordEnd},
    {'&', 'l', 'X', Effect::kWordEnd}, {'&', 'p', 'S', Effect::kWordEnd}, {'*', 'b', 'L', Effect::kWordEnd},
    {'*', 'b', 'M', Effect::kWordEnd}, {'*', 'c', 'A', Effect::kWordEnd}, {'*', 'c', 'B', Effect::kWordEnd},
    {'*', 'c', 'K', Effect::kWordEnd}, {'*', 'c', 'L', Effect::kWordEnd}, {'*', 'c', 'P', Effect::kWordEnd},
    {'*', 'c', 'Q', Effect::kWordEnd}, {'*', 'c', 'R', Effect::kWordEnd}, {'*', 'c', 'S', Effect::kWordEnd},
    {'*', 'c', 'T', Effect::kWordEnd}, {'*', 'c', 'V', Effect::kWordEnd}, {'*', 'c', 'X', Effect::kWordEnd},
    {'*', 'c', 'Y', Effect::kWordEnd}, {'&', 'a', 'L', Effect::kWordEnd}, {'&', 'a', 'M', Effect::kWordEnd},
    {'&', 'a', 'N', Effect::kWordEnd}, {'&', 'f', 'F', Effect::kWordEnd}, {'&', 'f', 'G', Effect::kWordEnd},
    {'&', 'f', 'I', Effect::kWordEnd}, {'&', 'f', 'J', Effect::kWordEnd}, {'&', 'f', 'X', Effect::kWordEnd},
    {'&', 'f', 'Y', Effect::kWordEnd}, {'&', 'g', 'M', Effect::kWordEnd}, {'*', 'p', 'R', Effect::kWordEnd},
    {'*', 'r', 'A', Effect::kWordEnd}, {'*', 'r', 'B', Effect::kWordEnd}, {'*', 'r', 'C', Effect::kWordEnd},
    {'*', 'r', 'Q', Effect::kWordEnd}, {'*', 'r', 'R', Effect::kWordEnd}, {'*', 'r', 'S', Effect::kWordEnd},
    {'*', 'r', 'T', Effect::kWordEnd}, {'&', 'k', 'G', Effect::kWordEnd}, {'&', 'k', 'H', Effect::kWordEnd},
    {'&', 'k', 'I', Effect::kWordEnd}, {'&', 'k', 'P', Effect::kWordEnd}, {'&', 'k', 'Q', Effect::kWordEnd},
    {'&', 'k', 'T', Effect::kWordEnd}, {'&', 'l', 'C', Effect::kWordEnd}, {'&', 'l', 'D', Effect::kWordEnd},
    {'&', 'l', 'E', Effect::kWordEnd}, {'&', 'l', 'G', Effect::kWordEnd}, {'&', 'l', 'H', Effect::kWordEnd},
    {'&', 'l', 'L', Effect::kWordEnd}, {'&', 'l', 'M', Effect::kWordEnd}, {'*', 't', 'R', Effect::kWordEnd},
    {'&', 'l', 'O', Effect::kWordEnd}, {'&', 'l', 'P', Effect::kWordEnd}, {'&', 'l', 'Q', Effect::kWordEnd},
    {'&', 'l', 'R', Effect::kWordEnd}, {'&', 'l', 'S', Effect::kWordEnd}, {'&', 'l', 'T', Effect::kWordEnd},
    {'&', 'l', 'U', Effect::kWordEnd}, {'&', 'l', 'Z', Effect::kWordEnd}, {'*', 'v', 'A', Effect::kWordEnd},
    {'*', 'v', 'B', Effect::kWordEnd}, {'*', 'v', 'C', Effect::kWordEnd}, {'*', 'v', 'I', Effect::kWordEnd},
    {'*', 'v', 'O', Effect::kWordEnd}, {'&', 'n', 'L', Effect::kWordEnd}, {'&', 'n', 'N', Effect::kWordEnd},
    {'*', 'v', 'S', Effect::kWordEnd}, {'*', 'v', 'T', Effect::kWordEnd},
    // Commands whose data follow them.
    {'(', 'f', 'W', Effect::kData}, {'*', 'g', 'W', Effect::kData}, {'*', 'i', 'W', Effect::kData},
    {'*', 'l', 'W', Effect::kData}, {'*', 'o', 'W', Effect::kData}, {'*', 'v', 'W', Effect::kData},
    {'*', 'b', 'W', Effect::kData}, {'*', 'c', 'W', Effect::kData}, {'&', 'a', 'W', Effect::kData},
    {'&', 'b', 'W', Effect::kData},
};
// clang-format on

constexpr std::size_t CountOf(Effect effect) {
    // Evaluated by the compiler for the check below, so a row lost or added while editing the long
    // lists stops the build.
    std::size_t n = 0;
    for (const KeyEffect& k : kEffects) n += k.effect == effect ? 1 : 0;
    return n;
}
static_assert(CountOf(Effect::kWordEnd) == 80 && CountOf(Effect::kData) == 10);
// Pins the key formula, which is defined elsewhere. If it changed, the lookups by key would have
// to be thought through again, so the build stops first.
static_assert(EscapeKey('&', 't', 'P') == 37890 && EscapeKey('(', 0, 'X') == 55424 &&
              EscapeKey('%', '-', 'X') == 12752 && EscapeKey(')', 's', 'W') == 20621);

// The effect of each 16-bit key. Sequences are told apart by their key
// alone, so a sequence of another group with the same key has its effect.
constexpr auto kEffectOfKey = [] {
    // The braces set each entry to zero, which is Effect::kNone, so a key that is not in the table
    // does nothing. With 65536 entries a 16-bit key needs no range check.
    std::array<Effect, 65536> table{};
    for (const KeyEffect& k : kEffects) table[EscapeKey(k.group, k.parameter, k.final)] = k.effect;
    return table;
}();

// Two rows with one key would both write the same entry of kEffectOfKey, and the later row would
// silently replace the earlier one. Comparing each pair at compile time rules that out.
constexpr bool KeysDistinct() {
    for (std::size_t i = 0; i < std::size(kEffects); ++i)
        for (std::size_t j = i + 1; j < std::size(kEffects); ++j)
            if (EscapeKey(kEffects[i].group, kEffects[i].parameter, kEffects[i].final) ==
                EscapeKey(kEffects[j].group, kEffects[j].parameter, kEffects[j].final))
                return false;
    return true;
}
static_assert(KeysDistinct(), "two sequences of the table share a key");

// Where the listing of the shown text goes: into the job's output when
// printing is off and only ASCII is printed, otherwise to the console (which
// is standard error while the job goes to standard output).
class Listing {
public:
    void Open(bool intoOutput) { intoOutput_ = intoOutput; }
    ~Listing() { Flush(); }
    Listing() = default;
    // A copy would hold the same pending text, and both destructors would write it.
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // Text is gathered up to about 4096 bytes, so that the sink or the console is not called for
    // each character. Whoever writes to the same target in between must call Flush first to keep
    // the order.
    void Put(char c) {
        text_.push_back(c);
        if (text_.size() >= 4096) Flush();
    }
    void Put(std::string_view text) {
        text_.append(text);
        if (text_.size() >= 4096) Flush();
    }
    void Flush() {
        if (text_.empty()) return;
        if (intoOutput_) {
            AddOutString(0, reinterpret_cast<const std::uint8_t*>(text_.data()),
                         static_cast<std::uint32_t>(text_.size()));
        } else {
            // Zero bytes would end a formatted piece: they go one by one.
            std::size_t from = 0;
            // With the text "AB", a zero byte, "C", this prints "AB", then the zero through %c,
            // then "C". The text is passed as an argument, not as the format, so percent signs in
            // the job are printed as they are.
            while (from < text_.size()) {
                const std::size_t zero = text_.find('\0', from);
                const std::size_t end = zero == std::string::npos ? text_.size() : zero;
                if (end > from) ConsolePrint("%.*s", static_cast<int>(end - from), text_.data() + from);
                if (zero == std::string::npos) break;
                ConsolePrint("%c", '\0');
                from = zero + 1;
            }
            ConsoleFlush();
        }
        text_.clear();
    }

private:
    bool intoOutput_ = false;
    std::string text_;
};

bool IsPositionedTrigger(const SearchEntity* e) { return e->Kind == kKindVariable || e->Kind == kKindHexConversion; }
bool IsPositionedSearch(const SearchEntity* e) { return e->Kind == kKindWindowsNew || e->Kind == kKindTextNew; }

// Frees the stores without turning them into variables. The head moves on before a node is freed,
// so the chain never points at freed memory, and it is null at the end.
void FreeWordStores(SearchEntity*& chain) {
    while (SearchEntity* w = chain) {
        chain = w->Next;
        free_totalparsedstr(w);
        ts_destroy(w);
    }
}

// One object serves one call of AnalyseTriggerNew and may go over the job several times. StartPass
// resets the state of a pass; the settings and the listing last for the whole call. The object
// owns the word stores in words_, but the searches and triggers belong to their lists and are held
// here as plain pointers.
class PositionedTextScan {
public:
    PositionedTextScan() = default;
    PositionedTextScan(const PositionedTextScan&) = delete;
    PositionedTextScan& operator=(const PositionedTextScan&) = delete;
    ~PositionedTextScan() { FreeWordStores(words_); }

    void Run();

private:
    // kGoOn takes the next byte, kEndNow ends the scan at once, kNewPass asks for the job to be
    // read again from its start, and kJobSpent means that the last chunk was read to its end.
    enum class Next { kGoOn, kEndNow, kNewPass, kJobSpent };

    bool StartPass();
    Next RunPass();
    Next Byte(HeldJobPlace& place);
    // The collector; true when the byte belongs to a sequence.
    bool Collect(std::uint8_t b);
    // The text in sequence_ is not cleared, but length_ is, so an effect that uses the length has
    // to be applied before this call. prefix_ may stay as it is, because the next escape sets it
    // again.
    void EndSequence() {
        inSequence_ = false;
        length_ = 0;
    }
    void Final(std::uint8_t b);
    void Apply(Effect effect, std::uint8_t final);
    std::int32_t Value(char letter) const { return GetEscLongValueOutOfString(sequence_, letter); }
    void SkipData(char letter) {
        const std::int32_t n = Value(letter);
        // A negative count skips nothing.
        if (n >= 0) skip_ = static_cast<std::uint64_t>(n) + 1;
    }
    std::uint8_t Shown(std::uint8_t b);
    void List(std::uint8_t b, std::uint8_t c);
    void StepWordStores(std::uint8_t c, bool inSequence);
    void CompleteWordStores(std::int32_t reason, bool upToFirstEmpty);
    void Refresh();
    bool MatchItem(SearchEntity* e, std::uint8_t c, std::uint8_t b, bool search);
    Next MatchSearches(std::uint8_t c, std::uint8_t b, HeldJobPlace& place);
    Next MatchTriggers(std::uint8_t c, std::uint8_t b);

    // Settings of the call.
    bool show_ = false;
    // Stays outside 0 to 255 when there is no second escape byte, so that comparing a job byte
    // with it fails.
    int freeEscape_ = -1;
    bool secondPass_ = false;
    Listing listing_;

    // State of one pass.
    bool inSequence_ = false;
    // Holds up to 254 bytes and the closing zero that Collect writes after each of them.
    char sequence_[kSequenceRoom + 2] = {};
    std::uint32_t length_ = 0;
    // Tells how far the collector has come: kEscKeyAfterEsc right after the escape, then the group
    // character (below 128), then the value of EscKeyPrefix. Collect tests them in that order.
    std::uint32_t prefix_ = 0;
    bool gl2_ = false;
    // The renumbered id of the soft font in use, or -1 when none is selected by number and bytes
    // are shown unchanged.
    std::int32_t font_ = -1;
    // The font in use before HP-GL/2 was entered, put back when it is left.
    std::int32_t savedFont_ = 0;
    std::optional<FontIdRenumbering> ids_;
    // The id last looked up, so that the font records are not searched for each byte. A lookup
    // that found nothing is remembered too, as a null record.
    std::int32_t cachedId_ = -1;
    const PreparseFontRecord* cachedRecord_ = nullptr;
    // Above 20, a byte from 128 up is the first of a two-byte character, except in HP-GL/2.
    std::int32_t method_ = 0;
    // Bytes still to be passed by count, the current one included. While it is not zero no escape
    // sequence is collected, so an escape byte inside data has no effect.
    std::uint64_t skip_ = 0;
    // Runs down together with skip_. While it is above zero the counted bytes are still shown and
    // matched as text. It drops below zero during other data, so test it for its sign, not for
    // zero.
    std::int64_t transparent_ = 0;
    std::uint64_t position_ = 0;
    // The triggers not yet found, plus one if there are searches. That one is not taken off by
    // finding triggers, so the scan reads on for the searches even when the last trigger was
    // found.
    std::int64_t open_ = 0;
    std::uint64_t insertedUntil_ = 0;  // bytes inserted by hits end before this position
    std::uint32_t nesting_ = 0;        // hits inside inserted bytes, one inside the other

    // The items: kept in vectors for the byte loop and taken from the lists
    // again after anything that may have changed them (a hit, a word stored).
    SearchEntity* words_ = nullptr;  // word stores, newest first
    std::vector<SearchEntity*> searches_;
    std::vector<SearchEntity*> triggers_;
    // Set when a hit has erased the searches. Refresh then leaves searches_ empty for the rest of
    // the pass, and StartPass clears it.
    bool searchesErased_ = false;
    bool stale_ = true;
    // The shown characters that can begin an item (for the run of plain text
    // that the byte loop passes over in one step).
    std::array<bool, 256> starts_{};

    // Passes over bytes that cannot change anything: data that follow a
    // sequence, and text none of whose characters can begin an item while
    // nothing is matched or stored. Returns the index of the next byte.
    std::uint32_t PassPlainBytes(const std::uint8_t* data, std::uint32_t index, std::uint32_t length);
};

void PositionedTextScan::Refresh() {
    if (!stale_) return;
    stale_ = false;
    searches_.clear();
    triggers_.clear();
    if (!searchesErased_)
        for (SearchEntity* e = GetFirstNewArgument(); e != nullptr; e = e->Next)
            if (IsPositionedSearch(e)) searches_.push_back(e);
    // Triggers found in an earlier pass stay found and are left out.
    for (SearchEntity* e = TriggerList(); e != nullptr; e = e->Next)
        if (IsPositionedTrigger(e) && e->Found == 0) triggers_.push_back(e);
    starts_.fill(false);
    auto add = [this](const SearchEntity* e) {
        const auto first = static_cast<std::uint8_t>(e->SearchItem[0]);
        starts_[first] = true;
        // Must agree with the folding in MatchItem, or PassPlainBytes would run past the start of
        // an item. An item that begins with 'A' (65) can also begin with 'a' (97) in the text.
        // From 224 up the sum would leave the table.
        if ((e->Kind == kKindTextNew || e->Kind == kKindHexConversion) && first + 32 < 256) starts_[first + 32] = true;
    };
    for (const SearchEntity* e : searches_) add(e);
    for (const SearchEntity* e : triggers_) add(e);
}

// A shortcut whose result has to equal calling Byte for each byte passed. Whatever Byte would
// react to therefore has to stop it here, and a new reaction in Byte needs a test here as well.
std::uint32_t PositionedTextScan::PassPlainBytes(const std::uint8_t* data, std::uint32_t index, std::uint32_t length) {
    // The collector and the word stores have to see each byte.
    if (inSequence_ || words_ != nullptr) return index;
    if (skip_ != 0) {
        if (transparent_ > 0 || (method_ > 20 && !gl2_)) return index;
        // The count may reach beyond this chunk. With 10 bytes to skip and 4 left in the chunk, 4
        // are passed and skip_ carries 6 over to the next chunk.
        const std::uint64_t n = skip_ < length - index ? skip_ : length - index;
        skip_ -= n;
        transparent_ -= static_cast<std::int64_t>(n);
        position_ += n;
        return index + static_cast<std::uint32_t>(n);
    }
    if (show_) return index;
    Refresh();
    // With a match under way the next byte may continue or break it, so it has to go through
    // MatchItem.
    for (const SearchEntity* e : searches_)
        if (e->MatchedLen != 0) return index;
    for (const SearchEntity* e : triggers_)
        if (e->MatchedLen != 0) return index;
    const bool pairs = method_ > 20 && !gl2_;
    const std::uint32_t from = index;
    while (index < length) {
        const std::uint8_t b = data[index];
        // The map is asked, not the raw byte, because items are compared with the characters
        // shown. The first byte of a pair is left to Byte, which arranges for the second to be
        // passed over.
        if (b == kEsc || static_cast<int>(b) == freeEscape_ || (pairs && b >= 128) || starts_[Shown(b)]) break;
        ++index;
    }
    position_ += index - from;
    return index;
}

// Puts the scan and the items back to the start of the job. It returns false when no trigger is
// open and there is no search, so there is no reason to read the job.
bool PositionedTextScan::StartPass() {
    EndSequence();
    prefix_ = 0;
    gl2_ = false;
    font_ = -1;
    savedFont_ = 0;
    ids_.reset();  // a pass renumbers from the start, as the pre-parser did
    ids_.emplace();
    cachedId_ = -1;
    cachedRecord_ = nullptr;
    method_ = 0;
    skip_ = 0;
    transparent_ = 0;
    position_ = 0;
    insertedUntil_ = 0;
    nesting_ = 0;
    FreeWordStores(words_);  // dropped unstored
    searchesErased_ = false;
    stale_ = true;
    open_ = 0;
    for (SearchEntity* e = TriggerList(); e != nullptr; e = e->Next) {
        e->MatchedLen = 0;
        e->EscState = 0;
        if (IsPositionedTrigger(e) && e->Found == 0) ++open_;
    }
    if (SearchEntity* first = GetFirstNewArgument()) {
        for (SearchEntity* e = first; e != nullptr; e = e->Next) {
            if (!IsPositionedSearch(e)) continue;
            e->MatchedLen = 0;
            e->EscState = 0;
            e->SearchLen = 0;
        }
        // Counted once for all the searches together, because a search can hit again and is never
        // used up.
        ++open_;
    }
    return open_ > 0;
}

// In "(s12W" after an escape, '(' sets the group, 's' turns it into a key prefix, the digits pass
// as value characters and 'W' goes to Final. A byte that ends or spoils a sequence still counts as
// part of it, except the one that overflows the buffer.
bool PositionedTextScan::Collect(std::uint8_t b) {
    // Tested before anything else, so an escape in the middle of a sequence drops that sequence
    // and begins a new one.
    if (b == kEsc || static_cast<int>(b) == freeEscape_) {
        sequence_[0] = static_cast<char>(b);
        sequence_[1] = '\0';
        length_ = 1;
        prefix_ = kEscKeyAfterEsc;
        inSequence_ = true;
        return true;
    }
    if (!inSequence_) return false;
    if (length_ >= kSequenceRoom) {
        EndSequence();  // dropped; the byte is text
        return false;
    }
    sequence_[length_++] = static_cast<char>(b);
    sequence_[length_] = '\0';
    if (prefix_ == kEscKeyAfterEsc) {
        if (kEscGroupChars(b)) {
            prefix_ = b;
            return true;
        }
        EndSequence();
        // This two-byte sequence resets the font selection, the one saved for HP-GL/2 included.
        if (b == 'E' || b == 'e') {
            font_ = -1;
            savedFont_ = 0;
        }
        return true;
    }
    // Still at the group character: the parameter letter, or none.
    if (prefix_ < 128) {
        const char group = static_cast<char>(prefix_);
        if (kPreparseParameterLetters(b)) {
            prefix_ = EscKeyPrefix(group, static_cast<char>(b));
        } else if (prefix_ == '(' || prefix_ == ')') {
            // These groups may come without a parameter letter. In "(3X" the '3' arrives here and
            // the prefix then waits for the final letter; in "(X" the letter is final at once.
            prefix_ = EscKeyPrefix(group, 0);
            if (IsEscUpperLetter(b)) Final(b);
        } else if (prefix_ == '%') {
            // A digit opens a value, and the sequence goes on to Final by its key. Without a digit
            // the letter follows '%' directly, so its effect is applied here without a key.
            if (b >= '0' && b <= '9') {
                prefix_ = EscKeyPrefix(group, 0);
                return true;
            }
            EndSequence();
            if (b == 'b' || b == 'B') {
                Apply(Effect::kGl2On, b);
            } else if (b == 'a' || b == 'A') {
                Apply(Effect::kGl2Off, b);
            }
        } else {
            // The other groups need a parameter letter, so without one the sequence ends with no
            // effect.
            EndSequence();
        }
        return true;
    }
    if (kEscValueChars(b)) return true;
    if (!kPreparseFinalChars(b)) {
        EndSequence();
        return true;
    }
    Final(b);
    return true;
}

void PositionedTextScan::Final(std::uint8_t b) {
    const std::uint32_t key = EscKeyWithFinal(prefix_, static_cast<char>(b));
    Apply(kEffectOfKey[key], b);
    // A lower-case letter ends one command but leaves the sequence open for the next one with the
    // same prefix, as in "&a5h6V". When data follow, the sequence ends in either case, since the
    // next bytes are no longer part of it.
    if (!IsEscLowerLetter(b) || skip_ != 0) EndSequence();
}

void PositionedTextScan::Apply(Effect effect, std::uint8_t final) {
    switch (effect) {
        case Effect::kNone: break;
        case Effect::kGl2Off:
            gl2_ = false;
            font_ = savedFont_;
            break;
        case Effect::kGl2On:
            gl2_ = true;
            // Saved before it is cleared. With font 3 in use, entering HP-GL/2 saves 3 and sets
            // -1, and leaving it brings 3 back.
            savedFont_ = font_;
            font_ = -1;
            break;
        case Effect::kTextParsing: method_ = Value('p'); break;
        case Effect::kTransparent: {
            const std::int32_t n = Value('x');
            if (n >= 0) {
                // Both counters get the same value, final letter included. The bytes are then
                // taken by count, with no escape sequences among them, but still go through the
                // font map and the matching.
                skip_ = static_cast<std::uint64_t>(n) + 1;
                transparent_ = static_cast<std::int64_t>(n) + 1;
            }
            break;
        }
        case Effect::kRasterData: SkipData('v'); break;
        case Effect::kFontById: font_ = ids_->Select(Value('x')); break;
        case Effect::kFontForDownload: font_ = ids_->Select(Value('d')); break;
        case Effect::kTypeface: font_ = -1; break;
        case Effect::kFontHeader:
            // A font defined again gets a new id, as the pre-parser gave its record.
            if (font_ >= 0) font_ = ids_->Define(font_);
            SkipData('w');
            break;
        case Effect::kDownloadData: SkipData('w'); break;
        case Effect::kPosition:
            // Waits for the upper-case letter that closes the sequence, so a combined one such as
            // "&a5h6V" is listed once and whole. It relies on Final calling Apply before
            // EndSequence, while length_ still holds.
            if (secondPass_ && show_ && IsEscUpperLetter(final)) listing_.Put(std::string_view(sequence_, length_));
            break;
        case Effect::kUel:
            font_ = -1;
            savedFont_ = 0;
            ids_->ForgetLastSelection();
            CompleteWordStores(0, true);
            break;
        case Effect::kWordEnd: CompleteWordStores(0, true); break;
        case Effect::kData:
            SkipData('w');
            // Also completes stores that are still empty, unlike the word-ending commands above,
            // which stop at the first empty one.
            CompleteWordStores(1, false);
            break;
        case Effect::kPrivate:
            if (Value('z') == kPageBreakMarker) IncreaseIntVariable(kPageCounter, 1, false);
            break;
    }
}

std::uint8_t PositionedTextScan::Shown(std::uint8_t b) {
    if (font_ == -1) return b;
    if (cachedId_ != font_) {
        cachedId_ = font_;
        cachedRecord_ = FindPreparseFontRecord(font_);
    }
    if (cachedRecord_ == nullptr) return b;
    const std::uint32_t entry = cachedRecord_->CharacterMap[b];
    // The low byte of the map entry is the character shown: an entry of 0x0141 gives 0x41, 'A'. An
    // entry of zero means that the font has no character for this byte.
    if (entry != 0) return static_cast<std::uint8_t>(entry & 0xFF);
    return b == kLineFeed || b == kFormFeed || b == kReturn ? b : '#';
}

void PositionedTextScan::List(std::uint8_t b, std::uint8_t c) {
    if (!show_ || gl2_) return;
    // Shown already keeps these control bytes when the map has no entry, so this applies when the
    // map itself gives '#' for one. The change is made to the copy in c, so the matching still
    // gets '#'.
    if (c == '#') {
        if (b == kFormFeed) {
            listing_.Put("<FormFeed>");
            c = kLineFeed;
        } else if (b == kLineFeed || b == kReturn) {
            c = b;
        }
    }
    listing_.Put(static_cast<char>(c));
}

// Gives the byte to each waiting store and turns those that are complete into variables. Going by
// the address of the link lets a store be taken out from any place in the chain without keeping
// its predecessor.
void PositionedTextScan::StepWordStores(std::uint8_t c, bool inSequence) {
    for (SearchEntity** link = &words_; *link != nullptr;) {
        SearchEntity* w = *link;
        if (!WordStoreStep(w, c, inSequence)) {
            link = &w->Next;
            continue;
        }
        *link = w->Next;
        TurnSearchNext2Variable(w, 2);
        free_totalparsedstr(w);
        ts_destroy(w);
        stale_ = true;
    }
}

// Completes stores from the newest on. With upToFirstEmpty it stops at a store that has taken no
// character yet, so that one and the older ones behind it go on waiting for their text.
void PositionedTextScan::CompleteWordStores(std::int32_t reason, bool upToFirstEmpty) {
    while (SearchEntity* w = words_) {
        if (upToFirstEmpty && w->SearchLen == 0) return;
        // Taken off the chain before the variable is set, so words_ holds no store that is half
        // finished.
        words_ = w->Next;
        TurnSearchNext2Variable(w, reason);
        free_totalparsedstr(w);
        ts_destroy(w);
        stale_ = true;
    }
}

// Moves one item on by one byte and returns true when its last character was matched. c is the
// character shown and is compared with the item; b is the raw byte and is used to follow sequences
// between the characters.
bool PositionedTextScan::MatchItem(SearchEntity* e, std::uint8_t c, std::uint8_t b, bool search) {
    // A search item left holding match state here is reset by the input search.
    if (search) TouchSearchList();
    if (!(e->MatchedLen > 0 && e->EscState > 0)) {
        const std::uint32_t matched = e->MatchedLen;
        // Keeps the two reads below, at matched and matched + 1, within the room of the item.
        if (matched + 1 >= e->SearchItem.capacity()) {
            e->MatchedLen = 0;
            return false;
        }
        const auto want = static_cast<std::uint8_t>(e->SearchItem[matched]);
        const bool folds = e->Kind == kKindTextNew || e->Kind == kKindHexConversion;
        // Folding goes one way, from the text to the item: 'a' (97) in the text matches 'A' (65)
        // in the item, but 'A' does not match 'a'. It is plain arithmetic, so '{' (123) matches
        // '[' (91) as well.
        if (c == want || (folds && static_cast<int>(c) - 32 == static_cast<int>(want))) {
            e->MatchedLen = matched + 1;
            if (search) ++e->SearchLen;
            // A length of zero means that none was recorded and the item ends at its zero byte.
            // With a length, the item may contain zero bytes.
            return e->SearchItemLen == 0 ? e->SearchItem[e->MatchedLen] == '\0' : e->MatchedLen == e->SearchItemLen;
        }
        if (matched == 0) return false;
    }
    // Inside a partial match: positioning sequences between the characters
    // do not break it.
    if (b == kEsc) {
        e->EscState = kEsc;
        return false;
    }
    // Outside a sequence the skip mode takes no byte (and its record reset
    // is done here anyway), so it is asked only inside one.
    std::uint32_t active = 0;
    if (e->EscState > 0 && WindowsSkipBytesMode(e, &active, b) == 1) return false;
    // The partial match is broken, but the byte that broke it may begin the item anew. For the
    // item "AB" and the text "AAB", the second 'A' sets the match back to one character, and 'B'
    // then completes it.
    e->MatchedLen = 0;
    e->SearchLen = 0;
    e->EscState = 0;
    if (c == static_cast<std::uint8_t>(e->SearchItem[0])) {
        e->MatchedLen = 1;
        e->SearchLen = 1;
    }
    return false;
}

// Tries the searches one after the other for this byte. A hit may insert bytes, erase items or
// switch files, so after each hit the list is taken again before going on.
PositionedTextScan::Next PositionedTextScan::MatchSearches(std::uint8_t c, std::uint8_t b, HeldJobPlace& place) {
    const std::vector<SearchEntity*>* items = &searches_;
    std::vector<SearchEntity*> rest;
    std::size_t k = 0;
    while (k < items->size()) {
        SearchEntity* e = (*items)[k++];
        if (!MatchItem(e, c, b, true)) continue;
        // A copy, because items points either to searches_, which Refresh fills again, or to rest,
        // which is cleared below.
        std::vector<SearchEntity*> after(items->begin() + static_cast<std::ptrdiff_t>(k), items->end());
        const std::uint32_t generation = SearchListGeneration();
        place.position = position_;
        // A hit inside inserted bytes nests one deeper.
        nesting_ = position_ < insertedUntil_ ? nesting_ + 1 : 0;
        // Without this limit, inserted text that contains its own search item could go on
        // inserting itself without end.
        place.mayInsert = nesting_ < kMaxInsertNesting;
        place.inserted = 0;
        const HitOutcome outcome = PositionedTextHit(e, place, &words_);
        if (place.inserted > 0) {
            // The inserted bytes follow the byte of the hit: a hit at 100 with 20 bytes inserted
            // gives 121. A further hit at 110 that inserts 5 moves the end to 126, since the rest
            // of the first insertion shifts by 5.
            const std::uint64_t end = position_ + 1 + place.inserted;
            insertedUntil_ = position_ < insertedUntil_ ? insertedUntil_ + place.inserted : end;
        }
        stale_ = true;
        if (outcome == HitOutcome::kNewPass) return Next::kNewPass;
        if (outcome == HitOutcome::kSearchesErased) {
            searchesErased_ = true;
            return Next::kGoOn;
        }
        // A restart or another data mode makes further matching pointless, so the whole scan ends,
        // not just this pass.
        if (RestartRequested() != 0 || DataMode() != kDataModeNormal) return Next::kEndNow;
        Refresh();
        // Erased items took the order of the list with them: the next byte
        // starts with the list as it now stands.
        if (SearchListGeneration() != generation) return Next::kGoOn;
        // The items that followed the hit go on, those that are still there.
        rest.clear();
        // The old pointers are only compared, never followed, because the hit may have freed their
        // items.
        for (SearchEntity* s : after)
            for (SearchEntity* live : searches_)
                if (live == s) rest.push_back(s);
        items = &rest;
        k = 0;
    }
    return Next::kGoOn;
}

PositionedTextScan::Next PositionedTextScan::MatchTriggers(std::uint8_t c, std::uint8_t b) {
    for (SearchEntity* e : triggers_) {
        // Found is tested again because a trigger found at an earlier byte stays in triggers_
        // until the next Refresh.
        if (e->Found != 0 || !MatchItem(e, c, b, false)) continue;
        LogF(50, "  One Trigger_Windows_New item '%s' found", e->SearchItem.c_str());
        e->Found = 1;
        if (--open_ <= 0) return Next::kEndNow;
    }
    return Next::kGoOn;
}

// One step for one byte: collect or show it, feed the word stores, match the searches and then the
// triggers, and count it off. Bytes of a sequence are matched too, because MatchItem has to follow
// the sequences inside a partial match.
PositionedTextScan::Next PositionedTextScan::Byte(HeldJobPlace& place) {
    const std::uint8_t b = place.chunk->Data[place.index];
    // Remembered so that the final byte, which closes the sequence in Collect, still counts as
    // inside it for the word stores.
    const bool before = inSequence_;
    const bool collected = skip_ == 0 && Collect(b);
    bool passedOver = false;
    std::uint8_t c = b;
    if (!collected) {
        if (skip_ != 0 && transparent_ <= 0) {
            passedOver = true;
        } else {
            c = Shown(b);
            List(b, c);
        }
    }
    if (!passedOver) {
        Refresh();
        // Before the searches, so that a store created by a hit on this byte takes its first
        // character from the next byte.
        StepWordStores(c, before || inSequence_);
        Refresh();
        if (!searches_.empty()) {
            const Next n = MatchSearches(c, b, place);
            if (n != Next::kGoOn) return n;
            Refresh();
        }
        if (!triggers_.empty()) {
            const Next n = MatchTriggers(c, b);
            if (n != Next::kGoOn) return n;
        }
    }
    // The first byte of a pair has been shown and matched by now. The 2 drops to 1 just below,
    // which leaves the second byte to be passed over. A count already running must not be
    // overwritten.
    if (!gl2_ && method_ > 20 && b >= 128 && skip_ == 0) skip_ = 2;
    if (skip_ != 0) {
        --skip_;
        --transparent_;
    }
    ++position_;
    return Next::kGoOn;
}

PositionedTextScan::Next PositionedTextScan::RunPass() {
    HeldJobPlace place;
    place.chunk = HeldJobChunks();
    while (place.chunk != nullptr) {
        for (place.index = 0; place.index < place.chunk->HeapLen; ++place.index) {
            // Data and length are read from the chunk anew on each turn, since a hit in Byte may
            // have inserted bytes. The index returned is either the end of the chunk or a byte
            // that needs the full step.
            place.index = PassPlainBytes(place.chunk->Data, place.index, place.chunk->HeapLen);
            if (place.index >= place.chunk->HeapLen) break;
            const Next n = Byte(place);
            if (n != Next::kGoOn) return n;
        }
        // Kept for the hit, which gets the place and may need the chunk in front of the current
        // one.
        place.before = place.chunk;
        place.chunk = place.chunk->Next;
    }
    return Next::kJobSpent;
}

// Repeats passes until one ends the scan. A new pass follows when a hit asked for one, or once
// more for the second listing with the position sequences, and both kinds count towards the limit.
void PositionedTextScan::Run() {
    std::uint8_t show = 0;
    GetKeyOnOff(&show, "GLOBAL", "SHOW_NEW_TEXT");
    show_ = show == 1;
    const bool intoOutput = NoPrinting() == 1 && PrintOnlyAsciiOn();
    listing_.Open(intoOutput);
    freeEscape_ = FreeEscapeByte();
    static constexpr std::string_view kRule =
        "===============================================================================\r\n";
    for (std::uint32_t passes = 1;; ++passes) {
        if (passes > kMaxPasses) {
            LogF(10, "AnalyseTriggerNew: %u passes over the job, the configuration files switch without end",
                 kMaxPasses);
            break;
        }
        if (!StartPass()) break;
        const Next n = RunPass();
        listing_.Flush();
        if (n == Next::kEndNow) break;
        if (n == Next::kNewPass) {
            // A requested restart takes precedence over another pass.
            if (RestartRequested() != 0) break;
            continue;
        }
        if (show_ && intoOutput && !secondPass_) {
            secondPass_ = true;
            listing_.Put("\r\n\r\nSECOND OUTPUT: Same as first method, but with position sequences:\r\n");
            listing_.Put(kRule);
            listing_.Flush();
            continue;
        }
        if (show_ && intoOutput) {
            listing_.Put("\r\n\r\nTHIRD OUTPUT: All text which can be found with the BINARY or(!) WINDOWS method:\r\n");
            listing_.Put(kRule);
        }
        // Text that runs up to the end of the job is stored as well, empty stores included. Passes
        // that end in another way drop their unfinished stores.
        CompleteWordStores(3, false);
        break;
    }
    listing_.Flush();
    FreeWordStores(words_);
    // The input search compares these items byte for byte: it starts afresh.
    for (SearchEntity* e = GetFirstNewArgument(); e != nullptr; e = e->Next)
        if (IsPositionedSearch(e)) ResetMatchState(e);
}

// Asks the same question that StartPass answers, but without resetting the state of any item.
bool SomethingToSearch() {
    for (const SearchEntity* e = TriggerList(); e != nullptr; e = e->Next)
        if (IsPositionedTrigger(e) && e->Found == 0) return true;
    return GetFirstNewArgument() != nullptr;
}

}  // namespace

// Searches without a loaded command structure count as none, so callers can treat null as nothing
// to search.
SearchEntity* GetFirstNewArgument() {
    if (Commands == nullptr) return nullptr;
    for (SearchEntity* e = SearchList(); e != nullptr; e = e->Next)
        if (IsPositionedSearch(e)) return e;
    return nullptr;
}

void AnalyseTriggerNew() {
    DebugInLogFile("AnalyseTriggerNew", 50);
    if (ParseStruct == nullptr || Commands == nullptr) return;
    // Comes before the tests below, so the counter exists with its start value even when no scan
    // runs. The scan then adds one for each marker sequence.
    AddChangeVariable(0, kPageCounter, "1", kKindVariable, 0);
    // The searches and triggers stand still unless the data mode is normal.
    if (DataMode() != kDataModeNormal) return;
    // Without the pre-parser's font records the bytes of soft fonts cannot be turned into
    // characters, so the scan is not begun. The log entry is written only when there was something
    // to look for.
    if (!PreparseFontsKnown()) {
        if (SomethingToSearch())
            DebugInLogFile(
                "SHOW_NEW_TEXT: No Glyphs found, Exit from AnalyseTriggerNew! (Possible Solution: Set "
                "PreParsing=ON in rule GLOBAL in convert.ini)\n",
                50);
        return;
    }
    PositionedTextScan scan;
    scan.Run();
}

}  // namespace qor
