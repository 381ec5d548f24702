// TestLanguage: the PJL header of a block (ENTER LANGUAGE, downloads, the SET
// lines that become job variables), the file signatures, and the count of
// PCL escape sequences as the last resort.
#include "io/language_detection.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "io/input_reader_parts.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/pjl_text.h"

namespace qor {

namespace {

constexpr std::uint8_t kLf = 10;

struct LanguageName {
    std::string_view name;
    std::int32_t code;  // -1: skipped, the next line decides
};
// In the order they are tried.
constexpr std::array<LanguageName, 8> kLanguages = {{
    {"PCL", kLangPcl},
    {"PCL3GUI", kLangPcl3Gui},
    {"POSTSCRIPT", kLangPostScript},
    {"PCLXL", kLangPclXl},
    {"QOR", kLangConfiguration},
    {"FLASHSIMM", kLangFlashSimm},
    {"SJLLIGHT", -1},
    {"HPGL2", kLangHpgl2},
}};

constexpr std::array<std::string_view, 3> kDownloadWords = {"FSAPPEND", "FSDOWNLOAD", "UPGRADE"};

// The PCL sequences the last resort counts: ESC & and ESC * with one of
// their group letters, and ESC ( with any byte. A sequence counts when the
// bits of its two bytes meet, one test for every escape of a block (a block
// of many UELs is tested again behind each of them).
struct KnownSequences {
    static constexpr std::uint8_t kAmpersand = 1;
    static constexpr std::uint8_t kStar = 2;
    static constexpr std::uint8_t kAny = 4;
    std::array<std::uint8_t, 256> group{};
    std::array<std::uint8_t, 256> letter{};
    constexpr KnownSequences() {
        group['&'] = kAmpersand;
        group['*'] = kStar;
        group['('] = kAny;
        for (std::uint8_t& bits : letter) bits = kAny;
        for (const char c : std::string_view("abcdfklprstu")) letter[static_cast<std::uint8_t>(c)] |= kAmpersand;
        for (const char c : std::string_view("bclrpostv")) letter[static_cast<std::uint8_t>(c)] |= kStar;
    }
    constexpr bool Holds(std::uint8_t g, std::uint8_t c) const { return (group[g] & letter[c]) != 0; }
};
constexpr KnownSequences kKnownSequences;

// The longest text a header value gives a variable.
constexpr std::size_t kMaxValue = 253;

bool ProbeCall() { return IoParse().AccPagesResetPending == 3; }

void SetPrinterLanguage(std::string_view name) {
    if (ProbeCall()) return;
    AddChangeVariable(0, "#PRINTERLANGUAGE#", std::string(name).c_str(), kKindVariable, 0);
}

// A user name that the job writes into its own PJL header is outside input;
// the spooler's name (-P3, or any other trusted value) wins over it.
void SetUserNameFromJob(std::string_view name) {
    if (name.empty()) return;
    if (GetPtrToVariable("#USERNAME#", kKindVariable) != nullptr && !VariableIsFromOutside("#USERNAME#")) {
        DebugInLogFile("TestLanguage: the job's user name gives way to the one given", 101);
        return;
    }
    AddChangeVariableMarked(0, "#USERNAME#", std::string(name).c_str(), kKindVariable, 0, true);
}

void SetPcNameFromJob(std::string_view name) {
    if (name.empty()) return;
    std::string value = name.front() == '\\' ? std::string(name) : "\\\\" + std::string(name);
    if (value.size() > 254) value.resize(254);
    AddChangeVariableMarked(0, "#PCNAME#", value.c_str(), kKindVariable, 0, true);
}

void LogStart(const char* caller, const std::uint8_t* data, std::uint32_t length) {
    if (!LogLevelActive(100)) return;
    char line[254];
    int n = std::snprintf(line, sizeof line, "TestLanguage from %s ", caller != nullptr ? caller : "");
    std::size_t at = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (at >= sizeof line) at = sizeof line - 1;
    for (std::uint32_t i = 0; i < length && at + 1 < sizeof line && data[i] != 0; ++i)
        line[at++] = static_cast<char>(data[i]);
    line[at] = '\0';
    DebugInLogFile(line, 100);
}

class LanguageScan {
public:
    LanguageScan(std::uint8_t* data, std::uint32_t* length, bool pdfPrintable)
        : data_(data), length_(length), pdfPrintable_(pdfPrintable) {}

