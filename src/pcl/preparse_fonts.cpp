// The font records of the pre-parse pass: renumbering of redefined font ids,
// the record index, the purge and the font-list dump.
#include <cstring>

#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparse_fonts.h"
#include "pcl/preparser.h"

namespace qor {

namespace {

// Stands behind the last pair, which is why the array is allocated with one element more than its
// pairs need.
constexpr std::uint32_t kEndMark = 0xFFFFFFFFu;
// Room is counted in pairs of two 32-bit values: 255 at first, then 510 more each time, so 765
// after the first growth.
constexpr std::uint32_t kFirstPairs = 255;
constexpr std::uint32_t kMorePairs = 510;

// The style word is read in three fields: 2 bits of posture, 3 of width, 5 of structure. Style 37
// = 1 + 4 + 32 is italic, condensed, outline.
const char* Posture(std::uint32_t style) {
    static const char* const names[] = {"upright", "italic", "alternate italic", "reserved"};
    return names[style & 3];
}

const char* AppearanceWidth(std::uint32_t style) {
    static const char* const names[] = {"normal",
                                        "condensed",
                                        "compressed or extra condensed",
                                        "extra compressed",
                                        "ultra compressed",
                                        "reserved",
                                        "extended or expanded",
                                        "extra extended or extra expanded"};
    return names[(style / 4) & 7];
}

const char* Structure(std::uint32_t style) {
    // The mask keeps s within 0 to 31, so only 31 reaches "unknown"; higher bits of the style are
    // ignored.
    const std::uint32_t s = (style / 32) & 31;
    static const char* const first[] = {"solid",
                                        "outline",
                                        "inline",
                                        "contour, distressed",
                                        "solid with shadow",
                                        "outline with shadow",
                                        "inline with shadow",
                                        "contour with shadow"};
    if (s < 8) return first[s];
    if (s < 12) return "patterned";
    if (s < 16) return "patterned with shadow";
    if (s == 16) return "inverse";
    if (s == 17) return "inverse in open border";
    if (s < 31) return "reserved";
    return "unknown";
}

const char* FontTypeName(std::uint8_t type) {
    switch (type) {
        case 0: return "bound 32-127";
        case 1: return "bound 32-127 + 160-255";
        case 2: return "bound 0-255 except 0,7,15,27";
        case 10: return "unbound (Intellifont->HP MSL)";
        case 11: return "unbound (TrueType->Unicode)";
        default: return "unknown";
    }
}

// The type is signed, and values between the named ones, such as -1 and 1, come out as "unknown".
const char* WidthTypeName(std::int8_t type) {
    switch (type) {
        case -5: return "ultra compressed";
        case -4: return "extra compressed";
        case -3: return "compressed or extra condensed";
        case -2: return "condensed";
        case 0: return "normal";
        case 2: return "expanded";
        case 3: return "extra expanded";
        default: return "unknown";
    }
}

const char* StrokeWeightName(std::int8_t weight) {
    static const char* const names[] = {"ultra thin (-7)",
                                        "extra thin (-6)",
                                        "thin (-5)",
                                        "extra light (-4)",
                                        "light (-3) [std light]",
                                        "demi light (-2)",
                                        "semi light (-1)",
                                        "normal: medium, book or text (0)",
                                        "semi bold (1)",
                                        "demi bold (2)",
                                        "bold (3) [std bold]",
                                        "extra bold (4)",
                                        "black (5)",
                                        "extra black (6)",
                                        "ultra black (7)"};
    // The range test keeps the index below within the 15 names: -7 becomes 0 and 7 becomes 14.
    if (weight < -7 || weight > 7) return "unknown";
    return names[weight + 7];
}

const char* SpacingName(std::uint8_t spacing) {
    return spacing == 0 ? "fixed" : spacing == 1 ? "proportional" : "unknown";
}

// The name as the log shows it: control bytes would break the line.
void PrintableName(const char* name, char (&out)[17]) {
    // At most 16 bytes are read, so the name needs no terminating zero. A quote is replaced as
    // well, because the dump puts the name between quotes.
    std::size_t i = 0;
    for (; i < 16 && name[i] != '\0'; ++i) {
        const auto c = static_cast<std::uint8_t>(name[i]);
        out[i] = c < 32 || c == 127 || c == '"' ? '.' : static_cast<char>(c);
    }
    out[i] = '\0';
}

// An entry of 0 or equal to its own code changes no character. A single other entry, such as 66 at
// code 65, makes the record count as mapping.
bool MapsNothing(const PreparseFontRecord& r) {
    for (std::uint32_t code = 0; code < 256; ++code)
        if (r.CharacterMap[code] != 0 && r.CharacterMap[code] != code) return false;
    return true;
}

}  // namespace

FontIdRenumbering::~FontIdRenumbering() { ts_free(pairs_); }

std::int32_t FontIdRenumbering::Follow(std::int32_t id) const {
    // Chains only ever lead to ids made later, so they end; the bound is a
    // guard all the same.
    for (std::uint32_t steps = 0; steps <= count_; ++steps) {
        // An id without a pair and an id paired with itself both stand for themselves. With the
        // pairs (5, 1000) and (1000, 1000), 5 leads to 1000 and stops there.
        const auto it = byFirst_.find(id);
        if (it == byFirst_.end()) return id;
        const auto second = static_cast<std::int32_t>(pairs_[2 * it->second + 1]);
        if (second == id) return id;
        id = second;
    }
    return id;
}

// The last answer is reused while the same id is written. It stays right after a first definition,
// which still resolves to the id itself; a redefinition has to reset it.
std::int32_t FontIdRenumbering::Select(std::int32_t written) {
    if (written != lastWritten_) {
        lastWritten_ = written;
        lastUsed_ = Follow(written);
    }
    return lastUsed_;
}

void FontIdRenumbering::Append(std::int32_t first, std::int32_t second) {
    if (count_ + 1 > room_) {
        const std::uint32_t room = room_ + kMorePairs;
        // Two values for each pair and one for the end mark: 765 pairs take 1531 elements.
        void* grown = ts_realloc(pairs_, (static_cast<std::uint64_t>(room) * 2 + 1) * sizeof(std::uint32_t));
        if (grown == nullptr) {
            DebugInLogFile("Out of memory error in preparse font ID", 10);
            ExitProcess(99);
            // Reached only if ExitProcess comes back; the pairs held so far are then unchanged.
            return;
        }
        pairs_ = static_cast<std::uint32_t*>(grown);
        room_ = room;
        LogF(98, "Font ID array extended to %u", room_);
    }
    pairs_[2 * count_] = static_cast<std::uint32_t>(first);
    pairs_[2 * count_ + 1] = static_cast<std::uint32_t>(second);
    // The map stores the pair's number, not its address, because the array may move when it grows.
    byFirst_[first] = count_;
    ++count_;
    pairs_[2 * count_] = kEndMark;
}

// Returns the id under which the font is to be defined: the given one the first time, a new one
// when the id is already taken. Negative ids pass through unrecorded.
std::int32_t FontIdRenumbering::Define(std::int32_t current) {
    if (current < 0 || unavailable_) return current;
    if (pairs_ == nullptr) {
        pairs_ = static_cast<std::uint32_t*>(ts_malloc((kFirstPairs * 2 + 1) * sizeof(std::uint32_t)));
        if (pairs_ == nullptr) {
            DebugInLogFile("Note: Malloc of replace Font IDs == NULL (TRIGGER)", 10);
            // The failure is remembered, so later definitions keep their ids and the allocation is
            // not tried again.
            unavailable_ = true;
            return current;
        }
        room_ = kFirstPairs;
        pairs_[0] = kEndMark;
    }
    const auto it = byFirst_.find(current);
    if (it == byFirst_.end()) {
        // The pair with itself marks the id as taken; the next definition of it finds this entry.
        Append(current, current);
        return current;
    }
    const std::uint32_t index = it->second;
    // Numbers start at 1000 and skip ids already in use: if the job defined 1000 itself, the first
    // new id is 1001. The 64-bit type lets the search reach INT32_MAX without overflow.
    std::int64_t fresh = 1000 + static_cast<std::int64_t>(renumbered_++);
    while (fresh < INT32_MAX && byFirst_.count(static_cast<std::int32_t>(fresh)) != 0) ++fresh;
    const auto id = static_cast<std::int32_t>(fresh);
    LogF(98, "Font ID %i double definiton, Search/Trigger_New changed to %i", current, id);
    // The old id is pointed straight at the newest one. Defining 5 three times gives 5, 1000 and
    // 1001, after which the pair of 5 reads (5, 1001).
    pairs_[2 * index + 1] = static_cast<std::uint32_t>(id);
    // The new id gets its own pair, so it counts as taken if the job defines that number later.
    Append(id, id);
    // Selections made before the redefinition now lead to the new id.
    lastWritten_ = kNoneSeen;
    return id;
}

// The index holds plain pointers into the record list. After records are destroyed, as
// purge_preparse_font_list and DeleteAllCollectedGlyphs do, it has to be rebuilt before the next
// Find. emplace leaves an existing entry alone, so the first record met for an id stays.
void FontRecordIndex::Rebuild() {
    byId_.clear();
    last_ = nullptr;
    if (ParseStruct == nullptr) return;
    // The list is newest first; the newest record of an id counts.
    for (PreparseFontRecord* r = PclParse().PreparseFontList; r != nullptr; r = r->Next) byId_.emplace(r->FontId, r);
}

void FontRecordIndex::Add(PreparseFontRecord* record) {
    // Overwrites an earlier record of the id, unlike Rebuild, since the added record is the newer
    // one. The list itself is not touched.
    byId_[record->FontId] = record;
    // Must change too: otherwise Find could still answer with the older record of the same id.
    last_ = record;
}

// Tries the record found last before the map. A miss returns null and leaves last_ as it was.
PreparseFontRecord* FontRecordIndex::Find(std::int32_t id) {
    if (last_ != nullptr && last_->FontId == id) return last_;
    const auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    last_ = it->second;
    return last_;
}

// Compares at most 16 bytes and ignores trailing blanks, so "Arial" and "Arial  " are the same
// name, while case and leading blanks count. Neither name needs a terminating zero within those 16
// bytes.
bool SameFontName(const char* a, const char* b) {
    auto length = [](const char* s) {
        std::size_t n = strnlen(s, 16);
        while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
        return n;
    };
    const std::size_t n = length(a);
    return n == length(b) && std::memcmp(a, b, n) == 0;
}

void dump_preparse_font_list() {
    DebugInLogFile("<fontlist>", 101);
    // Without parse state the dump is an empty list, with its opening and closing lines still
    // written.
    for (const PreparseFontRecord* r = ParseStruct != nullptr ? PclParse().PreparseFontList : nullptr; r != nullptr;
         r = r->Next) {
        char name[17];
        PrintableName(r->Name, name);
        LogF(101, "  <font id=\"%d\" permanent=\"%s\" couldNotMapAChar=\"%s\" name=\"%s\" style=\"0x%08X\">",
             r->FontId, r->Permanent ? "true" : "false", r->CouldNotMap ? "true" : "false", name, r->Style);
        LogF(101, "    <style posture=\"%s\" appearance-width=\"%s\" structure=\"%s\"/>", Posture(r->Style),
             AppearanceWidth(r->Style), Structure(r->Style));
        LogF(101, "    <type>%s</type>", FontTypeName(r->FontType));
        LogF(101, "    <width-type>%s</width-type>", WidthTypeName(r->WidthType));
        LogF(101, "    <stroke-weight>%s</stroke-weight>", StrokeWeightName(r->StrokeWeight));
        LogF(101, "    <typeface>0x%04X (%u)</typeface>", r->Typeface, r->Typeface);
        LogF(101, "    <spacing>%s</spacing>", SpacingName(r->Spacing));
        LogF(101, "    <firstcode>0x%04X</firstcode>", r->FirstCode);
        LogF(101, "    <lastcode>0x%04X</lastcode>", r->LastCode);
        LogF(101, "    <symset-integer-code>0x%04X</symset-integer-code>", r->SymbolSet);
        // The number and the letter are packed into one code: 277 / 32 = 8 and 277 % 32 + 64 = 85,
        // the letter U, so 277 is shown as 8 and U.
        LogF(101, "    <symset-num>%u</symset-num>", r->SymbolSet / 32);
        LogF(101, "    <symset-char>%c</symset-char>", static_cast<char>(r->SymbolSet % 32 + 64));
        DebugInLogFile("    <glyphs hex=\"true\">", 101);
        // Four entries a line make 64 lines, each headed by the code of its first entry in hex.
        for (std::uint32_t code = 0; code < 256; code += 4)
            LogF(101, "      %02X:    %08X %08X %08X %08X", code, r->CharacterMap[code], r->CharacterMap[code + 1],
                 r->CharacterMap[code + 2], r->CharacterMap[code + 3]);
        DebugInLogFile("    </glyphs>", 101);
        DebugInLogFile("  </font>", 101);
    }
    DebugInLogFile("</fontlist>", 101);
}

// Destroys the records whose map changes no character and keeps the others in their order.
void purge_preparse_font_list() {
    if (ParseStruct == nullptr) return;
    // Walking over the link instead of the record lets the head and a middle record be unlinked
    // the same way. After a removal the link already leads to the next record, so it advances only
    // past a kept one.
    PreparseFontRecord** link = &PclParse().PreparseFontList;
    while (PreparseFontRecord* r = *link) {
        if (MapsNothing(*r)) {
            r->Purge = 1;
            *link = r->Next;
            ts_destroy(r);
        } else {
            link = &r->Next;
        }
    }
}

// Empties the whole list whatever the records map; the argument has no effect.
void DeleteAllCollectedGlyphs(std::int32_t /*mode*/) {
    if (ParseStruct == nullptr) return;
    while (PreparseFontRecord* r = PclParse().PreparseFontList) {
        // The head moves on before the record is destroyed, because Next can no longer be read
        // afterwards; at the end the head is null.
        PclParse().PreparseFontList = r->Next;
        ts_destroy(r);
    }
}

}  // namespace qor
