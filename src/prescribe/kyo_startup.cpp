// Start-up settings of the section [PRESCRIBE]: the first call of a job, the
// values every reset reads again, the stream initialisation of RES and JOBS,
// and the page size and resolution taken out of an init text.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "pcl/command_state_services.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_work.h"
#include "triggers/command_language.h"

namespace qor {

namespace {

constexpr const char* kSection = "PRESCRIBE";
constexpr std::uint32_t kValueSize = 510;

// The built-in init text, kept with its hex escapes as configured texts are.
constexpr const char* kBuiltInInit =
    "\\x1B%-12345X@PJL JOB NAME=\"ZIRN - Prescribe\"\\x0A@PJL SET RESOLUTION=600\\x0A@PJL ENTER "
    "LANGUAGE=PCL\\x0A\\x1BE\\x1B&aP\\x1B&n6WdPlain\\x1B*t300R\\x1B&l26aO\\x1B(10U\\x1B(sp10hsb4099T"
    "\\x1B&ll18.5c1e6D\\x1B&a120vH\\x1B*vT\\x1B&k2G";

using Value = Text<kValueSize>;

Value Key(const char* key) {
    Value v;
    GetIniSetting(1, Command_FileName.c_str(), kSection, key, v.data(), kValueSize);
    return v;
}

// The keys that every reset reads again (the stream initialisation reads
// most of them twice).
enum class Kept : std::uint8_t {
    Init,
    InitUnit,
    SymbolSet,
    UpperSymbolSet,
    TopMargin,
    TopMarginAmcr,
    LeftMargin,
    LeftMarginAmcr,
    FontMode,
    DefaultFontNumber,
    HpOzHmiMode,
    Count
};
constexpr const char* kKeptNames[] = {"PRE_INIT",          "PRE_INIT_UNIT",      "PRE_SYMBOLSET",
                                      "PRE_7BITUPPERSYMBOLSET", "PRE_TOPMARGIN", "PRE_TOPMARGINAMCR",
                                      "PRE_LEFTMARGIN",    "PRE_LEFTMARGINAMCR", "PRE_FTMD",
                                      "pre_DEFAULTFONTNUMBER", "PRE_HP_OZ_HMI_MODE"};
static_assert(std::size(kKeptNames) == static_cast<std::size_t>(Kept::Count));

// Their answers, kept while the INI handler holds the configuration file
// unchanged (HeldIniStamp): a job with many resets would otherwise ask the
// handler for the same keys thousands of times. A lookup traced at level 102
// is always asked, so that the trace shows it. They are kept in the
// emulation's workspace.
static_assert(kyo_work::kKeptKeys == static_cast<std::size_t>(Kept::Count));

// Inside a group of keys read one after the other, with nothing in between
// that asks the handler, the handler's stamp is checked once: only a key
// read from the handler can change what it holds.
kyo_work::StampGroup& Group() { return KyoWorkspace().stampGroup; }

class KeyGroup {
public:
    KeyGroup() { ++Group().depth; }
    ~KeyGroup() {
        if (--Group().depth == 0) Group().checked = false;
    }
    KeyGroup(const KeyGroup&) = delete;
    KeyGroup& operator=(const KeyGroup&) = delete;
};

std::uint64_t HeldStamp(kyo_work::StampGroup& group) {
    if (group.depth != 0 && group.checked) return group.stamp;
    const std::uint64_t stamp = HeldIniStamp(Command_FileName.c_str());
    if (group.depth != 0) {
        group.checked = true;
        group.stamp = stamp;
    }
    return stamp;
}

const Value& Key(Kept which) {
    const auto i = static_cast<std::size_t>(which);
    const std::uint32_t bit = std::uint32_t{1} << i;
    KyoWork& work = KyoWorkspace();
    kyo_work::KeptAnswers& kept = work.answers;
    kyo_work::StampGroup& group = work.stampGroup;
    const bool traced = LogLevelActive(102);
    if (!traced && (kept.known & bit) != 0 && HeldStamp(group) == kept.stamp) return kept.values[i];
    Value& v = kept.values[i];
    GetIniSetting(1, Command_FileName.c_str(), kSection, kKeptNames[i], v.data(), kValueSize);
    group.checked = false;
    const std::uint64_t stamp = traced ? 0 : HeldStamp(group);
    if (stamp == 0) {
        kept.known &= ~bit;
    } else if (stamp != kept.stamp) {
        kept.stamp = stamp;
        kept.known = bit;
    } else {
        kept.known |= bit;
    }
    return v;
}

// A handler started for the start-up values alone ends with them, and so
// would the answers kept by its stamp: its keys are read straight into
// scratch, and the workspace (which a job without PRESCRIBE never needs)
// is not made for them.
const Value& Key(Kept which, Value* scratch) {
    if (scratch == nullptr) return Key(which);
    GetIniSetting(1, Command_FileName.c_str(), kSection, kKeptNames[static_cast<std::size_t>(which)], scratch->data(),
                  kValueSize);
    return *scratch;
}

void Switch(std::uint8_t& field, const char* key) { GetKeyOnOff(&field, kSection, key); }

bool AboveZero(const Value& v) { return ts_atoi(v.c_str()) > 0; }

void HexIn(Value& v) { ConvertFromHexToAscii(1, v.data()); }

// The selection of the configured symbol set, made once for each set: every
// reset writes it twice.
const std::string& SymbolSetSelection(std::int32_t id) {
    KyoWork& work = KyoWorkspace();
    std::int32_t& keptId = work.symbolSetId;
    std::string& kept = work.symbolSet;
    if (kept.empty() || keptId != id) {
        kept.clear();
        PclWriter(kept).SymbolSet(id / 32, static_cast<char>(id % 32 + 64));
        keptId = id;
    }
    return kept;
}

// PRE_INIT with its hex escapes converted, as the whole field: every reset
// converts the same text again. The variables in it are replaced afresh.
const Value& ConvertedInit(const Value& raw) {
    kyo_work::ConvertedValue& kept = KyoWorkspace().init;
    if (!kept.made || std::memcmp(kept.raw.buf, raw.buf, sizeof raw.buf) != 0) {
        kept.raw = raw;
        kept.converted = raw;
        HexIn(kept.converted);
        kept.made = true;
    }
    return kept.converted;
}

// PRE_INIT, or the built-in text with its top margin and first line; hex
// escapes converted and variables replaced.
Value InitText() {
    const Value& raw = Key(Kept::Init);
    Value text;
    if (!raw.empty()) {
        text = ConvertedInit(raw);
    } else {
        text = raw;  // the bytes behind the text as the field holds them
        text = kBuiltInInit;
        Kyo().fTopMargin = 283.0f;
        Kyo().fCursorY = 403.0f;
        HexIn(text);
    }
    ReplaceVariablesInString(text.data(), 0, kValueSize);
    return text;
}

// The upper symbol set as configured and with its hex escapes converted:
// every reset reads the same value again (scratch: see Key).
void UpperSymbolSet(Value* scratch = nullptr) {
    const Value& value = Key(Kept::UpperSymbolSet, scratch);
    if (value.empty()) return;
    Value direct;
    const Value* converted = &direct;
    if (scratch != nullptr) {
        direct = value.c_str();
        HexIn(direct);
    } else {
        kyo_work::ConvertedValue& upper = KyoWorkspace().upperSymbolSet;
        if (upper.raw.empty() || std::strcmp(upper.raw.c_str(), value.c_str()) != 0) {
            upper.raw = value.c_str();
            upper.converted = value.c_str();
            HexIn(upper.converted);
        }
        converted = &upper.converted;
    }
    const Value& v = *converted;
    if (v.empty() || v.size() > 19) return;
    // The selection is read again behind the byte it prints; a byte of 128 or
    // above in it would be printed through it once more, without end.
    for (const char c : std::string_view(v)) {
        if (static_cast<std::uint8_t>(c) >= 128) {
            DebugInLogFile("PRE_7BITUPPERSYMBOLSET holds a byte above 127: ignored", 10);
            return;
        }
    }
    std::memcpy(Kyo().cUpperSymbolSet, v.c_str(), v.size() + 1);
}

}  // namespace

bool KyoConfiguredInitText(Text<510>& text) {
    if (Command_FileName.empty()) return false;
    const Value& value = Key(Kept::Init);
    if (value.empty()) return false;
    // The same text comes at every RPF without a saved font: converted once.
    kyo_work::ConvertedValue& init = KyoWorkspace().configuredInit;
    if (init.raw.empty() || std::strcmp(init.raw.c_str(), value.c_str()) != 0) {
        init.raw = value.c_str();
        init.converted = value.c_str();
        HexIn(init.converted);
    }
    text = init.converted.c_str();
    return true;
}

std::string KyoBuiltInInitText() {
    Value text;
    text = kBuiltInInit;
    HexIn(text);
    return text.str();
}

bool KyoFirstCallSettings(KyoCall& call) {
    KYO& k = Kyo();
    Switch(k.cEraseAll, "PRE_ERASEALL");
    if (k.cEraseAll == 1) {
        k.cJobState = 0;
        return true;
    }
    const Value init = InitText();
    GetFontDetailsOutOfString(init);
    call.Put(init);
    TestForPJL_Resolution(init);
    TestForPaperSize(init);
    Switch(k.cQueueDedicatedFrpoFile, "PRE_QUEUEDEDICATEDFPROFILE");
    Switch(k.cPerformPageCommands, "PRE_PERFORM_PAGE_COMMANDS");
    Switch(k.cPushCursorFix, "PRE_PUSHCURSORFIX");
    Switch(k.cWriteOut, "PRE_WRITEOUT");
    Switch(k.cFormFeedMode, "PRE_FORMFEEDMODE");
    Switch(k.cDelmStopsMacroRecording, "PRE_DELM_STOPSMACRORECODRING");
    Switch(k.cIgnoreBottomMargin, "PRE_IGNOREBOTTOMMARGIN");
    Switch(k.cDontStoreMacros, "PRE_DONTSTOREMACROS");
    if (k.fXMove == 0.0f) {
        const float v = ts_atof_kyo(Key("PRE_XMOVE"));
        if (v != 0.0f) {
            k.fXMove = v;
            call.PutPcl([&](PclWriter& w) { w.Page().LeftOffset(num::Fixed(v, 1)); });
        }
    }
    k.fXMoveInit = k.fXMove;
    if (k.fYMove == 0.0f) {
        const float v = ts_atof_kyo(Key("PRE_YMOVE"));
        if (v != 0.0f) {
            k.fYMove = v;
            call.PutPcl([&](PclWriter& w) { w.Page().TopOffset(num::Fixed(v, 1)); });
        }
    }
    k.fYMoveInit = k.fYMove;
    if (k.fXMoveLandscape == 0.0f) {
        const float v = ts_atof_kyo(Key("PRE_XMOVE_LANDSCAPE"));
        if (v != 0.0f) k.fXMoveLandscape = v;
    }
    k.fXMoveLandscapeInit = k.fXMoveLandscape;
    if (k.fYMoveLandscape == 0.0f) {
        const float v = ts_atof_kyo(Key("PRE_YMOVE_LANDSCAPE"));
        if (v != 0.0f) k.fYMoveLandscape = v;
    }
    k.fYMoveLandscapeInit = k.fYMoveLandscape;
    if (k.fXMoveLandscape == 0.0f && k.fYMoveLandscape == 0.0f) {
        k.fYMoveLandscape = k.fYMoveLandscapeInit = k.fYMoveInit;
        k.fXMoveLandscape = k.fXMoveLandscapeInit = k.fXMoveInit;
    }
    if (k.fXScalePercent == 100.0f) {
        const Value v = Key("PRE_XSCALE");
        if (AboveZero(v)) k.fXScalePercent = ts_atof_kyo(v);
    }
    k.fXScalePercentInit = k.fXScalePercent;
    if (k.fYScalePercent == 100.0f) {
        const Value v = Key("PRE_YSCALE");
        if (AboveZero(v)) k.fYScalePercent = ts_atof_kyo(v);
    }
    k.fYScalePercentInit = k.fYScalePercent;
    if (const Value v = Key("PRE_SWISS"); AboveZero(v)) k.iSwissTypeface = ts_atoi(v.c_str());
    if (const Value v = Key("PRE_DUTCH"); AboveZero(v)) k.iDutchTypeface = ts_atoi(v.c_str());
    if (const Value v = Key("PRE_INIT_UOM"); AboveZero(v)) k.iDotResolution = static_cast<std::uint32_t>(ts_atoi(v.c_str()));
    ReadInifileStartupValues(&call, 1);
    ReadAMCRValueFromFile();
    ReadFRPOSettings(&call);
    if (PrescribeParse().PRESCRIBE != 1) return false;
    Switch(k.cStoreFonts, "PRE_STOREFONTS");
    Switch(k.cCompressFontsBySize, "PRE_COMPRESSFONTSBYSIZE");
    if (k.cStoreFonts == 1) ReadFontsToKeepTheminMemory();
    return true;
}

void KyoFirstBlockStartText(KyoCall& call) {
    if (Command_FileName.empty()) return;
    Value text = Key("PRE_INIT_AT_FIRST_!R!");
    if (text.empty()) return;
    HexIn(text);
    call.Put(text);
    GetFontDetailsOutOfString(text);
}

void ReadInifileStartupValues(KyoCall* output, std::uint8_t mode) {
    if (!KyoStateMade() || Command_FileName.empty()) return;
    KYO& k = Kyo();
    const bool own = !JobConfigurationOpen();
    // A handler of its own holds the file once its first key is read (the
    // start and the end of every cycle read them so).
    char ownUnit[kValueSize];
    if (own) {
        if (StartIniHandler("") == 0) return;
        GetIniSetting(1, Command_FileName.c_str(), kSection, kKeptNames[static_cast<std::size_t>(Kept::InitUnit)],
                      ownUnit, kValueSize);
    }
    // A configuration without the section sets none of them: every reset of
    // a job without PRESCRIBE would ask for them all (a traced lookup is
    // always asked, so that the trace shows it).
    if (!LogLevelActive(101) && HeldIniLacksSection(Command_FileName.c_str(), kSection)) {
        if (own) ExitIniHandler();
        return;
    }
    {
        std::optional<KeyGroup> group;
        if (!own) group.emplace();
        Value scratch;
        Value* const direct = own ? &scratch : nullptr;
        if (const char* unit = own ? ownUnit : Key(Kept::InitUnit).c_str(); unit[0] != '\0') {
            const char c = UpperForNoCase(unit[0]);
            if (c == 'I' || c == 'C' || c == 'P' || c == 'D') k.cUnitStack[0] = c;
        }
        if (const Value& v = Key(Kept::SymbolSet, direct); AboveZero(v)) {
            k.iActualSymbolSet = ts_atoi(v.c_str());
            if (mode == 1 && output != nullptr) {
                const std::string& selection = SymbolSetSelection(k.iActualSymbolSet);
                output->Put(selection);
                ExchangeFontSetSequence(selection);
            }
        }
        UpperSymbolSet(direct);
        if (const Value& v = Key(Kept::TopMargin, direct); !v.empty())
            k.fTopMargin = k.fDefaultTopMargin = ts_atof_kyo(v);
        if (const Value& v = Key(Kept::TopMarginAmcr, direct); !v.empty()) k.fAmcrTopMargin = ts_atof_kyo(v);
        if (const Value& v = Key(Kept::LeftMargin, direct); !v.empty())
            k.fLeftMargin = k.fDefaultLeftMargin = ts_atof_kyo(v);
        if (const Value& v = Key(Kept::LeftMarginAmcr, direct); !v.empty()) k.fAmcrLeftMargin = ts_atof_kyo(v);
        if (const Value& v = Key(Kept::FontMode, direct); !v.empty()) {
            const std::int32_t n = ts_atoi(v.c_str());
            if (n >= 0 && n <= 15) k.iFontModeFlags = n;
        }
        if (const Value& v = Key(Kept::DefaultFontNumber, direct); AboveZero(v))
            k.iActualFontNumber = ts_atoi(v.c_str());
        if (const Value& v = Key(Kept::HpOzHmiMode, direct); !v.empty()) {
            if (EqualNoCase(v.c_str(), "OFF")) k.cHpOzHmiMode = 0;
            else if (EqualNoCase(v.c_str(), "ON")) k.cHpOzHmiMode = 1;
        }
    }
    if (own) ExitIniHandler();
}

void DoInitalizeDataStream(KyoCall& call) {
    KYO& k = Kyo();
    const std::int32_t amcr = k.iAmcrValue;
    const Value work = InitText();
    GetFontDetailsOutOfString(work);
    const std::string_view text = work;
    if (k.iStapleSelection == 0) {
        call.Put(text);
    } else {
        call.Put(kUel);
        std::string key = "PRE_STAPLE";
        PclWriter(key).Number(k.iStapleSelection);
        Value staple = Key(key.c_str());
        HexIn(staple);
        ReplaceVariablesInString(staple.data(), 0, kValueSize);
        const std::int32_t n = ts_atoi(staple.c_str());
        if (n > 0) {
            char line[255] = {};
            GetStaplePJLCommand(line, sizeof line, n + 2);
            call.Put(line);
        }
        const std::size_t uel = text.find(kUel);
        call.Put(uel == std::string_view::npos ? text : text.substr(uel + kUel.size()));
    }
    InitKyoDetailled(0);
    TestForPJL_Resolution(text);
    k.iAmcrValue = amcr;
    k.fXMove = k.fXMoveInit;
    k.fYMove = k.fYMoveInit;
    k.fYMoveLandscape = k.fYMoveLandscapeInit;
    k.fXMoveLandscape = k.fXMoveLandscapeInit;
    k.fXScalePercent = k.fXScalePercentInit;
    k.fYScalePercent = k.fYScalePercentInit;
    if (const Value& v = Key(Kept::SymbolSet); AboveZero(v)) {
        k.iActualSymbolSet = ts_atoi(v.c_str());
        const std::string& selection = SymbolSetSelection(k.iActualSymbolSet);
        call.Put(selection);
        ExchangeFontSetSequence(selection);
    }
    UpperSymbolSet();
    call.PutPcl([&](PclWriter& w) { w.Page().LeftOffset(num::Fixed(k.fXMove, 1)).TopOffset(num::Fixed(k.fYMove, 1)); });
    ReadInifileStartupValues(&call, 1);
    ReadFRPOSettings(&call);
    PrescribeParse().PRESCRIBE = 1;
    ReadFontsToKeepTheminMemory();
    call.Put(DoInitHPGL2());
}

void TestForPaperSize(std::string_view text) {
    for (std::size_t at = text.find("&l"); at != std::string_view::npos; at = text.find("&l", at + 2)) {
        if (at == 0 || text[at - 1] != kEsc) continue;
        std::size_t i = at + 2;
        while (i < text.size()) {
            char number[16] = {};
            for (std::size_t j = 0; j + 1 < sizeof number && i + j < text.size(); ++j) number[j] = text[i + j];
            const std::int32_t n = ts_atoi(number);
            while (i < text.size() && (text[i] < 0x41 || text[i] > 0x7A)) ++i;
            if (i >= text.size()) break;
            const char letter = text[i++];
            if ((letter == 'a' || letter == 'A') && n > 0) {
                Kyo().iPclPageSize = n;
                break;
            }
            if (letter <= 0x60) break;  // an upper-case final ends the sequence
        }
    }
}

void TestForPJL_Resolution(std::string_view text) {
    const std::size_t at = text.find("@PJL SET RESOLUTION");
    if (at == std::string_view::npos) return;
    const std::size_t eq = text.find('=', at);
    if (eq == std::string_view::npos) return;
    char number[16] = {};
    for (std::size_t j = 0; j + 1 < sizeof number && eq + 1 + j < text.size(); ++j) number[j] = text[eq + 1 + j];
    const std::int32_t n = ts_atoi(number);
    if (n == 300 || n == 600) Kyo().iRasterResolution = n;
}

}  // namespace qor
