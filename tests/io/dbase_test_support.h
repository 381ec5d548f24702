// Builds dBase III tables byte by byte from the file format, and reads them
// back with an independent reader (Debian's python3-dbfread) when it is there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {

struct DbField {
    std::string name;
    char type;
    int length;
};

struct DbRow {
    std::vector<std::string> values;
    char flag = ' ';
};

struct DbTableSpec {
    std::vector<DbField> fields;
    std::vector<DbRow> rows;
    std::uint8_t kind = 0x03;
    bool zeroAfterDescriptors = false;  // a 0x00 byte after the 0x0D, counted in the header
};

inline void PutLe(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string BuildDbTable(const DbTableSpec& spec) {
    std::uint32_t recordLength = 1;
    for (const auto& f : spec.fields) recordLength += static_cast<std::uint32_t>(f.length);
    std::uint32_t headerLength =
        32 + 32 * static_cast<std::uint32_t>(spec.fields.size()) + 1 + (spec.zeroAfterDescriptors ? 1 : 0);
    std::string s;
    s += static_cast<char>(spec.kind);
    s += static_cast<char>(124);  // 2024-12-5
    s += static_cast<char>(12);
    s += static_cast<char>(5);
    PutLe(s, static_cast<std::uint32_t>(spec.rows.size()), 4);
    PutLe(s, headerLength, 2);
    PutLe(s, recordLength, 2);
    s.append(20, '\0');
    for (const auto& f : spec.fields) {
        std::string name = f.name.substr(0, 11);
        name.resize(11, '\0');
        s += name;
        s += f.type;
        s.append(4, '\0');
        s += static_cast<char>(f.length);
        s += '\0';
        s.append(14, '\0');
    }
    s += '\x0D';
    if (spec.zeroAfterDescriptors) s += '\0';
    for (const auto& r : spec.rows) {
        s += r.flag;
        for (std::size_t i = 0; i < spec.fields.size(); ++i) {
            std::string v = i < r.values.size() ? r.values[i] : "";
            v.resize(static_cast<std::size_t>(spec.fields[i].length), ' ');
            s += v;
        }
    }
    s += '\x1A';
    return s;
}

inline void WriteDbTable(const std::string& path, const DbTableSpec& spec) { WriteFile(path, BuildDbTable(spec)); }

inline bool HaveDbfread() {
    static int have = -1;
    if (have < 0) have = RunProcess("/usr/bin/python3", {"-c", "import dbfread"}).exitCode == 0 ? 1 : 0;
    return have == 1;
}

// The header counts and every record as dbfread sees them: one line
// "records=N headerlen=H recordlen=R", then "live|v1|v2|" or "deleted|...|"
// lines with the raw field bytes.
inline std::string DbfreadDump(const std::string& path) {
    static const char* script =
        "import sys\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], raw=True, encoding='latin-1')\n"
        "h = t.header\n"
        "out = ['records=%d headerlen=%d recordlen=%d' % (h.numrecords, h.headerlen, h.recordlen)]\n"
        "for kind, recs in (('live', t.records), ('deleted', t.deleted)):\n"
        "    for r in recs:\n"
        "        out.append(kind + '|' + ''.join(v.decode('latin-1') + '|' for v in r.values()))\n"
        "sys.stdout.write('\\n'.join(out) + '\\n')\n";
    ProcessResult r = RunProcess("/usr/bin/python3", {"-c", script, path});
    return r.exitCode == 0 ? r.out : "dbfread failed: " + r.err;
}

}  // namespace qor::test
