// Substitution of variables in texts, with the small text functions written
// around a variable's name.
//
// The text is worked on as a copy in which every byte carries where it came
// from: how many expansions deep it was inserted, whether it stems from
// outside input, and (command lines) whether it belongs to a finished value
// that must not be opened again. The depth stops a value that names itself;
// the outside mark lets file names lose the path characters of job data and
// command lines the characters a shell acts on.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base_fields.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variable_records.h"
#include "config/variables.h"

namespace qor {

namespace {

constexpr std::uint16_t kDepthMask = 0x00FF;
constexpr std::uint16_t kOutside = 0x0100;
constexpr std::uint16_t kSealed = 0x0200;
constexpr std::uint16_t kMaxDepth = 100;
// A backstop beside the depth: the replacements of one text, at least this
// many and four for each byte it may reach. A text of a few kilobytes with
// values a few levels deep needs some thousands; a FILEEXISTS( without its ')'
// expands the rest of the text again for every one that follows it, which
// doubles the work with each of them until this bound. The fuzzing build
// holds every text to a fixed bound instead: under its sanitizers a
// replacement costs a microsecond and more, and values that name themselves
// many times over reach the bound.
#ifdef QOR_REPLACEMENT_LIMIT
std::uint32_t ReplacementLimit(std::uint32_t) { return QOR_REPLACEMENT_LIMIT; }
#else
constexpr std::uint32_t kMinReplacementLimit = 10000;
constexpr std::uint32_t kReplacementsPerByte = 4;
std::uint32_t ReplacementLimit(std::uint32_t maxLength) {
    return std::max(kMinReplacementLimit,
                    maxLength > UINT32_MAX / kReplacementsPerByte ? UINT32_MAX : maxLength * kReplacementsPerByte);
}
#endif
// Each function in a text expands the rest of the text inside it, and values
// bring functions of their own: without a bound the nesting follows their
// count and can run out of stack.
constexpr std::uint32_t kMaxNesting = 128;
constexpr std::uint32_t kWorkBuffer = 2550;

// A text and the origin of each of its bytes.
struct Work {
    std::string text;
    std::vector<std::uint16_t> attr;

    Work() = default;
    Work(std::string_view s, std::uint16_t a) : text(s), attr(s.size(), a) {}
    Work(std::string&& s, std::uint16_t a) : text(std::move(s)), attr(text.size(), a) {}

    std::size_t size() const { return text.size(); }
    bool empty() const { return text.empty(); }
    Work Sub(std::size_t from, std::size_t to = std::string::npos) const {
        Work w;
        from = std::min(from, size());
        to = std::min(to, size());
        if (to > from) {
            w.text = text.substr(from, to - from);
            w.attr.assign(attr.begin() + static_cast<std::ptrdiff_t>(from),
                          attr.begin() + static_cast<std::ptrdiff_t>(to));
        }
        return w;
    }
    void Append(const Work& w) {
        text += w.text;
        attr.insert(attr.end(), w.attr.begin(), w.attr.end());
    }
    void Append(std::string_view s, std::uint16_t a) {
        text += s;
        attr.insert(attr.end(), s.size(), a);
    }
    void Resize(std::size_t n) {
        text.resize(n);
        attr.resize(n);
    }
    void Reserve(std::size_t n) {
        text.reserve(n);
        attr.reserve(n);
    }
    // The deepest depth and the union of the marks of a range.
    std::uint16_t Summary(std::size_t from = 0, std::size_t to = std::string::npos) const {
        std::uint16_t depth = 0;
        std::uint16_t marks = 0;
        to = std::min(to, size());
        for (std::size_t i = from; i < to; ++i) {
            depth = std::max<std::uint16_t>(depth, attr[i] & kDepthMask);
            marks |= attr[i] & ~kDepthMask;
        }
        return depth | marks;
    }
};

std::uint16_t Deeper(std::uint16_t a) {
    std::uint16_t d = a & kDepthMask;
    if (d < kDepthMask) ++d;
    return d | (a & kOutside);
}

struct Context {
    bool stopped = false;
    bool cut = false;  // something had to be dropped to stay within the length
    std::uint32_t replacements = 0;
    std::uint32_t replacementLimit = 0;
    std::uint32_t nesting = 0;
};

// Where a position of a shell command line stands, as the shell reads it.
enum class ShellPlace : std::uint8_t { kOutside, kSingleQuoted, kDoubleQuoted };

// Where an expansion starts: its place, and whether it is the very start of
// a command line (where a trusted program path goes in as it is).
struct Spot {
    ShellPlace place = ShellPlace::kOutside;
    bool atStart = false;
};

// The place after the text, read from the place it starts in. Quoted values
// are balanced, so scanning them leaves the place as the configured text set
// it; a trusted value put in as it is counts as the shell will read it.
ShellPlace PlaceAfter(std::string_view text, ShellPlace place) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (place) {
            case ShellPlace::kOutside:
                if (c == '\\') ++i;
                else if (c == '\'') place = ShellPlace::kSingleQuoted;
                else if (c == '"') place = ShellPlace::kDoubleQuoted;
                break;
            case ShellPlace::kSingleQuoted:
                if (c == '\'') place = ShellPlace::kOutside;
                break;
            case ShellPlace::kDoubleQuoted:
                if (c == '\\') ++i;
                else if (c == '"') place = ShellPlace::kOutside;
                break;
        }
    }
    return place;
}

