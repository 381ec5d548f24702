// Unicode text output through the glyph databases and glyph files found under
// the start-up directory.
//
// A glyph database "<start-up>unicode/<typeface>/Unicode2Font_<variant>.db"
// holds one 4-byte entry per code point: a 16-bit file number (1 to 7,999 a
// symbol set of the printer, 8,000 and more a glyph file) and the character
// code within it. A glyph file "<typeface>/<file>_<variant>.uni" begins with
// an index of 640 entries (16-bit length, 24-bit offset, both low byte
// first); entry 0 is the PCL font header, entry c the PCL download of
// character c. Downloads are sent once per cycle and remembered per file.
#include "pcl/unicode_glyphs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

constexpr std::size_t kDatabaseSize = 262144;  // 65,536 entries of 4 bytes
constexpr std::size_t kIndexSize = 3200;       // 640 entries of 5 bytes
constexpr std::uint32_t kIndexEntries = 640;
constexpr std::size_t kCopyPiece = 4096;
constexpr std::uint32_t kFirstGlyphFile = 8000;
constexpr std::uint32_t kNoPrintCodePoint = 0xF8FC;
// This bounds one character's download list: the character itself and up to 28 components. Further
// components are not queued.
constexpr std::uint32_t kMaxPending = 29;
constexpr std::uint32_t kMaxOpenGlyphFiles = 450;
constexpr std::size_t kErrorTextSize = 200;

// Downloads made while a macro is being defined are kept apart by macro id, so FindRecord and
// NewRecord both ask this before they choose the id.
bool MacroBeingDefined() { return Commands != nullptr && PclCommands().MacroDepth > 0; }

FontSelection& ActiveFont() { return PclParse().Fonts[PclParse().PrimaryFontActive != 0 ? 1 : 0]; }

char Bracket() { return PclParse().PrimaryFontActive == 1 ? '(' : ')'; }

