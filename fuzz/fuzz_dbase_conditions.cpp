// libFuzzer target: the condition language of the dBase engine, as the
// configuration's table look-ups use it, on a small fixed table (text,
// number, logical and date fields; one record deleted) held in memory. The
// input is a condition; the search for it runs from the first record, then
// continues through the rest. A search ends with -1 or 1, and a record found
// lies within the table. The token readers are run over the text on their
// own as well: each step stays within it.
#include <cstdint>
#include <string>

#include "io/dbase.h"
#include "support.h"

namespace {

using namespace qor;
using namespace qor::fuzz;

void PutLe(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A dBase III table: NAME C10, QTY N6.2, OK L1, DAY D8.
std::string Table() {
    struct Field {
        const char* name;
        char type;
        int length;
        int decimals;
    };
    const Field fields[] = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 6, 2}, {"OK", 'L', 1, 0}, {"DAY", 'D', 8, 0}};
    const char* rows[] = {" Alpha     012.50T20240105", " beta      -3.00 F20231231", "*Gamma     100.00?19991231",
                          " alphabet  000.00t        ", " ZETA         7 Y20240229"};
    std::uint32_t recordLength = 1;
    for (const Field& f : fields) recordLength += static_cast<std::uint32_t>(f.length);
    const std::uint32_t headerLength = 32 + 32 * static_cast<std::uint32_t>(std::size(fields)) + 1;
    std::string s;
    s += '\x03';
    s += static_cast<char>(124);
    s += static_cast<char>(1);
    s += static_cast<char>(5);
    PutLe(s, static_cast<std::uint32_t>(std::size(rows)), 4);
    PutLe(s, headerLength, 2);
    PutLe(s, recordLength, 2);
    s.append(20, '\0');
    for (const Field& f : fields) {
        std::string name = f.name;
        name.resize(11, '\0');
        s += name;
        s += f.type;
        s.append(4, '\0');
        s += static_cast<char>(f.length);
        s += static_cast<char>(f.decimals);
        s.append(14, '\0');
    }
    s += '\x0D';
    for (const char* row : rows) s += row;
    s += '\x1A';
    return s;
}

const MemoryFile& FixedTable() {
    static MemoryFile file;
    static const bool written = [] {
        const std::string bytes = Table();
        file.Put({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        return true;
    }();
    (void)written;
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareProcess();
    FixedTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string condition = TextOf({data, size}, 300);
    const char* const end = condition.c_str() + condition.size();
    for (const char* at = condition.c_str(); *at != '\0';) {
        const char* next = MovePtrInCondition(at);
        QOR_FUZZ_CHECK(next >= at && next <= end, "a token step leaves the text");
        at = next == at ? at + 1 : next;
    }
    (void)Mystrcasestr(condition.c_str(), "ALPHA");

    Cycle cycle(nullptr);
    DbfTable* t = db_use(FixedTable().Path().c_str());
    QOR_FUZZ_CHECK(t != nullptr, "the fixed table cannot be opened");
    const std::uint32_t records = db_reccount(t);
    int found = db_locate(t, condition.c_str());
    for (int step = 0; step < 8; ++step) {
        QOR_FUZZ_CHECK(found == 1 || found == -1, "a search ended with neither -1 nor 1");
        if (found != 1) break;
        QOR_FUZZ_CHECK(db_recno(t) >= 1 && db_recno(t) <= records, "a record found outside the table");
        found = db_continues(t);
    }
    db_close(t);
    return 0;
}
