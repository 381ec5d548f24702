// The variable table page. The definition is a text of records whose fields
// are separated by the byte 0xF5 and ended by ';': the table record
// ("TaBmAiN") and one record per column ("CoL<n>"). The cells are the
// variables #NAME_row_col#; each one printed is removed from the store.
//
// Every number of a definition comes from the job: lengths are clamped to a
// page, the column count and the row number to fixed limits, so the table and
// every number written stay within bounds.
#include "pcl/variable_table.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/pcl_writer.h"
#include "pcl/handler_support.h"
#include "pcl/page_break.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

constexpr char kSep = static_cast<char>(0xF5);
constexpr char kShiftOut = 14;
constexpr char kShiftIn = 15;
constexpr std::uint32_t kCaptureSize = 2048;
constexpr double kDecipointsPerMm = 28.346;
constexpr double kMaxLengthMm = 1000.0;  // beyond every page size
constexpr double kMaxFontSize = 999.0;
constexpr std::int32_t kMaxColumns = 100;
constexpr std::int32_t kMaxRow = 999;
constexpr std::size_t kMaxNameLength = 29;
constexpr std::size_t kMaxHeaderLength = 254;

double Clamp(double v, double low, double high) {
    if (!(v >= low)) return low;  // also NaN
    return v > high ? high : v;
}

// Reads the fields of one record: a field runs to the next 0xF5 or ';', and
// the reader moves past the 0xF5 that ends it (never past a ';').
class FieldReader {
public:
    FieldReader(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

    std::string_view Field() {
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != kSep && text_[end] != ';') ++end;
        const std::string_view field = text_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < text_.size() && text_[pos_] == kSep) ++pos_;
        return field;
    }
    // The table's name runs to the next 0xF5 only.
    std::string_view Name() {
        const std::size_t end = std::min(text_.find(kSep, pos_), text_.size());
        const std::string_view field = text_.substr(pos_, end - pos_);
        pos_ = end < text_.size() ? end + 1 : end;
        return field;
    }
    std::int32_t Whole() { return ts_atoi(std::string(Field()).c_str()); }
    double Real() {
        std::string field(Field());
        ChangeKomma2Point(field.data());
        return ts_atof(field.c_str());
    }
    // A one-character field: the character decides, and unless it is ';'
    // the reader steps over it and its separator.
    char Flag() {
        if (pos_ >= text_.size()) return 0;
        const char c = text_[pos_];
        if (c != ';') pos_ = std::min(pos_ + 2, text_.size());
        return c;
    }
    // The header field is absent when the record ends here.
    bool AtRecordEnd() const { return pos_ >= text_.size() || text_[pos_] == ';'; }

private:
    std::string_view text_;
    std::size_t pos_;
};

struct Table {
    std::string prefix;  // NAME followed by '_'
    std::int32_t columns = 1;
    double gap = 2.0;
    double maxHeight = 0.0;
    double rowHeight = 0.0;
    bool frame = false;
    bool hLines = false;
    bool vLines = false;
};

bool ReadTable(std::string_view text, Table& t) {
    static constexpr std::string_view kTag = "TaBmAiN\xF5";
    const std::size_t at = text.find(kTag);
    if (at == std::string_view::npos) return false;
    FieldReader r(text, at + kTag.size());
    const std::string_view name = r.Name();
    if (name.size() > kMaxNameLength) return false;
    t.prefix = std::string(name) + "_";
    t.columns = std::clamp(r.Whole(), 1, kMaxColumns);
    t.gap = r.Real();
    if (!(t.gap >= 1.0)) t.gap = 2.0;
    t.gap = Clamp(t.gap, 1.0, kMaxLengthMm);
    t.maxHeight = r.Real();
    if (!(t.maxHeight > 0.0)) return false;
    t.maxHeight = Clamp(t.maxHeight, 0.0, kMaxLengthMm);
    t.rowHeight = r.Real();
    if (!(t.rowHeight >= 1.0)) t.rowHeight = 0.4233333;
    t.rowHeight = Clamp(t.rowHeight, 0.0, kMaxLengthMm);
    t.frame = r.Flag() == 'T';
    t.hLines = r.Flag() == 'T';
    t.vLines = r.Flag() == 'T';
    return true;
}

