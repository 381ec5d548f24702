#include "config/ini_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/data_buffer.h"
#include "base/file_helpers.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_hooks.h"
#include "config/subsystem_table.h"

namespace qor {

IniHandler_struct* PtrToIniHandler_struct = nullptr;

namespace {

constexpr std::uint32_t kReadBlock = 1024;
// A configuration cannot bound its own size: a file beyond this (a device
// without end, a file grown by mistake) is refused, not read into memory.
constexpr std::uint64_t kMaxIniFileBytes = 16u * 1024 * 1024;
// A line holds at most this many bytes, its line feed included.
constexpr std::uint32_t kMaxLineBytes = 509;
constexpr std::size_t kMaxArgument = 254;

using LineText = char[kMaxLineBytes + 3];

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The n bytes from in to out, 'a' to 'z' in upper case, eight at a time: the
// names of every key request go through here, and a byte at a time its tests
// cost the fuzz build more than the rest of an answered request.
void UpperAsciiCopy(const char* in, char* out, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const auto upper = [](std::uint64_t w) {
        const std::uint64_t low7 = w & ~kHigh;
        // The top bit of each byte: its low seven bits are 'a' or more, and
        // more than 'z'; bytes from 0x80 on are left as they are.
        const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;
        const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
        const std::uint64_t lower = fromA & ~pastZ & ~w & kHigh;
        return w ^ (lower >> 2);
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        w = upper(w);
        std::memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) out[i] = UpperAscii(in[i]);
}

void UpperInPlace(char* s) {
    for (; *s; ++s) *s = UpperAscii(*s);
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Trace lines are cut so that a long name never turns them into error lines.
void Trace(std::int32_t level, std::string text) {
    if (text.size() > 254) text.resize(254);
    DebugInLogFile(text, level);
}

void FreeChain(DataBuffer* chain) {
    while (chain != nullptr) {
        DataBuffer* next = chain->Next;
        ts_free(chain);
        chain = next;
    }
}

// A read position always stands on a byte, or is null at the end of the chain.
void Normalise(DataBuffer*& buffer, std::uint32_t& pos) {
    while (buffer != nullptr && pos >= buffer->HeapLen) {
        buffer = buffer->Next;
        pos = 0;
    }
}

// The byte `ahead` places after a normalised position, or -1 past the end.
int PeekByte(DataBuffer* buffer, std::uint32_t pos, std::uint32_t ahead) {
    while (buffer != nullptr) {
        if (pos + ahead < buffer->HeapLen) return buffer->Data[pos + ahead];
        ahead -= buffer->HeapLen - pos;
        buffer = buffer->Next;
        pos = 0;
    }
    return -1;
}

void Advance(DataBuffer*& buffer, std::uint32_t& pos) {
    ++pos;
    Normalise(buffer, pos);
}

IniHandler_struct& Handler() { return *PtrToIniHandler_struct; }

// A read position of the handler: the start of the line last read and
// where reading goes on.
struct ReadPlace {
    DataBuffer* lineBuffer = nullptr;
    std::uint32_t linePos = 0;
    DataBuffer* readBuffer = nullptr;
    std::uint32_t readPos = 0;
};
ReadPlace ReadPlaceOf(const IniHandler_struct& h) { return {h.LineBuffer, h.LinePos, h.ReadBuffer, h.ReadPos}; }
void MoveTo(IniHandler_struct& h, const ReadPlace& place) {
    h.LineBuffer = place.lineBuffer;
    h.LinePos = place.linePos;
    h.ReadBuffer = place.readBuffer;
    h.ReadPos = place.readPos;
}

// Names are looked up in upper case by a hash of their length and their
// first, middle and last bytes: a request pays the same few instructions for
// it whatever the length of the name, and names that share all four are
// told apart by comparing them.
std::uint64_t NameHash(std::string_view name) {
    if (name.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
    std::uint64_t mix = name.size();
    mix = (mix << 8) | byte(0);
    mix = (mix << 8) | byte(name.size() / 2);
    mix = (mix << 8) | byte(name.size() - 1);
    // The upper half of the product: the index takes the low bits of a hash.
    return (mix * 0x9E3779B97F4A7C15ull) >> 32;
}

// The first entry of each name in a list, by open addressing on the names'
// hashes: a probe or two replaces a walk comparing them. A list this short is
// walked, which costs less than the hash.
constexpr std::size_t kWalkedNames = 8;
class NameIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    void Clear() {
        slots_.clear();
        used_ = 0;
    }
    // The entry of the name, or kNone; nameOf(entry) gives an entry's name.
    template <class NameOf>
    std::uint32_t Find(std::uint64_t hash, std::string_view name, const NameOf& nameOf) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.entry == kNone) return kNone;
            if (slot.hash == hash && nameOf(slot.entry) == name) return slot.entry;
        }
    }
    // Notes an entry unless an earlier one has its name.
    template <class NameOf>
    void Add(std::uint64_t hash, std::uint32_t entry, const NameOf& nameOf) {
        if (Find(hash, nameOf(entry), nameOf) != kNone) return;
        // At most half full, so that a probe ends soon on an empty slot.
        if (2 * (used_ + 1) > slots_.size()) Grow();
        Put(hash, entry);
        ++used_;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t entry = kNone;
    };
    void Put(std::uint64_t hash, std::uint32_t entry) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i].entry != kNone) i = (i + 1) & mask;
        slots_[i] = {hash, entry};
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
        for (const Slot& slot : old)
            if (slot.entry != kNone) Put(slot.hash, slot.entry);
    }
    std::vector<Slot> slots_;
    std::uint32_t used_ = 0;
};

// A key line of a section: its name (upper case, trailing blanks cut), the
// read position a request that finds it leaves (its line, and behind it) and
// the value that request gives.
struct KeyLine {
    std::string name;
    ReadPlace place;
    std::string value;
};

// Where the headers of sections were found in the file held. Reading a
// section's keys asks for each key on its own, and every request would read
// the file from its top to the section again; the places are forgotten as
// soon as the file held changes or another is held.
struct SectionPlace {
    std::string name;  // upper case, as looked for
    ReadPlace header;  // its line, and behind it; for a section absent, where a scan for it ends
    // No header of the name: a scan from the top reads the file to its end.
    bool absent = false;
    // The key lines the section holds, in the file's order, and where a look
    // for any other key ends, once one such look has read the section to its
    // end.
    bool keysKnown = false;
    std::vector<KeyLine> keys;
    NameIndex keyIndex;  // the first line of each key name, for a long list
    ReadPlace end;

    auto KeyNameAt() const {
        return [this](std::uint32_t i) { return std::string_view(keys[i].name); };
    }
    // Once the key lines are known.
    void IndexKeys() {
        keyIndex.Clear();
        if (keys.size() <= kWalkedNames) return;
        for (std::uint32_t i = 0; i < keys.size(); ++i) keyIndex.Add(NameHash(keys[i].name), i, KeyNameAt());
    }
    // The first key line of the name (upper case), or null.
    const KeyLine* Key(std::string_view keyName) const {
        if (keys.size() <= kWalkedNames) {
            for (const KeyLine& key : keys)
                if (key.name == keyName) return &key;
            return nullptr;
        }
        const std::uint32_t found = keyIndex.Find(NameHash(keyName), keyName, KeyNameAt());
        return found == NameIndex::kNone ? nullptr : &keys[found];
    }
};
// One step of a request for the sections that hold a key (from a read
// position, no section passed yet): where it ends and what it gives. Such a
// request reads the file from its top to its end for each key it is asked
// for, however few lines hold the key.
struct KeyScan {
    std::string key;  // as asked
    ReadPlace from;   // the read position it starts at (its line part unused)
    bool found = false;
    // Found: the section given; else the header the scan last passed.
    std::string section;
    ReadPlace after;
};
// A file holding a key in very many sections is scanned as before beyond these.
constexpr std::size_t kMaxKeyScans = 256;

// A scan from the top notes a section only when no note of its name exists
// for the chain, so a name has one place at most.
struct SectionPlaces {
    const DataBuffer* chain = nullptr;
    std::vector<SectionPlace> places;
    std::vector<KeyScan> keyScans;
    // The index holds the first `indexed` places; it is built once the list
    // is too long to walk, and kept up as places are added.
    NameIndex byName;
    std::uint32_t indexed = 0;

    auto NameAt() const {
        return [this](std::uint32_t i) { return std::string_view(places[i].name); };
    }
    // The place of the name (upper case), or null.
    SectionPlace* Find(std::string_view name) {
        if (places.size() <= kWalkedNames) {
            for (SectionPlace& place : places)
                if (place.name == name) return &place;
            return nullptr;
        }
        for (; indexed < places.size(); ++indexed) byName.Add(NameHash(places[indexed].name), indexed, NameAt());
        const std::uint32_t found = byName.Find(NameHash(name), name, NameAt());
        return found == NameIndex::kNone ? nullptr : &places[found];
    }
    void Add(SectionPlace&& place) { places.push_back(std::move(place)); }
    void Clear() {
        places.clear();
        keyScans.clear();
        byName.Clear();
        indexed = 0;
    }
};

// Every read place of the noted places.
template <class Visit>
void ForEachReadPlace(SectionPlaces& noted, const Visit& visit) {
    for (SectionPlace& place : noted.places) {
        visit(place.header);
        visit(place.end);
        for (KeyLine& key : place.keys) visit(key.place);
    }
    for (KeyScan& scan : noted.keyScans) {
        visit(scan.from);
        visit(scan.after);
    }
}

// A place of a chain given as its offset from the chain's start, so that
// what was learned of a file's bytes holds for another chain of the same
// bytes; kNoOffset stands for no buffer (the end).
constexpr std::uint32_t kNoOffset = UINT32_MAX;

