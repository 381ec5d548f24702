// Macros: MCRO records PRESCRIBE commands as text (in memory and in a macro
// file), CALL expands a macro with its parameters in front of the unread
// input, AMCR makes a macro the overlay of every page (PCL macro 18762),
// DELM and DAM delete macros, CMNT reads comments (also the markers that end
// an expansion), TOVARIN restores the page-content flag after an overlay.
// Expansion interprets nothing itself: the reader meets the text next.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/base_fields.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_macros.h"

namespace qor {

KyoMacro::~KyoMacro() {
    ts_free(pBody);
    // A recording the job never ended keeps what it recorded.
    CloseKyoMacroFile(pMacroFile);
}

namespace {

constexpr std::uint32_t kBodyStep = 2048;
// A repeat count before a macro's name is held to this many calls.
constexpr std::int32_t kMaxRepeat = 999;

std::string_view At(const KyoCall& call, std::uint32_t from, std::uint32_t to) {
    return {reinterpret_cast<const char*>(call.data) + from, to - from};
}

char FileNameReplacement() {
    char c = Commands != nullptr ? IllegalCharInFileName() : '_';
    if (c == '\0' || c == '/' || c == '\\' || c == '.') c = '_';
    return c;
}

// A macro name: at most four characters, upper case, none that a file name
// may not hold. stopAtComma false: only blanks, control bytes and ';' end it.
std::string ReadMacroName(const KyoCall& call, std::uint32_t& pos, bool stopAtComma) {
    std::string name;
    while (pos < call.length && name.size() < 121) {
        const std::uint8_t c = call.data[pos];
        if (c <= 0x20 || c == ';' || (stopAtComma && c == ',')) break;
        name += static_cast<char>(c);
        ++pos;
    }
    if (name.size() > 4) name.resize(4);
    for (char& c : name) c = UpperForNoCase(c);
    CheckFileName(name.data(), 0, nullptr, 1, FileNameReplacement());
    return name;
}

KyoMacro* FindMacro(std::string_view name) {
    for (KyoMacro* m = Kyo().pMacroList; m != nullptr; m = m->next)
        if (EqualNoCase(m->cMacroName, name)) return m;
    return nullptr;
}

bool AppendToBody(KyoMacro& m, std::string_view text) {
    if (m.iBodyLength + text.size() >= m.iBodyCapacity) {
        std::uint64_t capacity = m.iBodyCapacity;
        while (m.iBodyLength + text.size() >= capacity) capacity += kBodyStep;
        void* grown = nullptr;
        if (MaxHeap() == 0 || capacity < MaxHeap())
            grown = m.pBody != nullptr ? ts_realloc(m.pBody, capacity) : ts_malloc(capacity);
        if (grown == nullptr) {
            DebugInLogFile("MALLOC Error KYO MCRO memory", 10);
            ts_free(m.pBody);
            m.pBody = nullptr;
            m.iBodyLength = m.iBodyCapacity = 0;
            return false;
        }
        m.pBody = static_cast<std::uint8_t*>(grown);
        m.iBodyCapacity = static_cast<std::uint32_t>(capacity);
    }
    std::memcpy(m.pBody + m.iBodyLength, text.data(), text.size());
    m.iBodyLength += static_cast<std::uint32_t>(text.size());
    return true;
}

// Reads a macro file whole into a new macro at the front of the list; null
// when there is none (or no memory).
KyoMacro* LoadMacro(const std::string& name) {
    const auto missing = [](const std::string& path) {
        const char* printer = GetPtrToVariable("#PRINTERNAME#", kKindVariable);
        LogF(50, "Open error prescribe mac file: %s in queue %s", path.c_str(), printer != nullptr ? printer : "NULL");
        return nullptr;
    };
    // A miss is noted by what the two paths are made of: a macro called
    // again and again is then neither looked for nor are its paths made,
    // unless the line that tells of the miss is written.
    const std::string made = KyoMacroFileKey(name);
    MissingFilesMemo<8>& memo = Kyo().MacroFilesMissing;
    if (memo.StillMissing(made)) {
        if (!LogLineIdle(50, 2 * made.size() + 64)) missing(KyoMacroFilePath(name, false));
        return nullptr;
    }
    const std::string withPrinter = KyoMacroFilePath(name, true);
    const std::string without = KyoMacroFilePath(name, false);
    const std::string* path = &withPrinter;
    int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        path = &without;
        fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) memo.NoteMissing(made);
    }
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return missing(*path);
    }
    LogF(101, "Open prescribe mac file: %s Length: %li", path->c_str(), static_cast<long>(st.st_size));
    auto* m = ts_create<KyoMacro>();
    if (m == nullptr) {
        ::close(fd);
        DebugInLogFile("MALLOC Error KYO MCRO", 10);
        return nullptr;
    }
    std::memcpy(m->cMacroName, name.c_str(), name.size() + 1);
    m->next = Kyo().pMacroList;
    Kyo().pMacroList = m;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (size > 0 && (MaxHeap() == 0 || size < MaxHeap())) m->pBody = static_cast<std::uint8_t*>(ts_malloc(size));
    if (size > 0 && m->pBody == nullptr) DebugInLogFile("MALLOC Error KYO MCRO", 10);
    std::uint32_t got = 0;
    while (m->pBody != nullptr && got < size) {
        const ssize_t r = ::read(fd, m->pBody + got, size - got);
        if (r <= 0) break;
        got += static_cast<std::uint32_t>(r);
    }
    ::close(fd);
    LogF(101, "Bytes read from call file: %i", static_cast<int>(got));
    m->iBodyLength = got;
    constexpr std::string_view kMarkLine = "CMNT JeidaChar ";
    if (got > kMarkLine.size() && std::string_view(reinterpret_cast<char*>(m->pBody), kMarkLine.size()) == kMarkLine) {
        // The comment line names the mark; it loses it, so that it is no parameter.
        m->cParamMark = static_cast<char>(m->pBody[kMarkLine.size()]);
        m->pBody[kMarkLine.size()] = static_cast<std::uint8_t>(m->cParamMark - 1);
    }
    return m;
}