// The reader placed after the tag of column n's record, if there is one.
bool FindColumn(std::string_view text, std::int32_t n, std::size_t& pos) {
    const std::string tag = PclText([&](PclWriter& w) { w.Raw("CoL").Number(n).Byte(kSep); });
    const std::size_t at = text.find(tag);
    if (at == std::string_view::npos) return false;
    pos = at + tag.size();
    return true;
}

struct Column {
    std::int32_t align = 0;     // A: 0 left, 1 right, 2 centred
    std::int32_t mode = 0;      // K
    std::int32_t style = 0;     // L
    std::int32_t font = 0;      // F
    std::int32_t symbolSet = 0;
    double width = 0.0;
    double size = 0.0;
    bool underline = false;
    bool hasHeader = false;
    std::string header;
};

Column ReadColumn(std::string_view text, std::size_t pos) {
    FieldReader r(text, pos);
    Column c;
    const std::int32_t code = std::max(r.Whole(), 0);
    c.align = code / 10000;
    c.mode = code / 1000 % 10;
    c.style = code / 100 % 10;
    c.font = code % 100;
    c.symbolSet = r.Whole();
    c.width = Clamp(r.Real(), 0.0, kMaxLengthMm);
    c.size = Clamp(r.Real(), 0.0, kMaxFontSize);
    const char underline = r.Flag();
    c.underline = underline == 'T' || underline == 't';
    if (!r.AtRecordEnd()) {
        c.hasHeader = true;
        const std::string_view header = r.Field();
        if (header.size() <= kMaxHeaderLength) c.header = header;
    }
    return c;
}

const char* SymbolSetText(std::int32_t code) {
    static constexpr const char* kSets[] = {"10U", "12U", "13U", "17U", "3R", "N",  "2N", "10N", "5N", "9N",
                                            "8U",  "9U",  "19U", "9R",  "9E", "0G", "0S", "2S",  "8T", "18N"};
    if (code < 1 || code > 20) return nullptr;
    return kSets[code - 1];
}

// The column's font in the secondary slot: fixed pitch at its size in
// characters an inch, proportional at its size in points.
std::string FontSelectionText(const Column& c) {
    const int style = c.style % 2;
    const int weight = c.style >= 2 ? 3 : 0;
    const PclNum size = num::Fixed(c.size, 2);
    auto fixed = [&](unsigned typeface) {
        return PclText([&](PclWriter& w) { w.Font(true).Spacing(kNoValue).Pitch(size).Style(style).Weight(weight).Typeface(typeface); });
    };
    auto proportional = [&](int s, unsigned typeface) {
        return PclText([&](PclWriter& w) { w.Font(true).Spacing(1).PointSize(size).Style(s).Weight(weight).Typeface(typeface); });
    };
    // The OCR fonts at 10 characters an inch in their own symbol sets.
    auto ocr = [](PclNum set, unsigned typeface) {
        return PclText([&](PclWriter& w) {
            w.SymbolSet(set, 'O', true);
            w.Font(true).Spacing(1).Pitch(10).Style(kNoValue).Weight(kNoValue).Typeface(typeface);
        });
    };
    switch (c.font) {
        case 0: return fixed(4099);
        case 1: return fixed(4102);
        case 2: return proportional(style, 4101);
        case 3: return proportional(style, 4148);
        case 4: return proportional(style + 4, 4148);
        case 5: return proportional(style, 16602);
        case 6:
            return PclText([&](PclWriter& w) {
                w.Font(true).Spacing(1).PointSize(size).Style(kNoValue).Weight(kNoValue).Typeface(10450);
            });
        case 7: return ocr(1, 110);
        case 8: return ocr(kNoValue, 104);
        default: return {};
    }
}

std::string OpeningSequence(const Column& c) {
    std::string s;
    if (c.font == 7 || c.font == 8) {
        s += kShiftOut;
        s += FontSelectionText(c);
    } else {
        if (c.symbolSet == 20) s += kShiftOut + PclText([](PclWriter& w) { w.TextParsingMethod(83); });
        s += kShiftOut;
        if (const char* set = SymbolSetText(c.symbolSet)) s += PclText([&](PclWriter& w) { w.SymbolSet(set, true); });
        s += FontSelectionText(c);
    }
    PclWriter w(s);
    if (c.align != 0) {
        w.Colour().Pattern(1);  // white, printed backwards first
        w.PrintDirection(180);
    } else if (c.mode != 0) {
        w.Colour().Pattern(1);  // the column's values print white
    } else {
        w.Colour().Pattern(kNoValue);
    }
    if (c.underline) w.Underline(0);
    return s;
}