// Turns the places noted of the chain into offsets from its start (the
// buffers null, the offsets in the positions). False when a place does not
// lie in the chain: the places are then of no use.
bool PlacesToOffsets(SectionPlaces& noted, const DataBuffer* chain) {
    // Most configurations fill one buffer.
    std::vector<std::pair<const DataBuffer*, std::uint32_t>> starts;
    if (chain != nullptr && chain->Next != nullptr) {
        std::uint32_t at = 0;
        for (const DataBuffer* b = chain; b != nullptr; b = b->Next) {
            starts.emplace_back(b, at);
            at += b->HeapLen;
        }
        std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) {
            return std::less<const DataBuffer*>()(a.first, b.first);
        });
    }
    const auto startOf = [&](const DataBuffer* buffer) -> std::optional<std::uint32_t> {
        if (starts.empty()) return buffer == chain ? std::optional<std::uint32_t>(0) : std::nullopt;
        const auto found = std::lower_bound(starts.begin(), starts.end(), buffer, [](const auto& s, const DataBuffer* b) {
            return std::less<const DataBuffer*>()(s.first, b);
        });
        return found != starts.end() && found->first == buffer ? std::optional<std::uint32_t>(found->second)
                                                                : std::nullopt;
    };
    bool inChain = true;
    const auto toOffset = [&](DataBuffer*& buffer, std::uint32_t& pos) {
        if (buffer == nullptr) {
            // The end is always noted with its position 0.
            inChain = inChain && pos == 0;
            pos = kNoOffset;
            return;
        }
        const std::optional<std::uint32_t> start = startOf(buffer);
        if (!start || pos >= buffer->HeapLen) {
            inChain = false;
            return;
        }
        pos += *start;
        buffer = nullptr;
    };
    ForEachReadPlace(noted, [&](ReadPlace& p) {
        toOffset(p.lineBuffer, p.linePos);
        toOffset(p.readBuffer, p.readPos);
    });
    noted.chain = nullptr;
    return inChain;
}

// The other way: places in the chain from their offsets. False when an
// offset lies beyond the chain.
bool PlacesFromOffsets(SectionPlaces& noted, DataBuffer* chain) {
    std::vector<std::pair<std::uint32_t, DataBuffer*>> starts;  // buffers holding bytes, in order
    std::uint32_t size = chain != nullptr ? chain->HeapLen : 0;
    if (chain != nullptr && chain->Next != nullptr) {
        size = 0;
        for (DataBuffer* b = chain; b != nullptr; b = b->Next) {
            if (b->HeapLen > 0) starts.emplace_back(size, b);
            size += b->HeapLen;
        }
    }
    bool inChain = true;
    const auto fromOffset = [&](DataBuffer*& buffer, std::uint32_t& pos) {
        if (pos == kNoOffset) {
            pos = 0;
            return;
        }
        if (pos >= size) {
            inChain = false;
            return;
        }
        if (starts.empty()) {
            buffer = chain;
            return;
        }
        const auto after = std::upper_bound(starts.begin(), starts.end(), pos,
                                            [](std::uint32_t offset, const auto& s) { return offset < s.first; });
        const auto& [start, holder] = *std::prev(after);
        buffer = holder;
        pos -= start;
    };
    ForEachReadPlace(noted, [&](ReadPlace& p) {
        fromOffset(p.lineBuffer, p.linePos);
        fromOffset(p.readBuffer, p.readPos);
    });
    noted.chain = chain;
    return inChain;
}

// Whether the chain holds exactly the bytes.
bool ChainHolds(const DataBuffer* chain, std::string_view bytes) {
    for (; chain != nullptr; chain = chain->Next) {
        if (chain->HeapLen > bytes.size() || std::memcmp(chain->Data, bytes.data(), chain->HeapLen) != 0) return false;
        bytes.remove_prefix(chain->HeapLen);
    }
    return bytes.empty();
}

// What the handler learned of a file it held (where its sections and their
// keys stand, as offsets), kept after the file is let go: the same file read
// again, in a later request or a later cycle, is answered from it as long as
// its bytes are the very bytes it was learned of, instead of being read from
// its top again. Kept outside the tracked memory: it outlives the cycle.
struct LearnedFile {
    std::string name;
    std::string bytes;
    SectionPlaces places;
};
// A job holds its configuration and a few files beside it (a table, the
// stapling file), and a process that converts job after job may use a
// configuration each (the fuzz targets use fourteen): with fewer places than
// that each job learned its configuration afresh. A file larger than this is
// not kept a copy of.
constexpr std::size_t kLearnedFiles = 32;
constexpr std::size_t kMaxLearnedBytes = 1u << 20;

// Serves no file: every file is read from its name.
const std::string* ServeNoFile(std::string_view) { return nullptr; }
void IgnoreKeyLookup(std::string_view, std::string_view) {}

// What the handler keeps beside the record of the file held.
struct HandlerKept {
    // The last file refused for its size: later requests of the job are
    // refused at once, without reading it again or logging again.
    std::string refusedForSize;
    SectionPlaces sectionPlaces;
    // The section of the last request answered at once, as asked and as its
    // place is named, and that place: a section's reading asks for each of
    // its keys in turn, and its name made upper case and looked for again at
    // each took a fifth of such a request. The name as asked starts a page:
    // strcmp takes a longer way when either text lies near a page's end, and
    // this one is compared on every such request.
    struct {
        alignas(4096) char asked[kMaxArgument + 1] = {};
        char upper[kMaxArgument + 1] = {};
        std::size_t length = 0;
        std::size_t index = 0;
    } lastSection;
    // Gives configuration files from memory (tests and fuzz targets).
    IniFileServer iniFileServer = ServeNoFile;
    // Counts the changes of what the handler holds (see HeldIniStamp).
    std::uint64_t heldStamp = 1;
    // The places of configuration mistakes already reported ("FILE:LINE")
    // and the files already looked through: a file is read again whenever
    // another was held in between and in every cycle, and each mistake is
    // told once a job (ForgetConfigurationReports).
    std::set<std::string> reportedPlaces;
    std::set<std::string> checkedFiles;
    // Configurations whose lines were checked and found to hold no mistake,
    // with the bytes checked, the newest last: the same bytes need no check
    // in a later job of the process (the check of every line took a job as
    // long as reading its settings).
    std::vector<std::pair<std::string, std::string>> cleanFiles;
    std::uint64_t filesWritten = 0;
    // The files learned, the newest last.
    std::vector<LearnedFile> learned;
    bool keepLearned = true;
    // The chain held as it was read, unchanged since (null: none), and its
    // bytes when it was answered from a file learned before.
    const DataBuffer* chainAsRead = nullptr;
    std::string bytesAsRead;
};
HandlerKept g_kept;
// Apart from the record: the program never sets it, so a request pays
// nothing for it.
KeyLookupObserver g_keyLookupObserver = IgnoreKeyLookup;

void ForgetSectionPlaces() {
    ++g_kept.heldStamp;
    g_kept.sectionPlaces.chain = nullptr;
    g_kept.sectionPlaces.Clear();
}

// The chain held is about to change: what was learned of it stays with it.
void ChainChanging() {
    ForgetSectionPlaces();
    g_kept.chainAsRead = nullptr;
    g_kept.bytesAsRead.clear();
}

// The file held is let go: what was learned of it is kept when the chain is
// still the file as read.
void KeepLearnedPlaces(const IniHandler_struct& h) {
    SectionPlaces& noted = g_kept.sectionPlaces;
    if (!g_kept.keepLearned || h.FileChain == nullptr || h.FileChain != g_kept.chainAsRead ||
        noted.chain != h.FileChain || (noted.places.empty() && noted.keyScans.empty()))
        return;
    LearnedFile file;
    file.name = h.IniFileName.str();
    if (!g_kept.bytesAsRead.empty()) {
        file.bytes = std::move(g_kept.bytesAsRead);
    } else {
        std::size_t size = 0;
        for (const DataBuffer* b = h.FileChain; b != nullptr; b = b->Next) size += b->HeapLen;
        if (size > kMaxLearnedBytes) return;
        file.bytes.reserve(size);
        for (const DataBuffer* b = h.FileChain; b != nullptr; b = b->Next)
            file.bytes.append(reinterpret_cast<const char*>(b->Data), b->HeapLen);
    }
    file.places = std::move(noted);
    if (!PlacesToOffsets(file.places, h.FileChain)) return;
    std::vector<LearnedFile>& learned = g_kept.learned;
    std::erase_if(learned, [&](const LearnedFile& f) { return f.name == file.name; });
    if (learned.size() == kLearnedFiles) learned.erase(learned.begin());
    learned.push_back(std::move(file));
}

// A chain just read becomes the file held: what was learned of a file of
// its name is taken up when the chain holds the same bytes, else forgotten.
void TakeLearnedPlaces(const IniHandler_struct& h) {
    g_kept.chainAsRead = h.FileChain;
    g_kept.bytesAsRead.clear();
    std::vector<LearnedFile>& learned = g_kept.learned;
    const std::string_view name(h.IniFileName);
    const auto found = std::find_if(learned.begin(), learned.end(), [&](const LearnedFile& f) { return f.name == name; });
    if (found == learned.end()) return;
    LearnedFile file = std::move(*found);
    learned.erase(found);
    if (!g_kept.keepLearned || !ChainHolds(h.FileChain, file.bytes) || !PlacesFromOffsets(file.places, h.FileChain))
        return;
    ForgetSectionPlaces();
    g_kept.sectionPlaces = std::move(file.places);
    g_kept.bytesAsRead = std::move(file.bytes);
}

void DropHeldFile(IniHandler_struct& h) {
    KeepLearnedPlaces(h);
    ChainChanging();
    if (h.FileChain != h.MemoryChain) FreeChain(h.FileChain);
    h.FileChain = nullptr;
    h.ReadBuffer = nullptr;
    h.LineBuffer = nullptr;
    h.HeaderBuffer = nullptr;
    h.HeaderEndBuffer = nullptr;
    h.ReadPos = h.LinePos = h.HeaderPos = h.HeaderEndPos = 0;
    h.IniFileName.clear();
}

// After a write nothing is held; the key text and a block in memory stay.
void ResetState(IniHandler_struct& h) {
    DropHeldFile(h);
    h.SectionName.clear();
    h.KeyName.clear();
    h.FoundKeyName.clear();
    h.PositionedSection.clear();
    h.ScanSection.clear();
}

enum class LineRead { Line, End, TooLong };