// The parameters after the name: each stored as the variable KYO_<name>_<n>;
// returns their count and leaves pos at the ';' (or the end).
// The variable that holds parameter n of a macro call: "KYO_<name>_<n>".
void ParameterVariable(char (&variable)[160], const KyoMacro& m, std::uint32_t n) {
    PclFixedBuffer name(variable);
    PclFixedWriter(name).Raw("KYO_").Text(m.cMacroName).Byte('_').Number(n);
}

std::uint32_t ReadParameters(const KyoCall& call, std::uint32_t& pos, const KyoMacro& m) {
    std::uint32_t count = 0;
    auto stepTo = [&](std::uint32_t p) {
        while (p < call.length && call.data[p] != ',' && call.data[p] != ';') ++p;
        return p;
    };
    pos = stepTo(pos);
    while (pos < call.length && call.data[pos] == ',') {
        std::uint32_t p = pos + 1;
        while (p < call.length && call.data[p] == ' ') ++p;
        std::string value;
        bool taken = true;
        if (p >= call.length || call.data[p] == ',' || call.data[p] == ';') {
            value = " ";
        } else if (call.data[p] == '"' || call.data[p] == '\'') {
            const char quote = static_cast<char>(call.data[p]);
            std::uint32_t q = p + 1;
            while (q < call.length && call.data[q] != quote) ++q;
            if (q < call.length) {
                value.assign(At(call, p, q + 1));
                p = q + 1;
            } else {
                taken = false;
            }
        } else {
            std::uint32_t q = p;
            while (q < call.length && call.data[q] != ',' && call.data[q] != ';' && call.data[q] != '\n') ++q;
            value.assign(At(call, p, q));
            p = q;
        }
        if (taken && !value.empty() && value.size() <= 254) {
            ++count;
            // A parameter that names itself (%1 as the first) is empty.
            std::string own(1, m.cParamMark);
            PclWriter(own).Number(count);
            if (value == own) value = " ";
            char variable[160];
            ParameterVariable(variable, m, count);
            AddChangeVariableMarked(0, variable, value.c_str(), kKindVariableWithLength, 0, true);
        }
        pos = stepTo(p);
    }
    return count;
}

// Whether a word (in capitals) stands at i. Expansion asks this at every
// byte of a macro, where nearly all fail on their first.
bool WordAt(std::string_view text, std::size_t i, std::string_view word) {
    return i + word.size() <= text.size() && UpperForNoCase(text[i]) == word[0] &&
           EqualNoCase(text.substr(i, word.size()), word);
}