// In this file mode 0 carries downloads and soft font commands, mode 1 the printed characters, the
// error text and the built-in font selections.
void Write(std::uint8_t mode, std::string_view text) {
    AddOutString(mode, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// Adds one to an integer variable (an undefined one counts from 0).
void CountUp(const char* name) {
    // A negative value restarts at 1, and a count at INT32_MAX stays there instead of overflowing.
    const std::int32_t n = GetIntVariable(name);
    AddChangeIntVariable(name, n < 0 ? 1 : (n == INT32_MAX ? n : n + 1));
}

// ---- the glyph database ---------------------------------------------------

std::int16_t EntryFile(std::uint32_t u) {
    // The number is read in the machine's own byte order, which FixByteOrder has arranged. It is
    // signed, so a stored value of 0x8000 or more comes out negative and counts as undefined, like
    // 0. The table must be loaded and u at most 0xFFFF, whose entry begins at byte 262,140.
    std::int16_t f;
    std::memcpy(&f, PclParse().UnicodeDBTable + 4 * static_cast<std::size_t>(u), sizeof f);
    return f;
}

std::uint8_t EntryCode(std::uint32_t u) { return PclParse().UnicodeDBTable[4 * static_cast<std::size_t>(u) + 2]; }

// The database is written on machines of either byte order: code points 1
// and 2 always name the symbol set 0N (14), which tells the order.
void FixByteOrder(const char* path) {
    std::uint8_t* table = PclParse().UnicodeDBTable;
    // The number 14 stored high byte first (00 0E) reads as 3584 on a low-byte-first machine. In
    // that case the two number bytes of every entry are swapped; the character code in the third
    // byte has no byte order and stays.
    if (EntryFile(1) != 14) {
        for (std::size_t i = 0; i < kDatabaseSize; i += 4) std::swap(table[i], table[i + 1]);
    }
    // Entry 2 is only a cross-check after the possible swap: a mismatch is logged and the table
    // stays in use.
    if (EntryFile(2) != 14)
        LogF(10, "Internal error Unicode DB %s not correct bounded, %u", path,
             static_cast<unsigned>(static_cast<std::uint16_t>(EntryFile(2))));
}

// Short reads are continued and interrupted ones repeated. The result is below n at the end of the
// file or after an error, so callers compare it with the size they need. pread leaves the file
// position alone.
std::size_t ReadFully(int fd, void* dst, std::size_t n, off_t offset) {
    auto* p = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, offset + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

// Missing lets PrintUnicodeCharacter try another variant or typeface. Failed means no memory or a
// file that is too short, and ends the character with the error text.
enum class Database { Held, Missing, Failed };

// Makes the database of typeface t and variant v the one held.
Database LoadDatabase(std::uint32_t t, std::uint32_t v, std::uint32_t u) {
    PclParseFields& ps = PclParse();
    // The variant stays below 1000 (at most 919), so the key is unique for each pair: typeface
    // 4148 with variant 111 gives 4148111.
    if (ps.UnicodeDBTable != nullptr && ps.UnicodeDBKey == t * 1000 + v) return Database::Held;
    // The separators on both sides keep ";4148_11;" from matching inside ";4148_111;". The list
    // begins with ";", so a new name is appended from probe + 1 and its closing ";" serves as the
    // opening one of the next name.
    char probe[32];
    PclFixedBuffer key(probe);
    PclFixedWriter(key).Byte(';').Number(t).Byte('_').Number(v).Byte(';');
    if (std::strstr(ps.UnicodeMissingDB.c_str(), probe) != nullptr) return Database::Missing;

    char path[510];
    PclFixedBuffer name(path);
    PclFixedWriter(name).Text(InitWorkingDirectory.c_str()).Raw("unicode/").Number(t).Raw("/Unicode2Font_").Number(
        static_cast<int>(v)).Raw(".db");
    ReplaceVariablesInFileName(path, sizeof path);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A database that fails to open for a code point up to 32 is neither logged nor
        // remembered, so a later character tries the file again. The same happens once the list
        // has no room for another name.
        if (u > 32) {
            LogF(100, "Could not open Unicode  file: %s  Errno %u WorkingDir %s", path, static_cast<unsigned>(errno),
                 InitWorkingDirectory.c_str());
            AddChangeVariable(0, "#VAR_UNICODE_LAST_DB_NOT_FOUND#", path, kKindVariable, 0);
            if (ps.UnicodeMissingDB.size() + std::strlen(probe + 1) <= 1022) ps.UnicodeMissingDB += probe + 1;
        }
        return Database::Missing;
    }
    LogF(100, "Unicode DB file: %s opend", path);
    // PrintUnicodeCharacter compares only file number and variant with the selected font, not the
    // typeface. Clearing both when the database changes makes the next glyph file character write
    // its font selection, even if another typeface uses the same file number.
    ps.UnicodeSelFile = 0;
    ps.UnicodeSelVariant = 0;
    // One buffer serves all databases in turn, so changing between typefaces or variants reads the
    // file anew each time.
    if (ps.UnicodeDBTable == nullptr) ps.UnicodeDBTable = static_cast<std::uint8_t*>(ts_malloc(kDatabaseSize));
    if (ps.UnicodeDBTable == nullptr) {
        ::close(fd);
        ps.SAP_UNICODE = 0;
        return Database::Failed;
    }
    // From here the buffer no longer holds the former database.
    ps.UnicodeDBKey = 0;
    const std::size_t got = ReadFully(fd, ps.UnicodeDBTable, kDatabaseSize, 0);
    ::close(fd);
    if (got < kDatabaseSize) {
        LogF(10, "Unicode file: %s  not enough bytes read", path);
        ts_free(ps.UnicodeDBTable);
        ps.UnicodeDBTable = nullptr;
        ps.SAP_UNICODE = 0;
        return Database::Failed;
    }
    LogF(101, "Unicode DB file: %s loaded", path);
    ps.UnicodeDBKey = t * 1000 + v;
    FixByteOrder(path);
    return Database::Held;
}

// ---- the character step ------------------------------------------------------

// The font the character is looked for in; the fallbacks change it.
struct Choice {
    std::uint32_t typeface = 0;
    // The variant is 10 plus the weight, plus 100 times the style; 10 is the plain one. Style 1
    // with weight 3 gives 113, style 0 with weight -3 gives 7.
    std::uint32_t variant = 10;
    std::int32_t style = 0;
    std::int32_t weight = 0;
};

Choice ChoiceOfActiveFont() {
    const FontSelection& font = ActiveFont();
    Choice c;
    std::int32_t t = font.Typeface;
    // These three typeface numbers are exchanged before any path is built, so their files are
    // looked for under 4099, 4148 and 4101.
    if (t == 3) t = 4099;
    if (t == 4) t = 4148;
    if (t == 5) t = 4101;
    c.typeface = static_cast<std::uint32_t>(t);
    c.style = ts_atoi(font.Style.c_str());
    c.weight = ts_atoi(font.StrokeWeight.c_str());
    // A weight outside -9 to 9 counts as 0 in the variant only. The field c.weight keeps it, and
    // SelectBuiltInSet still writes it as long as no fallback has cleared it.
    c.variant = (c.weight >= -9 && c.weight <= 9) ? static_cast<std::uint32_t>(10 + c.weight) : 10u;
    if (c.style >= 1 && c.style <= 9) c.variant += 100u * static_cast<std::uint32_t>(c.style);
    return c;
}

// A missing database: the variant loses its style, then its weight.
void ReduceVariantForDatabase(Choice& c) {
    // Each call takes one step and the caller tries the database again: 313 becomes 113, then 13,
    // then 10. Style and weight are changed along with the variant because a built-in font is
    // selected by them.
    if (c.variant > 199) {
        c.variant = c.variant % 100 + 100;
        c.style = 1;
    } else if (c.variant >= 100) {
        c.variant %= 100;
        c.style = 0;
    } else {
        c.variant = 10;
        c.weight = 0;
    }
}

// An undefined character or a missing glyph file: straight to the plain
// variant of the same weight, then to the plain variant.
void ReduceVariantToPlain(Choice& c, std::uint32_t limit) {
    // Here 313 goes to 13 at once and then to 10. The callers pass 100 or 101 as the limit, which
    // comes to the same, since the variants built here are never exactly 100.
    if (c.variant < limit) {
        c.variant = 10;
        c.weight = 0;
    } else {
        c.variant %= 100;
        c.style = 0;
    }
}

// The listed typefaces get spacing 0 in the built-in font selection, the others spacing 1.
bool FixedPitch(std::uint32_t t) {
    switch (t) {
        case 0: case 3: case 6: case 8: case 104: case 110: case 4099: case 4102:
            return true;
        default:
            return false;
    }
}

// Code 65 is bit 1 of byte 8. Codes stay below 640, because k is a single byte and components are
// checked against the index size, so byte 79 is the last one touched.
bool IsBitSet(const UNICODEDOWNLOAD_STRUCT* r, std::uint32_t code) {
    return ((r->Downloaded[code / 8] >> (code % 8)) & 1) != 0;
}
void SetBit(UNICODEDOWNLOAD_STRUCT* r, std::uint32_t code) {
    r->Downloaded[code / 8] = static_cast<std::uint8_t>(r->Downloaded[code / 8] | (1u << (code % 8)));
}

void GlyphFilePath(char* path, std::size_t size, std::uint32_t t, std::uint32_t f, std::uint32_t v) {
    PclFixedBuffer name(path, size);
    PclFixedWriter(name).Text(InitWorkingDirectory.c_str()).Raw("unicode/").Number(t).Byte('/').Number(f).Byte('_').Number(
        v).Raw(".uni");
    ReplaceVariablesInFileName(path, static_cast<std::uint32_t>(size));
}

// The list is not touched here: the caller has unlinked the record or never linked it. A record
// whose file was closed earlier has File below 0 and was already taken off the count.
void ReleaseRecord(UNICODEDOWNLOAD_STRUCT* r) {
    ts_free(r->Index);
    if (r->File >= 0) {
        ::close(r->File);
        if (PclParse().UnicodeOpenFiles > 0) --PclParse().UnicodeOpenFiles;
    }
    ts_destroy(r);
}

// The record of (t, f, v) in the current macro context, moved to the front.
UNICODEDOWNLOAD_STRUCT* FindRecord(std::uint32_t t, std::uint32_t f, std::uint32_t v) {
    PclParseFields& ps = PclParse();
    // One glyph file can have a record for each macro id. What was downloaded inside a macro
    // definition is not found outside it until CheckForDownloadedUnicodes sets its id to 0.
    const std::int32_t macroId = MacroBeingDefined() ? ps.MacroIdRecord : 0;
    UNICODEDOWNLOAD_STRUCT* prev = nullptr;
    for (UNICODEDOWNLOAD_STRUCT* r = ps.UnicodeDownloadList; r != nullptr; prev = r, r = r->Next) {
        if (r->Typeface != t || r->FileNumber != f || r->Variant != v || r->MacroId != macroId) continue;
        // The list is kept in order of use, and UnicodeTestHeapMemory relies on that when it takes
        // memory and files from the tail first.
        if (prev != nullptr) {
            prev->Next = r->Next;
            r->Next = ps.UnicodeDownloadList;
            ps.UnicodeDownloadList = r;
        }
        return r;
    }
    return nullptr;
}

// Copies length bytes from the file at offset to the output (mode 0) in
// pieces; each piece goes to inspect first. Stops when a read gives nothing.
template <typename Inspect>
void CopyFromFile(int fd, std::uint32_t offset, std::uint32_t length, Inspect inspect) {
    std::uint8_t piece[kCopyPiece];
    off_t pos = offset;
    bool first = true;
    while (length > 0) {
        const std::size_t want = std::min<std::size_t>(length, kCopyPiece);
        const ssize_t n = ::pread(fd, piece, want, pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            LogF(10, "Did not read the font char %u", static_cast<unsigned>(errno));
            return;
        }
        if (n == 0) return;
        // Only the first piece, at most 4,096 bytes, is inspected, and before it is sent. With
        // length 0 or a failed first read inspect never runs, so DownloadCharacter leaves the
        // character unmarked and a later use tries again.
        if (first) inspect(piece, static_cast<std::size_t>(n));
        first = false;
        AddOutString(0, piece, static_cast<std::uint32_t>(n));
        pos += n;
        length -= static_cast<std::uint32_t>(n);
    }
}

// The components of a composite TrueType glyph in the first piece of a
// character download, as character codes (glyph index + 32). Every position
// is checked against the bytes of the piece.
void CompositeComponents(const std::uint8_t* piece, std::size_t n, std::uint32_t code, std::uint16_t* pending,
                         std::uint32_t& count) {
    // The 'W' ends the PCL download command, and the character descriptor follows it. The third
    // descriptor byte is its size, which leads to the glyph part. With 'W' at position 6 and size
    // 2, descriptor is 7, glyph is 9 and the TrueType outline begins at 15.
    const auto* w = static_cast<const std::uint8_t*>(std::memchr(piece, 'W', n));
    if (w == nullptr) return;
    const std::size_t descriptor = static_cast<std::size_t>(w - piece) + 1;
    if (descriptor + 2 >= n) return;
    const std::size_t glyph = descriptor + piece[descriptor + 2];
    // A contour count of -1 (FF FF) marks a composite glyph; a simple outline has no components to
    // fetch.
    if (glyph + 7 >= n || piece[glyph + 6] != 0xFF || piece[glyph + 7] != 0xFF) return;
    // The component list begins after the 2-byte contour count and the 8-byte bounding box, at 25
    // in the example above.
    std::size_t p = glyph + 16;
    while (p + 4 <= n) {
        const std::uint32_t flags = static_cast<std::uint32_t>(piece[p] << 8 | piece[p + 1]);
        // Glyph index 33 becomes character code 65. Index 0 gives 32 and is not queued.
        const std::uint32_t component = static_cast<std::uint32_t>(piece[p + 2] << 8 | piece[p + 3]) + 32;
        if (component >= kIndexEntries) {
            LogF(10, "Composite character %u: component %u lies outside the glyph file's index, skipped", code,
                 component);
        } else if (component > 32 && count < kMaxPending) {
            pending[count++] = static_cast<std::uint16_t>(component);
        }
        p += 4;
        // The record's length depends on its flags: 0x01 means arguments of two bytes each instead
        // of one, then 0x08, 0x40 and 0x80 stand for one, two or four scale values of two bytes.
        // Bit 0x20 says that another component follows.
        p += (flags & 0x01) != 0 ? 4 : 2;
        if ((flags & 0x08) != 0) {
            p += 2;
        } else if ((flags & 0x40) != 0) {
            p += 4;
        } else if ((flags & 0x80) != 0) {
            p += 8;
        }
        if ((flags & 0x20) == 0 || component <= 31) break;
    }
}

std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t Le24(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16); }

// Opens a new glyph file record: downloads the font header and selects the
// font. Null (the error text follows) when it cannot be had.
UNICODEDOWNLOAD_STRUCT* NewRecord(int fd, const Choice& c, std::uint32_t f) {
    // The function takes over fd: each failure path closes it, and on success the record owns it.
    PclParseFields& ps = PclParse();
    auto* r = ts_create<UNICODEDOWNLOAD_STRUCT>();
    if (r == nullptr) {
        ::close(fd);
        DebugInLogFile("Malloc Error in _UNICODEDOWNLOAD_STRUCT", 10);
        return nullptr;
    }
    // Room is made before the record is linked, so only older records can lose their index or
    // their open file.
    UnicodeTestHeapMemory(kIndexSize);
    r->Index = static_cast<std::uint8_t*>(ts_malloc(kIndexSize));
    if (r->Index == nullptr) {
        ts_destroy(r);
        ::close(fd);
        DebugInLogFile("Malloc Error in ts_malloc(lFileSize)", 10);
        return nullptr;
    }
    // From here ReleaseRecord can undo everything, as the record holds both the descriptor and its
    // share of the open-file count.
    r->File = fd;
    ++ps.UnicodeOpenFiles;
    if (ReadFully(fd, r->Index, kIndexSize, 0) != kIndexSize) {
        DebugInLogFile("Malloc Error in read unicode file", 10);
        ReleaseRecord(r);
        return nullptr;
    }
    r->FileNumber = f;
    r->Typeface = c.typeface;
    r->Variant = c.variant;
    ps.UnicodeSelFile = f;
    ps.UnicodeSelVariant = c.variant;
    r->MacroId = MacroBeingDefined() ? ps.MacroIdRecord : 0;
    r->FontId = ++ps.UnicodeFontIDCounter;

    Write(0, PclText([&](PclWriter& w) { w.AssignFontId(r->FontId); }));
    // Only the length of index entry 0 is used; the font header is read from directly behind the
    // index, at byte 3200.
    CopyFromFile(fd, static_cast<std::uint32_t>(kIndexSize), Le16(r->Index), [](const std::uint8_t*, std::size_t) {});
    Write(0, PclText([&](PclWriter& w) { w.FontId(r->FontId, Bracket() == ')'); }));
    // The record is linked only when complete, and at the front as the most recently used one.
    r->Next = ps.UnicodeDownloadList;
    ps.UnicodeDownloadList = r;
    return r;
}

// Downloads character k of the record and the components it is made of.
// False when the file or its index cannot be had again.
bool DownloadCharacter(UNICODEDOWNLOAD_STRUCT* r, std::uint32_t k) {
    PclParseFields& ps = PclParse();
    // The font id has to be assigned first, as PCL character downloads go to the font whose id was
    // set last.
    Write(0, PclText([&](PclWriter& w) {
        if (ps.TextParsingMethod != 0) w.TextParsingMethod(kNoValue);
        w.AssignFontId(r->FontId);
    }));

    char path[255];
    // UnicodeTestHeapMemory may have closed the file or freed the index of this record since its
    // last use. Both are restored here, while the font id and the marks of sent characters were
    // kept, so the header and earlier characters are not sent again.
    if (r->File < 0) {
        UnicodeTestHeapMemory(0);
        GlyphFilePath(path, sizeof path, r->Typeface, r->FileNumber, r->Variant);
        r->File = ::open(path, O_RDONLY | O_CLOEXEC);
        if (r->File < 0) {
            LogF(101, "Unicode  file: %s  not found errno %u", path, static_cast<unsigned>(errno));
            AddChangeVariable(0, "#VAR_UNICODE_LAST_UNI_NOT_FOUND#", path, kKindVariable, 0);
            return false;
        }
        ++ps.UnicodeOpenFiles;
    }
    if (r->Index == nullptr) {
        ps.UnicodeSelFile = 0;
        ps.UnicodeSelVariant = 0;
        // FindRecord has moved r to the front, so older records give up their files first. With a
        // cap of at least 1, the file just opened stays open.
        UnicodeTestHeapMemory(kIndexSize);
        r->Index = static_cast<std::uint8_t*>(ts_malloc(kIndexSize));
        if (r->Index == nullptr) {
            DebugInLogFile("Malloc Error in ts_malloc(FileHeaderLen)", 10);
            return false;
        }
        if (ReadFully(r->File, r->Index, kIndexSize, 0) != kIndexSize) {
            LogF(10, "Did not read the font header err %u  Pos %i", static_cast<unsigned>(errno),
                 static_cast<int>(ps.AnalysedByteCount));
            ts_free(r->Index);
            r->Index = nullptr;
            return false;
        }
    }

    std::uint16_t pending[kMaxPending];
    std::uint32_t count = 0;
    pending[count++] = static_cast<std::uint16_t>(k);
    // The list grows while it is walked: sending a composite appends its components, and these may
    // be composites too. If 193 is built from glyph indexes 33 and 99, the list becomes 193, 65,
    // 131.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t code = pending[i];
        if (IsBitSet(r, code)) continue;
        // Code 65 has its entry at byte 325: the length in bytes 325 and 326, the offset in 327 to
        // 329.
        const std::uint8_t* entry = r->Index + 5 * static_cast<std::size_t>(code);
        CopyFromFile(r->File, Le24(entry + 2), Le16(entry), [&](const std::uint8_t* piece, std::size_t n) {
            // The mark is set before the components are queued, so a component that leads back to
            // a character already sent is skipped when its turn comes.
            SetBit(r, code);
            CompositeComponents(piece, n, code, pending, count);
        });
    }
    // The counter rises once per requested character, however many components went with it.
    CountUp("#VAR_UNICODE_CHAR_COUNTER#");
    Write(0, PclText([](PclWriter& w) { w.FontControl(5); }));
    return true;
}