// Reads the line at a position into line (without its line feed) and moves
// the position behind it. A byte-order mark at the start is dropped.
LineRead ReadLineAt(DataBuffer*& buffer, std::uint32_t& pos, LineText& line) {
    Normalise(buffer, pos);
    if (buffer == nullptr) return LineRead::End;
    if (PeekByte(buffer, pos, 0) == 0xEF && PeekByte(buffer, pos, 1) == 0xBB && PeekByte(buffer, pos, 2) == 0xBF) {
        for (int i = 0; i < 3; ++i) Advance(buffer, pos);
    }
    // The line is taken a buffer's part at a time. It is too long when a
    // byte (its line feed included) follows its first kMaxLineBytes bytes.
    std::uint32_t n = 0;
    while (buffer != nullptr) {
        const std::uint8_t* from = buffer->Data + pos;
        const std::uint32_t available = buffer->HeapLen - pos;
        const auto* feed = static_cast<const std::uint8_t*>(std::memchr(from, '\n', available));
        const std::uint32_t take = feed != nullptr ? static_cast<std::uint32_t>(feed - from) : available;
        if (n + take > kMaxLineBytes || (feed != nullptr && n + take == kMaxLineBytes)) return LineRead::TooLong;
        std::memcpy(line + n, from, take);
        n += take;
        pos += take + (feed != nullptr ? 1 : 0);
        Normalise(buffer, pos);
        if (feed != nullptr) break;
    }
    line[n] = '\0';
    return LineRead::Line;
}

// Reads the next line from the read position, recording where it starts.
LineRead ReadLine(IniHandler_struct& h, LineText& line) {
    Normalise(h.ReadBuffer, h.ReadPos);
    if (h.ReadBuffer == nullptr) return LineRead::End;
    h.LineBuffer = h.ReadBuffer;
    h.LinePos = h.ReadPos;
    const LineRead r = ReadLineAt(h.ReadBuffer, h.ReadPos, line);
    if (r == LineRead::TooLong) {
        h.ErrorCode = kIniLineTooLong;
        h.ReadBuffer = nullptr;
        DebugInLogFile("ini file line too long max 511 chars allowed", 10);
    }
    return r;
}

enum class LineKind { Ignored, Header, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Ignored;
    std::string_view name;   // section name of a header, key name (as written) of a key line
    std::string_view value;  // text after the first '=' of a key line
};

// Comments, blank lines and lines starting with a blank, a control byte or a
// byte of 128 or more are ignored; the rest lose their trailing blanks and CRs.
// Every line of every request goes through it: kept inline in the loops.
[[gnu::always_inline]] inline ParsedLine ParseLine(char* line, bool looseHeader) {
    ParsedLine p;
    const auto first = static_cast<unsigned char>(line[0]);
    if (first == 0 || first <= 32 || first >= 128 || first == ';') return p;
    ReduceString(line);
    std::string_view text(line);
    if (text[0] == '[') {
        if (looseHeader) {
            std::size_t close = text.find(']');
            if (close != std::string_view::npos) {
                p.kind = LineKind::Header;
                p.name = text.substr(1, close - 1);
                return p;
            }
        } else if (text.size() >= 2 && text.back() == ']') {
            p.kind = LineKind::Header;
            p.name = text.substr(1, text.size() - 2);
            return p;
        }
    }
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        p.kind = LineKind::Other;
        return p;
    }
    p.kind = LineKind::Key;
    p.name = text.substr(0, eq);
    p.value = text.substr(eq + 1);
    return p;
}

// A file full of such lines (a job given as the configuration) is reported
// no further after these.
constexpr int kMaxReportedLines = 20;

// The name of a key line as the reader compares it: trailing blanks cut.
std::string_view KeyNameOfLine(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}

// An indented line is a comment to the reader; one whose text is a key line
// of a known key was meant as one. The key as written, or empty.
std::string_view IndentedKnownKey(std::string_view line) {
    const std::size_t text = line.find_first_not_of(" \t");
    if (text == 0 || text == std::string_view::npos) return {};
    const std::string_view rest = line.substr(text);
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return {};
    const std::string_view key = KeyNameOfLine(rest.substr(0, eq));
    return !key.empty() && KnownConfigurationKey(key) ? key : std::string_view();
}

// Lines that the reader passes over without a word: a section header
// without its closing ']' at the end of the line; a line in a section that is
// neither a key with '=', a comment nor blank; a second section of a name
// already read (only the first is searched); a line before the first section;
// an indented key line (a comment); and, in a section whose name the program
// fixes, a key that no reader of it takes. (A line that begins with '[' and
// holds a '=' is read as a key.) A configuration block in the job begins with
// the PJL lines that switched to it: those are not configuration lines.
// Whether any line was reported.
bool ReportLineMistakes(const std::string& file, DataBuffer* chain) {
    const bool block = file == kMemoryIniFileName;
    int reported = 0;
    std::uint32_t number = 0;
    bool inSection = false;
    // The sections read so far (upper case) and the line of each; the keys
    // of the section the reader stands in are checked while checkKeys holds.
    std::vector<std::pair<std::string, std::uint32_t>> sections;
    std::string section;
    bool checkKeys = false;
    LineText line;
    DataBuffer* buffer = chain;
    std::uint32_t pos = 0;
    while (ReadLineAt(buffer, pos, line) == LineRead::Line) {
        ++number;
        const bool bracket = line[0] == '[';
        const std::string_view indentedKey = IndentedKnownKey(line);
        const ParsedLine p = ParseLine(line, false);
        std::string what;
        if (p.kind == LineKind::Header) {
            inSection = true;
            std::string upper(p.name);
            UpperInPlace(upper.data());
            const auto seen = std::find_if(sections.begin(), sections.end(),
                                           [&](const auto& s) { return s.first == upper; });
            if (seen != sections.end()) {
                checkKeys = false;
                what = "second section [" + std::string(p.name) + "] (the first is at line " +
                       std::to_string(seen->second) + "): only the first is read, the keys of this one are ignored";
            } else {
                sections.emplace_back(upper, number);
                section = p.name;
                checkKeys = SectionOfFixedName(section);
                continue;
            }
        } else if (!indentedKey.empty()) {
            what = "indented, so read as a comment: " + std::string(indentedKey) +
                   " is not read (a key begins its line)";
        } else if (p.kind == LineKind::Ignored) {
            continue;
        } else if (p.kind == LineKind::Other && bracket) {
            what = std::strchr(line, ']') == nullptr
                       ? "section header without its closing ']': not read as a section"
                       : "section header with text after its ']': not read as a section";
        } else if (!inSection) {
            if (block && StartsNoCase(line, "@PJL")) continue;
            what = "before the first section header: not read";
        } else if (p.kind == LineKind::Other) {
            what = "neither a key with '=', a comment nor blank: ignored";
        } else if (checkKeys && !KeyTakenFromSection(section, KeyNameOfLine(p.name))) {
            what = std::string(KeyNameOfLine(p.name)) + " is not a key of [" + section + "]: ignored";
        } else {
            continue;
        }
        if (reported == kMaxReportedLines) {
            LogF(10, "%s: further lines that are not configuration are not reported", file.c_str());
            OperatorWarning("%s: further lines that are not configuration are not reported", file.c_str());
            return true;
        }
        ++reported;
        ReportConfigurationLine(file, number, what);
    }
    return reported > 0;
}

// Key names compare without regard to case; the line's trailing blanks do not
// count unless the name asked for ends with a blank itself.
bool KeyMatches(std::string_view lineKey, std::string_view asked) {
    if (asked.empty() || asked.back() != ' ') {
        while (!lineKey.empty() && lineKey.back() == ' ') lineKey.remove_suffix(1);
    }
    return EqualNoCase(lineKey, asked);
}

// Copies a result that fits with its zero; otherwise the result is empty and
// the message is logged. The result still counts as found.
void CopyResult(char* out, std::uint32_t size, std::string_view text, const char* tooLong) {
    if (text.size() + 1 <= size) {
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
    } else {
        if (size > 0) out[0] = '\0';
        DebugInLogFile(tooLong, 10);
    }
}

SectionPlace* PlaceOf(const IniHandler_struct& h) {
    if (g_kept.sectionPlaces.chain != h.FileChain) return nullptr;
    return g_kept.sectionPlaces.Find(std::string_view(h.SectionName));
}

std::string KeyOfLine(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string key(name);
    UpperInPlace(key.data());
    return key;
}

// The value of a key line as a request gives it.
std::string KeyValue(std::string_view text) {
    char value[sizeof(LineText)];
    std::memcpy(value, text.data(), text.size());
    value[text.size()] = '\0';
    Delete_Leading_Blank(value, sizeof value, 0);
    return value;
}

// Reads the section from behind its header to its end (the next header or
// the end of the file) and notes its key lines and where that read ends,
// as a look for a key the section does not hold would. The read position
// is left as it was. False when a line is too long to read.
bool LearnSectionKeys(IniHandler_struct& h, SectionPlace& place) {
    const ReadPlace start = ReadPlaceOf(h);
    const std::uint32_t error = h.ErrorCode;
    LineText line;
    std::vector<KeyLine> keys;
    bool ok = true;
    for (;;) {
        const LineRead r = ReadLine(h, line);
        if (r == LineRead::TooLong) {
            ok = false;
            break;
        }
        if (r == LineRead::End) break;
        const ParsedLine p = ParseLine(line, false);
        if (p.kind == LineKind::Header) break;
        if (p.kind == LineKind::Key) keys.push_back({KeyOfLine(p.name), ReadPlaceOf(h), KeyValue(p.value)});
    }
    if (ok) {
        place.keys = std::move(keys);
        place.IndexKeys();
        place.end = ReadPlaceOf(h);
        place.keysKnown = true;
    }
    MoveTo(h, start);
    h.ErrorCode = error;
    return ok;
}

// A look for a key that the section just positioned in does not hold ends
// where reading the section to its end would, without reading it again.
bool AbsentKeyAnswered(IniHandler_struct& h) {
    if (h.KeyName.empty() || h.KeyName.c_str()[h.KeyName.size() - 1] == ' ') return false;
    SectionPlace* place = PlaceOf(h);
    if (place == nullptr || place->header.readBuffer != h.ReadBuffer || place->header.readPos != h.ReadPos)
        return false;
    if (!place->keysKnown && !LearnSectionKeys(h, *place)) return false;
    const std::string_view keyName(h.KeyName);
    if (place->Key(keyName) != nullptr) return false;
    MoveTo(h, place->end);
    return true;
}

