// FRPO: permanent printer parameters. Each FRPO command writes its parameter
// into the section [FRPO] of a settings file in the working directory; the
// whole file is applied at the first call of every job and at every stream
// initialisation, each parameter turned into PCL or into a setting of the
// emulation.
#include "prescribe/kyo_frpo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/file_helpers.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "pcl/command_state_services.h"
#include "prescribe/frpo_overlay.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_layout.h"

namespace qor {

namespace {

constexpr const char* kSection = "FRPO";
constexpr std::size_t kMostPath = 255;
// A longer value in an FRPO command leaves the file as it is.
constexpr std::size_t kMostValue = 253;
// More parameters than the table has many times over: a file beyond it is
// not read further.
constexpr std::size_t kMostNames = 1000;

using Value = Text<510>;

// The groups applied once per application, even when the file holds both
// (or all three) of their names.
enum Group : unsigned {
    kTopMargin = 1,     // A1, A2
    kTypeface = 2,      // C5, C2, C3
    kPitch = 4,         // U2, U3
    kPitchOnly = 8,     // U8, U9
    kLinesPerInch = 16  // U0, U1
};

FrpoOverlay& Overlay() { return FrpoOverlayOfCycle(); }


std::string KeyOf(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string key(name);
    for (char& c : key) c = UpperForNoCase(c);
    return key;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The overlay of the file; one of another file with changes is stored first.
FrpoOverlay& OverlayOf(const std::string& path) {
    if (Overlay().path != path) {
        StoreFrpoSettings();
        Overlay().path = path;
    }
    return Overlay();
}

// Reads the file's section again when the file is another than the one read.
void Refresh(FrpoOverlay& o) {
    struct stat st {};
    const bool exists = ::stat(o.path.c_str(), &st) == 0;
    if (o.loaded && exists == o.exists && (!exists || SameFile(st, o.identity))) return;
    o.loaded = true;
    o.exists = exists;
    o.identity = st;
    o.file.clear();
    o.fileByKey.clear();
    if (!exists) return;
    std::vector<IniKeyLine> lines;
    ReadIniSectionLines(o.path.c_str(), kSection, lines);
    for (IniKeyLine& l : lines) {
        FrpoLine line{l.name, KeyOf(l.name), std::move(l.value), l.listed};
        // A lookup gives no value longer than its field (logged as it logs).
        if (line.value.size() >= Value().capacity()) {
            DebugInLogFile("cText in GetNextSetting 3 too long", 10);
            line.value.clear();
        }
        o.fileByKey[line.key].push_back(o.file.size());
        o.file.push_back(std::move(line));
    }
}

// One application of the file or of one setting.
struct Application {
    KyoCall* output;
    FrpoOverlay* view = nullptr;  // null without a file name
    unsigned applied = 0;
    // The symbol set of U6 and U7; written at the end when not 0.
    std::int64_t symbolSet = 0;
};

// Whether the lines of the file's name count: its own, not those the job's
// settings replaced or FRPO INIT removed.
bool FileLineCounts(const FrpoOverlay& o, const FrpoLine& line) {
    return !o.removed && o.byKey.find(line.key) == o.byKey.end();
}

// The values of the lines a lookup of the name finds, in the order of the
// section. A name that ends with a blank finds only lines of that name.
std::vector<const std::string*> Lookup(const FrpoOverlay& o, std::string_view asked) {
    std::vector<const std::string*> values;
    if (!asked.empty() && asked.back() == ' ') {
        for (const FrpoLine& line : o.file)
            if (!o.removed && EqualNoCase(line.name, asked) && FileLineCounts(o, line)) values.push_back(&line.value);
        return values;
    }
    const std::string key = KeyOf(asked);
    if (const auto set = o.byKey.find(key); set != o.byKey.end()) {
        if (set->second->present) values.push_back(&set->second->line.readBack);
        return values;
    }
    if (o.removed) return values;
    if (const auto found = o.fileByKey.find(key); found != o.fileByKey.end())
        for (const std::size_t i : found->second) values.push_back(&o.file[i].value);
    return values;
}

void Put(Application& a, std::string_view text) {
    if (a.output != nullptr) a.output->Put(text);
}

// Writes PCL through write(PclWriter&) and puts it.
template <class Write>
void PutPcl(Application& a, Write write) {
    std::string text;
    PclWriter w(text);
    write(w);
    Put(a, text);
}

// A parameter of the settings; empty when it (or the file) is missing.
Value FromFile(const Application& a, const char* name) {
    Value v;
    if (a.view == nullptr) return v;
    const std::vector<const std::string*> values = Lookup(*a.view, name);
    if (!values.empty()) v = *values.front();
    return v;
}

std::int32_t Int(std::string_view text) {
    Value v;
    v = text.substr(0, v.capacity() - 1);
    return ts_atoi(v.c_str());
}

// The value of the pair's name: the one in hand when it is that name, else
// the file's (a missing one counts 0).
std::int32_t IntOf(const Application& a, std::string_view name, std::string_view value, const char* want) {
    if (name == want) return Int(value);
    return ts_atoi(FromFile(a, want).c_str());
}
float LengthOf(const Application& a, std::string_view name, std::string_view value, const char* want) {
    if (name == want) return ts_atof_kyo(value);
    return ts_atof_kyo(FromFile(a, want));
}

bool Finite(float value, std::string_view name) {
    if (std::isfinite(value)) return true;
    LogF(10, "FRPO %.*s: a value out of range, ignored", static_cast<int>(name.size()), name.data());
    return false;
}

// U2/U3 and U8/U9: a pitch of whole characters per inch and hundredths.
void Pitch(Application& a, float whole, float hundredths, bool toFontState, std::string_view name) {
    const float pitch = whole + hundredths / 100.0f;
    if (!(pitch > 0.0f)) return;
    const float value = pitch * Kyo().fXScalePercent / 100.0f;
    if (!Finite(value, name)) return;
    std::string text;
    PclWriter(text).Font().Pitch(num::Fixed(value, 2));
    Put(a, text);
    if (toFontState) ExchangeFontSetSequence(text);
}

void PitchFromFile(Application& a) {
    a.applied |= kPitch;
    Pitch(a, static_cast<float>(ts_atoi(FromFile(a, "U2").c_str())),
          static_cast<float>(ts_atoi(FromFile(a, "U3").c_str())), true, "U2");
}

// A scale of exactly from becomes to.
void Rescale(float& scale, float from, float to) {
    if (scale == from) scale = to;
}

// Applies one parameter (its name upper-cased); false when the application
// ends at once (the emulation switched off).
bool Apply(Application& a, std::string_view name, std::string_view value) {
    KYO& k = Kyo();
    const std::int32_t n = Int(value);
    if (name == "A1" || name == "A2") {
        if ((a.applied & kTopMargin) != 0) return true;
        a.applied |= kTopMargin;
        const float inches = LengthOf(a, name, value, "A1") + LengthOf(a, name, value, "A2") / 100.0f;
        const float top = MyZoom(fConvertValueToDeziDots(inches, 'I'), 1);
        if (!Finite(top, name)) return true;
        k.fTopMargin = top;
        // A line as high as the top margin, the top margin one line, then
        // the line height of the text.
        PutPcl(a, [&](PclWriter& w) {
            if (top == 0.0f) w.Page().TopMargin(kNoValue);
            else
                w.Page().LineHeight(num::Fixed(top / 15.0f, 1)).TopMargin(1).LineHeight(
                    num::Fixed(static_cast<double>(k.fLineSpacing) * 0.0666666, 1));
        });
    } else if (name == "B8") {
        if (n == 300 || n == 600) PutPcl(a, [&](PclWriter& w) { w.RasterResolution(n); });
        else DebugInLogFile("Frpo Resoltion B8 not supported", 50);
    } else if (name == "C0") {
        if (n > 1) PutPcl(a, [&](PclWriter& w) { w.Page().Copies(n); });
    } else if (name == "C1") {
        k.iPrintDirection = n > 0 ? 90 : 0;
        k.iPageOrientation = 0;
        std::string text = DoInitHPGL2();
        DoSetMargins(text);
        Put(a, text);
    } else if (name == "C5" || name == "C2" || name == "C3") {
        if ((a.applied & kTypeface) != 0) return true;
        a.applied |= kTypeface;
        const std::int64_t typeface = std::int64_t{IntOf(a, name, value, "C5")} * 10000 +
                                      std::int64_t{IntOf(a, name, value, "C2")} * 100 + IntOf(a, name, value, "C3");
        if (typeface < 0 || typeface > 65535) {
            LogF(10, "FRPO typeface %lld is no typeface number, ignored", static_cast<long long>(typeface));
            return true;
        }
        std::string text;
        PclWriter(text).Font().Typeface(static_cast<unsigned>(typeface));
        Put(a, text);
        ExchangeFontSetSequence(text);
    } else if (name == "D1") {
        for (float* scale : {&k.fYScalePercent, &k.fXScalePercent}) {
            if (n == 0) Rescale(*scale, 98.0f, 100.0f);
            else Rescale(*scale, 100.0f, 98.0f);
        }
    } else if (name == "N4") {
        if (n >= 0 && n <= 2) PutPcl(a, [&](PclWriter& w) { w.Page().Duplex(n); });
    } else if (name == "P1") {
        if (n != 6) {
            DebugInLogFile("KYOCERA NOT IN HP EMULATION", 50);
            PrescribeParse().PRESCRIBE = 0;
            if (a.output != nullptr) a.output->out.Clear();
            return false;
        }
    } else if (name == "P2" || name == "P3") {
        PutPcl(a, [&](PclWriter& w) { w.LineTermination(n == 2 ? PclNum(2) : kNoValue); });
    } else if (name == "P9") {
        if (n >= 33 && n <= 99) k.cCommandChar = static_cast<char>(n);
    } else if (name == "R0") {
        if (n >= 1 && n <= 3) PutPcl(a, [&](PclWriter& w) { w.Page().OutputBin(n); });
    } else if (name == "R2" || name == "R7") {
        const std::int32_t code = SetKyoPageSize(n);
        if (code > 0) {
            PutPcl(a, [&](PclWriter& w) { w.Page().PageSize(code); });
            // The page size in force, as SPSZ keeps it.
            k.iPclPageSize = code;
        }
    } else if (name == "R3") {
        if (n == 1 || n == 3) {
            Rescale(k.fYScalePercent, 100.0f, 98.0f);
            Rescale(k.fXScalePercent, 100.0f, 98.0f);
        }
        // The pitch again, at the new scale.
        if (n == 3) PitchFromFile(a);
    } else if (name == "R4") {
        if (((n >= 0 && n <= 6) || n == 99) && !Command_FileName.empty()) {
            Text<40> key;
            std::string name = "PRE_PSRC";
            PclWriter(name).Number(static_cast<unsigned>(n));
            key = name;
            Value text;
            GetIniSetting(1, Command_FileName.c_str(), "PRESCRIBE", key.c_str(), text.data(),
                          static_cast<std::uint32_t>(text.capacity()));
            Put(a, text);
        }
    } else if (name == "U0" || name == "U1") {
        if ((a.applied & kLinesPerInch) != 0) return true;
        a.applied |= kLinesPerInch;
        const float lpi = static_cast<float>(IntOf(a, name, value, "U0")) +
                          static_cast<float>(IntOf(a, name, value, "U1")) / 100.0f;
        if (!(lpi > 0.0f)) return true;
        const float vmi = 48.0f / lpi * k.fYScalePercent / 100.0f;
        if (Finite(vmi, name)) PutPcl(a, [&](PclWriter& w) { w.Page().LineHeight(num::Fixed(vmi, 2)); });
    } else if (name == "U2" || name == "U3") {
        if ((a.applied & kPitch) != 0) return true;
        a.applied |= kPitch;
        Pitch(a, static_cast<float>(IntOf(a, name, value, "U2")), static_cast<float>(IntOf(a, name, value, "U3")),
              true, name);
    } else if (name == "U8" || name == "U9") {
        if ((a.applied & kPitchOnly) != 0) return true;
        a.applied |= kPitchOnly;
        Pitch(a, static_cast<float>(IntOf(a, name, value, "U8")), static_cast<float>(IntOf(a, name, value, "U9")),
              false, name);
    } else if (name == "U6" || name == "U7") {
        // Both are read together, so the order of the file does not matter:
        // U7 = 6 (Roman-8) wins, else U6 plus 100 for each step of U7 above 50.
        const std::int64_t u6 = IntOf(a, name, value, "U6");
        const std::int64_t u7 = IntOf(a, name, value, "U7");
        a.symbolSet = u7 == 6 ? 277 : u6 + (u7 > 50 ? 100 * (u7 - 50) : 0);
    }
    // H0, H9, T0, T9 and every other name: nothing.
    return true;
}

std::string Upper(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = UpperForNoCase(c);
    return s;
}

// The lines a listing of the section gives, in its order: the job's
// settings, newest first, then the file's own lines up to its first line
// that is no key line.
std::vector<std::string> Listing(const FrpoOverlay& o) {
    std::vector<std::string> names;
    for (const FrpoSetting& set : o.settings)
        if (set.present) names.push_back(set.line.name);
    if (!o.removed) {
        for (const FrpoLine& line : o.file) {
            if (!line.listed) break;
            if (FileLineCounts(o, line)) names.push_back(line.name);
        }
    }
    return names;
}

// While the job driver holds the configuration file open, the FRPO file's
// lookups and writes take its place in the one INI handler; the
// configuration comes back afterwards, for the lookups that name no file.
class KeepHeldConfiguration {
public:
    KeepHeldConfiguration() {
        if (PtrToIniHandler_struct != nullptr) held_ = PtrToIniHandler_struct->IniFileName.c_str();
    }
    ~KeepHeldConfiguration() {
        if (held_.empty() || PtrToIniHandler_struct == nullptr) return;
        if (held_ == PtrToIniHandler_struct->IniFileName.c_str()) return;
        GetIniSetting(0, held_.c_str(), nullptr, nullptr, nullptr, 0);
    }
    KeepHeldConfiguration(const KeepHeldConfiguration&) = delete;
    KeepHeldConfiguration& operator=(const KeepHeldConfiguration&) = delete;

private:
    std::string held_;
};

void ApplyAll(Application& a, std::string_view setting) {
    if (!setting.empty()) {
        const std::size_t eq = setting.find('=');
        const std::string name = Upper(setting.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : setting.substr(eq + 1);
        if (!Apply(a, name, value)) return;
    } else {
        if (a.view == nullptr) return;
        const FrpoOverlay& o = *a.view;
        if (o.settings.empty() && (o.removed || !o.exists)) return;
        std::vector<std::string> names = Listing(o);
        if (names.size() > kMostNames) {
            LogF(10, "FRPO file %s holds more than %zu parameters: the rest not applied", o.path.c_str(), kMostNames);
            names.resize(kMostNames);
        }
        // A name that stands more than once has a value for each line: the
        // one of as many lines further among those a lookup of it finds.
        std::unordered_map<std::string, std::size_t> seen;
        for (const std::string& written : names) {
            const std::string name = Upper(written);
            const std::size_t before = seen[name]++;
            Value value;
            const std::vector<const std::string*> values = Lookup(o, name);
            if (before < values.size()) value = *values[before];
            if (!Apply(a, name, value)) return;
        }
    }
    if (a.symbolSet == 0) return;
    if (a.symbolSet < 0 || a.symbolSet > std::numeric_limits<std::int32_t>::max()) {
        LogF(10, "FRPO symbol set %lld out of range, ignored", static_cast<long long>(a.symbolSet));
        return;
    }
    const auto id = static_cast<std::int32_t>(a.symbolSet);
    // The symbol set by its number: its value and letter.
    std::string text;
    PclWriter(text).Esc("(").Number(static_cast<unsigned>(id / 32)).Byte(static_cast<char>(id % 32 + 64));
    Put(a, text);
    Kyo().iActualSymbolSet = id;
    ExchangeFontSetSequence(text);
}

// A name FRPO can write as a key of its own: letters and digits.
bool PlainName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The file is rewritten through a temporary file and a rename; one that is a
// link or no plain file is left alone, so that a job never writes elsewhere.
bool WritableSettingsFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISREG(st.st_mode)) return true;
    LogF(10, "FRPO file %s is no plain file: not written", path.c_str());
    return false;
}

}  // namespace

std::string FrpoFileName() {
    std::string name = WorkingDirectory.c_str();
    const auto dir = static_cast<std::uint32_t>(name.size());
    name += "frpofile";
    if (KyoStateMade() && Kyo().cQueueDedicatedFrpoFile == 1) {
        const char* printer = GetPtrToVariable("#PRINTERNAME#", kKindVariable);
        name += '_';
        name += (printer != nullptr && printer[0] != '\0') ? printer : "NULL";
    }
    name += ".var";
    // The printer's name comes from the job's attributes: it names a file in
    // the working directory, never one elsewhere.
    const char illegal = Commands != nullptr && IllegalCharInFileName() ? IllegalCharInFileName() : '_';
    CheckFileName(name.data(), dir, nullptr, 1, illegal);
    if (name.size() > kMostPath) {
        LogF(10, "FRPO file name longer than %zu bytes: no FRPO file", kMostPath);
        return {};
    }
    return name;
}

void ReadFRPOSettings(KyoCall* output, std::string_view setting) {
    if (!KyoStateMade()) return;
    const std::string path = FrpoFileName();
    Application a{output};
    const bool own = !JobConfigurationOpen();
    if (own && StartIniHandler("") == 0) return;
    {
        std::optional<KeepHeldConfiguration> keep;
        if (!own) keep.emplace();
        if (!path.empty()) {
            FrpoOverlay& o = OverlayOf(path);
            Refresh(o);
            a.view = &o;
        }
        ApplyAll(a, setting);
    }
    if (own) ExitIniHandler();
}

void StoreFrpoSettings() {
    FrpoOverlay& o = Overlay();
    if (o.changed && !o.path.empty() && WritableSettingsFile(o.path)) {
        const bool own = PtrToIniHandler_struct == nullptr;
        if (!own || StartIniHandler("") != 0) {
            {
                std::optional<KeepHeldConfiguration> keep;
                if (!own) keep.emplace();
                // Other jobs of the printer write their settings too: the
                // job's go into the file as it is now, in one change.
                const SharedFileLock lock(o.path);
                if (o.removed && ::unlink(o.path.c_str()) != 0 && errno != ENOENT)
                    LogF(10, "FRPO file %s could not be removed, errno %u", o.path.c_str(),
                         static_cast<unsigned>(errno));
                std::vector<std::string> remove;
                std::vector<IniKeyLine> lines;
                for (const FrpoSetting& set : o.settings) {
                    remove.push_back(set.key);
                    if (set.present) lines.push_back(set.line);
                }
                if (!remove.empty() && ReplaceIniSectionKeys(o.path.c_str(), kSection, remove, lines) != 1 &&
                    !lines.empty())
                    LogF(10, "FRPO settings could not be written into %s", o.path.c_str());
            }
            if (own) ExitIniHandler();
        }
    }
    // The next job reads the file afresh.
    Overlay() = FrpoOverlay{};
}

void ReadFRPOSettings(KyoCall* output) { ReadFRPOSettings(output, {}); }

void KyoFrpo(KyoCall& call) {
    const std::uint32_t end = call.pos + KyoSkipToSemicolon(call.data, call.pos, call.length);
    if (!JobConfigurationOpen()) {
        call.pos = end;
        return;
    }
    KYO& k = Kyo();
    call.pos += 4;
    call.pos += SkipBlank(call.Rest());
    const std::uint32_t wordAt = std::min(call.pos, end);
    const std::string_view word(reinterpret_cast<const char*>(call.data) + wordAt,
                                std::min<std::uint32_t>(4, end - wordAt));
    const std::string path = FrpoFileName();
    if (EqualNoCase(word, "INIT")) {
        if (!path.empty()) {
            // The file goes at the job's end; the job's settings so far go now.
            FrpoOverlay& o = OverlayOf(path);
            o.removed = true;
            o.settings.clear();
            o.byKey.clear();
            o.changed = true;
        }
        call.pos = end;
        // With content on the page the command ends the page as PAGE does:
        // a PAGE; is read next, ahead of the rest of the data.
        if (k.cPageHasContent == 1 && call.data[end - 1] == ';') {
            std::string next = "PAGE;";
            next.append(reinterpret_cast<const char*>(call.data) + end, call.length - end);
            KyoUnread(next);
            call.pos = call.length;
        }
        return;
    }
    const std::size_t comma = word.find(',');
    call.pos = end;
    if (comma == std::string_view::npos) return;
    std::string_view name = word.substr(0, comma);
    while (!name.empty() && static_cast<std::uint8_t>(name.back()) <= 32) name.remove_suffix(1);
    std::uint32_t valueEnd = wordAt + static_cast<std::uint32_t>(comma) + 1;
    const std::uint32_t valueStart = valueEnd;
    while (valueEnd < end && call.data[valueEnd] != ';' && call.data[valueEnd] != '\n') ++valueEnd;
    const std::string value(reinterpret_cast<const char*>(call.data) + valueStart, valueEnd - valueStart);
    if (value.size() > kMostValue) {
        DebugInLogFile("FRPO value longer than 253 bytes: ignored", 50);
        return;
    }
    if (!PlainName(name)) {
        LogF(10, "FRPO parameter name '%.*s' refused", static_cast<int>(name.size()), name.data());
        return;
    }
    const std::string key(name);
    if (!path.empty() && WritableSettingsFile(path)) {
        // The old lines of the name go and its new line comes first, in the
        // job's settings: the file takes them at the job's end.
        IniKeyLine line;
        const bool prepared = PrepareIniKeyLine(key.c_str(), value.c_str(), line);
        if (!prepared) LogF(10, "FRPO %s could not be written into %s", key.c_str(), path.c_str());
        FrpoOverlay& o = OverlayOf(path);
        const std::string upper = KeyOf(key);
        if (const auto old = o.byKey.find(upper); old != o.byKey.end()) o.settings.erase(old->second);
        o.settings.push_front(FrpoSetting{upper, prepared, std::move(line)});
        o.byKey[upper] = o.settings.begin();
        o.changed = true;
    }
    ReadInifileStartupValues(&call, 1);
    ReadFRPOSettings(&call, key + "=" + value);
    PrescribeParse().PRESCRIBE = 1;
}

}  // namespace qor