bool WideInCourier(std::uint32_t u) {
    return (u >= 0x2460 && u <= 0x24FF) || (u >= 0x3000 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xFF00 && u <= 0xFF60);
}

bool ThaiMarkInCourier(std::uint32_t u) {
    return u == 0x0E31 || (u >= 0x0E34 && u <= 0x0E3A) || (u >= 0x0E47 && u <= 0x0E4A);
}

// Each way out of PrintUnicodeCharacter passes here, directly or through WriteErrorText, so the
// next character starts with an empty value and length.
void EndCharacter() {
    PclParse().UnicodeValue = 0;
    PclParse().UnicodeCharLen = 0;
}

// The error character takes the place of the character.
void WriteErrorText() {
    char text[kErrorTextSize];
    OutputUnicodeDollarSign(text, sizeof text);
    Write(1, text);
    EndCharacter();
}

// The built-in symbol set f: its selection is written when it changes.
void SelectBuiltInSet(const Choice& c, std::uint32_t f) {
    PclParseFields& ps = PclParse();
    const char bracket = Bracket();
    char selection[64];
    PclFixedBuffer text(selection);
    PclFixedWriter w(text);
    const bool secondary = bracket == ')';
    // A symbol set number holds the PCL number times 32 plus the letter: 14 gives 0N and 277 gives
    // 8U (8 * 32 + 21, and 21 + 64 is 'U').
    w.SymbolSet(f / 32, static_cast<char>(f % 32 + 64), secondary);
    w.Font(secondary).Spacing(FixedPitch(c.typeface) ? 0 : 1).Style(c.style).Weight(c.weight).Typeface(c.typeface);
    if (ps.Hmi > 0.0f && !text.cut()) w.Hmi(num::Fixed(ps.Hmi, 2));
    // The whole selection is compared as text, so consecutive characters of the same set, style,
    // pitch and typeface cost only their own byte.
    if (ps.UnicodeLastFontSel != selection) {
        Write(1, selection);
        // A selection too long to be kept is written each time.
        if (std::strlen(selection) < ps.UnicodeLastFontSel.capacity()) {
            ps.UnicodeLastFontSel = selection;
        } else {
            ps.UnicodeLastFontSel.clear();
        }
    }
    // The soft font is no longer the selected one, so the next glyph file character has to select
    // its font again.
    ps.UnicodeSelFile = 0;
}

}  // namespace