// Puts the read position where a scan from the top would leave it on
// finding the section's header, when an earlier scan found it.
bool PositionFromPlaces(IniHandler_struct& h) {
    if (g_kept.sectionPlaces.chain != h.FileChain || h.ReadBuffer != h.FileChain || h.ReadPos != 0) return false;
    const SectionPlace* place = g_kept.sectionPlaces.Find(std::string_view(h.SectionName));
    if (place == nullptr || place->absent) return false;
    MoveTo(h, place->header);
    return true;
}

// Where a scan from the top for a section that the file held does not hold
// ends; null when that is not known.
const SectionPlace* AbsentPlace(const IniHandler_struct& h, std::string_view section) {
    if (g_kept.sectionPlaces.chain != h.FileChain) return nullptr;
    const SectionPlace* place = g_kept.sectionPlaces.Find(section);
    return place != nullptr && place->absent ? place : nullptr;
}

// The file held has no section of the name: a scan for it read to the end.
void NoteSectionAbsent(IniHandler_struct& h) {
    if (g_kept.sectionPlaces.chain != h.FileChain) {
        ForgetSectionPlaces();
        g_kept.sectionPlaces.chain = h.FileChain;
    }
    SectionPlace place;
    place.name = h.SectionName.c_str();
    place.header = ReadPlaceOf(h);
    place.absent = true;
    g_kept.sectionPlaces.Add(std::move(place));
}

// The line just read is the request's section header.
void NoteHeaderFound(IniHandler_struct& h) {
    h.PositionedSection = h.SectionName.c_str();
    h.HeaderBuffer = h.LineBuffer;
    h.HeaderPos = h.LinePos;
    h.HeaderEndBuffer = h.ReadBuffer;
    h.HeaderEndPos = h.ReadPos;
}

// Moves the read position behind the header of the request's section.
bool PositionInSection(IniHandler_struct& h) {
    UpperInPlace(h.SectionName.data());
    UpperInPlace(h.KeyName.data());
    const bool fromTop = h.ReadBuffer == h.FileChain && h.ReadPos == 0;
    if (PositionFromPlaces(h)) {
        NoteHeaderFound(h);
        return true;
    }
    // Configuration groups look for the keys of sections a file may not
    // hold (a user's, a printer's), key by key.
    if (fromTop) {
        if (const SectionPlace* absent = AbsentPlace(h, std::string_view(h.SectionName))) {
            MoveTo(h, absent->header);
            h.ErrorCode = kIniNotFound;
            return false;
        }
    }
    LineText line;
    for (;;) {
        LineRead r = ReadLine(h, line);
        if (r == LineRead::TooLong) return false;
        if (r == LineRead::End) {
            if (fromTop) NoteSectionAbsent(h);
            h.ErrorCode = kIniNotFound;
            return false;
        }
        ParsedLine p = ParseLine(line, false);
        if (p.kind != LineKind::Header) continue;
        std::string name(p.name);
        UpperInPlace(name.data());
        if (name == std::string_view(h.SectionName)) {
            NoteHeaderFound(h);
            if (fromTop) {
                if (g_kept.sectionPlaces.chain != h.FileChain) {
                    ForgetSectionPlaces();
                    g_kept.sectionPlaces.chain = h.FileChain;
                }
                SectionPlace place;
                place.name = name;
                place.header = ReadPlaceOf(h);
                g_kept.sectionPlaces.Add(std::move(place));
            }
            return true;
        }
    }
}

// The request's key found on the line just read, with its value.
void KeyFound(IniHandler_struct& h, const std::string& value, char* out, std::uint32_t size) {
    CopyResult(out, size, value, "cText in GetNextSetting 3 too long");
    h.FoundKeyName = h.KeyName.c_str();
    if (LogLevelActive(102))
        Trace(102, "    Key Argument " + (IsSecretKey(h.KeyName) ? std::string("****") : value.substr(0, 225)));
}

// The section given by a step of a request for the sections holding a key.
std::uint32_t GiveSectionHoldingKey(IniHandler_struct& h, std::string_view section, char* out, std::uint32_t size) {
    CopyResult(out, size, section, "cText in GetNextSetting 3 too long");
    Trace(101, "    Ret Seg.name Pos 3 " + std::string(section));
    h.ScanSection.clear();
    return 1;
}

// One step of a request for the sections that hold a key: every header's
// name (read loosely, up to its ']') is passed, the next line of the key
// below one gives it.
std::uint32_t ScanForSectionHoldingKey(IniHandler_struct& h, char* out, std::uint32_t size, std::string& given) {
    LineText line;
    for (;;) {
        if (ReadLine(h, line) != LineRead::Line) return 0;
        ParsedLine p = ParseLine(line, true);
        if (p.kind == LineKind::Header) {
            if (p.name.size() > kMaxArgument) {
                h.ScanSection.clear();
            } else {
                h.ScanSection = p.name;
            }
            continue;
        }
        if (p.kind != LineKind::Key || h.ScanSection.empty() || !KeyMatches(p.name, h.KeyName)) continue;
        given = h.ScanSection.str();
        return GiveSectionHoldingKey(h, given, out, size);
    }
}

// The step from the read position, as a step from there ended before when the
// file held is the one it was taken in; noted otherwise, unless a line was
// too long (which is logged at every read).
std::uint32_t SectionHoldingKey(IniHandler_struct& h, char* out, std::uint32_t size) {
    SectionPlaces& noted = g_kept.sectionPlaces;
    const std::string_view key(h.KeyName);
    const bool fresh = h.ScanSection.empty();
    if (fresh && noted.chain == h.FileChain) {
        for (const KeyScan& scan : noted.keyScans) {
            if (scan.from.readBuffer != h.ReadBuffer || scan.from.readPos != h.ReadPos || scan.key != key) continue;
            MoveTo(h, scan.after);
            if (scan.found) return GiveSectionHoldingKey(h, scan.section, out, size);
            h.ScanSection = std::string_view(scan.section);
            return 0;
        }
    }
    KeyScan scan;
    scan.from = ReadPlaceOf(h);
    const std::uint32_t found = ScanForSectionHoldingKey(h, out, size, scan.section);
    if (!fresh || h.ErrorCode == kIniLineTooLong || noted.keyScans.size() >= kMaxKeyScans) return found;
    if (noted.chain != h.FileChain) {
        ForgetSectionPlaces();
        noted.chain = h.FileChain;
    }
    scan.key = key;
    scan.found = found == 1;
    if (!scan.found) scan.section = h.ScanSection.str();
    scan.after = ReadPlaceOf(h);
    noted.keyScans.push_back(std::move(scan));
    return found;
}

// One step of the current request from the read position.
std::uint32_t NextResult(IniHandler_struct& h, char* out, std::uint32_t size) {
    if (out == nullptr) return 0;
    if (h.FileChain == nullptr) {
        h.ErrorCode = kIniNothingHeld;
        return 0;
    }
    Normalise(h.ReadBuffer, h.ReadPos);
    if (h.ReadBuffer == nullptr) {
        h.ErrorCode = kIniNotFound;
        return 0;
    }
    h.ErrorCode = kIniNoError;
    const bool haveSection = !h.SectionName.empty();
    const bool haveKey = !h.KeyName.empty();
    if (haveKey && !haveSection) return SectionHoldingKey(h, out, size);
    if (haveSection && h.PositionedSection.empty()) {
        if (!PositionInSection(h)) return 0;
        // Reading a configuration group asks for many keys a section does
        // not hold.
        if (haveKey && AbsentKeyAnswered(h)) return 0;
    }

    LineText line;
    for (;;) {
        if (ReadLine(h, line) != LineRead::Line) return 0;
        ParsedLine p = ParseLine(line, false);
        if (p.kind == LineKind::Ignored) continue;
        if (haveSection && haveKey) {
            if (p.kind == LineKind::Header) return 0;
            if (p.kind != LineKind::Key || !KeyMatches(p.name, h.KeyName)) continue;
            KeyFound(h, KeyValue(p.value), out, size);
            return 1;
        }
        if (haveSection) {
            if (p.kind != LineKind::Key) return 0;
            CopyResult(out, size, p.name, "cText in GetNextSetting 2 too long");
            Trace(101, "    Ret Seg.name Pos 2 " + (p.name.size() > 479 ? std::string() : std::string(p.name)));
            return 1;
        }
        if (p.kind != LineKind::Header) continue;
        CopyResult(out, size, p.name, "cText in GetNextSetting 1 too long");
        Trace(102, "    Ret Seg.name Pos 1 " + (p.name.size() > 224 ? std::string() : std::string(p.name)));
        return 1;
    }
}

// The length of a name argument that its preparation leaves as it is (no
// leading blank, no enclosing quote, no escape, not too long); npos otherwise.
std::size_t LengthAsItIs(const char* in) {
    const std::size_t length = strnlen(in, kMaxArgument + 1);
    if (length > kMaxArgument || (length > 0 && (in[0] == ' ' || in[0] == '"')) ||
        std::memchr(in, '\\', length) != nullptr)
        return std::string_view::npos;
    return length;
}

// Whether a name argument prepares to exactly the text held: the same
// bytes, none of which the preparation would change. (This and the next are
// inlined into each request answered at once, where they cost most.)
[[gnu::always_inline]] inline bool PreparesTo(const char* in, const char* held) {
    if (in[0] == ' ' || in[0] == '"' || std::strcmp(in, held) != 0) return false;
    const std::size_t length = std::strlen(in);
    return length <= kMaxArgument && std::memchr(in, '\\', length) == nullptr;
}

// Copies a name argument that its preparation leaves as it is into out (at
// least kMaxArgument + 1 bytes) in upper case, as a request compares it, and
// gives its length; 0 for an empty argument or one the preparation changes.
[[gnu::always_inline]] inline std::size_t UpperAsItIs(const char* in, char* out) {
    if (in[0] == ' ' || in[0] == '"') return 0;
    const std::size_t length = strnlen(in, kMaxArgument + 1);
    if (length > kMaxArgument || std::memchr(in, '\\', length) != nullptr) return 0;
    UpperAsciiCopy(in, out, length);
    out[length] = '\0';
    return length;
}