    std::int32_t Run(bool afterUel, std::uint32_t capacity);

private:
    std::uint32_t Len() const { return *length_; }
    // The first byte is compared here: at a UEL every few bytes the test
    // looks at thousands of places, and at most of them that byte differs.
    bool At(std::uint32_t p, std::string_view w) const {
        return p < Len() && data_[p] == static_cast<std::uint8_t>(w.front()) && BytesAt(data_, Len(), p, w);
    }
    bool AtNoCase(std::uint32_t p, std::string_view w) const {
        return p < Len() && UpperForNoCase(static_cast<char>(data_[p])) == UpperForNoCase(w.front()) &&
               BytesAtNoCase(data_, Len(), p, w);
    }
    bool UelAt(std::uint32_t p, bool escOnly) const {
        if (p >= Len() || Len() - p < 9) return false;
        const bool escape = data_[p] == kEsc || (!escOnly && IoCommands().FREE_ESCAPE == 1 &&
                                                 data_[p] == static_cast<std::uint8_t>(IoParse().FreeEscapeChar));
        return escape && At(p + 1, kUelTail);
    }
    std::uint32_t SkipBlanks(std::uint32_t p) const {
        while (p < Len() && data_[p] == ' ') ++p;
        return p;
    }
    std::uint32_t SkipBlanksAndEquals(std::uint32_t p) const {
        while (p < Len() && (data_[p] == ' ' || data_[p] == '=')) ++p;
        return p;
    }
    // The number at p (as atoi reads it), read no further than the line.
    std::int32_t NumberAt(std::uint32_t p) const {
        char text[32] = {};
        std::size_t n = 0;
        while (p < Len() && n + 1 < sizeof text && data_[p] != kLf && data_[p] != 0)
            text[n++] = static_cast<char>(data_[p++]);
        return ts_atoi(text);
    }
    // The text from p up to the next '"', LF or the end (at most 253 bytes).
    std::string_view QuotedText(std::uint32_t p) const {
        std::uint32_t e = p;
        while (e < Len() && e - p < kMaxValue && data_[e] != '"' && data_[e] != kLf) ++e;
        return {reinterpret_cast<const char*>(data_ + p), e - p};
    }

    std::int32_t Header(std::uint32_t& p);
    std::int32_t EnterLanguage(std::uint32_t& p, std::uint32_t r);
    void SetLine(std::uint32_t r);
    std::int32_t Signatures(std::uint32_t& p);
    std::int32_t EscapeCount(std::uint32_t p);
    std::int32_t Pcl() {
        SetPrinterLanguage("PCL");
        return kLangPcl;
    }