// The HMI follows both the shift to the secondary font and the shift back, since in PCL a font
// change resets it. With a null buffer or size 0 nothing is written, but the error character is
// still counted.
char* OutputUnicodeDollarSign(char* buffer, std::size_t size) {
    PclParseFields& ps = PclParse();
    char pitch[20] = "";
    if (ps.Hmi > 0.0f) {
        PclFixedBuffer hmi(pitch);
        PclFixedWriter(hmi).Hmi(num::Fixed(ps.Hmi, 2));
        if (hmi.cut()) pitch[0] = '\0';  // never half a sequence
    }
    // The error character in the secondary font, at the HMI.
    if (buffer != nullptr && size > 0) {
        PclFixedBuffer text(buffer, size);
        PclFixedWriter(text).Byte('\x0e').Text(pitch).Byte(static_cast<char>(ps.UNICODEERRORCHAR)).Byte('\x0f').Text(pitch);
    }
    CountUp("#VAR_UNICODE_DOLLAR_COUNTER#");
    return buffer;
}

void PrintUnicodeCharacter(std::uint32_t u) {
    PclParseFields& ps = PclParse();
    // The upper bound also protects the table access, as the database ends with code point 0xFFFF.
    if (u == kNoPrintCodePoint || u > 0xFFFF) {
        EndCharacter();
        return;
    }
    Choice c = ChoiceOfActiveFont();

    // The database and the code point's entry, with the fallbacks.
    std::int32_t f = 0;
    std::uint32_t k = 0;
    // The loop ends because each round lowers the variant towards 10 or moves along a typeface
    // chain that stops at 4099. Without any database, typeface 24579 in variant 113 is tried as
    // 113, 13 and 10, then 4148, 24580 and 4099, each in variant 10, before the error text is
    // written.
    for (;;) {
        const Database d = LoadDatabase(c.typeface, c.variant, u);
        if (d == Database::Failed) {
            WriteErrorText();
            return;
        }
        if (d == Database::Missing) {
            if (c.variant != 10) {
                ReduceVariantForDatabase(c);
                continue;
            }
            switch (c.typeface) {
                case 4099:
                    DebugInLogFile("No Unicode DB file was opened", 100);
                    ps.SAP_UNICODE = 0;
                    WriteErrorText();
                    return;
                case 4102: case 0: case 3: c.typeface = 4099; break;
                case 4148: c.typeface = 24580; break;
                case 24580: c.typeface = 4099; break;
                default: c.typeface = 4148; break;
            }
            continue;
        }
        f = EntryFile(u);
        k = EntryCode(u);
        // An undefined character falls back through the variants only: if the plain variant's
        // database is there but lacks it, no other typeface is tried.
        if (f > 0) break;
        LogF(50, "Undefined Unicode character: %u \\x%x in Database %li", u, u, static_cast<long>(ps.UnicodeDBKey));
        AddChangeIntVariable("#VAR_UNICODE_CHARMISS_COUNTER#", 1);
        if (c.variant == 10) {
            WriteErrorText();
            return;
        }
        ReduceVariantToPlain(c, 100);
    }

    // A space is printed in the soft font of the text around it.
    if (k == 32 && EntryFile(33) >= static_cast<std::int32_t>(kFirstGlyphFile)) f = EntryFile(33);

    char text[2] = {static_cast<char>(k), 0};
    bool newFont = false;
    std::uint32_t fontId = 0;
    if (f < static_cast<std::int32_t>(kFirstGlyphFile)) {
        SelectBuiltInSet(c, static_cast<std::uint32_t>(f));
    } else {
        // A soft font takes over, so the remembered built-in selection no longer holds and must be
        // written again on return.
        ps.UnicodeLastFontSel.clear();
        const auto file = static_cast<std::uint32_t>(f);
        UNICODEDOWNLOAD_STRUCT* r = nullptr;
        // When a glyph file is missing only the variant changes; the file number and the code from
        // the database already read are kept. File 8001 is tried as 8001_313, 8001_13 and 8001_10.
        for (;;) {
            r = FindRecord(c.typeface, file, c.variant);
            if (r != nullptr) break;
            ps.UnicodeSelFile = 0;
            ps.UnicodeSelVariant = 0;
            char path[255];
            GlyphFilePath(path, sizeof path, c.typeface, file, c.variant);
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                // The error number is saved first, because the calls before the log line may
                // change errno.
                const unsigned error = static_cast<unsigned>(errno);
                AddChangeVariable(0, "#VAR_UNICODE_LAST_UNI_NOT_FOUND#", path, kKindVariable, 0);
                if (c.variant != 10) {
                    ReduceVariantToPlain(c, 101);
                    continue;
                }
                LogF(101, "Unicode  file: %s  not found errno %u", path, error);
                WriteErrorText();
                return;
            }
            r = NewRecord(fd, c, file);
            if (r == nullptr) {
                WriteErrorText();
                return;
            }
            newFont = true;
            break;
        }
        fontId = r->FontId;
        if (r->FileNumber != ps.UnicodeSelFile || r->Variant != ps.UnicodeSelVariant) {
            ps.UnicodeSelFile = r->FileNumber;
            ps.UnicodeSelVariant = r->Variant;
            Write(0, PclText([&](PclWriter& w) {
                if (ps.TextParsingMethod != 0) w.TextParsingMethod(kNoValue);
                w.FontId(r->FontId, Bracket() == ')');
            }));
        }
        // Code 32 is sent without a download; any other code must be in the printer's font before
        // its byte is printed.
        if (k != 32 && !IsBitSet(r, k) && !DownloadCharacter(r, k)) {
            WriteErrorText();
            return;
        }
    }

    if (newFont) {
        Write(0, PclText([&](PclWriter& w) { w.FontId(fontId, Bracket() == ')'); }));
    }
    // The length is given as 1, so a code of 0 is sent as well.
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text), 1);
    // The typeface tested is the one reached after the fallbacks. A character of the wide ranges
    // gets a space after it and so takes two cells; after a Thai mark a backspace takes back the
    // advance.
    if (ps.UNICODEDOUBLEASIENCOURIER == 1 && (c.typeface == 4099 || c.typeface == 4102)) {
        if (WideInCourier(u)) {
            AddOutString(1, reinterpret_cast<const std::uint8_t*>(" "), 1);
        } else if (ThaiMarkInCourier(u)) {
            AddOutString(1, reinterpret_cast<const std::uint8_t*>("\b"), 1);
        }
    }
    EndCharacter();
}