// Prepares a name argument like a value (quotes removed unless kept).
bool PrepareArgument(IniHandler_struct& h, const char* in, Text255& out, bool keepQuotes) {
    out.clear();
    if (in == nullptr || in[0] == '\0') return true;
    if (const std::size_t length = LengthAsItIs(in); length != std::string_view::npos) {
        out = std::string_view(in, length);
        return true;
    }
    if (std::strlen(in) > kMaxArgument) {
        h.ErrorCode = kIniArgumentTooLong;
        return false;
    }
    char buf[kMaxArgument + 1];
    std::strcpy(buf, in);
    Delete_Leading_Blank(buf, sizeof buf, keepQuotes ? 1 : 0);
    out = buf;
    return true;
}

// Opens a configuration file for reading; a directory counts as a file that
// cannot be opened (EISDIR). -1 with errno set on failure.
int OpenConfigurationFile(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// Reports the mistakes of the configuration's lines, unless the same bytes
// were found to hold none before.
void CheckConfigurationLines(const std::string& name, DataBuffer* chain) {
    auto& clean = g_kept.cleanFiles;
    const auto known = std::find_if(clean.begin(), clean.end(), [&](const auto& f) { return f.first == name; });
    if (known != clean.end() && ChainHolds(chain, known->second)) return;
    if (known != clean.end()) clean.erase(known);
    if (ReportLineMistakes(name, chain) || !g_kept.keepLearned) return;
    std::string bytes;
    for (const DataBuffer* b = chain; b != nullptr; b = b->Next) {
        if (bytes.size() + b->HeapLen > kMaxLearnedBytes) return;
        bytes.append(reinterpret_cast<const char*>(b->Data), b->HeapLen);
    }
    if (clean.size() == kLearnedFiles) clean.erase(clean.begin());
    clean.emplace_back(name, std::move(bytes));
}

// The chain of a file just read becomes the file held: deciphered when it
// starts with "TSD", its mistakes reported when it is the configuration.
void HoldReadChain(IniHandler_struct& h, const Text255& name, DataBuffer* head) {
    if (PeekByte(head, 0, 0) == 'T' && PeekByte(head, 0, 1) == 'S' && PeekByte(head, 0, 2) == 'D') {
        const ConfigHooks& up = ConfigUp();
        const char* key = h.CipherKey.empty() && up.configurationFileKey != nullptr ? up.configurationFileKey()
                                                                                    : h.CipherKey.c_str();
        if (up.decipherFile != nullptr) up.decipherFile(head, key);
    }
    h.FileChain = head;
    h.IniFileName = name.c_str();
    TakeLearnedPlaces(h);
    // Only the configuration itself: other files read through the handler
    // (a conversion table, whose entries may begin with '[') have rules of
    // their own.
    if (name == std::string_view(Command_FileName.c_str()) && g_kept.checkedFiles.insert(name.str()).second)
        CheckConfigurationLines(name.str(), head);
}

// A file served from memory, held as if it had been read.
bool HoldFileBytes(IniHandler_struct& h, const Text255& name, std::string_view bytes) {
    if (bytes.empty()) {
        h.ErrorCode = kIniCannotRead;
        return false;
    }
    DataBuffer* head = nullptr;
    DataBuffer** tail = &head;
    for (std::size_t at = 0; at < bytes.size(); at += kReadBlock) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kReadBlock, bytes.size() - at));
        DataBuffer* b = GetNewDataBuffer(kReadBlock);
        if (b == nullptr) {
            FreeChain(head);
            h.ErrorCode = kIniNoMemory;
            return false;
        }
        std::memcpy(b->Data, bytes.data() + at, n);
        b->HeapLen = n;
        *tail = b;
        tail = &b->Next;
    }
    HoldReadChain(h, name, head);
    return true;
}

// Reads a whole file into a chain of 1,024-byte buffers and deciphers it when
// it starts with "TSD".
bool ReadIniFileToHeap(IniHandler_struct& h, const Text255& name) {
    ForgetSectionPlaces();
    Trace(101, " ReadIniFileToHeap(" + name.str() + ")");
    if (name == kMemoryIniFileName) {
        // The block in memory is never looked for on disk.
        if (h.MemoryChain == nullptr) {
            h.ErrorCode = kIniCannotRead;
            return false;
        }
        h.FileChain = h.MemoryChain;
        h.IniFileName = name.c_str();
        return true;
    }
    if (EndsWith(name, kNeverOpenedIniSuffix)) {
        h.ErrorCode = kIniCannotRead;
        return false;
    }
    if (const std::string* served = g_kept.iniFileServer(name.c_str())) return HoldFileBytes(h, name, *served);
    // Too large to hold (1002); never "missing", which would let a writer
    // create the file anew over it.
    auto refuseForSize = [&]() {
        if (g_kept.refusedForSize != name.c_str()) {
            LogF(10, "Configuration file %s is larger than %llu bytes and is not read", name.c_str(),
                 static_cast<unsigned long long>(kMaxIniFileBytes));
            OperatorWarning("configuration file %s is larger than %llu bytes and is not read; the job runs without it",
                            name.c_str(), static_cast<unsigned long long>(kMaxIniFileBytes));
            g_kept.refusedForSize = name.c_str();
        }
        h.ErrorCode = kIniNoMemory;
        return false;
    };
    if (g_kept.refusedForSize == name.c_str()) return refuseForSize();
    const int fd = OpenConfigurationFile(name.c_str());
    if (fd < 0) {
        LogF(101, " Open file %s failed, maybe file not found. Error: %u", name.c_str(), static_cast<unsigned>(errno));
        h.ErrorCode = kIniCannotRead;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxIniFileBytes) {
        ::close(fd);
        return refuseForSize();
    }
    DataBuffer* head = nullptr;
    DataBuffer** tail = &head;
    std::uint64_t total = 0;
    bool failed = false;
    for (;;) {
        DataBuffer* b = GetNewDataBuffer(kReadBlock);
        if (b == nullptr) {
            h.ErrorCode = kIniNoMemory;
            failed = true;
            break;
        }
        std::uint32_t got = 0;
        bool eof = false;
        while (got < kReadBlock) {
            ssize_t r = ::read(fd, b->Data + got, kReadBlock - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                LogF(10, " Read file %s failed. Error: %u", name.c_str(), static_cast<unsigned>(errno));
                h.ErrorCode = kIniCannotRead;
                failed = true;
            }
            if (r <= 0) {
                eof = true;
                break;
            }
            got += static_cast<std::uint32_t>(r);
        }
        if (failed || got == 0) {
            ts_free(b);
            break;
        }
        b->HeapLen = got;
        *tail = b;
        tail = &b->Next;
        total += got;
        if (eof || total > kMaxIniFileBytes) break;
    }
    ::close(fd);
    if (!failed && total > kMaxIniFileBytes) {
        // A file that has no size of its own (a device, a pipe) is read only
        // up to the limit.
        FreeChain(head);
        return refuseForSize();
    }
    if (failed || total == 0) {
        FreeChain(head);
        return false;
    }
    HoldReadChain(h, name, head);
    return true;
}

// The start of every request once its arguments are prepared: the handler
// runs, the file is held and the read position stands at its top.
bool PrepareRequestPrepared(std::uint8_t flag, const Text255& file, const Text255& section, const Text255& key) {
    IniHandler_struct& h = Handler();
    Text255 name;
    name = file.c_str();
    if (name.empty()) {
        if (h.IniFileName.empty()) {
            h.ErrorCode = kIniNoFileName;
            return false;
        }
        name = h.IniFileName.c_str();
    }
    if (!(name == std::string_view(h.IniFileName))) {
        DropHeldFile(h);
        if (!ReadIniFileToHeap(h, name)) return false;
    }
    h.ReadBuffer = h.FileChain;
    h.ReadPos = 0;
    Normalise(h.ReadBuffer, h.ReadPos);
    h.ModifyFlag = flag;
    h.SectionName = section.c_str();
    h.KeyName = key.c_str();
    h.FoundKeyName.clear();
    h.PositionedSection.clear();
    h.ScanSection.clear();
    return true;
}

// Reading a configuration group asks, key by key, for many keys that a
// section does not hold, a positioned-text item reads its section again at
// every hit, and an emulation's reset reads its section's keys again. Once
// the section's keys are known, a request of the file held is answered here,
// leaving the handler as the full request (prepared arguments, the section
// found from its place, its lines read up to the key) would: for a key the
// section holds, the value in out, the key found, the read position behind
// its line; for any other, the read position at the section's end, nothing
// found.
bool KeyAnsweredAtOnce(std::uint8_t flag, const char* file, const char* section, const char* key, char* out,
                       std::uint32_t size) {
    if (PtrToIniHandler_struct == nullptr || section == nullptr || key == nullptr) return false;
    IniHandler_struct& h = Handler();
    if (h.FileChain == nullptr || g_kept.sectionPlaces.chain != h.FileChain || h.IniFileName.empty()) return false;
    if (file != nullptr && file[0] != '\0' && !PreparesTo(file, h.IniFileName.c_str())) return false;
    char upperKey[kMaxArgument + 1];
    const std::size_t keyLength = UpperAsItIs(key, upperKey);
    if (keyLength == 0 || upperKey[keyLength - 1] == ' ') return false;
    const std::string_view keyName(upperKey, keyLength);
    auto& last = g_kept.lastSection;
    std::vector<SectionPlace>& places = g_kept.sectionPlaces.places;
    // The place is the one found last while it still stands where it stood
    // under its name (a name has one place at most).
    const SectionPlace* place = nullptr;
    if (last.length > 0 && std::strcmp(section, last.asked) == 0 && last.index < places.size() &&
        places[last.index].name == std::string_view(last.upper, last.length)) {
        place = &places[last.index];
    } else {
        char upperSection[kMaxArgument + 1];
        const std::size_t sectionLength = UpperAsItIs(section, upperSection);
        if (sectionLength == 0) return false;
        place = g_kept.sectionPlaces.Find(std::string_view(upperSection, sectionLength));
        if (place == nullptr) return false;
        std::memcpy(last.asked, section, sectionLength + 1);
        std::memcpy(last.upper, upperSection, sectionLength + 1);
        last.length = sectionLength;
        last.index = static_cast<std::size_t>(place - places.data());
    }
    const std::string_view sectionName(place->name);
    // The handler as the full request leaves it prepared.
    auto prepared = [&](std::uint32_t error) {
        h.ErrorCode = error;
        h.ModifyFlag = flag;
        h.SectionName = sectionName;
        h.KeyName = keyName;
        h.FoundKeyName.clear();
        h.PositionedSection.clear();
        h.ScanSection.clear();
    };
    if (place != nullptr && place->absent) {
        // The scan read to the end.
        prepared(kIniNotFound);
        MoveTo(h, place->header);
        return true;
    }
    if (place == nullptr || !place->keysKnown) return false;
    const KeyLine* found = place->Key(keyName);

    prepared(kIniNoError);
    MoveTo(h, place->header);
    NoteHeaderFound(h);
    if (found == nullptr) {
        MoveTo(h, place->end);
        return true;
    }
    MoveTo(h, found->place);
    KeyFound(h, found->value, out, size);
    return true;
}

