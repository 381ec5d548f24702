// The condition of the configuration's dBase lookup.
#include "io/dbase_lookup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "config/variables.h"

namespace qor {

// Cuts the condition at its double quotes and flips a flag at each, so the pieces alternate
// between outside and inside a text. Each piece is expanded in a copy, and only the inside pieces
// enter the result in expanded form. The condition is overwritten once, at the end, so it holds
// the full result or is emptied.
int ReplaceVariablesInLocateCondition(char* condition, std::uint32_t size) {
    if (condition == nullptr || size == 0) return 0;
    const std::string in(condition);
    std::string out;
    bool quoted = false;
    std::size_t start = 0;
    while (start <= in.size()) {
        std::size_t quote = in.find('"', start);
        std::string part = in.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
        std::string replaced(size, '\0');
        std::memcpy(replaced.data(), part.c_str(), std::min<std::size_t>(part.size(), size - 1));
        ReplaceVariablesInString(replaced.data(), 0, size);
        replaced.resize(std::strlen(replaced.c_str()));
        if (quoted) {
            if (replaced.find('"') != std::string::npos) {
                LogF(10, "DB_LOCATE refused: a variable value holds a double quote: %s", in.c_str());
                condition[0] = '\0';
                return 0;
            }
            out += replaced;
        } else {
            // The expansion of an outside piece serves only to notice a variable there; the text
            // goes on as written.
            if (replaced != part) {
                LogF(10, "DB_LOCATE: variables outside a quoted text are not replaced: %s", in.c_str());
            }
            out += part;
        }
        if (quote == std::string::npos) break;
        out += '"';
        quoted = !quoted;
        start = quote + 1;
    }
    // size counts the terminating zero: with 765 bytes, 764 characters still fit.
    if (out.size() >= size) {
        LogF(10, "DB_LOCATE refused: the condition grows too long: %s", in.c_str());
        condition[0] = '\0';
        return 0;
    }
    std::memcpy(condition, out.c_str(), out.size() + 1);
    return 1;
}

}  // namespace qor