// The limit is read once, at the first call. A process limit of 1024 gives 450, one of 256 gives
// 128, and the result is never below 1.
std::uint32_t UnicodeOpenFilesCap() {
    static const std::uint32_t cap = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxOpenGlyphFiles;
        // Half of what the process may open stays free for its other files.
        const rlim_t half = limit.rlim_cur / 2;
        if (half >= kMaxOpenGlyphFiles) return kMaxOpenGlyphFiles;
        return half < 1 ? 1u : static_cast<std::uint32_t>(half);
    }();
    return cap;
}

// Called before an index is allocated or a file reopened, with the bytes about to be needed.
// Records stay in the list with their font id and download marks; they lose only what
// DownloadCharacter can restore.
void UnicodeTestHeapMemory(std::uint64_t need) {
    PclParseFields& ps = PclParse();
    if (ps.UnicodeDownloadList == nullptr) return;
    const std::uint32_t cap = UnicodeOpenFilesCap();
    auto overCeiling = [&] { return need + TotalNeededHeap > MaxHeap(); };
    if (!overCeiling() && ps.UnicodeOpenFiles <= cap) return;
    // The least recently used record that still holds what is asked for.
    auto lastWith = [&](auto holds) {
        UNICODEDOWNLOAD_STRUCT* found = nullptr;
        for (UNICODEDOWNLOAD_STRUCT* r = ps.UnicodeDownloadList; r != nullptr; r = r->Next)
            if (holds(r)) found = r;
        return found;
    };
    while (overCeiling()) {
        UNICODEDOWNLOAD_STRUCT* r = lastWith([](const UNICODEDOWNLOAD_STRUCT* x) { return x->Index != nullptr; });
        // When no record holds an index any more the loop gives up, even if the ceiling is still
        // exceeded.
        if (r == nullptr) break;
        ts_free(r->Index);
        r->Index = nullptr;
    }
    while (ps.UnicodeOpenFiles > cap) {
        UNICODEDOWNLOAD_STRUCT* r = lastWith([](const UNICODEDOWNLOAD_STRUCT* x) { return x->File >= 0; });
        if (r == nullptr) break;
        ::close(r->File);
        r->File = -1;
        --ps.UnicodeOpenFiles;
    }
}