bool PrepareRequest(std::uint8_t flag, const char* file, const char* section, const char* key) {
    if (PtrToIniHandler_struct == nullptr && StartIniHandler("") == 0) return false;
    IniHandler_struct& h = Handler();
    h.ErrorCode = kIniNoError;
    Text255 fileArg, sectionArg, keyArg;
    if (!PrepareArgument(h, file, fileArg, false) || !PrepareArgument(h, section, sectionArg, false) ||
        !PrepareArgument(h, key, keyArg, false))
        return false;
    return PrepareRequestPrepared(flag, fileArg, sectionArg, keyArg);
}

// The write: a temporary file beside the target, renamed over it, so a failed
// write never leaves a truncated file. An existing file keeps its mode.
std::uint32_t WriteChainToFile(const std::string& path, DataBuffer* chain) {
    ++g_kept.filesWritten;
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A configuration file reached through a link is rewritten where it lies.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }
    mode_t mode = 0600;
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 0777;

    FileReplacement file;
    if (!file.Begin(target, mode)) {
        LogF(10, "ini file %s could not be created, errno %u", target.c_str(), static_cast<unsigned>(errno));
        return kIniCannotWrite;
    }
    for (DataBuffer* b = chain; b != nullptr; b = b->Next) file.Write(b->Data, b->HeapLen);
    if (!file.Commit()) {
        LogF(10, "ini file %s could not be written, errno %u", target.c_str(), static_cast<unsigned>(file.Error()));
        return kIniShortWrite;
    }
    return kIniNoError;
}

// Writes the chain held (enciphered with a key set) to the file held.
bool WriteHeldFile(IniHandler_struct& h) {
    DataBuffer* chain = h.FileChain;
    if (!h.CipherKey.empty() && ConfigUp().encipherFile != nullptr)
        chain = ConfigUp().encipherFile(h.FileChain, h.CipherKey.c_str());
    const std::uint32_t code = WriteChainToFile(h.IniFileName.str(), chain);
    if (chain != h.FileChain) FreeChain(chain);
    h.ErrorCode = code;
    return code == kIniNoError;
}

DataBuffer* NewBufferWith(std::string_view text) {
    DataBuffer* b = GetNewDataBuffer(static_cast<std::uint32_t>(text.size()));
    if (b != nullptr) std::memcpy(b->Data, text.data(), text.size());
    return b;
}

void AppendBuffer(IniHandler_struct& h, DataBuffer* b) {
    ChainChanging();
    DataBuffer** link = &h.FileChain;
    while (*link != nullptr) link = &(*link)->Next;
    *link = b;
}

// The byte just before a position, or -1 at the start of the chain.
int ByteBefore(IniHandler_struct& h, DataBuffer* at, std::uint32_t pos) {
    int last = -1;
    for (DataBuffer* b = h.FileChain; b != nullptr; b = b->Next) {
        if (b == at) {
            if (pos > 0) return b->Data[pos - 1];
            return last;
        }
        if (b->HeapLen > 0) last = b->Data[b->HeapLen - 1];
    }
    return last;
}

// Whether the line that stands before a position (null: the chain's end)
// stays readable when a CR LF ends it. A last line without a line end may
// hold one byte more than a line with one: ended, it would be too long, and
// every line behind it (a key just written among them) unread.
bool LineEndFits(IniHandler_struct& h, DataBuffer* at, std::uint32_t pos) {
    std::uint64_t length = 0;
    for (DataBuffer* b = h.FileChain; b != nullptr; b = b->Next) {
        const std::uint32_t end = b == at ? pos : b->HeapLen;
        for (std::uint32_t i = 0; i < end; ++i) length = b->Data[i] == '\n' ? 0 : length + 1;
        if (b == at) break;
    }
    return length + 1 < kMaxLineBytes;
}

// Puts a buffer at a position of the chain (null: at its end), splitting the
// buffer there. False when the split cannot get memory.
bool InsertBufferAt(IniHandler_struct& h, DataBuffer* at, std::uint32_t pos, DataBuffer* nb) {
    ChainChanging();
    if (at == nullptr) {
        AppendBuffer(h, nb);
        return true;
    }
    if (pos == 0) {
        DataBuffer** link = &h.FileChain;
        while (*link != at) link = &(*link)->Next;
        nb->Next = at;
        *link = nb;
        return true;
    }
    if (pos < at->HeapLen) {
        DataBuffer* tailPart = GetNewDataBuffer(at->HeapLen - pos);
        if (tailPart == nullptr) return false;
        std::memcpy(tailPart->Data, at->Data + pos, at->HeapLen - pos);
        tailPart->Next = at->Next;
        at->HeapLen = pos;
        nb->Next = tailPart;
    } else {
        nb->Next = at->Next;
    }
    at->Next = nb;
    return true;
}

// Cuts the bytes from (from, fromPos) up to (to, toPos) (null: the end) out of
// the chain; the read position moves back to where they began.
void CutRange(IniHandler_struct& h, DataBuffer* from, std::uint32_t fromPos, DataBuffer* to, std::uint32_t toPos) {
    ChainChanging();
    if (from == to) {
        std::memmove(from->Data + fromPos, from->Data + toPos, from->HeapLen - toPos);
        from->HeapLen -= toPos - fromPos;
    } else {
        from->HeapLen = fromPos;
        for (DataBuffer* b = from->Next; b != nullptr && b != to; b = b->Next) b->HeapLen = 0;
        if (to != nullptr) {
            std::memmove(to->Data, to->Data + toPos, to->HeapLen - toPos);
            to->HeapLen -= toPos;
        }
    }
    h.ReadBuffer = from;
    h.ReadPos = fromPos;
    Normalise(h.ReadBuffer, h.ReadPos);
}

// The line last read (from its start to the read position) leaves the chain.
void RemoveLastLine(IniHandler_struct& h) {
    DataBuffer* endBuffer = h.ReadBuffer;
    std::uint32_t endPos = h.ReadPos;
    if (endBuffer == nullptr) endPos = 0;
    CutRange(h, h.LineBuffer, h.LinePos, endBuffer, endPos);
}

// Bytes below 32 would add lines or sections to the file.
bool HoldsControlByte(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32) return true;
    return false;
}

}  // namespace

void ReportUnreadableConfigurationFile(const char* name) {
    if (name == nullptr || name[0] == '\0') return;
    // A file given from memory is read from there.
    if (g_kept.iniFileServer(name) != nullptr) return;
    const int fd = OpenConfigurationFile(name);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    const int error = errno;
    LogF(10, "Configuration file %s cannot be opened, errno %u: the job runs without it", name,
         static_cast<unsigned>(error));
    OperatorWarning("configuration file %s cannot be read: %s; the job runs without it", name,
                    std::strerror(error));
}

void Delete_Leading_Blank(char* text, std::uint32_t size, std::uint8_t keepQuotes) {
    if (text == nullptr || size == 0) return;
    std::size_t len = strnlen(text, size);
    if (len == size) {
        // No terminator inside the bound: the text is cut to it.
        len = size - 1;
        text[len] = '\0';
    }
    std::size_t start = 0;
    while (start < len && text[start] == ' ') ++start;
    if (start > 0) {
        std::memmove(text, text + start, len - start + 1);
        len -= start;
    }
    if (keepQuotes == 0 && len >= 1 && text[0] == '"') {
        if (len == 1) {
            text[0] = '\0';
            len = 0;
        } else if (text[len - 1] == '"') {
            std::memmove(text, text + 1, len - 2);
            len -= 2;
            text[len] = '\0';
        }
    }
    if (std::memchr(text, '\\', len) == nullptr) return;  // most values hold no escape
    // "\0x" and two upper-case hex digits; what an escape produces is not
    // scanned again.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::size_t out = 0;
    for (std::size_t i = 0; i < len;) {
        if (i + 4 < len && text[i] == '\\' && text[i + 1] == '0' && text[i + 2] == 'x' && hex(text[i + 3]) >= 0 &&
            hex(text[i + 4]) >= 0) {
            text[out++] = static_cast<char>(hex(text[i + 3]) * 16 + hex(text[i + 4]));
            i += 5;
        } else {
            text[out++] = text[i++];
        }
    }
    text[out] = '\0';
}

void ReduceString(char* text) {
    if (text == nullptr) return;
    std::size_t len = std::strlen(text);
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r' || text[len - 1] == ' ')) --len;
    text[len] = '\0';
}

std::uint32_t StartIniHandler(const char* key) {
    ExitIniHandler();
    ++g_kept.heldStamp;
    DebugInLogFile("StartIniHandler()", 101);
    IniHandler_struct* h = ts_create<IniHandler_struct>();
    if (h == nullptr) return 0;
    h->ErrorCode = kIniNoError;
    if (key != nullptr && std::strlen(key) <= 49) h->CipherKey = key;
    PtrToIniHandler_struct = h;
    return 1;
}

void ExitIniHandler() {
    if (PtrToIniHandler_struct == nullptr) return;
    DebugInLogFile("ExitInihandler()", 101);
    IniHandler_struct* h = PtrToIniHandler_struct;
    DropHeldFile(*h);
    FreeChain(h->MemoryChain);
    ts_destroy(h);
    PtrToIniHandler_struct = nullptr;
}

std::uint64_t HeldIniStamp(const char* file) {
    if (PtrToIniHandler_struct == nullptr || file == nullptr || file[0] == '\0') return 0;
    const IniHandler_struct& h = Handler();
    if (h.FileChain == nullptr || h.IniFileName.empty() || !PreparesTo(file, h.IniFileName.c_str())) return 0;
    return g_kept.heldStamp;
}