struct Occurrence {
    SearchEntity* record = nullptr;
    std::size_t pos = 0;
    std::size_t len = 0;
};

bool AnySealed(const Work& w, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
        if (w.attr[i] & kSealed) return true;
    return false;
}

// A set of bytes, or of hashed pairs of bytes.
class ByteSet {
public:
    // A byte's index needs no bounds test: i >> 6 is below 4.
    void Set(std::uint8_t i) { bits_[i >> 6] |= std::uint64_t{1} << (i & 63); }
    bool Has(std::uint8_t i) const { return Bit(i) != 0; }
    // The bit of a byte as a number, and a bit added as one: the search of a
    // text takes them without a branch.
    std::uint64_t Bit(std::uint8_t i) const { return bits_[i >> 6] >> (i & 63) & 1; }
    void Add(std::uint8_t i, std::uint64_t bit) { bits_[i >> 6] |= bit << (i & 63); }
    void Clear() { bits_[0] = bits_[1] = bits_[2] = bits_[3] = 0; }

    static std::uint8_t Pair(unsigned char a, unsigned char b) { return static_cast<std::uint8_t>(a * 31u + b); }

private:
    std::uint64_t bits_[4] = {};
};

// How the names of the list's variables begin: their first bytes (each
// once, for the search of a text) and their first pairs of bytes (hashed),
// and the bytes that are a whole name. Made once for each state of the list
// (SearchListStamp: a name added, removed or renamed), not for each
// replacement; the order of the list does not count here.
struct NameStarts {
    bool made = false;
    std::uint32_t stamp = 0;
    const void* commands = nullptr;
    std::string firstBytes;
    ByteSet pairs;
    ByteSet wholeNames;

    void MakeFor(const SearchEntity* list) {
        ByteSet first;
        firstBytes.clear();
        pairs.Clear();
        wholeNames.Clear();
        for (const SearchEntity* e = list; e != nullptr; e = e->Next) {
            if (e->Kind != kKindVariable || e->SearchItem.empty()) continue;
            const auto* name = reinterpret_cast<const unsigned char*>(e->SearchItem.c_str());
            if (!first.Has(name[0])) {
                first.Set(name[0]);
                firstBytes += static_cast<char>(name[0]);
            }
            if (name[1] == '\0') {
                wholeNames.Set(name[0]);
            } else {
                pairs.Set(ByteSet::Pair(name[0], name[1]));
            }
        }
    }
};
NameStarts g_nameStarts;

const NameStarts& NameStartsOfList() {
    NameStarts& starts = g_nameStarts;
    if (!starts.made || starts.stamp != SearchListStamp() || starts.commands != static_cast<const void*>(Commands)) {
        starts.MakeFor(ConfigCommands().SearchList);
        starts.made = true;
        starts.stamp = SearchListStamp();
        starts.commands = Commands;
    }
    return starts;
}

// The first bytes and first pairs of bytes of the names that may begin
// somewhere in a text: only the places where a name of the list may begin
// are looked at, so the many names a text is searched for can mostly be
// passed over without a search.
class NamesBegun {
public:
    NamesBegun(const std::string& text, const NameStarts& starts) {
        const auto* const data = reinterpret_cast<const unsigned char*>(text.c_str());
        const auto* const end = data + text.size();
        for (const char b : starts.firstBytes) {
            for (const unsigned char* from = data; from != end;) {
                const auto* at = static_cast<const unsigned char*>(std::memchr(from, b, static_cast<std::size_t>(end - from)));
                if (at == nullptr) break;
                // The last byte pairs with the text's terminating zero, which
                // no name holds: at worst a pair alike in its hash, which the
                // search then rules out.
                const std::uint8_t pair = ByteSet::Pair(*at, at[1]);
                const std::uint64_t paired = starts.pairs.Bit(pair);
                pairs_.Add(pair, paired);
                bytes_.Add(*at, paired | starts.wholeNames.Bit(*at));
                from = at + 1;
            }
        }
    }
    // Whether a name of the list (zero-terminated, not empty) may occur in the text.
    bool MayHold(const char* name) const {
        const auto first = static_cast<unsigned char>(name[0]);
        if (!bytes_.Has(first)) return false;
        return name[1] == '\0' || pairs_.Has(ByteSet::Pair(first, static_cast<unsigned char>(name[1])));
    }

private:
    ByteSet bytes_;
    ByteSet pairs_;
};

// The first unsealed occurrence of a name that begins at from or after it
// and before to; npos when there is none.
std::size_t FirstUnsealed(const Work& w, std::string_view name, std::size_t from, std::size_t to) {
    std::string_view text(w.text);
    if (to < text.size()) text = text.substr(0, to + name.size() - 1);
    for (std::size_t pos = text.find(name, from); pos != std::string::npos; pos = text.find(name, pos + 1)) {
        if (!AnySealed(w, pos, name.size())) return pos;
    }
    return std::string::npos;
}

bool IsSearched(const SearchEntity* e) { return e->Kind == kKindVariable && !e->SearchItem.empty(); }