std::string ClosingSequence(const Column& c) {
    std::string s;
    PclWriter w(s);
    if ((c.align != 0 && c.mode == 0) || (c.align == 0 && c.mode != 0)) w.Colour().Pattern(kNoValue);
    w.Byte(kShiftIn);
    if (c.underline) w.UnderlineOff();
    return s;
}

// A cell variable: its record's name and value, by row and column.
struct Cell {
    std::string name;
    std::string value;
};
using CellMap = std::map<std::pair<std::int32_t, std::int32_t>, Cell>;

bool IsCellKind(const SearchEntity& e) {
    return e.Kind == kKindVariable || e.Kind == kKindVariableWithLength;
}

// Row and column of a cell variable's name (after the leading character and
// the prefix); false when the name is no cell of this table.
bool CellPosition(std::string_view name, std::string_view prefix, double& row, std::int32_t& column) {
    if (name.size() < 2 || !StartsNoCase(name.substr(1), prefix)) return false;
    const std::string rest(name.substr(1 + prefix.size()));
    row = ts_atof(rest.c_str());
    const std::size_t underscore = rest.find('_');
    column = underscore == std::string::npos ? 0 : ts_atoi(rest.c_str() + underscore + 1);
    return true;
}

// The largest row number among the cells; 0 when there is none.
std::int32_t LargestRow(std::string_view prefix) {
    double largest = 0.0;
    for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
        double row = 0.0;
        std::int32_t column = 0;
        if (IsCellKind(*e) && CellPosition(e->SearchItem.c_str(), prefix, row, column) && row > largest) largest = row;
    }
    return static_cast<std::int32_t>(Clamp(largest, 0.0, kMaxRow));
}

CellMap CollectCells(std::string_view prefix) {
    CellMap cells;
    for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
        double row = 0.0;
        std::int32_t column = 0;
        if (!IsCellKind(*e) || !CellPosition(e->SearchItem.c_str(), prefix, row, column)) continue;
        if (row < 0.0 || row > kMaxRow || row != static_cast<double>(static_cast<std::int32_t>(row))) continue;
        const auto key = std::make_pair(static_cast<std::int32_t>(row), column);
        if (cells.count(key) == 0) {
            const std::size_t n = strnlen(e->StoredWord, sizeof e->StoredWord);
            cells[key] = Cell{e->SearchItem.c_str(), std::string(e->StoredWord, n)};
        }
    }
    return cells;
}

// The header texts become the cells of row 0; returns whether any column
// has a header field, and adds the ESC & a values found in them to sum.
bool DefineHeaders(std::string_view text, const Table& t, double& sum) {
    bool any = false;
    for (std::int32_t n = 1; n <= t.columns; ++n) {
        std::size_t pos = 0;
        if (!FindColumn(text, n, pos)) continue;
        const Column c = ReadColumn(text, pos);
        if (!c.hasHeader) continue;
        any = true;
        char header[kMaxHeaderLength + 1] = {};
        std::memcpy(header, c.header.data(), c.header.size());
        SubstitutionOptions options;
        options.textFromOutside = true;
        ReplaceVariables(header, sizeof header, options);
        const std::uint32_t length = ConvertFromHexToAscii(1, header);
        const std::string_view bytes(header, length);
        for (std::size_t at = bytes.find("\x1b&a"); at != std::string_view::npos; at = bytes.find("\x1b&a", at + 3)) {
            const std::string number(bytes.substr(at + 3, 20));
            sum += ts_atof(number.c_str());
        }
        char text[256];
        PclFixedBuffer variable(text);
        PclFixedWriter(variable).Byte('#').Text(t.prefix.c_str()).Byte('0').Byte('_').Number(n).Byte('#');
        const std::string name = text;
        // The header comes from the job's bytes.
        AddChangeVariableMarked(0, name.c_str(), header, kKindVariable, length, true);
    }
    return any;
}