bool HeldIniLacksSection(const char* file, const char* section) {
    if (PtrToIniHandler_struct == nullptr || file == nullptr || file[0] == '\0' || section == nullptr) return false;
    const IniHandler_struct& h = Handler();
    if (h.FileChain == nullptr || h.IniFileName.empty() || !PreparesTo(file, h.IniFileName.c_str())) return false;
    char upper[kMaxArgument + 1];
    const std::size_t length = UpperAsItIs(section, upper);
    return length > 0 && AbsentPlace(h, std::string_view(upper, length)) != nullptr;
}

void ObserveKeyLookups(KeyLookupObserver observer) {
    g_keyLookupObserver = observer != nullptr ? observer : IgnoreKeyLookup;
}

char* GetIniSetting(std::uint8_t flag, const char* file, const char* section, const char* key, char* out,
                    std::uint32_t size) {
    if (out != nullptr && size > 0) out[0] = '\0';
    if (section != nullptr && key != nullptr && section[0] != '\0' && key[0] != '\0')
        g_keyLookupObserver(section, key);
    // Every key of a configuration group is a request: its trace is built
    // only where a level writes it.
    if (LogLevelActive(102))
        Trace(102, std::string("GetIniSetting(TRUE, ") + (file ? file : "NULL") + ", " +
                       (section ? std::string(section) + ", " : std::string("NULL, ")) +
                       (key ? std::string(key) + ")" : std::string("NULL)")));
    if (out != nullptr && KeyAnsweredAtOnce(flag, file, section, key, out, size)) return out;
    if (!PrepareRequest(flag, file, section, key)) return out;
    if (out != nullptr) NextResult(Handler(), out, size);
    return out;
}

std::uint32_t GetNextSetting(char* out, std::uint32_t size) {
    DebugInLogFile("GetNextSetting()", 102);
    if (out != nullptr && size > 0) out[0] = '\0';
    if (PtrToIniHandler_struct == nullptr || out == nullptr) return 0;
    return NextResult(Handler(), out, size);
}

void KeepLearnedIniFiles(bool on) {
    g_kept.keepLearned = on;
    if (on) return;
    g_kept.learned.clear();
    g_kept.cleanFiles.clear();
}

void ForgetLearnedIniFiles() { g_kept.learned.clear(); }

void ServeIniFilesFrom(IniFileServer server) { g_kept.iniFileServer = server != nullptr ? server : ServeNoFile; }

void SetMemoryIniFile(const std::uint8_t* data, std::uint32_t length) {
    DebugInLogFile("SetMemoryIniFile()", 101);
    if (data == nullptr) return;
    DataBuffer* block = GetNewDataBuffer(length);
    if (block == nullptr) return;
    Text<50> key;
    if (PtrToIniHandler_struct != nullptr) key = Handler().CipherKey.c_str();
    if (StartIniHandler(key.c_str()) == 0) {
        ts_free(block);
        return;
    }
    std::memcpy(block->Data, data, length);
    ForgetSectionPlaces();
    IniHandler_struct& h = Handler();
    h.MemoryChain = block;
    h.FileChain = block;
    h.IniFileName = kMemoryIniFileName;
    ReportLineMistakes(kMemoryIniFileName, block);
}

void ForgetConfigurationReports() {
    g_kept.reportedPlaces.clear();
    g_kept.checkedFiles.clear();
    g_kept.refusedForSize.clear();
}

void ReportConfigurationLine(std::string_view file, std::uint32_t line, std::string_view what) {
    std::string place(file);
    place += ':';
    place += std::to_string(line);
    if (!g_kept.reportedPlaces.insert(place).second) return;
    const std::string text = place + ": " + std::string(what);
    DebugInLogFile(text, 10);
    OperatorWarning("%s", text.c_str());
}

bool FoundValuePlace(std::string& file, std::uint32_t& line) {
    if (PtrToIniHandler_struct == nullptr) return false;
    const IniHandler_struct& h = Handler();
    if (h.FoundKeyName.empty() || h.LineBuffer == nullptr) return false;
    std::uint32_t feeds = 0;
    for (const DataBuffer* b = h.FileChain; b != nullptr; b = b->Next) {
        const std::uint32_t end = b == h.LineBuffer ? h.LinePos : b->HeapLen;
        feeds += static_cast<std::uint32_t>(std::count(b->Data, b->Data + end, '\n'));
        if (b == h.LineBuffer) {
            file = h.IniFileName.str();
            line = feeds + 1;
            return true;
        }
    }
    return false;
}

namespace {

// Other jobs change the same file: a change is made under the file's lock,
// to the file as it is now, never to a copy read before the lock was had. The
// file (the one named, or the one held) is named in fileArg from then on.
std::optional<SharedFileLock> LockForChange(IniHandler_struct& h, Text255& fileArg) {
    if (fileArg.empty()) fileArg = h.IniFileName.c_str();
    const std::string name = fileArg.str();
    if (name.empty() || name == kMemoryIniFileName) return std::nullopt;
    if (name == h.IniFileName.str()) DropHeldFile(h);
    return std::optional<SharedFileLock>(std::in_place, name);
}

// The deletion itself, on prepared arguments (so no escape is read twice).
bool DeleteLines(IniHandler_struct& h, const Text255& fileArg, const Text255& sectionArg, const Text255& keyArg,
                 const Text255& valueArg) {
    if (sectionArg.empty()) {
        h.ErrorCode = kIniNoSection;
        return false;
    }
    if (keyArg.empty() && !valueArg.empty()) return false;
    const bool memoryBlock = fileArg.empty() ? h.IniFileName == kMemoryIniFileName : fileArg == kMemoryIniFileName;
    if (memoryBlock) return false;  // a block in memory is never written
    if (!PrepareRequestPrepared(1, fileArg, sectionArg, keyArg)) return false;

    bool removed = false;
    char found[sizeof(LineText)];
    if (!keyArg.empty()) {
        // A line matches by its value as read, or as written with its quotes.
        std::string_view unquoted = valueArg;
        if (unquoted.size() >= 2 && unquoted.front() == '"' && unquoted.back() == '"')
            unquoted = unquoted.substr(1, unquoted.size() - 2);
        while (NextResult(h, found, sizeof found) == 1) {
            if (!valueArg.empty() && !EqualNoCase(found, valueArg) && !EqualNoCase(found, unquoted)) continue;
            RemoveLastLine(h);
            removed = true;
            if (!valueArg.empty()) break;
        }
    } else if (PositionInSection(h)) {
        // The whole section: every key line up to the next header, then the
        // header; comments and blank lines stay.
        LineText line;
        while (ReadLine(h, line) == LineRead::Line) {
            ParsedLine p = ParseLine(line, false);
            if (p.kind == LineKind::Header) break;
            if (p.kind == LineKind::Key) RemoveLastLine(h);
        }
        if (h.ErrorCode != kIniLineTooLong) {
            DataBuffer* endBuffer = h.HeaderEndBuffer;
            CutRange(h, h.HeaderBuffer, h.HeaderPos, endBuffer, endBuffer == nullptr ? 0 : h.HeaderEndPos);
            removed = true;
        }
    }
    if (h.ErrorCode == kIniLineTooLong) removed = false;  // a file not read whole is not rewritten
    bool ok = removed && WriteHeldFile(h);
    const std::uint32_t code = h.ErrorCode;
    ResetState(h);
    h.ErrorCode = code;
    return ok;
}

}  // namespace

std::int32_t DeleteIniSetting(const char* file, const char* section, const char* key, const char* value) {
    DebugInLogFile("DeleteIniSetting(...)", 101);
    if (PtrToIniHandler_struct == nullptr) return 0;
    IniHandler_struct& h = Handler();
    h.ErrorCode = kIniNoError;
    Text255 fileArg, sectionArg, keyArg, valueArg;
    if (!PrepareArgument(h, file, fileArg, false) || !PrepareArgument(h, section, sectionArg, false) ||
        !PrepareArgument(h, key, keyArg, false) || !PrepareArgument(h, value, valueArg, true))
        return 0;
    ReduceString(keyArg.data());
    ReduceString(valueArg.data());
    ReduceString(sectionArg.data());
    const std::optional<SharedFileLock> lock = LockForChange(h, fileArg);
    return DeleteLines(h, fileArg, sectionArg, keyArg, valueArg) ? 1 : 0;
}