// The macro text with its parameters put in, EXIT made a comment and a
// command with a mark that names no parameter made a comment.
std::string ExpandMacroText(const KyoMacro& m, std::uint32_t count) {
    const std::string_view body(reinterpret_cast<const char*>(m.pBody), m.pBody != nullptr ? m.iBodyLength : 0);
    std::string out;
    out.reserve(body.size());
    bool commandStart = true;
    std::size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (commandStart) {
            if (static_cast<std::uint8_t>(c) <= 0x20 || c == ';') {
                out += c;
                ++i;
                continue;
            }
            commandStart = false;
            if (WordAt(body, i, "EXIT")) {
                out += "CMNT";
                i += 4;
                continue;
            }
        }
        if (WordAt(body, i, "RVRD") || WordAt(body, i, "RVCD") || WordAt(body, i, "RVCL")) {
            // Raster data are copied as they stand, up to their ENDR.
            std::size_t end = i + 4;
            while (end < body.size() && !WordAt(body, end, "ENDR")) ++end;
            out.append(body.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == m.cParamMark) {
            std::size_t j = i + 1;
            std::uint32_t n = 0;
            bool digits = false;
            while (j < body.size() && body[j] >= '0' && body[j] <= '9') {
                if (n < 100000) n = n * 10 + static_cast<std::uint32_t>(body[j] - '0');
                digits = true;
                ++j;
            }
            if (digits && n >= 1 && n <= count) {
                char variable[160];
                ParameterVariable(variable, m, n);
                char value[256] = {};
                GetVariable(variable, value, sizeof value);
                out += value;
                if (j < body.size() && body[j] == '%') {
                    out += ' ';
                    ++j;
                }
                i = j;
                continue;
            }
            // No such parameter: the whole command becomes a comment.
            std::size_t start = out.rfind(';');
            start = start == std::string::npos ? 0 : start;
            while (start < out.size() && (out[start] == ';' || static_cast<std::uint8_t>(out[start]) <= 0x20)) ++start;
            out.insert(start, "CMNT");
            const std::size_t semicolon = body.find(';', i);
            const std::size_t end = semicolon == std::string_view::npos ? body.size() : semicolon + 1;
            out.append(body.substr(i, end - i));
            i = end;
            commandStart = true;
            continue;
        }
        if (c == ';') {
            out += c;
            commandStart = true;
            ++i;
            continue;
        }
        // The bytes up to the next that a case above may take go whole.
        std::size_t j = i + 1;
        while (j < body.size() && body[j] != ';' && body[j] != m.cParamMark && UpperForNoCase(body[j]) != 'R') ++j;
        out.append(body.substr(i, j - i));
        i = j;
    }
    return out;
}

// The end of the command, after its ';' (as the reader consumes commands).
std::uint32_t CommandEnd(const KyoCall& call, std::uint32_t from) {
    return from + KyoSkipToSemicolon(call.data, from, call.length);
}

// True when the job's macro expansion has reached its bound; the first time,
// the stop is logged. The calls met after it are dropped, and the job goes on
// with what stands between them.
bool ExpansionSpent(KYO& k) {
    if (k.iMacroCalls < k.iMacroCallLimit && k.iMacroExpandedBytes < k.iMacroByteLimit) return false;
    if (k.cMacroExpansionStopped == 0) {
        LogF(10, "Kyo CALL: the job's macro expansion stopped after %u calls and %llu bytes; later calls are dropped",
             k.iMacroCalls, static_cast<unsigned long long>(k.iMacroExpandedBytes));
        k.cMacroExpansionStopped = 1;
    }
    return true;
}

