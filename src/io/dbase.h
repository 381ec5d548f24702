// The dBase III table engine: open a table, move between records, read and
// write fields, search with a small condition language, append, delete, pack.
//
// A handle holds the header and the field list read when the table is opened;
// records are never held in memory. The file is open only while an operation
// needs it. Failures leave a text in szLastError; the engine logs only a few
// level-101 traces, its callers log their own messages.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/bounded_text.h"

namespace qor {

constexpr int kDbMaxFields = 127;

struct DbfTable {
    std::FILE* pFile = nullptr;
    std::int32_t iLevel = 0;
    Text<257> szLastError;
    Text<257> szFileName;
    Text<9> szLastUpdate;
    std::uint32_t ulAmountRecords = 0;
    std::int32_t iFieldCount = 0;
    std::uint32_t ulHeaderLength = 0;
    std::uint32_t ulCurrent = 0;
    std::uint32_t ulRecordSize = 0;
    std::int32_t iFound = 0;
    Text<256> szLastCondition;
    std::uint8_t cDeleted = 0;
    Text<12> aFieldName[kDbMaxFields];
    char aFieldType[kDbMaxFields] = {};
    std::uint32_t aFieldLength[kDbMaxFields] = {};
    std::uint32_t aFieldDecimals[kDbMaxFields] = {};
};

// Opening, closing and moving.
DbfTable* db_use(const char* path);
void db_close(DbfTable* table);
int db_open(DbfTable* table);
void db_close_temp(DbfTable* table);
int goto_file_position(DbfTable* table, int field);
DbfTable* db_gotos(DbfTable* table, std::uint32_t record);
DbfTable* db_skip(DbfTable* table);
int db_eof(DbfTable* table);
std::uint32_t db_recno(const DbfTable* table);
std::uint32_t db_reccount(const DbfTable* table);
std::int32_t db_fields_num(const DbfTable* table);

// Fields. The blocks returned are 1,024 bytes from ts_malloc; the caller frees
// them with ts_free.
char* db_Fieldname(DbfTable* table, int field);
int db_field_to_number(DbfTable* table, const char* name);
int db_field_type(const DbfTable* table, int field);
char* db_get_fieldContentOfFieldNum(DbfTable* table, int field);
char* db_get_fieldContentOfFieldName(DbfTable* table, const char* name);

// Searching.
int db_locate(DbfTable* table, const char* condition);
int db_continues(DbfTable* table);

// Token kinds of the condition language.
constexpr int kDbTokenNone = -1;
constexpr int kDbOpGreater = 1;
constexpr int kDbOpLess = 2;
constexpr int kDbOpContains = 3;
constexpr int kDbOpDiffers = 4;
constexpr int kDbOpEquals = 5;
constexpr int kDbAnd = 10;
constexpr int kDbOr = 11;
constexpr int kDbFieldToken = 60;
constexpr int kDbTextToken = 'C';
constexpr int kDbNumberToken = 'N';

int whatis(const char* at);
int isoperator(const char* at);
int isCondition(const char* at);
// The position after the token at 'at' and the blanks behind it.
const char* MovePtrInCondition(const char* at);
// Reads the operand at 'at' into value (size bytes) and its type letter; 1, or
// 0 with the last error set. 'at' moves past the operand and its blanks.
int GetOperand(DbfTable* table, const char*& at, char* value, std::size_t size, char* type);
// First place of needle in text, A-Z compared as a-z; null when absent.
const char* Mystrcasestr(const char* text, const char* needle);

// Changing.
int db_replace(DbfTable* table, const char* field, const char* text);
int db_append_blank(DbfTable* table);

}  // namespace qor