namespace {

// The key line ModifyIniFile writes ("key=value" and CR LF), from prepared
// arguments; false (logged) when the line is refused: a line end or control
// byte in it, or too long for a line.
bool KeyLineOf(IniHandler_struct& h, const Text255& sectionArg, const Text255& keyArg, const Text255& valueArg,
               Text255& keyLine) {
    if (HoldsControlByte(sectionArg) || HoldsControlByte(keyArg) || HoldsControlByte(valueArg)) {
        LogF(10, "ModifyIniFile: a line end or control byte in [%s] %s refused", sectionArg.c_str(), keyArg.c_str());
        h.ErrorCode = kIniArgumentTooLong;
        return false;
    }
    if (keyArg.empty()) return true;
    // A line cut to the field would lose its line end and join the next line.
    if (keyArg.size() + valueArg.size() + 3 >= keyLine.capacity()) {
        LogF(10, "ModifyIniFile: line of %s too long, not written", keyArg.c_str());
        h.ErrorCode = kIniArgumentTooLong;
        return false;
    }
    keyLine.format("%s=%s\r\n", keyArg.c_str(), valueArg.c_str());
    return true;
}

// Holds the file of a request that found none: a new file's first line, in
// memory. False when it cannot be had.
bool HoldNewFile(IniHandler_struct& h, const Text255& fileArg, const Text255& sectionArg) {
    if (h.ErrorCode != kIniCannotRead && h.ErrorCode != kIniNoError) return false;
    const std::string name = fileArg.empty() ? h.IniFileName.str() : fileArg.str();
    if (name.empty() || EndsWith(name, kNeverOpenedIniSuffix)) return false;
    DataBuffer* fresh = NewBufferWith(";New ini file generated\r\n");
    if (fresh == nullptr) {
        h.ErrorCode = kIniNoMemory;
        return false;
    }
    DropHeldFile(h);
    h.FileChain = fresh;
    h.IniFileName = name;
    Text255 held;
    held = name;
    return PrepareRequestPrepared(1, held, sectionArg, Text255());
}

// A change that would end a line too long to be read again is not made.
bool RefuseLineEnd(IniHandler_struct& h) {
    LogF(10, "ModifyIniFile: the last line of %s is too long to be ended, not written", h.IniFileName.c_str());
    h.ErrorCode = kIniLineTooLong;
    return false;
}

// Puts the text right behind the first header of the section (walking the
// headers from the top), or a new section at the end of the file. False when
// memory is short or a line is too long to read (h.ErrorCode tells which).
bool PlaceInSection(IniHandler_struct& h, const Text255& sectionArg, const std::string& lines) {
    bool placed = false;
    bool memoryShort = false;
    h.SectionName.clear();
    h.KeyName.clear();
    char header[sizeof(LineText)];
    while (NextResult(h, header, sizeof header) == 1) {
        if (!EqualNoCase(header, sectionArg)) continue;
        std::string text = lines;
        DataBuffer* at = h.ReadBuffer;
        std::uint32_t pos = at == nullptr ? 0 : h.ReadPos;
        // A header that ends the file without a line end gets one first.
        if (ByteBefore(h, at, pos) != '\n') {
            if (!LineEndFits(h, at, pos)) return RefuseLineEnd(h);
            text = "\r\n" + text;
        }
        DataBuffer* nb = NewBufferWith(text);
        if (nb == nullptr || !InsertBufferAt(h, at, pos, nb)) {
            if (nb != nullptr) ts_free(nb);
            memoryShort = true;
        }
        placed = true;
        break;
    }
    if (h.ErrorCode == kIniLineTooLong) return false;
    if (!placed && !memoryShort && !LineEndFits(h, nullptr, 0)) return RefuseLineEnd(h);
    if (!placed && !memoryShort) {
        Text255 newHeader;
        newHeader.format("\r\n[%s]\r\n", sectionArg.c_str());
        DataBuffer* nb = NewBufferWith(newHeader.str() + lines);
        if (nb == nullptr) {
            memoryShort = true;
        } else {
            AppendBuffer(h, nb);
        }
    }
    if (memoryShort) h.ErrorCode = kIniNoMemory;
    return !memoryShort;
}

}  // namespace

std::uint32_t ModifyIniFile(const char* file, const char* section, const char* key, const char* value,
                            const char* oldValue) {
    DebugInLogFile("ModifyIniFile(..)", 101);
    if (PtrToIniHandler_struct == nullptr && StartIniHandler("") == 0) return 0;
    IniHandler_struct& h = Handler();
    h.ErrorCode = kIniNoError;
    Text255 fileArg, sectionArg, keyArg, valueArg, oldArg;
    if (!PrepareArgument(h, file, fileArg, false) || !PrepareArgument(h, section, sectionArg, false) ||
        !PrepareArgument(h, key, keyArg, false) || !PrepareArgument(h, value, valueArg, true) ||
        !PrepareArgument(h, oldValue, oldArg, true))
        return 0;
    ReduceString(sectionArg.data());
    ReduceString(keyArg.data());
    ReduceString(valueArg.data());
    ReduceString(oldArg.data());
    if (sectionArg.empty()) {
        h.ErrorCode = kIniNoFileName;
        return 0;
    }
    Text255 keyLine;
    if (!KeyLineOf(h, sectionArg, keyArg, valueArg, keyLine)) return 0;
    const bool memoryBlock = fileArg.empty() ? h.IniFileName == kMemoryIniFileName : fileArg == kMemoryIniFileName;
    if (memoryBlock) return 0;  // a block in memory is never written
    const std::optional<SharedFileLock> lock = LockForChange(h, fileArg);

    if (!oldArg.empty() && !keyArg.empty()) DeleteLines(h, fileArg, sectionArg, keyArg, oldArg);
    h.ErrorCode = kIniNoError;

    if (!PrepareRequestPrepared(1, fileArg, sectionArg, keyArg)) {
        if (h.ErrorCode != kIniCannotRead && h.ErrorCode != kIniNoError) return 0;
        const std::string name = fileArg.empty() ? h.IniFileName.str() : fileArg.str();
        if (name.empty() || EndsWith(name, kNeverOpenedIniSuffix)) return 0;
        DataBuffer* fresh = NewBufferWith(";New ini file generated\r\n");
        if (fresh == nullptr) {
            h.ErrorCode = kIniNoMemory;
            return 0;
        }
        const std::uint32_t code = WriteChainToFile(name, fresh);
        FreeChain(fresh);
        if (code != kIniNoError) {
            h.ErrorCode = code;
            return 0;
        }
        Text255 created;
        created = name;
        if (!PrepareRequestPrepared(1, created, sectionArg, keyArg)) return 0;
    }

    bool placed = true;
    if (!keyArg.empty()) {
        placed = PlaceInSection(h, sectionArg, keyLine.str());
    } else {
        // Without a key: a new header at the end.
        Text255 newHeader;
        newHeader.format("\r\n[%s]\r\n", sectionArg.c_str());
        if (!LineEndFits(h, nullptr, 0)) {
            placed = RefuseLineEnd(h);
        } else {
            DataBuffer* nb = NewBufferWith(newHeader.str());
            if (nb != nullptr) AppendBuffer(h, nb);
            placed = nb != nullptr;
            if (!placed) h.ErrorCode = kIniNoMemory;
        }
    }
    if (!placed) {
        const std::uint32_t code = h.ErrorCode;
        ResetState(h);
        h.ErrorCode = code;
        return 0;
    }
    const bool ok = WriteHeldFile(h);
    const std::uint32_t code = h.ErrorCode;
    ResetState(h);
    h.ErrorCode = code;
    return ok ? 1 : 0;
}

bool PrepareIniKeyLine(const char* key, const char* value, IniKeyLine& line) {
    if (PtrToIniHandler_struct == nullptr && StartIniHandler("") == 0) return false;
    IniHandler_struct& h = Handler();
    h.ErrorCode = kIniNoError;
    Text255 keyArg, valueArg, keyLine;
    if (!PrepareArgument(h, key, keyArg, false) || !PrepareArgument(h, value, valueArg, true)) return false;
    ReduceString(keyArg.data());
    ReduceString(valueArg.data());
    if (keyArg.empty() || !KeyLineOf(h, Text255(), keyArg, valueArg, keyLine)) return false;
    line.name = keyArg.str();
    line.value = valueArg.str();
    // What a request reads back: the line's trailing blanks go, then the
    // value is prepared as every value is.
    char text[sizeof(LineText)];
    std::string written = line.name + "=" + line.value;
    std::memcpy(text, written.data(), written.size() + 1);
    ReduceString(text);
    line.readBack = KeyValue(std::string_view(text).substr(line.name.size() + 1));
    return true;
}

bool ReadIniSectionLines(const char* file, const char* section, std::vector<IniKeyLine>& lines) {
    lines.clear();
    if (!PrepareRequest(0, file, section, nullptr)) return false;
    IniHandler_struct& h = Handler();
    if (!PositionInSection(h)) return h.ErrorCode == kIniNotFound;
    // A listing of the section's names stops at the first line that is no
    // key line; a request for a key reads on to the next header.
    bool listed = true;
    LineText line;
    while (ReadLine(h, line) == LineRead::Line) {
        ParsedLine p = ParseLine(line, false);
        if (p.kind == LineKind::Ignored) continue;
        if (p.kind == LineKind::Header) break;
        if (p.kind != LineKind::Key) {
            listed = false;
            continue;
        }
        IniKeyLine key;
        key.name = p.name;
        key.value = KeyValue(p.value);
        key.listed = listed;
        lines.push_back(std::move(key));
    }
    h.PositionedSection.clear();
    return h.ErrorCode != kIniLineTooLong;
}

std::uint32_t ReplaceIniSectionKeys(const char* file, const char* section, const std::vector<std::string>& remove,
                                    const std::vector<IniKeyLine>& lines) {
    DebugInLogFile("ReplaceIniSectionKeys(..)", 101);
    if (PtrToIniHandler_struct == nullptr && StartIniHandler("") == 0) return 0;
    IniHandler_struct& h = Handler();
    h.ErrorCode = kIniNoError;
    Text255 fileArg, sectionArg;
    if (!PrepareArgument(h, file, fileArg, false) || !PrepareArgument(h, section, sectionArg, false)) return 0;
    ReduceString(sectionArg.data());
    if (fileArg.empty() || sectionArg.empty() || fileArg == kMemoryIniFileName) return 0;
    const std::optional<SharedFileLock> lock = LockForChange(h, fileArg);

    if (!PrepareRequestPrepared(1, fileArg, sectionArg, Text255()) && !HoldNewFile(h, fileArg, sectionArg)) return 0;
    // Every line of the keys leaves the first section of the name, as
    // DeleteIniSetting takes them, in one walk.
    std::set<std::string> gone;
    for (const std::string& key : remove) gone.insert(KeyOfLine(key));
    bool changed = false;
    if (!gone.empty() && PositionInSection(h)) {
        LineText line;
        while (ReadLine(h, line) == LineRead::Line) {
            ParsedLine p = ParseLine(line, false);
            if (p.kind == LineKind::Header) break;
            if (p.kind != LineKind::Key || gone.count(KeyOfLine(p.name)) == 0) continue;
            RemoveLastLine(h);
            changed = true;
        }
    }
    bool ok = h.ErrorCode != kIniLineTooLong;  // a file not read whole is not rewritten
    if (ok && !lines.empty()) {
        std::string text;
        for (const IniKeyLine& l : lines) text += l.name + "=" + l.value + "\r\n";
        h.ReadBuffer = h.FileChain;
        h.ReadPos = 0;
        h.PositionedSection.clear();
        ok = PlaceInSection(h, sectionArg, text);
        changed = true;
    }
    ok = ok && changed && WriteHeldFile(h);
    const std::uint32_t code = h.ErrorCode;
    ResetState(h);
    h.ErrorCode = code;
    return ok ? 1 : 0;
}

std::uint64_t IniFilesWritten() { return g_kept.filesWritten; }

bool IsSecretKey(std::string_view key) { return ContainsNoCase(key, "KEY") || ContainsNoCase(key, "PASSWORD"); }

}  // namespace qor
