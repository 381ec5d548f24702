// The dBase III table engine: opening, moving, reading and changing records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_lock.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "io/dbase.h"

namespace qor {

namespace {

// Keeps a table as a handle with its path, field list, record count and current record; the file
// itself is opened on demand and closed again after a field is read or written. db_use builds the
// handle from the header, the moving functions change ulCurrent, and goto_file_position turns that
// into a place in the file. Changes go through OpenAndLock, which takes the lock and refreshes the
// record count before anything is written. Failures show in the return value and, for many of
// them, as a text in szLastError.
constexpr std::size_t kFieldBlock = 1024;

struct KindInfo {
    int kind;
    int level;
    const char* text;
};

// Kinds that are opened like a plain table; some carry a warning text.
constexpr KindInfo kKinds[] = {
    {0x03, 1, nullptr},
    {0x04, 2, nullptr},
    {0x05, 3, nullptr},
    {0xF5, 3, "This database use .fmp memo, not supported"},
    {0x30, 0, "This is Visual FoxPro with DBC, not supported"},
    {0x02, 0, "This database is a dBASE II Database, not supported yet"},
    {0x8B, 0, "This database use .dbt memo in DBASE IV Format, not supported"},
    {0x7B, 0, "This database use .dbt in DBASE IV Format, nos supported"},
    {0x83, 0, "This database use a DBT file, not supported yet"},
    {0x8E, 0, "This database use SQL Table, not supported"},
};

// Copies a text into a field without logging: the engine leaves its callers
// to report failures.
template <std::size_t N>
void SetText(Text<N>& field, const char* text) {
    std::size_t n = std::strlen(text);
    if (n >= N) n = N - 1;
    std::memcpy(field.buf, text, n);
    field.buf[n] = '\0';
}

void SetError(DbfTable* t, const char* text) { SetText(t->szLastError, text); }

bool ReadBytes(std::FILE* f, unsigned char* out, std::size_t n) { return std::fread(out, 1, n, f) == n; }

// Lowest byte first: the hex bytes 10 02 00 00 give 16 + 2 * 256 = 528.
std::uint32_t Le32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Records count from 1, and each takes one flag byte more than ulRecordSize. With a header of 97
// bytes and fields of 20, record 3 starts at 97 + 2 * 21 = 139. Record 0 must not come here: the
// unsigned subtraction would wrap.
off_t RecordOffset(const DbfTable* t, std::uint32_t record) {
    return static_cast<off_t>(t->ulHeaderLength) +
           static_cast<off_t>(record - 1) * static_cast<off_t>(t->ulRecordSize + 1);
}

// An exclusive lock on the whole table, held until the file is closed (the
// close flushes the buffered writes first, so no other job sees half of them).
// The wait is bounded: a job that holds the table without end does not stop
// every other job (the waiting job ends when its bound runs out).
bool LockTable(DbfTable* t) {
    if (LockWholeFile(::fileno(t->pFile), t->szFileName.c_str()) == LockOutcome::kLocked) return true;
    WarnLockUnavailable(t->szFileName.c_str(), errno, "the table is not changed");
    SetError(t, "Could not lock database");
    return false;
}

// Under the lock: another job may have appended since the table was opened,
// so the record count is read again. A header whose stored lengths disagree
// with the field list would have its records written at the wrong place.
bool RereadHeaderUnderLock(DbfTable* t) {
    unsigned char b[8];
    if (::fseeko(t->pFile, 4, SEEK_SET) != 0 || !ReadBytes(t->pFile, b, sizeof b)) {
        SetError(t, "Could not read database header");
        return false;
    }
    std::uint32_t headerLength = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8;
    std::uint32_t recordLength = static_cast<std::uint32_t>(b[6]) | static_cast<std::uint32_t>(b[7]) << 8;
    // The stored record length includes the flag byte, ulRecordSize does not. The header length is
    // compared with the one db_use counted, so a table can be readable and still refuse changes.
    if (headerLength != t->ulHeaderLength || recordLength != t->ulRecordSize + 1) {
        SetError(t, "Database header does not match its fields");
        return false;
    }
    t->ulAmountRecords = Le32(b);
    return true;
}

// After true the file is open and locked, and the caller must end with db_close_temp; after false
// it is closed.
bool OpenAndLock(DbfTable* t) {
    if (db_open(t) != 1) return false;
    if (!LockTable(t) || !RereadHeaderUnderLock(t)) {
        db_close_temp(t);
        return false;
    }
    return true;
}

void PutLe32(unsigned char* b, std::uint32_t v) {
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

// Returns null when, for example, the file cannot be opened, is empty or lists too many fields,
// but a handle with an error text when the first byte is unknown. The caller releases the handle
// with db_close.
DbfTable* db_use(const char* path) {
    if (path == nullptr) return nullptr;
    DbfTable* t = ts_create<DbfTable>();
    if (t == nullptr) return nullptr;
    // SetText would cut a longer path silently, and the cut path could name another file.
    if (std::strlen(path) >= t->szFileName.capacity()) {
        ts_destroy(t);
        return nullptr;
    }
    SetText(t->szFileName, path);
    if (db_open(t) != 1) {
        ts_destroy(t);
        return nullptr;
    }
    t->szLastError.clear();
    t->iLevel = 0;
    t->ulRecordSize = 0;
    t->cDeleted = 0;
    t->ulCurrent = 1;

    int kind = std::fgetc(t->pFile);
    if (kind == EOF) {
        db_close(t);
        return nullptr;
    }
    const KindInfo* info = nullptr;
    for (const KindInfo& k : kKinds) {
        if (k.kind == kind) info = &k;
    }
    if (info == nullptr) {
        SetError(t, "Unsuported Database type");
        db_close_temp(t);
        return t;
    }
    t->iLevel = info->level;
    if (info->text != nullptr) SetError(t, info->text);

    // The first byte is already read, so head starts at byte 1 and head + 3 is byte 4, where the
    // count is later reread and written.
    unsigned char head[31] = {};
    std::size_t got = std::fread(head, 1, sizeof head, t->pFile);
    if (got >= 3) {
        char date[32];
        std::snprintf(date, sizeof date, "%i/%i/%i", head[0], head[1], head[2]);
        SetText(t->szLastUpdate, date);  // cut to 8 characters
    }
    if (got >= 7) t->ulAmountRecords = Le32(head + 3);
    LogF(101, "db_use: %lu records Last Error <%s> ftell %lu", static_cast<unsigned long>(t->ulAmountRecords),
         t->szLastError.c_str(), 8ul);

    // Field descriptors from byte 32 on; the header length is what was read.
    std::uint32_t headerLength = 32;
    if (::fseeko(t->pFile, 32, SEEK_SET) != 0) {
        db_close(t);
        return nullptr;
    }
    int number = 0;
    for (;;) {
        int first = std::fgetc(t->pFile);
        if (first == EOF) break;
        ++headerLength;
        if (first == 0x0D) break;
        if (++number > kDbMaxFields) {
            db_close(t);
            return nullptr;
        }
        unsigned char d[31];
        std::size_t n = std::fread(d, 1, sizeof d, t->pFile);
        headerLength += static_cast<std::uint32_t>(n);
        if (n < sizeof d) break;
        char name[12] = {};
        // The name takes 11 bytes, first and ten of d; the twelfth stays zero and ends it. As d
        // lacks the first byte, d[15] is byte 16 of the descriptor, counted from 0.
        name[0] = static_cast<char>(first);
        std::memcpy(name + 1, d, 10);
        SetText(t->aFieldName[number - 1], name);  // ends at its first zero byte
        t->aFieldType[number - 1] = static_cast<char>(d[10]);
        t->aFieldLength[number - 1] = d[15];
        t->ulRecordSize += d[15];
        t->aFieldDecimals[number - 1] = d[16];
        if (d[30] == 0x0D) break;  // ends the list; this field is not counted
        t->iFieldCount = number;
    }
    int next = std::fgetc(t->pFile);
    if (next == 0x00) ++headerLength;
    t->ulHeaderLength = headerLength;

    // In an empty table ulCurrent stays 1, which is beyond the count of 0, so db_eof reports the
    // end at once.
    db_gotos(t, 1);
    db_close_temp(t);
    return t;
}

void db_close(DbfTable* table) {
    if (table == nullptr) return;
    db_close_temp(table);
    ts_destroy(table);
}

int db_open(DbfTable* table) {
    if (table == nullptr) return 0;
    if (table->pFile != nullptr) return 1;
    // This mode needs write permission even for reading, and it does not create a missing file.
    table->pFile = std::fopen(table->szFileName.c_str(), "r+b");
    if (table->pFile == nullptr) {
        SetError(table, "Could not open database");
        return 0;
    }
    return 1;
}

void db_close_temp(DbfTable* table) {
    if (table == nullptr || table->pFile == nullptr) return;
    std::fclose(table->pFile);
    table->pFile = nullptr;
}

// Moves to a field of the current record and returns 1, or -1 on failure or beyond the last
// record. With lengths 10, 5 and 8, field 3 lies 15 bytes after the flag byte; fields 0 and 1 both
// mean the first. The flag byte updates cDeleted on the way.
int goto_file_position(DbfTable* table, int field) {
    if (table == nullptr || db_open(table) != 1) return -1;
    if (table->ulCurrent < 1) table->ulCurrent = 1;
    if (table->ulCurrent > table->ulAmountRecords) return -1;
    if (::fseeko(table->pFile, RecordOffset(table, table->ulCurrent), SEEK_SET) != 0) return -1;
    int flag = std::fgetc(table->pFile);
    table->cDeleted = flag == '*' ? 1 : 0;
    off_t skip = 0;
    for (int k = 1; k < field && k <= kDbMaxFields; ++k) skip += table->aFieldLength[k - 1];
    // Always seek: it also separates the read above from a following write.
    if (::fseeko(table->pFile, skip, SEEK_CUR) != 0) return -1;
    return 1;
}

// A number beyond the count leaves the position as it was, and goto_file_position raises 0 to 1.
// The table comes back in either case, and a file opened here stays open.
DbfTable* db_gotos(DbfTable* table, std::uint32_t record) {
    if (table == nullptr) return nullptr;
    if (record <= table->ulAmountRecords) table->ulCurrent = record;
    goto_file_position(table, 0);
    return table;
}

DbfTable* db_skip(DbfTable* table) {
    if (table == nullptr) return nullptr;
    // The count is passed on purpose: the end of the table is a record beyond it.
    if (table->ulCurrent <= table->ulAmountRecords) ++table->ulCurrent;
    // Beyond the last record this returns early and cDeleted keeps its former value. Records
    // marked as deleted are not skipped.
    goto_file_position(table, 0);
    return table;
}

int db_eof(DbfTable* table) {
    if (table == nullptr) return 1;
    LogF(101, "  asp->ulCurrent > asp->ulAmountRecords %ul > %ul", table->ulCurrent, table->ulAmountRecords);
    return table->ulCurrent > table->ulAmountRecords ? 1 : 0;
}

std::uint32_t db_recno(const DbfTable* table) { return table ? table->ulCurrent : 0; }
std::uint32_t db_reccount(const DbfTable* table) { return table ? table->ulAmountRecords : 0; }
std::int32_t db_fields_num(const DbfTable* table) { return table ? table->iFieldCount : 0; }

char* db_Fieldname(DbfTable* table, int field) {
    if (table == nullptr) return nullptr;
    if (field < 1 || field > table->iFieldCount) {
        SetError(table, "Illegal Field Number");
        return nullptr;
    }
    char* block = static_cast<char*>(ts_malloc(kFieldBlock));
    if (block == nullptr) {
        SetError(table, "Malloc in recs not successfull");
        return nullptr;
    }
    std::memset(block, 0, kFieldBlock);
    std::strcpy(block, table->aFieldName[field - 1].c_str());
    return block;
}

int db_field_to_number(DbfTable* table, const char* name) {
    if (table == nullptr) return 0;
    char wanted[255] = {};
    if (name != nullptr && std::strlen(name) < sizeof wanted) std::strcpy(wanted, name);
    strupr(wanted);
    for (int i = 0; i < table->iFieldCount; ++i) {
        // Stored names are compared as they are; only the wanted name was put in upper case.
        if (std::strcmp(table->aFieldName[i].c_str(), wanted) == 0) return i + 1;
    }
    SetError(table, "Invalide Field Name");
    return 0;
}

int db_field_type(const DbfTable* table, int field) {
    if (table == nullptr || field < 1 || field > kDbMaxFields) return -1;
    return table->aFieldType[field - 1];
}

// Returns the field with its padding in a new block for the caller to free, or null. The file is
// closed again whether or not the read succeeds.
char* db_get_fieldContentOfFieldNum(DbfTable* table, int field) {
    if (table == nullptr || field < 1 || field > table->iFieldCount) return nullptr;
    char* block = static_cast<char*>(ts_malloc(kFieldBlock));
    if (block == nullptr) {
        SetError(table, "Malloc 1 in recs not successfull");
        return nullptr;
    }
    std::memset(block, 0, kFieldBlock);
    if (db_open(table) != 1 || goto_file_position(table, field) != 1) {
        db_close_temp(table);
        ts_free(block);
        return nullptr;
    }
    std::size_t n = std::fread(block, 1, table->aFieldLength[field - 1], table->pFile);
    db_close_temp(table);
    if (n == 0 && table->aFieldLength[field - 1] > 0) {
        ts_free(block);
        return nullptr;
    }
    block[n] = '\0';
    return block;
}

char* db_get_fieldContentOfFieldName(DbfTable* table, const char* name) {
    int field = db_field_to_number(table, name);
    if (field <= 0) return nullptr;
    char* text = db_get_fieldContentOfFieldNum(table, field);
    if (text == nullptr) return nullptr;
    RTRIM(text);
    // Blank, missing and unreadable fields all come back as null, so a caller cannot tell them
    // apart.
    if (text[0] == '\0') {
        ts_free(text);
        return nullptr;
    }
    return text;
}

// Writes one field of the current record and returns 0, or -1 on failure. The text is cut or
// filled with blanks to the field's length: AB in a field of 5 becomes AB and three blanks, so no
// old characters stay behind.
int db_replace(DbfTable* table, const char* field, const char* text) {
    if (table == nullptr || field == nullptr || text == nullptr) return -1;
    char name[kFieldBlock] = {};
    if (std::strlen(field) < sizeof name) std::strcpy(name, field);
    strupr(name);
    int number = db_field_to_number(table, name);
    // A field the table lacks has no length: nothing is written.
    if (number <= 0) return -1;
    if (!OpenAndLock(table)) return -1;
    if (goto_file_position(table, number) != 1) {
        db_close_temp(table);
        return -1;
    }
    std::uint32_t length = table->aFieldLength[number - 1];
    std::string bytes(text, std::min<std::size_t>(std::strlen(text), length));
    bytes.resize(length, ' ');
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), table->pFile) == bytes.size();
    // The flush runs even after a short write, and it brings a write error to light before the
    // file is closed and the lock given up.
    ok = std::fflush(table->pFile) == 0 && ok;
    db_close_temp(table);
    if (!ok) {
        SetError(table, "Could not write database");
        return -1;
    }
    return 0;
}

int db_append_blank(DbfTable* table) {
    if (table == nullptr) return -1;
    if (!OpenAndLock(table)) return -1;
    // Taken from the count just reread, so a record another job has added is not overwritten.
    std::uint32_t count = table->ulAmountRecords + 1;
    // The record goes first: a failed write then leaves the count as it was.
    bool ok = false;
    if (::fseeko(table->pFile, RecordOffset(table, count), SEEK_SET) == 0) {
        // Flag byte and fields are blank, then comes a closing 0x1A, which the next append
        // overwrites. With a header of 97, fields of 20 and 3 records, the new one covers bytes
        // 160 to 180 and 0x1A lands on 181.
        std::string blank(table->ulRecordSize + 1, ' ');
        blank += '\x1A';
        ok = std::fwrite(blank.data(), 1, blank.size(), table->pFile) == blank.size();
    }
    if (ok) {
        unsigned char b[4];
        PutLe32(b, count);
        // The seek first writes out the buffered record; if that fails, the count is not touched.
        ok = ::fseeko(table->pFile, 4, SEEK_SET) == 0 && std::fwrite(b, 1, 4, table->pFile) == 4;
        ok = std::fflush(table->pFile) == 0 && ok;
    }
    if (!ok) {
        SetError(table, "Could not write database");
        db_close_temp(table);
        return -1;
    }
    table->ulAmountRecords = count;
    table->ulCurrent = count;
    // Reads the new record's flag byte into cDeleted; it stands before the close because it would
    // open the file again.
    db_gotos(table, count);
    db_close_temp(table);
    return 1;
}

}  // namespace qor