// Expands the macro named at pos: a plain call, or the auto macro's overlay.
void ExpandCall(KyoCall& call, std::uint32_t pos, bool autoMacro) {
    KYO& k = Kyo();
    pos += SkipBlank(At(call, pos, call.length));
    if (ExpansionSpent(k)) {
        call.pos = CommandEnd(call, pos);
        return;
    }
    // Every call counts against the job's bound, made or not: a repeat's
    // step, a call dropped for its depth and a call of a macro that no file
    // holds (a lookup on disk each) cost as much, and repeats nest, so
    // "CALL 999 999 999 X" would otherwise make a billion of them.
    ++k.iMacroCalls;
    std::string repeatText;
    std::int32_t repeat = 1;
    if (pos < call.length && call.data[pos] >= '0' && call.data[pos] <= '9') {
        char number[16] = {};
        for (std::uint32_t j = 0; j + 1 < sizeof number && pos + j < call.length; ++j)
            number[j] = static_cast<char>(call.data[pos + j]);
        const std::int32_t n = ts_atoi(number);
        if (n > 0) {
            // A count before the name; for the auto macro it is the number of pages.
            while (pos < call.length && call.data[pos] > 0x20 && call.data[pos] != ';') ++pos;
            pos += SkipBlank(At(call, pos, call.length));
            if (!autoMacro) repeat = n;
        }
    }
    if (repeat > 1) {
        if (repeat > kMaxRepeat) {
            LogF(10, "Kyo CALL: repeat count %i held to %i", repeat, kMaxRepeat);
            repeat = kMaxRepeat;
        }
        // One call now, the others queued one at a time behind it, so that
        // the queue never holds more than one copy.
        const std::uint32_t end = CommandEnd(call, pos);
        const std::string text(At(call, pos, end));
        KyoUnread(At(call, end, call.length));
        call.pos = call.length;
        if (repeat - 1 > 1) KyoUnread("CALL " + std::to_string(repeat - 1) + " " + text);
        else KyoUnread("CALL " + text);
        KyoUnread("CALL " + text);
        return;
    }
    const std::string name = ReadMacroName(call, pos, true);
    if (name.empty()) {
        call.pos = CommandEnd(call, pos);
        return;
    }
    if (k.iCallNesting >= kKyoMaxCallNesting) {
        // Macros that call each other many times over drop calls at this
        // depth again and again: only the first has a line.
        if (k.cMacroNestingLogged == 0) {
            LogF(10, "Kyo CALL %s: macro calls nested deeper than %i levels, the call is dropped (and every later one "
                 "so deep, without a line)", name.c_str(), kKyoMaxCallNesting);
            k.cMacroNestingLogged = 1;
        }
        call.pos = CommandEnd(call, pos);
        return;
    }
    KyoMacro* m = FindMacro(name);
    if (m == nullptr) m = LoadMacro(name);
    if (m == nullptr) {
        call.pos = CommandEnd(call, pos);
        return;
    }
    const std::uint32_t count = ReadParameters(call, pos, *m);
    call.pos = CommandEnd(call, pos);
    KyoUnread(At(call, call.pos, call.length));
    call.pos = call.length;
    ++k.iCallNesting;
    if (k.iAmcrValue <= -1) {
        KyoUnread("CMNT TSEXITMACRO;");
        ++k.iMacroDepth;
    } else {
        // The depth the auto macro does not count is counted all the same.
        KyoUnread("CMNT TSEXITCALL;");
        if (autoMacro) {
            k.cPageHasContentSaved = k.cPageHasContent;
            // The recording of the auto macro ends behind the macro.
            std::string trailer = "EXIT,E;";
            PclWriter w(trailer);
            w.Macro().MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
            w.Byte('!').Byte(k.cCommandChar).Raw("! tovarin;");
            KyoUnread(trailer);
        }
    }
    std::string uom = "UOM(";
    PclWriter(uom).Number(k.iDotResolution).Raw(");");
    KyoUnread(uom);
    const std::string expanded = ExpandMacroText(*m, count);
    KyoUnread(expanded);
    k.iMacroExpandedBytes += expanded.size();
    if (autoMacro && k.iAmcrValue >= 0) {
        const char unit = k.cUnitStack[0];
        // The auto macro is recorded into macro 18762, HP-GL/2 set up, the
        // margins set again in the unit.
        std::string header = "EXIT,E;";
        PclWriter w(header);
        w.Macro().MacroId(18762);
        w.MacroControl(pcl_macro::kStartDefinition).EnterHpgl2().Raw("SP1;SC0,1.413,0,1.413,2;WU0;").EnterPcl();
        w.Byte('!').Byte(k.cCommandChar).Raw("! STM ").Number(num::Fixed(fConvertDeziDotsToValue(k.fAmcrTopMargin, unit), 2));
        w.Raw("; SLM ").Number(num::Fixed(fConvertDeziDotsToValue(k.fAmcrLeftMargin, unit), 2)).Byte(';');
        KyoUnread(header);
    }
}