// The first kind-5 variable of the list whose name occurs in the text, at its
// first occurrence outside a quoted value. A value put in where its name
// stood leaves the text around it as it was: then only the names that may
// overlap the new bytes are looked for again, and the search goes on where
// the last name found stood, which gives the same answer as a search of the
// whole text.
class FirstName {
public:
    bool Find(const Work& w, Occurrence& found) {
        if (Commands == nullptr) return false;
        SearchEntity* e = ConfigCommands().SearchList;
        if (spliced_) {
            spliced_ = false;
            // No name before the last one found occurred in the text: only
            // where the value now stands may one begin.
            for (; e != last_ && e != nullptr; e = e->Next) {
                if (!IsSearched(e)) continue;
                const std::size_t len = e->SearchItem.size();
                const std::size_t from = at_ >= len ? at_ - len + 1 : 0;
                const std::size_t pos = FirstUnsealed(w, e->SearchItem, from, at_ + valueLength_);
                if (pos != std::string::npos) return Found(e, pos, found);
            }
            if (e == nullptr) {
                e = ConfigCommands().SearchList;  // never met: the whole list then
            } else {
                // Its own first occurrence was the one replaced.
                const std::size_t len = e->SearchItem.size();
                const std::size_t from = at_ >= len ? at_ - len + 1 : 0;
                const std::size_t pos = FirstUnsealed(w, e->SearchItem, from, std::string::npos);
                if (pos != std::string::npos) return Found(e, pos, found);
                e = e->Next;
            }
        }
        const NameStarts& starts = NameStartsOfList();
        const NamesBegun held(w.text, starts);
        for (; e != nullptr; e = e->Next) {
            if (!IsSearched(e) || !held.MayHold(e->SearchItem.c_str())) continue;
            const std::size_t pos = FirstUnsealed(w, e->SearchItem, 0, std::string::npos);
            if (pos != std::string::npos) return Found(e, pos, found);
        }
        return false;
    }

    // The name found last was replaced where it stood by a value of the
    // length, nothing else changed: neither the text nor the list.
    void ReplacedInPlace(std::size_t valueLength) {
        spliced_ = true;
        valueLength_ = valueLength;
    }

private:
    bool Found(SearchEntity* e, std::size_t pos, Occurrence& found) {
        found = {e, pos, e->SearchItem.size()};
        last_ = e;
        at_ = pos;
        return true;
    }

    SearchEntity* last_ = nullptr;
    std::size_t at_ = 0;
    std::size_t valueLength_ = 0;
    bool spliced_ = false;
};

// Characters that can start a command, a substitution or a redirection in
// some shell, end a quoted text or start a comment: a value from outside
// input loses them.
bool IsShellSpecial(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u < 32 || u == 127 || std::strchr("$`\\\"';&|<>()#", ch) != nullptr;
}

char ShellReplacement() {
    const char c = Commands != nullptr ? IllegalCharInFileName() : '_';
    return IsShellSpecial(c) ? '_' : c;
}

// The text with the special characters of its outside-input bytes replaced.
std::string ShellSafeText(const Work& raw) {
    std::string s = raw.text;
    const char with = ShellReplacement();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((raw.attr[i] & kOutside) && IsShellSpecial(s[i])) s[i] = with;
    }
    return s;
}

bool EscapedInDoubleQuotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\'; }

