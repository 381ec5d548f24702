// The keys of a section for the embedded command language and the search
// items: HEXCONVERTION and HEXWRAPPER, REPORTLINES, QOR with the
// command-language keys, and the positioned-text modes.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "triggers/command_language.h"
#include "triggers/command_language_keys.h"
#include "triggers/command_syntax.h"
#include "triggers/triggers_fields.h"

namespace qor {

using namespace keys;

namespace {

// Both keys end in SetVariableFromKey with the same kind and an empty second text. HEXCONVERTION
// values are passed on as read, while the HEXWRAPPER value first has its variables and hex escapes
// replaced.
void ReadHexConversionKeys(const char* section) {
    char value[kValueSize];
    ForEachValue(section, "HEXCONVERTION", value, sizeof value, [&](char* v) {
        LogF(50, "  [%s] %s = %s", section, "HEXCONVERTION", v);
        SetVariableFromKey(v, "", kKindHexConversion, 0);
    });
    if (!ReadValue(section, "HEXWRAPPER", value, sizeof value)) return;
    // Variables go first, so that hex escapes brought in by a variable's text are converted by the
    // next step as well.
    ReplaceVariablesIn(value, sizeof value);
    ReplaceHexIn(value);
    TriggersParse().HEXWRAPPER = 1;
    // The fixed ending is joined to the resolved value: a value of AB is registered as
    // ABMyExitChar.
    std::string wrapper = std::string(value) + "MyExitChar";
    SetVariableFromKey(wrapper.c_str(), "", kKindHexConversion, 0);
}

// A 510-byte text of the command language, hex escapes replaced.
void ReadCommandText(const char* section, const char* key, Text510& field) {
    char value[kValueSize];
    // Without the key the field keeps what it held, so a text set earlier stays in force.
    if (!ReadValue(section, key, value, sizeof value)) return;
    ReplaceHexIn(value);
    field = value;
}

// The syntax check of the configured command; a string that fails it and does
// not end in '#' resets the command state.
void CheckConfiguredCommand(const char* checkedText) {
    const std::size_t n = std::strlen(checkedText);
    // The length test keeps an empty text from being read one byte before its start.
    const bool passedOver = n > 0 && checkedText[n - 1] == '#';
    // CheckSyntax is not given checkedText, which serves only for the '#' test; callers must have
    // stored the command in Qor_Command before. The check stands first in the condition, so it
    // also runs for a text ending in '#', whose failure is then ignored.
    if (CheckSyntax(kSyntaxSourceConfigured, static_cast<std::int8_t>(TriggersParse().QOR_Verbose), 1) == 0 &&
        !passedOver)
        QOR_InitDruckVars(0);
}

// Replaces the stored command rather than extending it; when the key is missing, both the command
// and the page mask stay as they are.
void ReadConfiguredCommand(const char* section) {
    char value[kValueSize];
    if (!ReadValue(section, "QOR_COMMAND", value, sizeof value)) return;
    if (TriggersParse().QOR_REPLACE_VARIABLES == 1) ReplaceVariablesIn(value, sizeof value);
    TriggersCommands().Qor_Command = value;
    // Cleared before the check, so that no bit set for an earlier command remains beside the new
    // one.
    TriggersParse().PageCommandMask = 0;
    CheckConfiguredCommand(value);
}

// Appends each value to the command that ReadConfiguredCommand left, and checks again after every
// piece, so an error in one addition can reset the state even if the earlier text passed.
void ReadCommandAdditions(const char* section) {
    char value[kValueSize];
    ForEachValue(section, "QOR_COMMAND_ADD", value, sizeof value, [&](char* v) {
        // The buffer size is named because v is a pointer here, and its sizeof would not give the
        // room behind it.
        if (TriggersParse().QOR_REPLACE_VARIABLES == 1) ReplaceVariablesIn(v, kValueSize);
        const std::size_t total = TriggersCommands().Qor_Command.size() + std::strlen(v);
        // The limit is on the joined length, tested before anything is appended: with 2000
        // characters stored, an addition of 47 gives 2047 and is taken, one of 48 gives 2048 and
        // is dropped. The return leaves only this call, so a shorter value that follows can still
        // fit.
        if (total > 2047) {
            DebugInLogFile("QOR_COMMAND_ADD in total larger 2 KBytes of data", 10);
            return;
        }
        LogF(50, "QOR_COMMAND_ADD: %s  len: %u", v, static_cast<unsigned>(total));
        TriggersCommands().Qor_Command += v;
        // Only the added piece is passed, so its own last character decides whether a failed check
        // is ignored.
        CheckConfiguredCommand(v);
    });
}

// Reads the keys that count once QOR is on. The order matters: the variable switch comes before
// the commands that use it, and the active switch and the copy factor come after them.
void ReadCommandLanguageSettings(const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "QOR_CMD_START_CHAR", value, sizeof value);
    // Only the first character of the value is used, and an empty value keeps the character
    // already set.
    if (value[0] != '\0') TriggersParse().QorStartChar = value[0];
    ReadIniStringSetting(Command_FileName.c_str(), section, "QOR_CMD_STOPP_CHAR", value, sizeof value);
    if (value[0] != '\0') TriggersParse().QorStopChar = value[0];
    GetKeyOnOff(&TriggersCommands().QOR_USE_QTY_FACTOR, section, "QOR_USE_QTY_FACTOR");
    if (ReadValue(section, "QOR_SEARCHCOMMANDINDATASTREAM", value, sizeof value)) {
        LogF(50, "  [%s] %s = ON", section, value);
        // The value is compared by its beginning and without regard to case; one that begins with
        // none of the three words leaves the setting unchanged.
        if (StartsNoCase(value, "ON")) {
            TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM = 1;
        } else if (StartsNoCase(value, "OFF")) {
            TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM = 0;
        } else if (StartsNoCase(value, "ALL")) {
            TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM = 2;
        }
    }
    ReadCommandText(section, "QOR_INIT_JOB", TriggersCommands().QOR_INIT_JOB);
    ReadCommandText(section, "QOR_EXIT_JOB", TriggersCommands().QOR_EXIT_JOB);
    ReadCommandText(section, "QOR_INIT_PCL", TriggersCommands().QOR_INIT_PCL);
    // The exit text is reached through a getter and a setter, so a copy is read, possibly
    // overwritten and stored back. Without the key the same text goes back.
    Text510 exitText = ExitPclText();
    ReadCommandText(section, "QOR_EXIT_PCL", exitText);
    SetExitPclText(exitText);
    if (!PostScriptJob()) ReadCommandText(section, "QOR_PAGEINIT_PCL", TriggersCommands().QOR_PAGEINIT_PCL);
    // Must be read before the command keys, as both readers below look at this switch to decide
    // whether variables are replaced.
    GetKeyOnOff(&TriggersParse().QOR_REPLACE_VARIABLES, section, "QOR_REPLACE_VARIABLES");
    ReadConfiguredCommand(section);
    ReadCommandAdditions(section);
    if (!PostScriptJob() && ReadValue(section, "QOR_CONT_PAGE_COUNTING", value, sizeof value)) {
        // ON records 1 and OFF records 0 under this name; any other value records nothing.
        if (StartsNoCase(value, "ON")) AddChangeIntVariable("#RESET_PAGECOUNT#", 1);
        else if (StartsNoCase(value, "OFF")) AddChangeIntVariable("#RESET_PAGECOUNT#", 0);
    }
    // Read after the commands, because a failed check sets this field back to 1 and would
    // otherwise undo the configured value.
    GetKeyOnOff(&TriggersParse().QOR_PerFormQOR_Command, section, "QOR_COMMAND_ACTIVE");
    if (ReadValue(section, "QOR_SET_COPYFACTOR", value, sizeof value)) {
        // Variables are replaced here whatever QOR_REPLACE_VARIABLES says, so the count may come
        // from a variable.
        ReplaceVariablesIn(value, sizeof value);
        const std::int32_t n = Number(value);
        // Zero and negative counts are ignored, leaving the copy count of the command as it was.
        if (n > 0) ChangeQORCopyFactor(n);
    }
}

}  // namespace