    std::uint8_t* data_;
    std::uint32_t* length_;
    bool pdfPrintable_;
};

std::int32_t LanguageScan::Run(bool afterUel, std::uint32_t capacity) {
    IoParseFields& ps = IoParse();
    std::uint32_t p = 0;
    bool header = true;
    if (afterUel) {
        p = 0;
    } else if (Len() > 9 && UelAt(0, false)) {
        p = 9;
    } else if (ps.FirstBlockReadOfJob && At(0, "@PJL")) {
        // The first block of a job that starts with "@PJL" gets the UEL that
        // belongs in front of it, in the room the reader kept free.
        if (!ProbeCall() && capacity >= 9 && Len() <= capacity - 9) {
            std::memmove(data_ + 9, data_, Len());
            data_[0] = kEsc;
            std::memcpy(data_ + 1, kUelTail.data(), kUelTail.size());
            *length_ += 9;
            p = 9;
            DebugInLogFile("UEL added as job starts with @PJL", 101);
        }
    } else {
        header = false;
    }

    for (;;) {
        if (header) {
            const std::int32_t answer = Header(p);
            if (answer >= 0) return answer;
        }
        const std::int32_t signature = Signatures(p);
        if (signature >= 0) return signature;
        if (Len() - p < 3) return kLangNone;
        if (data_[p] == kEsc && data_[p + 1] == 'E') {
            // A reset in front of a UEL: the job's header follows it.
            if (UelAt(p + 2, true)) {
                p += 11;
                header = true;
                continue;
            }
            return Pcl();
        }
        return EscapeCount(p);
    }
}

// The PJL header from p on; the answer when a line decides it, else -1 with p
// where the header ends.
std::int32_t LanguageScan::Header(std::uint32_t& p) {
    for (;;) {
        while (p + 4 < Len() && At(p, "@PJL")) {
            const std::uint32_t q = SkipBlanks(p + 4);
            if (AtNoCase(q, "ENTER ")) {
                const std::uint32_t r = SkipBlanks(q + 6);
                if (AtNoCase(r, "LANGUAGE")) {
                    const std::int32_t answer = EnterLanguage(p, SkipBlanksAndEquals(r + 8));
                    if (answer >= 0) return answer;
                    continue;  // SJLLIGHT: the next line decides
                }
            } else if (TestPJLDownloads(data_, q, Len(), "TestLanguage") != 0) {
                return kLangPjlDownload;
            } else if (AtNoCase(q, "SET ")) {
                if (!ProbeCall()) SetLine(SkipBlanks(q + 4));
            } else if (AtNoCase(q, "JOB")) {
                DebugInLogFile("TestLanguage JOB found", 101);
            } else if (AtNoCase(q, "EOJ")) {
                DebugInLogFile("TestLanguage EOJ found", 101);
            }
            while (p < Len() && data_[p] != kEsc && data_[p] != kLf) ++p;
            if (p < Len() && data_[p] == kLf) ++p;
        }
        if (p != 0 && p != 9 && UelAt(p, false)) {
            p += 9;
            continue;
        }
        return -1;
    }
}

std::int32_t LanguageScan::EnterLanguage(std::uint32_t& p, std::uint32_t r) {
    for (const LanguageName& l : kLanguages) {
        const std::uint32_t end = r + static_cast<std::uint32_t>(l.name.size());
        if (!AtNoCase(r, l.name) || end >= Len() || data_[end] > 32) continue;
        SetPrinterLanguage(l.name);
        if (!LogLineIdle(101, 0))  // a short line: formatted only when logged
            LogF(101, "TestLanguage ENTER LANGUAGE=%.*s found", static_cast<int>(l.name.size()), l.name.data());
        if (l.code < 0) {
            p = end;
            while (p < Len() && data_[p] != '@') ++p;
            return -1;
        }
        if (l.code == kLangPcl && IoParse().ERASEXMLHEADER && !ProbeCall()) TryToRemove_XeroxXCPT(data_, length_);
        return l.code;
    }
    SetPrinterLanguage("UNKNOWN");
    return Len() - r >= 4 ? kLangPjlUnknown : kLangNone;
}

// A PJL SET line whose settings become job variables; r is behind "SET ".
void LanguageScan::SetLine(std::uint32_t r) {
    if (AtNoCase(r, "ORIENTATION")) {
        const std::uint32_t v = SkipBlanksAndEquals(r + 11);
        for (std::size_t i = 0; i < OriMode.size(); ++i) {
            if (AtNoCase(v, OriMode[i])) {
                AddChangeIntVariable("#VAR_ORIENTATION#", static_cast<std::int32_t>(i));
                break;
            }
        }
    } else if (AtNoCase(r, "RESOLUTION")) {
        AddChangeIntVariable("#VAR_RESOLUTION#", NumberAt(SkipBlanksAndEquals(r + 10)));
    } else if (AtNoCase(r, "PAPER")) {
        const std::uint32_t v = SkipBlanksAndEquals(r + 5);
        for (std::size_t i = 0; i < PageMode.size(); ++i) {
            if (AtNoCase(v, PageMode[i])) {
                AddChangeIntVariable("#VAR_PAGESIZE#", PageModeValue[i]);
                break;
            }
        }
    } else if (AtNoCase(r, "DUPLEX")) {
        const std::uint32_t v = SkipBlanksAndEquals(r + 6);
        if (AtNoCase(v, "ON")) AddChangeIntVariable("#VAR_SIMPLEXDUPLEX#", 1);
        else if (AtNoCase(v, "OFF")) AddChangeIntVariable("#VAR_SIMPLEXDUPLEX#", 0);
    } else if (AtNoCase(r, "QTY")) {
        const std::int32_t n = NumberAt(SkipBlanksAndEquals(r + 3));
        if (n > 0 && IoParse().QOR_QtyFactor == 0) IoParse().QOR_QtyFactor = static_cast<std::uint32_t>(n);
    } else if (AtNoCase(r, "JOBATTR=\"JobAcct")) {
        const std::uint32_t digit = r + 16;
        if (digit + 1 < Len() && data_[digit] >= '0' && data_[digit] <= '9' && data_[digit + 1] == '=') {
            const std::string_view text = QuotedText(digit + 2);
            if (data_[digit] == '1') SetUserNameFromJob(text);
            else if (data_[digit] == '2') SetPcNameFromJob(text);
        }
    } else if (AtNoCase(r, "USERNAME=\"")) {
        SetUserNameFromJob(QuotedText(r + 10));
    } else if (AtNoCase(r, "HOSTLOGINNAME=\"")) {
        SetUserNameFromJob(QuotedText(r + 15));
    }
}

// The file signatures at p; -1 when none.
std::int32_t LanguageScan::Signatures(std::uint32_t& p) {
    while (Len() - p >= 4) {
        if (At(p, "%!PS")) {
            SetPrinterLanguage("POSTSCRIPT");
            return kLangPostScript;
        }
        if (!At(p, "%!")) break;
        // Another "%!" line (a comment of a spooler) is stepped over.
        std::uint32_t e = p;
        while (e < Len() && e - p < 30 && data_[e] != kLf) ++e;
        if (e >= Len() || data_[e] != kLf) break;
        p = e + 1;
    }
    if (Len() - p < 4) return -1;
    if (At(p, "TSECD")) {
        SetPrinterLanguage("COMPRESSED STREAM");
        return kLangCompressed;
    }
    if (At(p, "TSD")) {
        SetPrinterLanguage("ENCRYPTED STREAM");
        return kLangEnciphered;
    }
    static constexpr std::uint8_t kTiffLittle[] = {'I', 'I', '*', 0};
    static constexpr std::uint8_t kTiffBig[] = {'M', 'M', 0};
    if (At(p, "%PDF") || std::memcmp(data_ + p, kTiffLittle, 4) == 0 || std::memcmp(data_ + p, kTiffBig, 3) == 0)
        return pdfPrintable_ ? kLangPdfTiffPrinted : kLangPdfTiff;
    return -1;
}

// The last resort: PCL when the block holds enough of its sequences, or the
// block start of an emulation that is on (PRESCRIBE's "!R!"), or hardly any
// escape at all.
std::int32_t LanguageScan::EscapeCount(std::uint32_t p) {
    std::uint32_t escapes = 0;
    const bool longBlock = Len() > 40;
    if (longBlock) {
        std::uint32_t known = 0;
        const std::uint32_t end = Len() - 40;
        for (std::uint32_t i = p; i < end;) {
            // A block is mostly data between its escapes: find the next in one step.
            const void* next = std::memchr(data_ + i, kEsc, end - i);
            if (next == nullptr) break;
            i = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(next) - data_);
            ++escapes;
            if (!kKnownSequences.Holds(data_[i + 1], data_[i + 2])) {
                ++i;
                continue;
            }
            if (++known == 6) return Pcl();
            i += 5;
        }
    }
    const std::string_view block(reinterpret_cast<const char*>(data_), Len() < 10000 ? Len() : 10000);
    if (HoldsEmulationBlockStart(block)) {
        if (escapes <= 4) SetPrinterLanguage("PCL");
        return kLangPcl;
    }
    if (longBlock && escapes <= 4) return Pcl();
    return kLangNone;
}

bool PdfTiffToBeConverted() {
    if (Command_FileName.empty()) return false;
    char value[16] = {};
    GetIniSetting(0, Command_FileName.c_str(), "GLOBAL", "PARSE_PDF_TIFF", value, sizeof value);
    return StartsNoCase(value, "ON");
}

}  // namespace