void CloseNewestMacroFile() {
    if (Kyo().pMacroList != nullptr) CloseKyoMacroFile(Kyo().pMacroList->pMacroFile);
}

}  // namespace

void DeleteOneMacro(std::string_view name) {
    if (name.empty()) return;
    for (KyoMacro** link = &Kyo().pMacroList; *link != nullptr; link = &(*link)->next) {
        if (!EqualNoCase((*link)->cMacroName, name)) continue;
        KyoMacro* m = *link;
        *link = m->next;
        ts_destroy(m);
        return;
    }
}

void KyoMcro(KyoCall& call) {
    KYO& k = Kyo();
    std::uint32_t pos = call.pos + 4;
    pos += SkipBlank(At(call, pos, call.length));
    const std::string name = ReadMacroName(call, pos, true);
    if (name.empty()) {
        call.pos = CommandEnd(call, pos);
        return;
    }
    DeleteOneMacro(name);
    auto* m = ts_create<KyoMacro>();
    if (m == nullptr) {
        DebugInLogFile("MALLOC Error KYO MCRO", 10);
        call.pos = CommandEnd(call, pos);
        return;
    }
    m->next = k.pMacroList;
    k.pMacroList = m;
    while (pos < call.length && call.data[pos] == ' ') ++pos;
    if (pos < call.length && call.data[pos] == ',') {
        ++pos;
        while (pos < call.length && call.data[pos] == ' ') ++pos;
    }
    if (pos < call.length && call.data[pos] != ',' && call.data[pos] != ';') m->cParamMark = static_cast<char>(call.data[pos]);
    std::memcpy(m->cMacroName, name.c_str(), name.size() + 1);
    if (k.cDontStoreMacros != 1) {
        m->pMacroFile = OpenWriteJeidaMAcro(name);
        if (m->pMacroFile != nullptr) WriteJeidaMark(m->pMacroFile, m->cParamMark);
    }
    k.cSubState = 1;
    call.pos = CommandEnd(call, pos);
}

void KyoRecordMacroStep(KyoCall& call) {
    KYO& k = Kyo();
    std::uint32_t i = call.pos;
    while (i < call.length && call.data[i] <= 0x20 && call.data[i] != 0x1B) ++i;
    const std::string_view word = At(call, i, std::min(call.length, i + 4));
    if (WordAt(word, 0, "ENDM")) {
        call.pos = CommandEnd(call, i);
        k.cSubState = 0;
        CloseNewestMacroFile();
        return;
    }
    if (WordAt(word, 0, "MCRO") || (k.cDelmStopsMacroRecording == 1 && WordAt(word, 0, "DELM"))) {
        // The recording ends and the command is read as one.
        k.cSubState = 0;
        CloseNewestMacroFile();
        call.pos = i;
        if (WordAt(word, 0, "MCRO")) KyoMcro(call);
        else KyoDelm(call);
        return;
    }
    if (i < call.length && call.data[i] == 0x1B) {
        // A PCL escape sequence is not recorded.
        std::uint32_t j = i + 1;
        if (j < call.length && (call.data[j] == '9' || call.data[j] == '=' || (call.data[j] >= 0x40 && call.data[j] <= 0x5A))) {
            call.pos = j + 1;
            return;
        }
        while (j < call.length && !(call.data[j] >= 0x40 && call.data[j] <= 0x5A)) ++j;
        call.pos = j < call.length ? j + 1 : call.length;
        return;
    }
    std::uint32_t end = CommandEnd(call, i);
    if (end == call.pos) end = call.length;  // nothing but blanks
    const std::string_view text = At(call, call.pos, end);
    call.pos = end;
    KyoMacro* m = k.pMacroList;
    if (m == nullptr || text.empty()) return;
    if (!AppendToBody(*m, text)) return;
    if (m->pMacroFile != nullptr) std::fwrite(text.data(), 1, text.size(), m->pMacroFile);
}

void KyoCallMacro(KyoCall& call) { ExpandCall(call, call.pos + 4, false); }