namespace {

// The key's value is stored under the fixed name #REPORTLINES#, without replacing variables in it;
// without the key no variable is set.
void ReadReportLinesKey(const char* section) {
    char value[kValueSize];
    if (ReadValue(section, "REPORTLINES", value, sizeof value)) {
        SetVariableFromKey("#REPORTLINES#", value, kKindVariableWithLength, 0);
    }
}

// QOR is the main switch: unless it is 1 after the read, none of the other command keys is looked
// at and the stored command is emptied, so a command from an earlier section does not live on.
void ReadCommandLanguageKeys(const char* section) {
    GetKeyOnOff(&TriggersCommands().QOR, section, "QOR");
    if (TriggersCommands().QOR == 1) {
        ReadCommandLanguageSettings(section);
        return;
    }
    // A value of 1 is kept; everything else is brought to 0.
    if (NoPrinting() != 1) SetNoPrinting(0);
    TriggersCommands().Qor_Command.clear();
}

void ReadTriggerPositionKeys(const char* section) {
    GetKeyOnOff(&TriggersParse().TRIGGERNEWYPOSMODE, section, "TRIGGERNEWYPOSMODE");
    GetKeyOnOff(&TriggersParse().TRIGGERWINDOWSYPOSMODE, section, "TRIGGERWINDOWSYPOSMODE");
}

// The readers are local to this file and reach the configuration reader through this table, so a
// new one needs a row here and its key names in the list below.
constexpr KeyReader kReaders[] = {
    {KeyPlace::kHexConversion, &ReadHexConversionKeys},
    {KeyPlace::kReportLines, &ReadReportLinesKey},
    {KeyPlace::kCommandLanguage, &ReadCommandLanguageKeys},
    {KeyPlace::kTriggerPositions, &ReadTriggerPositionKeys},
};

// The keys of its readers.
constexpr std::string_view kKeysOfEverySection[] = {
    "HEXCONVERTION", "HEXWRAPPER", "REPORTLINES", "QOR", "QOR_CMD_START_CHAR", "QOR_CMD_STOPP_CHAR", "QOR_COMMAND",
    "QOR_COMMAND_ACTIVE", "QOR_COMMAND_ADD", "QOR_CONT_PAGE_COUNTING", "QOR_EXIT_JOB", "QOR_EXIT_PCL",
    "QOR_INIT_JOB", "QOR_INIT_PCL", "QOR_PAGEINIT_PCL", "QOR_REPLACE_VARIABLES", "QOR_SEARCHCOMMANDINDATASTREAM",
    "QOR_SET_COPYFACTOR", "QOR_USE_QTY_FACTOR", "TRIGGERNEWYPOSMODE", "TRIGGERWINDOWSYPOSMODE",
};
// The trigger, search and output-search items (search_lists.cpp), and the
// keys of a section that holds one: its rules and the actions of a hit
// (trigger_rules.cpp, document_properties.cpp, search_actions.cpp,
// search_queue.cpp, input_search.cpp, output_search.cpp,
// positioned_text_hits.cpp).
constexpr std::string_view kItemKeys[] = {
    "TRIGGER_BINARY", "TRIGGER_WINDOWS", "TRIGGER_TEXT", "TRIGGER_WINDOWS_NEW", "TRIGGER_TEXT_NEW", "SEARCH_BINARY",
    "SEARCH_WINDOWS", "SEARCH_WINDOWS_NEW", "SEARCH_TEXT_NEW", "SEARCH_TEXT", "SEARCH_ROWNO", "OUTSEARCH_BINARY",
    "OUTSEARCH_WINDOWS", "OUTSEARCH_TEXT", "ELSETRIGGERACTIVATESECTION", "NEXTTRIGGERRULE", "INSERTONPREVIOUSPAGE",
    "INSERTONTOPOFPAGE", "INSERTONRELATIVEPAGENUM", "ORIENTATION", "PAGE_SIZE", "RESOLUTION", "SIMPLEX_DUPLEX",
    "PAPERTRAY", "TRIGGER_OUTPRINTING", "TRIGGER_EMAIL_FAX", "TRIGGER_VARIABLE", "TRIGGER_VARIABLESUBSTRING",
    "USER_NAMES", "PRINTER_NAMES", "ADD_BINARY", "ADD_ATNEXTLINE", "ADD_BINARYAFTERSTORE", "DISABLE_ROWSEARCH",
    "DISABLE_SEARCH", "DISABLE_SEARCHRULE", "ERASE_BINARY", "INSERT_BINARY", "REPLACE_BINARY",
    "INSERTAFTERNEXTFORMFEED", "INSERTBEFORENEXTFORMFEED", "READONLYSEARCHKEYS", "REMEMBERFILEPOS", "REPLACENEXTTERM",
    "SEARCH_ONLY_ONCE", "STORENEXTWORDTOVARIABLE", "STORENEXTWORDTOINTVARIABLE", "STORENEXTWORDTOVARIABLEMAXLEN",
    "TRIGGERSECTIONAFTERSTORE",
};
// The positioned-text triggers (positioned_text.cpp).
constexpr std::string_view kGlobalKeys[] = {
    "SHOW_NEW_TEXT",
};
// The printer's defaults that the trigger rules fall back on (document_properties.cpp).
constexpr std::string_view kPrinterSettingsKeys[] = {
    "ORIENTATION", "PAGE_SIZE", "RESOLUTION", "SIMPLEX_DUPLEX", "PAPERTRAY",
};
// The rows with a null name are not tied to a named section; the other two belong to the section
// they name. A key may stand in several lists, as ORIENTATION does among the item keys and the
// printer settings.
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {nullptr, kItemKeys},
    {"GLOBAL", kGlobalKeys},
    {"PRINTER SETTINGS", kPrinterSettingsKeys},
};

}  // namespace

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const KeyReader> CommandLanguageKeyReaders() { return kReaders; }

std::span<const SectionKeyNames> CommandLanguageKeyNames() { return kKeyNames; }

}  // namespace qor