std::int32_t TestLanguage(std::uint8_t* data, std::uint32_t* length, std::uint8_t afterUel, const char* caller,
                          std::int32_t pdfPrintable, std::uint32_t capacity) {
    if (data == nullptr || length == nullptr || ParseStruct == nullptr || Commands == nullptr) return kLangNone;
    LogStart(caller, data, *length);
    if (*length == 0) return kLangNone;

    LanguageScan scan(data, length, pdfPrintable != 0);
    const std::int32_t answer = scan.Run(afterUel != 0, capacity);
    if (!LogLineIdle(100, 0)) LogF(100, "Language %u", static_cast<unsigned>(answer));  // formatted only when logged
    IoParseFields& ps = IoParse();
    if (ProbeCall()) return answer;
    if (ps.JobLanguageCode == kLangNone && answer != kLangNone) {
        ps.JobLanguageCode = answer;
        if (answer == kLangPjlDownload || answer == kLangFlashSimm || answer == kLangHpgl2) {
            ps.MAX_READBUFFER = 16384;
            DataMode() = kDataModePassThrough;
        }
    }
    if (answer == kLangPcl && ps.AccPagesResetPending == 1) {
        AddChangeIntVariable("#ACCTOTALPAGES#", 0);
        ps.AccPagesResetPending = 0;
    }
    return answer;
}

