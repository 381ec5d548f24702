// The condition language of the dBase engine and the record search.
//
// A condition is a chain of comparisons (operand, operator, operand) joined by
// .AND. and .OR.; each connective joins the comparison before it with the whole
// chain after it, so A .AND. B .OR. C reads as A and (B or C).
#include <cstring>

#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "io/dbase.h"

namespace qor {

namespace {

// A condition of up to 254 characters fits with its terminator.
constexpr std::size_t kWorkSize = 255;
constexpr std::size_t kOperandSize = 256;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Cuts a text that does not fit to the capacity less one, so the last error always ends in a null.
void SetError(DbfTable* t, const char* text) {
    std::size_t n = std::strlen(text);
    if (n >= t->szLastError.capacity()) n = t->szLastError.capacity() - 1;
    std::memcpy(t->szLastError.buf, text, n);
    t->szLastError.buf[n] = '\0';
}

// Characters that the token at 'at' takes, without the blanks behind it.
std::size_t TokenExtent(const char* at) {
    switch (whatis(at)) {
        case kDbFieldToken: {
            std::size_t n = 0;
            while (IsLetter(at[n]) || at[n] == '_') ++n;
            return n;
        }
        case kDbTextToken: {
            // There is no escape for a quote inside a text: the next quote closes it. An unclosed
            // text runs to the end of the condition.
            const char* close = std::strchr(at + 1, '"');
            return close ? static_cast<std::size_t>(close - at) + 1 : std::strlen(at);
        }
        case kDbNumberToken: {
            // A minus sign counts only in front, while points are taken wherever they stand. A
            // connective behind a number therefore needs a blank before it, or its first point is
            // read as part of the number.
            std::size_t n = at[0] == '-' ? 1 : 0;
            while (IsDigit(at[n]) || at[n] == '.') ++n;
            return n;
        }
        case kDbOpGreater:
        case kDbOpLess:
        case kDbOpContains:
            return 1;
        case kDbOpDiffers:
        case kDbOpEquals:
            return 2;
        case kDbAnd:
            return 5;
        case kDbOr:
            return 4;
        default:
            return 0;
    }
}

// One side of a comparison. The value holds at most 255 characters and a terminator; the type
// letter, not the token, selects how it is compared.
struct Operand {
    char value[kOperandSize] = {};
    char type = 0;
    int token = kDbTokenNone;
};

// The result of one comparison: 1 true, 0 false, -1 a type that cannot be compared.
int Compare(DbfTable* t, int op, char type, const char* a, const char* b) {
    switch (type) {
        case 'C': {
            int c = std::strcmp(a, b);
            switch (op) {
                case kDbOpGreater: return c < 0;  // the first operand sorts before the second
                case kDbOpLess: return c > 0;
                // A single = on texts asks whether the second operand occurs anywhere in the
                // first, ignoring case, so "Miller" = "mill" holds. The other text operators are
                // case-sensitive.
                case kDbOpContains: return Mystrcasestr(a, b) != nullptr;
                case kDbOpDiffers: return c != 0;
                default: return c == 0;
            }
        }
        case 'N': {
            // Both sides are held as float, so large numbers that differ only beyond its precision
            // compare as equal.
            float x = ts_atof(a);
            float y = ts_atof(b);
            switch (op) {
                case kDbOpGreater: return x < y;
                case kDbOpLess: return x > y;
                case kDbOpDiffers: return x != y;
                // Numbers know no containment: = and == both end here and test equality.
                default: return x == y;
            }
        }
        case 'L': {
            switch (op) {
                case kDbOpGreater:
                case kDbOpLess:
                    // Ordering logical values leaves an error text but counts as false, not as -1,
                    // so the search goes on.
                    SetError(t, "Op bool is not = or !=");
                    return 0;
                case kDbOpDiffers: {
                    auto tf = [](char c) { return c == 'T' || c == 'F'; };
                    // A difference needs a T or F on both sides; a blank or other letter makes the
                    // comparison false.
                    return tf(a[0]) && tf(b[0]) && a[0] != b[0];
                }
                // Only the first letter counts, so a field holding T equals the text "TRUE".
                default: return a[0] == b[0];
            }
        }
        default:
            return -1;
    }
}

}  // namespace

int whatis(const char* at) {
    if (at == nullptr) return kDbTokenNone;
    char c = at[0];
    if (c == '\0') return kDbTokenNone;
    if (IsLetter(c) || (c > 'Z' && c < 'a')) return kDbFieldToken;
    if (c == '"') return kDbTextToken;
    if (IsDigit(c) || c == '-') return kDbNumberToken;
    if (c == '>') return kDbOpGreater;
    if (c == '<') return kDbOpLess;
    // The second character decides: == is equality, a lone = is containment for texts.
    if (c == '=') return at[1] == '=' ? kDbOpEquals : kDbOpContains;
    if (c == '!' && at[1] == '=') return kDbOpDiffers;
    if (StartsNoCase(at, ".AND.")) return kDbAnd;
    if (StartsNoCase(at, ".OR.")) return kDbOr;
    return kDbTokenNone;
}

int isoperator(const char* at) {
    int t = whatis(at);
    return t >= kDbOpGreater && t <= kDbOpEquals ? t : kDbTokenNone;
}

int isCondition(const char* at) {
    int t = whatis(at);
    return t == kDbAnd || t == kDbOr ? t : kDbTokenNone;
}

// An unknown token has extent 0, so only blanks are passed and the caller meets the same character
// again.
const char* MovePtrInCondition(const char* at) {
    if (at == nullptr) return nullptr;
    at += TokenExtent(at);
    while (*at == ' ') ++at;
    return at;
}

// On failure 'at' stays where it was, because it is moved only after the value is complete.
int GetOperand(DbfTable* table, const char*& at, char* value, std::size_t size, char* type) {
    value[0] = '\0';
    int token = whatis(at);
    if (token != kDbFieldToken && token != kDbTextToken && token != kDbNumberToken) {
        SetError(table, "First Argument not an operator");
        return 0;
    }
    std::size_t extent = TokenExtent(at);
    const char* next = MovePtrInCondition(at);
    // The first limit also counts the blanks behind the token. It keeps the extent below 255,
    // which the local name buffer relies on; the second leaves room in value for the terminator.
    if (static_cast<std::size_t>(next - at) >= 255 || extent >= size) {
        SetError(table, "Argument too long");
        return 0;
    }
    if (extent == 0) {
        SetError(table, "No first Argument");
        return 0;
    }
    if (token == kDbTextToken) {
        // Drops the opening quote: "abc" has extent 5, inner becomes 4 and then 3 without the
        // closing quote. The extra test on extent keeps a lone quote from being counted as both.
        std::size_t inner = extent - 1;
        if (at[extent - 1] == '"' && extent > 1) --inner;  // without the closing quote
        std::memcpy(value, at + 1, inner);
        value[inner] = '\0';
        *type = 'C';
    } else if (token == kDbNumberToken) {
        std::memcpy(value, at, extent);
        value[extent] = '\0';
        *type = 'N';
    } else {
        char name[kOperandSize] = {};
        std::memcpy(name, at, extent);
        strupr(name);
        int field = db_field_to_number(table, name);
        if (field <= 0) return 0;
        char* text = db_get_fieldContentOfFieldNum(table, field);
        if (text == nullptr) return 0;
        RTRIM(text);
        std::size_t n = std::strlen(text);
        // The field block can be longer than value, so the text is cut to fit.
        if (n >= size) n = size - 1;
        std::memcpy(value, text, n);
        value[n] = '\0';
        ts_free(text);
        *type = static_cast<char>(db_field_type(table, field));
        // Upper case lets Compare, which looks for T and F, accept t and f as well.
        if (*type == 'L') strupr(value);
    }
    at = next;
    return 1;
}

const char* Mystrcasestr(const char* text, const char* needle) {
    // An empty text contains nothing, not even an empty needle, since this test comes first.
    if (text == nullptr || needle == nullptr || text[0] == '\0') return nullptr;
    if (needle[0] == '\0') return text;
    for (const char* p = text; *p != '\0'; ++p) {
        std::size_t i = 0;
        while (needle[i] != '\0' && p[i] != '\0' && LowerAZ(p[i]) == LowerAZ(needle[i])) ++i;
        if (needle[i] == '\0') return p;
    }
    return nullptr;
}

// The search starts at the current record, which is itself tested. Returns 1 with the table on the
// match; -1 means either that the records ran out or that the condition failed to evaluate.
int db_locate(DbfTable* table, const char* condition) {
    if (table == nullptr || condition == nullptr) return -1;
    LogF(101, "db_locate: %s", condition);
    if (table->ulCurrent == 0) db_gotos(table, 1);
    while (db_eof(table) == 0) {
        table->iFound = 0;
        // The condition is parsed anew for each record, since its field operands take their values
        // from the current one.
        char work[kWorkSize] = {};
        // A condition too long for the working text leaves it empty.
        if (std::strlen(condition) < kWorkSize) std::strcpy(work, condition);
        LogF(101, " %s", work);
        const char* p = work;
        while (*p == ' ') ++p;

        bool accept = false;
        for (;;) {
            Operand a;
            Operand b;
            a.token = whatis(p);
            if (!GetOperand(table, p, a.value, sizeof a.value, &a.type)) return -1;
            int op = isoperator(p);
            if (op == kDbTokenNone) {
                SetError(table, "Illegal Condition");
                return -1;
            }
            p = MovePtrInCondition(p);
            if (!GetOperand(table, p, b.value, sizeof b.value, &b.type)) return -1;
            LogF(101, " %s   %s  %i", b.value, a.value, a.token);

            // An empty operand rejects the record, whatever the rest says.
            if (a.value[0] == '\0' || b.value[0] == '\0') break;

            char type = a.type;
            if (a.type != b.type) {
                if ((a.type == 'L' && b.type == 'C') || (a.type == 'C' && b.type == 'L')) {
                    // Only the text side needs raising here; GetOperand has already done it for
                    // the logical field.
                    strupr(a.type == 'C' ? a.value : b.value);
                    type = 'L';
                } else if ((a.type == 'N' && b.type == 'C') || (a.type == 'C' && b.type == 'N')) {
                    type = 'C';  // the number is compared as text
                } else {
                    SetError(table, "OpTypes do not match");
                    return -1;
                }
            }
            int result = Compare(table, op, type, a.value, b.value);
            if (result < 0) {
                SetError(table, "Field type not yet supported");
                return -1;
            }
            // Evaluation stops as soon as the outcome is known: a true side before .OR. accepts, a
            // false one before .AND. rejects. Whatever follows is not parsed, so an error there
            // goes unreported for that record. Anything other than a connective ends the chain
            // with the last result.
            int connective = isCondition(p);
            if (connective == kDbOr) {
                if (result) {
                    accept = true;
                    break;
                }
            } else if (connective == kDbAnd) {
                if (!result) break;
            } else {
                accept = result != 0;
                break;
            }
            p = MovePtrInCondition(p);
        }
        if (accept) {
            table->iFound = 1;
            char kept[256] = {};
            std::strncpy(kept, condition, 255);
            // Kept for db_continues, which repeats the search with it.
            table->szLastCondition.assign(kept);
            return 1;
        }
        db_skip(table);
    }
    return -1;
}

int db_continues(DbfTable* table) {
    if (table == nullptr) return -1;
    char condition[256];
    // A copy of its own, because db_locate rewrites szLastCondition on a match.
    std::memcpy(condition, table->szLastCondition.c_str(), table->szLastCondition.size() + 1);
    // Without this step db_locate would find the same record again.
    db_skip(table);
    return db_locate(table, condition);
}

}  // namespace qor