void KyoDelm(KyoCall& call) {
    std::uint32_t pos = call.pos + 4;
    pos += SkipBlank(At(call, pos, call.length));
    const std::string name = ReadMacroName(call, pos, false);
    DeleteOneMacro(name);
    call.pos = CommandEnd(call, pos);
}

void KyoDam(KyoCall& call) {
    KYO& k = Kyo();
    call.PutPcl([](PclWriter& w) { w.MacroControl(pcl_macro::kDeleteAll); });
    while (k.pMacroList != nullptr) {
        KyoMacro* m = k.pMacroList;
        k.pMacroList = m->next;
        ts_destroy(m);
    }
    KyoConsumeCommand(call);
}

void KyoAmcr(KyoCall& call) {
    KYO& k = Kyo();
    std::uint32_t pos = call.pos + 4;
    pos += SkipBlank(At(call, pos, call.length));
    const char letter = pos < call.length ? UpperForNoCase(static_cast<char>(call.data[pos])) : '\0';
    if (letter == 'D') {
        call.PutPcl([](PclWriter& w) { w.MacroControl(pcl_macro::kDisableOverlay); });
        RemoveAMCR_File();
        call.pos = CommandEnd(call, pos);
        return;
    }
    if (letter != 'E' && letter != 'T') {
        call.pos = CommandEnd(call, pos);
        return;
    }
    std::uint32_t p = pos;
    while (p < call.length && call.data[p] != ',' && call.data[p] != ';') ++p;
    if (p >= call.length || call.data[p] != ',') {
        // No value and no name: nothing to arm.
        call.pos = CommandEnd(call, pos);
        return;
    }
    ++p;
    p += SkipBlank(At(call, p, call.length));
    char number[16] = {};
    for (std::uint32_t j = 0; j + 1 < sizeof number && p + j < call.length; ++j) number[j] = static_cast<char>(call.data[p + j]);
    k.iAmcrValue = ts_atoi(number);
    StoreAMCRValueToFile();
    ExpandCall(call, p, true);
}

void KyoCmnt(KyoCall& call) {
    KYO& k = Kyo();
    std::uint32_t p = call.pos + 4;
    p += SkipBlank(At(call, p, call.length));
    const std::uint32_t start = p;
    const std::string_view text = At(call, p, call.length);
    if (text.starts_with("TSEXITMACRO")) {
        // A marker the job writes itself never takes the depth below 0,
        // which would keep RES from working for the rest of the job.
        if (k.iMacroDepth > 0) --k.iMacroDepth;
        if (k.iCallNesting > 0) --k.iCallNesting;
        if (k.cPushCursorFix == 1 && k.iCursorPushCount > 0 && k.iMacroDepth == 0) {
            while (k.iCursorPushCount > 0) {
                --k.iCursorPushCount;
                call.PutPcl([](PclWriter& w) { w.PopCursor(); });
            }
        }
    } else if (text.starts_with("TSEXITCALL")) {
        if (k.iCallNesting > 0) --k.iCallNesting;
    }
    if (p < call.length && (call.data[p] == '"' || call.data[p] == '\'')) {
        const std::uint8_t quote = call.data[p++];
        bool inner = false;
        while (p < call.length && call.data[p] >= 0x20) {
            if (call.data[p] == quote) {
                if (inner) {
                    inner = false;
                } else {
                    std::uint32_t q = p + 1;
                    while (q < call.length && call.data[q] == ' ') ++q;
                    if (q < call.length && call.data[q] == ';') {
                        p = q;
                        break;
                    }
                    inner = true;
                }
            }
            ++p;
        }
    }
    // A comment ends only at a semicolon, over as many lines as it takes.
    while (p < call.length) {
        p += KyoSkipToSemicolon(call.data, p, call.length);
        if (p > 0 && call.data[p - 1] == ';') break;
    }
    if (p >= call.length && (p == 0 || call.data[p - 1] != ';') && !call.inputSpent && p - start > 4) {
        // The comment goes on in the next buffer.
        call.pos = call.length;
        KyoUnread("CMNT ");
        return;
    }
    call.pos = p;
}

void KyoTovarin(KyoCall& call) {
    Kyo().cPageHasContent = Kyo().cPageHasContentSaved;
    KyoConsumeCommand(call);
}

}  // namespace qor