bool IsBlank(std::string_view value) { return value.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

void doPrintVariableTable(std::string_view text) {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    Table t;
    if (!ReadTable(text, t)) return;
    const std::int32_t rows = LargestRow(t.prefix);
    if (rows <= 0) return;

    double headerSum = 0.0;
    const std::int32_t h = DefineHeaders(text, t, headerSum) ? 1 : 0;
    const double extra = Clamp(headerSum * 25.4 / 720.0, -kMaxLengthMm, kMaxLengthMm);
    double rowHeight = t.rowHeight;
    if ((h + rows) * rowHeight + extra > t.maxHeight) rowHeight = std::max(0.0, (t.maxHeight - extra) / (h + rows));
    const double tableHeight = (h + rows) * rowHeight + extra;

    CellMap cells = CollectCells(t.prefix);
    std::string out;
    PclWriter w(out);
    w.PushCursor();
    double x = 0.0;
    for (std::int32_t col = 1; col <= t.columns; ++col) {
        std::size_t pos = 0;
        if (!FindColumn(text, col, pos)) continue;  // a column without its record takes no room
        const Column c = ReadColumn(text, pos);
        const std::string opening = OpeningSequence(c);
        const std::string closing = ClosingSequence(c);
        x += 0.2 * t.gap;
        for (std::int32_t r = h == 1 ? 0 : 1; r <= rows; ++r) {
            const auto found = cells.find(std::make_pair(r, col));
            if (found == cells.end()) continue;
            const std::string& value = found->second.value;
            if (!IsBlank(value)) {
                double cx = x;
                if (c.align == 1) cx += c.width;
                if (c.align >= 2) cx += c.width * 0.5;
                double cy = 0.6666 * rowHeight + (r - 1 + h) * rowHeight;
                if (r > 0) cy += extra;
                w.Cursor().Right(num::Fixed(cx * kDecipointsPerMm, 2)).Down(num::Fixed(cy * kDecipointsPerMm, 2));
                out += opening;
                if (c.align > 0) {
                    // Printed once invisibly backwards: the cursor moves back
                    // by the text's width (or half of it).
                    out += c.align == 1 ? value : value.substr(0, (value.size() * 10 + 5) / 20);
                    w.PrintDirection(kNoValue);
                    w.Colour().Pattern(kNoValue);
                }
                out += value;
                w.Macro().CursorStack(1).CursorStack(kNoValue);
            }
            DeleteVariable(found->second.name.c_str());
            cells.erase(found);
        }
        out += closing;
        x += 0.2 * t.gap + c.width;
        if (t.vLines && col < t.columns) {
            // The line between two columns.
            w.MoveRight(num::Fixed(x * kDecipointsPerMm, 2));
            w.Rectangle().Width(4).Height(num::Fixed(tableHeight * kDecipointsPerMm, 2)).Fill();
            w.Macro().CursorStack(1).CursorStack(kNoValue);
        }
    }
    const double width = x * kDecipointsPerMm;
    const double height = tableHeight * kDecipointsPerMm;
    if (t.hLines) {
        for (std::int32_t r = h == 1 ? 0 : 1; r <= rows; ++r) {
            const double step = r == 0 ? rowHeight + extra : rowHeight;
            w.MoveDown(num::Fixed(step * kDecipointsPerMm, 2));
            w.Rectangle().Height(4).Width(num::Fixed(width, 2)).Fill();
        }
        w.Macro().CursorStack(1).CursorStack(kNoValue);
    }
    if (t.frame) {
        // Top and left, right, bottom: lines four decipoints wide.
        const PclNum across = num::Fixed(width, 2), down = num::Fixed(height, 2);
        w.Rectangle().Width(across).Height(4).Fill().Width(4).Height(down).Fill();
        w.MoveRight(across);
        w.Rectangle().Width(4).Height(down).Fill();
        w.Cursor().Left(across).Down(down);
        w.Rectangle().Width(across).Height(4).Fill();
        w.Macro().CursorStack(1).CursorStack(kNoValue);
    }
    w.TextParsingMethod(std::max(PclParse().TextParsingMethod, 0)).PopCursor().Byte(kShiftIn);
    AddStringToReFeed(out.data(), static_cast<std::uint32_t>(out.size()), nullptr, 0, 0);
}

void VariableTableOpen() {
    PclParseFields& ps = PclParse();
    if (ps.VariableTableText != nullptr) return;
    auto* text = static_cast<char*>(ts_malloc(kCaptureSize));
    if (text == nullptr) {
        DebugInLogFile("Variable table: no memory for the definition, it prints as data", 10);
        return;
    }
    text[0] = 0;
    ps.VariableTableText = text;
    ps.DataByteCount = 2;
}

bool VariableTableCaptureOpen() { return ParseStruct != nullptr && PclParse().VariableTableText != nullptr; }

void CollectVariableTableByte(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    char* text = ps.VariableTableText;
    if (text == nullptr) return;
    const std::size_t length = strnlen(text, kCaptureSize - 1);
    if (c == static_cast<std::uint8_t>(kShiftIn) || length >= kCaptureSize - 1) {
        ps.VariableTableText = nullptr;
        ps.DataByteCount = 1;  // the driver counts this byte and the data end
        doPrintVariableTable(std::string_view(text, length));
        ts_free(text);
        return;
    }
    if (c != 0) {
        text[length] = static_cast<char>(c);
        text[length + 1] = 0;
    }
    ps.DataByteCount = 2;
}

void FreeVariableTableCapture() {
    if (ParseStruct == nullptr || PclParse().VariableTableText == nullptr) return;
    ts_free(PclParse().VariableTableText);
    PclParse().VariableTableText = nullptr;
    PclParse().DataByteCount = 0;
}

std::int32_t add_inifile_contents_to_refeed(std::int32_t value) {
    std::FILE* file = std::fopen(Command_FileName.c_str(), "rb");
    if (file == nullptr) {
        DebugInLogFile("add_inifile_contents_to_refeed(): could not open file", 100);
        return value;
    }
    auto fail = [&](const char* message) {
        DebugInLogFile(message, 100);
        std::fclose(file);
        return value;
    };
    if (std::fseek(file, 0, SEEK_END) != 0) return fail("add_inifile_contents_to_refeed(): 1st fseek() failed");
    const long length = std::ftell(file);
    if (length < 0) return fail("add_inifile_contents_to_refeed(): ftell() failed");
    if (std::fseek(file, 0, SEEK_SET) != 0) return fail("add_inifile_contents_to_refeed(): 2nd fseek() failed");
    if (static_cast<unsigned long>(length) > 0xFFFFFFFFul - 50)
        return fail("add_inifile_contents_to_refeed(): could not GetNewDataBuffer()");
    DataBuffer* buffer = GetNewDataBuffer(static_cast<std::uint32_t>(length) + 50);
    if (buffer == nullptr) return fail("add_inifile_contents_to_refeed(): could not GetNewDataBuffer()");

    // Form feed, landscape, symbol set 12U, a fixed-pitch 12-pitch font,
    // line termination mode 2, end-of-line wrap off.
    char head[64] = {};
    PclFixedBuffer text(head);
    PclFixedWriter w(text);
    w.Byte('\f').Page().Orientation(1);
    w.SymbolSet("12U").Font().Spacing(kNoValue).Pitch(12).Style(kNoValue).Weight(kNoValue).Typeface(4099);
    w.LineTermination(2).LineWrap(kNoValue);
    const int headLength = static_cast<int>(text.size());
    if (headLength < 0 || headLength >= 51) {
        DebugInLogFile("Const PCL init too long ", 10);
        ts_free(buffer);
        std::fclose(file);
        return value;
    }
    std::memcpy(buffer->Data, head, static_cast<std::size_t>(headLength));
    const std::size_t got = std::fread(buffer->Data + headLength, 1, static_cast<std::size_t>(length), file);
    if (got != static_cast<std::size_t>(length)) {
        ts_free(buffer);
        return fail("add_inifile_contents_to_refeed(): fread() failed");
    }
    std::fclose(file);
    buffer->HeapLen = static_cast<std::uint32_t>(headLength) + static_cast<std::uint32_t>(length);
    AddStoredRefeed(buffer);
    return value;
}

}  // namespace qor