// POSIX quoting for the place: outside quotes the text in single quotes, each
// ' as '\''; inside single quotes each ' as '\''; inside double quotes a
// backslash before $ ` " and \.
std::string QuoteForPlace(std::string_view s, ShellPlace place) {
    std::string q;
    q.reserve(s.size() + 8);
    if (place == ShellPlace::kOutside) q += '\'';
    for (char c : s) {
        if (place == ShellPlace::kDoubleQuoted) {
            if (EscapedInDoubleQuotes(c)) q += '\\';
            q += c;
        } else if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    if (place == ShellPlace::kOutside) q += '\'';
    return q;
}

// The room one character takes once quoted for the place.
std::size_t QuotedWidth(char c, ShellPlace place) {
    if (place == ShellPlace::kDoubleQuoted) return EscapedInDoubleQuotes(c) ? 2 : 1;
    return c == '\'' ? 4 : 1;
}

// How a piece goes in: plainly (quote mode 0, and results that are never
// quoted), or as a value of a command line (quote modes 1 and 2) at a spot.
struct Placing {
    std::uint8_t quoteMode = 0;
    Spot spot;
};

struct ShellForm {
    bool bare = false;
    ShellPlace place = ShellPlace::kOutside;
};

// Trusted values keep the configured forms: bare under ";OFF" (quote mode 2)
// and as the program path that begins a command line. Everything else is
// quoted for its place, and outside input loses its special characters first.
ShellForm FormFor(const Work& raw, const Placing& placing, std::string_view prefix) {
    ShellForm form;
    form.place = PlaceAfter(prefix, placing.spot.place);
    const bool trusted = (raw.Summary() & kOutside) == 0;
    const bool programPath = placing.spot.atStart && prefix.empty() && form.place == ShellPlace::kOutside;
    form.bare = trusted && (placing.quoteMode == 2 || programPath);
    return form;
}

// The text of a command-line value as it goes in, and the origin of all its
// bytes: the value is complete, so it is sealed.
std::string PieceText(const Work& raw, const ShellForm& form) {
    return form.bare ? raw.text : QuoteForPlace(ShellSafeText(raw), form.place);
}
std::uint16_t PieceOrigin(const Work& raw) { return raw.Summary() | kSealed; }

// The piece to insert.
Work MakePiece(const Work& raw, const Placing& placing, const ShellForm& form) {
    if (placing.quoteMode == 0) return raw;
    return Work(PieceText(raw, form), PieceOrigin(raw));
}

// Puts prefix, piece and tail together within maxLength-1 characters. When
// they do not fit, the tail is dropped and the piece cut to the room left
// (ctx.cut tells the caller); a quoted piece is cut before quoting, so its
// quotes always close.
void Assemble(Work& w, Work prefix, const Work& rawPiece, const Placing& placing, const Work& tail,
              std::uint32_t maxLength, std::string_view name, Context& ctx) {
    const std::size_t limit = maxLength > 0 ? maxLength - 1 : 0;
    Work result = std::move(prefix);
    if (result.size() > limit) result.Resize(limit);
    const ShellForm form = placing.quoteMode != 0 ? FormFor(rawPiece, placing, result.text) : ShellForm{};
    Work piece = MakePiece(rawPiece, placing, form);
    result.Reserve(std::min(limit, result.size() + piece.size() + tail.size()));
    if (result.size() + piece.size() + tail.size() > limit) {
        LogF(10, "Error string size in ReplaceVariablesInString %.*s",
             static_cast<int>(std::min<std::size_t>(name.size(), 200)), name.data());
        ctx.cut = true;
        const std::size_t room = limit - result.size();
        if (piece.size() > room) {
            if (placing.quoteMode != 0) {
                const std::string text = form.bare ? rawPiece.text : ShellSafeText(rawPiece);
                std::size_t used = !form.bare && form.place == ShellPlace::kOutside ? 2 : 0;
                std::size_t keep = 0;
                auto width = [&](char c) { return form.bare ? std::size_t{1} : QuotedWidth(c, form.place); };
                while (keep < text.size() && used + width(text[keep]) <= room) used += width(text[keep++]);
                piece = used <= room ? MakePiece(rawPiece.Sub(0, keep), placing, form) : Work();
            } else {
                piece.Resize(room);
            }
        }
        result.Append(piece);
    } else {
        result.Append(piece);
        result.Append(tail);
    }
    w = std::move(result);
}

void Expand(Work& w, std::uint32_t maxLength, Context& ctx, std::uint8_t quoteMode, Spot start);

std::uint32_t WorkSize(std::uint32_t maxLength) {
    return maxLength > kWorkBuffer ? maxLength + 255 : kWorkBuffer;
}

// Expands a part of the text on its own, within the work buffer; start is
// where the part stands in a command line.
Work Nested(Work copy, std::uint32_t maxLength, Context& ctx, std::uint8_t quoteMode, Spot start = {}) {
    const std::uint32_t room = WorkSize(maxLength);
    if (copy.size() >= room) {
        copy.Resize(room - 1);
        ctx.cut = true;
    }
    if (ctx.nesting >= kMaxNesting) {
        LogF(10, "ReplaceVariablesInString: functions nested deeper than %u levels, stopped",
             static_cast<unsigned>(kMaxNesting));
        ctx.stopped = true;
        return copy;
    }
    ++ctx.nesting;
    Expand(copy, room, ctx, quoteMode, start);
    --ctx.nesting;
    return copy;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::int32_t Decimal(std::string_view s) { return ts_atoi(std::string(s).c_str()); }

// The sum of decimal terms after STRLEN and STRPOS. Returns the sum and sets
// consumed to the length of the terms taken from the front of t.
std::int64_t SumOfTerms(std::string_view t, std::size_t& consumed) {
    std::int64_t sum = Decimal(t);
    std::size_t p = 0;
    for (;;) {
        const std::size_t before = p;
        while (p < t.size() && IsSpace(t[p])) ++p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-' || t[p] == ' ')) ++p;
        while (p < t.size() && IsDigit(t[p])) ++p;
        if (p >= t.size()) break;
        const std::int32_t term = Decimal(t.substr(p));
        if (term == 0 || p == before) break;
        sum += term;
    }
    consumed = p;
    return sum;
}

std::string IntText(std::int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%i", static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    return buf;
}

bool EndsWith(const std::string& text, std::size_t pos, std::string_view fn) {
    return pos >= fn.size() && text.compare(pos - fn.size(), fn.size(), fn) == 0;
}

// Reads ",n)" after blanks: the count of LEFT and RIGHT. Sets close to the
// index of ')'.
bool ReadCount(const std::string& r, std::size_t& n, std::size_t& close) {
    std::size_t i = 1;
    while (i < r.size() && r[i] == ' ') ++i;
    if (i >= r.size() || !IsDigit(r[i])) return false;
    n = 0;
    while (i < r.size() && IsDigit(r[i])) {
        if (n < 100000000) n = n * 10 + static_cast<std::size_t>(r[i] - '0');
        ++i;
    }
    while (i < r.size() && r[i] == ' ') ++i;
    if (i >= r.size() || r[i] != ')') return false;
    close = i;
    return true;
}

struct Call {
    Work& w;
    const Occurrence& at;
    std::uint16_t occ;        // summary of the name's bytes
    std::string_view value;   // the variable's value up to its first zero
    std::uint16_t valueAttr;  // origin of the value's bytes
    Work rest;                // the text after the name (expanded by some forms)
    std::uint32_t maxLength;
    Context& ctx;
    std::uint8_t quoteMode;
    Spot start;               // where the text being expanded starts

    std::string_view Name() const { return std::string_view(at.record->SearchItem); }
    // Where the text from offset pos on stands in a command line.
    Spot SpotAt(std::size_t pos) const {
        return {PlaceAfter(std::string_view(w.text).substr(0, std::min(pos, w.size())), start.place), false};
    }
    Spot AfterName(std::size_t extra = 0) const { return SpotAt(at.pos + at.len + extra); }
    Work Prefix(std::string_view fn) const { return w.Sub(0, at.pos - fn.size()); }
    // A function result: one expansion deeper than the name, marked when the
    // value or any argument bytes are.
    Work Result(std::string_view s, std::uint16_t argMarks = 0) const {
        return Work(s, Deeper(valueAttr | (argMarks & kOutside)));
    }
    // quote false: a result that is never quoted (a number of ASC, YES or NO).
    void Put(std::string_view fn, const Work& piece, bool quote, const Work& tail) {
        Assemble(w, Prefix(fn), piece, Placing{quote ? quoteMode : std::uint8_t{0}, start}, tail, maxLength, Name(),
                 ctx);
    }
};

bool LeftOrRight(Call& c, bool left) {
    const std::string_view fn = left ? "LEFT(" : "RIGHT(";
    if (!EndsWith(c.w.text, c.at.pos, fn) || c.rest.text.empty() || c.rest.text[0] != ',') return false;
    // The rest is expanded in place of itself: no copy of it.
    c.rest = Nested(std::move(c.rest), c.maxLength, c.ctx, c.quoteMode, c.AfterName());
    std::size_t n = 0;
    std::size_t close = 0;
    if (!ReadCount(c.rest.text, n, close)) return false;
    std::string_view v = c.value;
    std::string_view r = left ? v.substr(0, std::min(n, v.size())) : v.substr(v.size() - std::min(n, v.size()));
    c.Put(fn, c.Result(r, c.rest.Summary(0, close + 1)), c.quoteMode != 0, c.rest.Sub(close + 1));
    return true;
}

bool MidStr(Call& c) {
    const std::string_view fn = "MIDSTR(";
    if (!EndsWith(c.w.text, c.at.pos, fn) || c.rest.text.empty() || c.rest.text[0] != ',') return false;
    // The rest is expanded in place of itself: no copy of it.
    c.rest = Nested(std::move(c.rest), c.maxLength, c.ctx, c.quoteMode, c.AfterName());
    const std::string& r = c.rest.text;
    std::size_t i = 1;
    while (i < r.size() && r[i] == ' ') ++i;
    const std::int32_t s = Decimal(std::string_view(r).substr(i));
    const std::size_t second = r.find(',', 1);
    if (second == std::string::npos || s < 0 || static_cast<std::size_t>(s) >= c.value.size()) return false;
    const std::int32_t count = Decimal(std::string_view(r).substr(second + 1));
    std::string_view piece =
        c.value.substr(static_cast<std::size_t>(s), count > 0 ? static_cast<std::size_t>(count) : 0);
    c.Put(fn, c.Result(piece, c.rest.Summary()), c.quoteMode != 0, Work());
    return true;
}

bool Transform(Call& c, std::string_view fn, char kind) {
    if (!EndsWith(c.w.text, c.at.pos, fn) || c.rest.text.empty() || c.rest.text[0] != ')') return false;
    std::string v(c.value);
    if (kind == 'T') {
        while (!v.empty() && v.back() == ' ') v.pop_back();
    } else {
        for (char& ch : v) {
            if (kind == 'U' && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
            if (kind == 'L' && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        }
    }
    c.Put(fn, c.Result(v), c.quoteMode != 0, c.rest.Sub(1));
    return true;
}

bool StrLen(Call& c) {
    const std::string_view fn = "STRLEN(";
    if (!EndsWith(c.w.text, c.at.pos, fn) || c.rest.text.empty() || c.rest.text[0] != ')') return false;
    Work t = Nested(c.rest.Sub(1), c.maxLength, c.ctx, c.quoteMode, c.AfterName(1));
    std::size_t used = 0;
    const std::int64_t sum = static_cast<std::int64_t>(c.value.size()) + SumOfTerms(t.text, used);
    c.Put(fn, c.Result(IntText(sum), t.Summary(0, used)), c.quoteMode != 0, t.Sub(used));
    return true;
}

// The text from the name on, expanded: what ASC and FILEEXISTS look at. Their
// results are never quoted, so the values are expanded as they are.
Work FromNameOn(const Call& c) { return Nested(c.w.Sub(c.at.pos), c.maxLength, c.ctx, 0); }

bool Asc(Call& c) {
    const std::string_view fn = "ASC(";
    if (!EndsWith(c.w.text, c.at.pos, fn) || c.rest.text.empty() || c.rest.text[0] != ')') return false;
    Work e = FromNameOn(c);
    // An empty value leaves the ')' first: its code, 41.
    const int code = e.empty() ? 0 : static_cast<int>(static_cast<signed char>(e.text[0]));
    c.Put(fn, c.Result(IntText(code), e.Summary(0, 1)), false, Work());
    return true;
}

bool FileExists(Call& c) {
    const std::string_view fn = "FILEEXISTS(";
    if (!EndsWith(c.w.text, c.at.pos, fn)) return false;
    Work e = FromNameOn(c);
    const std::size_t close = e.text.find(')');
    if (close == std::string::npos) return false;
    const bool exists = FILEEXISTS(e.text.substr(0, close).c_str()) == 1;
    c.Put(fn, c.Result(exists ? "YES" : "NO", e.Summary(0, close)), false, Work());
    return true;
}

bool StrPos(Call& c) {
    const std::string_view fn = "STRPOS(";
    if (!EndsWith(c.w.text, c.at.pos, fn) || c.rest.text.empty() || c.rest.text[0] != ',') return false;
    const std::string& r = c.rest.text;
    std::size_t i = 1;
    while (i < r.size() && r[i] == ' ') ++i;
    std::string needle;
    std::size_t close = std::string::npos;
    std::uint16_t marks = 0;
    const std::size_t hash = i < r.size() && r[i] == '#' ? r.find('#', i + 1) : std::string::npos;
    if (hash != std::string::npos && hash + 1 < r.size() && r[hash + 1] == ')') {
        // A needle given by a variable.
        SearchEntity* e = FindVariableRecord(std::string_view(r).substr(i, hash + 1 - i), kKindVariable, false, true);
        if (e == nullptr || VariableText(e).empty()) return false;
        needle = VariableText(e);
        if (e->FromOutside) marks |= kOutside;
        close = hash + 1;
    } else {
        close = r.find(')', i);
        if (close == std::string::npos) return false;
        needle = r.substr(i, close - i);
        if (!needle.empty() && needle.front() == '"') needle.erase(0, 1);
        if (!needle.empty() && needle.back() == '"') needle.pop_back();
        if (needle.size() > 254) needle.resize(254);
        if (needle.empty()) return false;
    }
    marks |= c.rest.Summary(0, close + 1);
    const std::size_t found = c.value.find(needle);
    // Not found gives 0, the same as found at the start.
    std::int64_t result = found == std::string::npos ? 0 : static_cast<std::int64_t>(found);
    Work t = c.rest.Sub(close + 1);
    std::size_t used = 0;
    result += SumOfTerms(t.text, used);
    marks |= t.Summary(0, used);
    c.Put(fn, c.Result(IntText(result), marks), c.quoteMode != 0, t.Sub(used));
    return true;
}

// STRREP(subject,search,replace[,start,count]) over the whole text.
void StrRep(Work& w, std::uint32_t maxLength, Context& ctx, std::uint8_t quoteMode, Spot spot, std::string_view name) {
    const std::size_t wholeLength = w.size();
    Work inner = w.Sub(7);
    const std::size_t close = inner.text.rfind(')');
    if (close == std::string::npos) {
        w = inner;
        return;
    }
    std::vector<Work> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = inner.text.find(',', from);
        if (comma == std::string::npos || comma > close) {
            fields.push_back(inner.Sub(from, close));
            break;
        }
        fields.push_back(inner.Sub(from, comma));
        from = comma + 1;
    }
    const std::uint32_t room = WorkSize(maxLength);
    // The whole result is quoted once, so the subject's values go in bare.
    Work subject = Nested(fields[0], maxLength, ctx, 0);
    const Spot inside{spot.place, false};
    Work search =
        fields.size() > 1 && !fields[1].empty() ? Nested(fields[1], maxLength, ctx, quoteMode, inside) : Work();
    Work replace =
        fields.size() > 2 && !fields[2].empty() ? Nested(fields[2], maxLength, ctx, quoteMode, inside) : Work();
    std::int32_t start = fields.size() > 3 ? Decimal(Nested(fields[3], maxLength, ctx, quoteMode, inside).text) : 0;
    if (start < 0) start = 0;
    std::int32_t count =
        fields.size() > 4 ? Decimal(Nested(fields[4], maxLength, ctx, quoteMode, inside).text) : 1000;
    if (count < 1) count = 1000;

    std::string s = subject.text;
    if (!search.empty() && search.size() + static_cast<std::size_t>(start) < wholeLength) {
        for (std::int32_t k = 0; k < count; ++k) {
            const std::size_t at = s.find(search.text, static_cast<std::size_t>(start));
            if (at == std::string::npos) break;
            if (s.size() - search.size() + replace.size() >= room) {
                ctx.cut = true;
                break;
            }
            s.replace(at, search.size(), replace.text);
        }
    }
    const std::uint16_t marks = w.Summary() | subject.Summary() | search.Summary() | replace.Summary();
    Work piece(s, Deeper(marks & (kDepthMask | kOutside)));
    Assemble(w, Work(), piece, Placing{quoteMode, spot}, Work(), maxLength, name, ctx);
}

// Puts text, each byte of it with the origin a, in place of [pos, pos + len).
void Splice(Work& w, std::size_t pos, std::size_t len, std::string_view text, std::uint16_t a) {
    w.text.replace(pos, len, text);
    const auto from = w.attr.begin() + static_cast<std::ptrdiff_t>(pos);
    const std::size_t kept = std::min(len, text.size());
    std::fill(from, from + static_cast<std::ptrdiff_t>(kept), a);
    if (text.size() > len) {
        w.attr.insert(from + static_cast<std::ptrdiff_t>(len), text.size() - len, a);
    } else {
        w.attr.erase(from + static_cast<std::ptrdiff_t>(kept), from + static_cast<std::ptrdiff_t>(len));
    }
}

// A name that no function surrounds, replaced by its value where it stands
// when the whole text fits: the same result as putting prefix, value and the
// rest together anew, without copying the text around them. kNot (nothing
// done) when the text would have to be cut: the caller takes the long way.
// kInPlace when the value now stands where the name stood and nothing else
// changed, neither the text around it nor the list.
enum class Replaced : std::uint8_t { kNot, kInPlace, kOtherwise };

Replaced ReplacePlainInPlace(Work& w, const Occurrence& at, std::uint32_t maxLength, Context& ctx,
                             std::uint8_t quoteMode, Spot start) {
    const std::size_t limit = maxLength > 0 ? maxLength - 1 : 0;
    const std::size_t tail = w.size() - at.pos - at.len;
    if (tail >= WorkSize(maxLength) || at.pos > limit) return Replaced::kNot;
    const std::uint16_t occ = w.Summary(at.pos, at.pos + at.len);
    const auto valueAttr = static_cast<std::uint16_t>((occ & (kDepthMask | kOutside)) |
                                                      (at.record->FromOutside ? kOutside : 0));
    const std::string_view value = VariableText(at.record);
    if (quoteMode == 0) {
        if (at.pos + value.size() + tail > limit) return Replaced::kNot;
        Splice(w, at.pos, at.len, value, Deeper(valueAttr));
        return Replaced::kInPlace;
    }
    // Command-line values are complete before they are quoted (see
    // ReplaceOnce); expanding one may reorder the list (a STRPOS needle).
    const Work raw = Nested(Work(value, Deeper(valueAttr)), maxLength, ctx, 0);
    const Placing placing{quoteMode, start};
    const ShellForm form = FormFor(raw, placing, std::string_view(w.text).substr(0, at.pos));
    const std::string piece = PieceText(raw, form);
    if (at.pos + piece.size() + tail <= limit) {
        // A quoted piece is sealed whole: one origin for all its bytes.
        Splice(w, at.pos, at.len, piece, PieceOrigin(raw));
        return Replaced::kOtherwise;
    }
    Assemble(w, w.Sub(0, at.pos), raw, placing, w.Sub(at.pos + at.len), maxLength, at.record->SearchItem, ctx);
    return Replaced::kOtherwise;
}

// True when the value went in where its name stood and nothing else changed.
bool ReplaceOnce(Work& w, const Occurrence& at, std::uint32_t maxLength, Context& ctx, std::uint8_t quoteMode,
                 Spot start) {
    // Every function's name ends in '(' right before the variable's name, and
    // STRREP holds the whole text.
    const bool bare = (at.pos == 0 || w.text[at.pos - 1] != '(') && !(at.pos >= 7 && w.text.compare(0, 7, "STRREP(") == 0);
    if (bare) {
        const Replaced done = ReplacePlainInPlace(w, at, maxLength, ctx, quoteMode, start);
        if (done != Replaced::kNot) return done == Replaced::kInPlace;
    }
    const std::uint32_t room = WorkSize(maxLength);
    Work rest = w.Sub(at.pos + at.len);
    // A rest longer than the work buffer does not survive the replacement.
    if (rest.size() >= room) {
        rest = Work();
        ctx.cut = true;
    }
    const std::uint16_t occ = w.Summary(at.pos, at.pos + at.len);
    const std::uint16_t valueAttr =
        static_cast<std::uint16_t>((occ & (kDepthMask | kOutside)) | (at.record->FromOutside ? kOutside : 0));
    Call c{w, at, occ, VariableText(at.record), valueAttr, rest, maxLength, ctx, quoteMode, start};
    const std::string name(c.Name());

    const bool applied = LeftOrRight(c, true) || Transform(c, "RTRIM(", 'T') || LeftOrRight(c, false) || Asc(c) ||
                         FileExists(c) || Transform(c, "UPPER(", 'U') || Transform(c, "LOWER(", 'L') ||
                         StrLen(c) || MidStr(c) || StrPos(c);
    if (w.text.compare(0, 7, "STRREP(") == 0 && at.pos >= 7) {
        StrRep(w, maxLength, ctx, quoteMode, start, name);
        return false;
    }
    if (applied) return false;

    Work value(c.value, Deeper(valueAttr));
    if (quoteMode != 0) {
        // Command-line values are complete before they are quoted: a name
        // inside a quoted value would otherwise be expanded inside the quotes
        // and open them.
        value = Nested(std::move(value), maxLength, ctx, 0);
    }
    Assemble(w, w.Sub(0, at.pos), value, Placing{quoteMode, start}, c.rest, maxLength, name, ctx);
    return false;
}

void Expand(Work& w, std::uint32_t maxLength, Context& ctx, std::uint8_t quoteMode, Spot start) {
    FirstName names;
    while (!ctx.stopped) {
        Occurrence at;
        if (!names.Find(w, at)) return;
        const std::uint16_t depth = w.Summary(at.pos, at.pos + at.len) & kDepthMask;
        if (depth >= kMaxDepth) {
            LogF(10, "ReplaceVariablesInString: %.200s names itself, stopped after %u passes",
                 at.record->SearchItem.c_str(), static_cast<unsigned>(kMaxDepth));
            ctx.stopped = true;
            return;
        }
        if (++ctx.replacements > ctx.replacementLimit) {
            LogF(10, "ReplaceVariablesInString: more than %u replacements, stopped at %.200s",
                 static_cast<unsigned>(ctx.replacementLimit), at.record->SearchItem.c_str());
            ctx.stopped = true;
            return;
        }
        const std::size_t before = w.size();
        if (ReplaceOnce(w, at, maxLength, ctx, quoteMode, start)) names.ReplacedInPlace(w.size() + at.len - before);
    }
}

char FileNameReplacement() {
    char c = Commands != nullptr ? IllegalCharInFileName() : '_';
    if (c == '\0' || c == '/' || c == '\\' || c == '.') c = '_';
    return c;
}

// In bytes from outside input, '/', '\' and ".." become the replacement.
// The text only shrinks, so it is rewritten where it stands: each byte is
// read before the place it goes to is written.
void CleanOutsideBytes(Work& w) {
    const char with = FileNameReplacement();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < w.size(); ++i, ++kept) {
        char ch = w.text[i];
        std::uint16_t a = w.attr[i];
        if ((a & kOutside) && (ch == '/' || ch == '\\')) {
            ch = with;
        } else if (ch == '.' && i + 1 < w.size() && w.text[i + 1] == '.' && ((a | w.attr[i + 1]) & kOutside)) {
            ch = with;
            a |= w.attr[++i];
        }
        w.text[kept] = ch;
        w.attr[kept] = a;
    }
    w.Resize(kept);
}

// In bytes from outside input, ESC and the free escape character are removed
// (in place, as above).
void StripOutsideEscapes(Work& w, char freeEscape) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const char ch = w.text[i];
        const bool escape = ch == kEsc || (freeEscape != '\0' && ch == freeEscape);
        if ((w.attr[i] & kOutside) && escape) continue;
        w.text[kept] = ch;
        w.attr[kept++] = w.attr[i];
    }
    w.Resize(kept);
}