std::int32_t TestPJLDownloads(const std::uint8_t* data, std::uint32_t position, std::uint32_t length,
                              const char* caller) {
    if (data == nullptr || position >= length) return 0;
    std::string_view word;
    for (std::string_view w : kDownloadWords) {
        // Every PJL line of a header comes here: most differ at the first byte.
        if (UpperForNoCase(static_cast<char>(data[position])) == UpperForNoCase(w.front()) &&
            BytesAtNoCase(data, length, position, w)) {
            word = w;
            break;
        }
    }
    if (word.empty()) return 0;
    LogF(101, "TestPJLDownloads %s %.*s found", caller != nullptr ? caller : "", static_cast<int>(word.size()),
         word.data());
    if (ParseStruct != nullptr && !ProbeCall()) SetPrinterLanguage(word);

    // The rest of the line, which must end within 254 characters.
    std::string rest;
    bool ended = false;
    for (std::uint32_t i = position + static_cast<std::uint32_t>(word.size()); i < length && rest.size() < 254; ++i) {
        if (data[i] == kLf) {
            ended = true;
            break;
        }
        rest += static_cast<char>(data[i]);
    }
    std::int32_t answer = -1;
    if (ended) {
        std::string upper = rest;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        const std::size_t at = upper.find(" SIZE");
        if (at != std::string::npos) {
            std::size_t v = at + 5;
            while (v < rest.size() && (rest[v] == ' ' || rest[v] == '=')) ++v;
            if (v < rest.size()) {
                const long n = ts_atol(rest.c_str() + v);
                constexpr long kMax = std::numeric_limits<std::int32_t>::max();
                constexpr long kMin = std::numeric_limits<std::int32_t>::min();
                answer = static_cast<std::int32_t>(n > kMax ? kMax : (n < kMin ? kMin : n));
            }
        }
    }
    LogF(101, "TestPJLDownloads size %lu", static_cast<unsigned long>(static_cast<std::uint32_t>(answer)));
    return answer;
}

bool JobLanguageConverted(std::int32_t language) {
    switch (language) {
        case kLangNone:
        case kLangPcl:
        case kLangPcl3Gui:
        case kLangPjlUnknown:
            return true;
        case kLangPostScript:
            return IoParse().BARCODESPOSTSCRIPT != 0;
        case kLangPdfTiffPrinted:
            return PdfTiffToBeConverted();
        default:
            return false;
    }
}

bool LaterJobLanguageConverted(std::int32_t language) {
    if (language == kLangPostScript) return IoParse().BARCODESPOSTSCRIPT != 0;
    return language >= kLangNone && language < kLangPostScript;
}

std::uint32_t LanguageWindowAfterUel(const std::uint8_t* data, std::uint32_t length) {
    if (data == nullptr) return 0;
    std::uint32_t p = 0;
    while (BytesAt(data, length, p, "@PJL")) {
        while (p < length && data[p] != kEsc && data[p] != kLf) ++p;
        if (p >= length || data[p] == kEsc) break;
        ++p;
    }
    return length - p > kLanguageWindowBeyondHeader ? p + kLanguageWindowBeyondHeader : length;
}

bool JobIsPostScript() { return IoParse().JobLanguageCode == kLangPostScript; }

}  // namespace qor