std::int32_t CheckForDownloadedUnicodes(std::int32_t macroId) {
    // The macro id is returned unchanged on every path. While a macro is still being defined its
    // records keep their id.
    if (ParseStruct == nullptr || PclParse().SAP_UNICODE != 1 || MacroBeingDefined()) return macroId;
    for (UNICODEDOWNLOAD_STRUCT* r = PclParse().UnicodeDownloadList; r != nullptr; r = r->Next)
        if (r->MacroId == macroId) r->MacroId = 0;
    return macroId;
}

void InitSAPUnicodeDownloadsStructs() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    // Each record is unlinked before it is released, so the list head never points at freed
    // memory.
    while (UNICODEDOWNLOAD_STRUCT* r = ps.UnicodeDownloadList) {
        ps.UnicodeDownloadList = r->Next;
        ReleaseRecord(r);
    }
    ps.UnicodeOpenFiles = 0;
    ts_free(ps.UnicodeDBTable);
    ps.UnicodeDBTable = nullptr;
    ps.UnicodeDBKey = 0;
    for (std::uint16_t** table : {&ps.TableTradChi, &ps.TableSimplChi, &ps.TableKorean, &ps.TableJapan}) {
        ts_free(*table);
        *table = nullptr;
    }
    ps.UnicodeSelFile = 0;
    ps.UnicodeSelVariant = 0;
    // The counter is raised before use, so the first font downloaded after this gets id 6667.
    ps.UnicodeFontIDCounter = 6666;
    // The opening separator is needed by the search in LoadDatabase; without it the first name
    // remembered would not be found.
    ps.UnicodeMissingDB = ";";
    ps.UnicodeLastFontSel.clear();
}

}  // namespace qor