// In every byte that a variable's value brought in, '"' and bytes below 32
// become '_'.
void CleanPjlStringBytes(Work& w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        const auto ch = static_cast<unsigned char>(w.text[i]);
        if ((w.attr[i] & kDepthMask) != 0 && (ch == '"' || ch < 32)) w.text[i] = '_';
    }
}

}  // namespace

SubstitutionResult ReplaceVariables(char* text, std::uint32_t maxLength, const SubstitutionOptions& options) {
    SubstitutionResult result;
    if (text == nullptr || maxLength == 0) return result;
    const std::size_t n = strnlen(text, maxLength);
    if (n == 0) return result;
    // The trace line holds the text when it is short; a line nobody sees is
    // not formatted (the size takes eleven characters at most).
    const bool shown = n + 25 < 255;
    if (!LogLineIdle(101, std::strlen("ReplaceVariablesInString() ") + 11 + (shown ? n : 0))) {
        if (shown) {
            LogF(101, "ReplaceVariablesInString(%i) %.*s", static_cast<int>(maxLength), static_cast<int>(n), text);
        } else {
            LogF(101, "ReplaceVariablesInString(%i)", static_cast<int>(maxLength));
        }
    }
    Work w(std::string_view(text, n), options.textFromOutside ? kOutside : 0);
    Context ctx;
    ctx.replacementLimit = ReplacementLimit(maxLength);
    Expand(w, maxLength, ctx, options.quoteMode, Spot{ShellPlace::kOutside, options.programPath});
    if (options.fileName) CleanOutsideBytes(w);
    if (options.stripEscapes) StripOutsideEscapes(w, options.freeEscape);
    if (options.pjlStrings) CleanPjlStringBytes(w);
    if (w.size() > maxLength - 1) {
        w.Resize(maxLength - 1);
        ctx.cut = true;
    }
    std::memcpy(text, w.text.data(), w.size());
    text[w.size()] = '\0';
    result.length = static_cast<std::uint32_t>(w.size());
    result.fromOutside = (w.Summary() & kOutside) != 0;
    result.cut = ctx.cut;
    return result;
}

std::uint32_t ReplaceVariablesInString(char* text, std::uint8_t quoteMode, std::uint32_t maxLength) {
    SubstitutionOptions o;
    o.quoteMode = quoteMode;
    return ReplaceVariables(text, maxLength, o).length;
}

std::uint32_t ReplaceVariablesInFileName(char* text, std::uint32_t maxLength) {
    SubstitutionOptions o;
    o.fileName = true;
    return ReplaceVariables(text, maxLength, o).length;
}

}  // namespace qor
