// The character conversion table (longest match over up to four pending
// bytes) and the two-byte symbol-set tables with their ".bin" cache.
#include "pcl/char_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/bounded_text.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "config/config_state.h"
#include "config/variables.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

// ---- conversion table ------------------------------------------------------

std::uint32_t Clamp4(std::uint32_t n) { return n > 4 ? 4 : n; }

void WriteOutput(const CharConvertionEntry* e) { AddOutString(1, e->Output, Clamp4(e->OutputLength)); }

bool InputStartsWith(const CharConvertionEntry* e, const std::uint8_t* bytes, std::uint32_t n) {
    return Clamp4(e->InputLength) >= n && std::memcmp(e->Input, bytes, n) == 0;
}

// Writes the longest entry that equals the start of the pending bytes (or the
// first byte unchanged) and removes what it consumed from the front.
void ResolveOnce(CharConvertionTable* table) {
    std::uint32_t consumed = 0;
    for (std::uint32_t len = table->PendingCount; len >= 1 && consumed == 0; --len) {
        for (const CharConvertionEntry* e = table->Entries; e != nullptr; e = e->Next) {
            if (Clamp4(e->InputLength) == len && std::memcmp(e->Input, table->PendingBytes, len) == 0) {
                WriteOutput(e);
                consumed = len;
                break;
            }
        }
    }
    if (consumed == 0) {
        AddOutString(1, table->PendingBytes, 1);
        consumed = 1;
    }
    std::memmove(table->PendingBytes, table->PendingBytes + consumed, table->PendingCount - consumed);
    table->PendingCount -= consumed;
}

std::string EntryText(const std::uint8_t* bytes, std::uint32_t n) {
    return std::string(reinterpret_cast<const char*>(bytes), Clamp4(n));
}

// ---- two-byte tables -------------------------------------------------------

// The cache holds the table in the host's byte order followed by this mark,
// so a cache written on a machine of the other byte order is recognised.
constexpr std::uint16_t kByteOrderMark = 0xFEFF;
constexpr std::uint16_t kSwappedMark = 0xFFFE;
constexpr std::size_t kDefBlock = 2048;
constexpr std::size_t kDefLine = 104;  // 103 characters and the terminating zero

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An upper-case hexadecimal number at p (saturated); p moves past it.
std::uint32_t ReadHex(const char*& p) {
    std::uint64_t v = 0;
    for (;; ++p) {
        int d;
        if (*p >= '0' && *p <= '9') {
            d = *p - '0';
        } else if (*p >= 'A' && *p <= 'F') {
            d = *p - 'A' + 10;
        } else {
            break;
        }
        v = v * 16 + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    return static_cast<std::uint32_t>(v);
}

// Reads the whole file into dst; the number of bytes read (stops at the end
// or at an error).
std::size_t ReadFully(int fd, void* dst, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

// Reads a cache that fits the table exactly; false when it is missing or
// does not fit (then the table is built from the ".def" file).
bool ReadCache(const char* path, std::uint16_t* table, std::uint32_t entries) {
    Fd f(::open(path, O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return false;
    struct stat st {};
    const std::uint64_t expected = (static_cast<std::uint64_t>(entries) + 1) * 2;
    if (::fstat(f.fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != expected) {
        LogF(50, "bin file %s does not fit its table (%lli bytes, %llu expected), built again", path,
             static_cast<long long>(st.st_size), static_cast<unsigned long long>(expected));
        return false;
    }
    const std::size_t tableBytes = static_cast<std::size_t>(entries) * 2;
    std::uint16_t mark = 0;
    const std::size_t got = ReadFully(f.fd, table, tableBytes);
    if (got != tableBytes || ReadFully(f.fd, &mark, sizeof mark) != sizeof mark) {
        LogF(10, "bin file %s could not be read whole, built again", path);
        return false;
    }
    if (mark == kSwappedMark) {
        for (std::uint32_t i = 0; i < entries; ++i)
            table[i] = static_cast<std::uint16_t>((table[i] >> 8) | (table[i] << 8));
    } else if (mark != kByteOrderMark) {
        LogF(50, "bin file %s has no byte-order mark, built again", path);
        return false;
    }
    LogF(100, "bin file %s length %li read ", path, static_cast<long>(got + sizeof mark));
    return true;
}

// Takes one ".def" line (without its line feed) into the table.
void DefLine(char* line, std::uint16_t* table, std::uint32_t maximum, std::uint32_t minimum) {
    std::size_t len = std::strlen(line);
    while (len > 0 && line[len - 1] == '\r') line[--len] = '\0';
    const char* p = line;
    while (IsBlank(*p)) ++p;
    const std::uint32_t code = ReadHex(p);
    if (code < minimum || code > maximum) {
        LogF(101, "Error def interpret Line: %s: %u <= %u <= %u", line, minimum, code, maximum);
        return;
    }
    DebugInLogFile(line, 102);
    const char* comma = std::strchr(line, ',');
    if (comma == nullptr) return;
    const char* q = comma + 1;
    while (IsBlank(*q)) ++q;
    std::uint32_t value = ReadHex(q);
    if (value > 0xFFFF) value = 0xFFFF;
    table[code - minimum] = static_cast<std::uint16_t>(value);
    LogF(102, "Added to arr: uiRetArr[%u - %u] = %u", code, minimum, value);
}

// Builds the table from the ".def" file; false when the file cannot be read.
bool ReadDef(const char* path, std::uint16_t* table, std::uint32_t maximum, std::uint32_t minimum) {
    Fd f(::open(path, O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) {
        LogF(10, "File open failed %s Error %u", path, static_cast<unsigned>(errno));
        return false;
    }
    auto* block = static_cast<char*>(ts_malloc(kDefBlock));
    if (block == nullptr) return false;
    std::memset(table, 0, (static_cast<std::size_t>(maximum - minimum) + 1) * 2);
    char line[kDefLine] = {};
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(f.fd, block, kDefBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        LogF(101, "Read %i bytes from def file", static_cast<int>(n));
        for (ssize_t i = 0; i < n; ++i) {
            if (block[i] == '\n') {
                line[used] = '\0';
                DefLine(line, table, maximum, minimum);
                used = 0;
            } else if (used + 1 < kDefLine) {
                line[used++] = block[i];  // a longer line is cut
            }
        }
    }
    // A last line without its line feed counts as well.
    if (used > 0) {
        line[used] = '\0';
        DefLine(line, table, maximum, minimum);
    }
    ts_free(block);
    return true;
}

// Writes the cache through a temporary file beside it, renamed over the old
// one, so a failed write never leaves a cache that does not fit.
void WriteCache(const char* path, const std::uint16_t* table, std::uint32_t entries) {
    FileReplacement file;
    if (!file.Begin(path)) {
        LogF(10, "File open to write failed %s Error %u", path, static_cast<unsigned>(errno));
        return;
    }
    const std::size_t tableBytes = static_cast<std::size_t>(entries) * 2;
    file.Write(table, tableBytes);
    file.Write(&kByteOrderMark, sizeof kByteOrderMark);
    if (!file.Commit(false)) {
        LogF(10, "File write failed %s Error %u", path, static_cast<unsigned>(file.Error()));
        return;
    }
    LogF(50, "File converted %s and %li bytes writtem", path, static_cast<long>(tableBytes + sizeof kByteOrderMark));
}

}  // namespace

std::int32_t DoConvertionCharactersWithTable(std::int8_t c, std::int32_t flush) {
    CharConvertionTable* table = ParseStruct == nullptr ? nullptr : CharConvertion();
    if (table == nullptr) return 0;
    if (table->PendingCount > 3) table->PendingCount = 3;  // never more than a longest input minus one
    if (flush == 1) {
        while (table->PendingCount > 0) ResolveOnce(table);
        return 0;
    }

    table->PendingBytes[table->PendingCount] = static_cast<std::uint8_t>(c);
    const std::uint32_t n = table->PendingCount + 1;
    std::uint32_t candidates = 0;
    const CharConvertionEntry* first = nullptr;
    bool longer = false;
    for (const CharConvertionEntry* e = table->Entries; e != nullptr; e = e->Next) {
        if (!InputStartsWith(e, table->PendingBytes, n)) continue;
        if (candidates++ == 0) first = e;
        if (Clamp4(e->InputLength) > n) longer = true;
    }

    if (candidates == 0) {
        if (n == 1) {
            AddOutString(1, table->PendingBytes, 1);
            return 0;
        }
        table->PendingCount = n;
        ResolveOnce(table);
        // What is left starts again, byte by byte.
        std::uint8_t rest[4];
        const std::uint32_t left = table->PendingCount;
        std::memcpy(rest, table->PendingBytes, left);
        table->PendingCount = 0;
        for (std::uint32_t i = 0; i < left; ++i) DoConvertionCharactersWithTable(static_cast<std::int8_t>(rest[i]), 0);
        return 0;
    }
    if (!longer) {
        if (candidates > 1) {
            LogF(10, "There are characters with more then one source char doubled defined! IN: %s Out %s",
                 EntryText(first->Input, first->InputLength).c_str(),
                 EntryText(first->Output, first->OutputLength).c_str());
        }
        WriteOutput(first);
        table->PendingCount = 0;
        return static_cast<std::int32_t>(candidates);
    }
    table->PendingCount = n;  // a longer entry may still match
    return static_cast<std::int32_t>(candidates);
}

std::uint16_t* GetFontTable(const char* name, std::uint32_t maximum, std::uint32_t minimum) {
    LogF(100, "GetFontTable(%s, %u, %u)", name, maximum, minimum);
    if (maximum < minimum) return nullptr;
    const std::uint32_t entries = maximum - minimum + 1;
    auto* table = static_cast<std::uint16_t*>(ts_malloc(static_cast<std::uint64_t>(entries) * 2));
    if (table == nullptr) {
        LogF(10, "Malloc failed for Symbolset table %s", name);
        return nullptr;
    }
    char path[255];
    PclFixedBuffer file(path);
    PclFixedWriter(file).Raw("#QOR_FORMS_PATH#").Text(name).Raw(".bin");
    ReplaceVariablesInFileName(path, sizeof path);
    if (ReadCache(path, table, entries)) return table;

    char defPath[255];
    strcpy_s(defPath, sizeof defPath, path);
    const std::size_t len = std::strlen(defPath);
    if (len >= 4 && std::strcmp(defPath + len - 4, ".bin") == 0) std::memcpy(defPath + len - 4, ".def", 4);
    if (!ReadDef(defPath, table, maximum, minimum)) {
        ts_free(table);
        return nullptr;
    }
    WriteCache(path, table, entries);
    return table;
}

}  // namespace qor
