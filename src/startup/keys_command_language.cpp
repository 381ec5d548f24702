// Key groups of a section for the embedded command language and the search
// items: HEXCONVERTION and HEXWRAPPER with the macro and tray-map keys of the
// same group, REPORTLINES, ADDTOINCOMINGJOB and the command-language keys.
#include <cstdint>
#include <cstring>
#include <string>

#include "startup/bounded_text.h"
#include "startup/command_language_calls.h"
#include "startup/config_keys.h"
#include "startup/config_sections.h"
#include "startup/globals.h"
#include "startup/key_reading.h"
#include "startup/log.h"
#include "startup/search_entity.h"
#include "startup/state_records.h"
#include "startup/text_helpers.h"
#include "startup/variables.h"
#include "triggers/command_language.h"

namespace qor {

using namespace keys;

namespace {

// A table map names the configuration file and the section of the map.
void ReadMapKey(const char* section, const char* key, Text510& field) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, key, value, sizeof value);
    // Without a value the field keeps the map it had. With file "job.ini" and value "Trays" the
    // field becomes "job.ini;Trays".
    if (value[0] == '\0') return;
    field.format("%s;%s", Command_FileName.c_str(), value);
}

void ReadHexConversionKeys(const char* section) {
    char value[kValueSize];
    // The lookup uses this spelling of the key, so configuration files must use it as well. Each
    // value handed to the callback becomes a record of its own call to SetVariableFromKey.
    ForEachValue(section, "HEXCONVERTION", value, sizeof value, [&](char* v) {
        LogF(50, "  [%s] %s = %s", section, "HEXCONVERTION", v);
        SetVariableFromKey(v, "", kKindHexConversion, 0);
    });
    if (!ReadValue(section, "HEXWRAPPER", value, sizeof value)) return;
    // Variables go in before the hex escapes are replaced, so escapes that a variable's value
    // brings along are decoded too.
    ReplaceVariablesIn(value, sizeof value);
    ReplaceHexIn(value);
    ParseStruct->HEXWRAPPER = 1;
    // Built as a std::string because a value that fills the buffer would leave no room for the
    // suffix.
    std::string wrapper = std::string(value) + "MyExitChar";
    SetVariableFromKey(wrapper.c_str(), "", kKindHexConversion, 0);
}

// A 510-byte text of the command language, hex escapes replaced.
void ReadCommandText(const char* section, const char* key, Text510& field) {
    char value[kValueSize];
    // A missing key leaves the field as it was, so an earlier section's text stays in force.
    if (!ReadValue(section, key, value, sizeof value)) return;
    ReplaceHexIn(value);
    field = value;
}

// The syntax check of the configured command; a string that fails it and does
// not end in '#' resets the command state.
void CheckConfiguredCommand(const char* checkedText) {
    const std::size_t n = std::strlen(checkedText);
    // The length test keeps an empty text from being indexed before its first character.
    const bool passedOver = n > 0 && checkedText[n - 1] == '#';
    if (PendingCheckSyntax(4, 0, 1) == 0 && !passedOver) QOR_InitDruckVars(0);
}

void ReadConfiguredCommand(const char* section) {
    char value[kValueSize];
    if (!ReadValue(section, "QOR_COMMAND", value, sizeof value)) return;
    // Depends on QOR_REPLACE_VARIABLES, so that key has to be read before this function runs.
    if (ParseStruct->QOR_REPLACE_VARIABLES == 1) ReplaceVariablesIn(value, sizeof value);
    Commands->Qor_Command = value;
    CheckConfiguredCommand(value);
}

// Appends further pieces to the command that ReadConfiguredCommand stored, so it must run after
// it; the other way round the assignment there would discard the additions.
void ReadCommandAdditions(const char* section) {
    char value[kValueSize];
    ForEachValue(section, "QOR_COMMAND_ADD", value, sizeof value, [&](char* v) {
        // v is a pointer here, so the size has to be named: sizeof v would give the size of the
        // pointer.
        if (ParseStruct->QOR_REPLACE_VARIABLES == 1) ReplaceVariablesIn(v, kValueSize);
        const std::size_t total = Commands->Qor_Command.size() + std::strlen(v);
        // The limit covers the whole command so far. With 2000 characters stored, an addition of
        // 47 is taken and one of 48 is refused.
        if (total > 2047) {
            DebugInLogFile("QOR_COMMAND_ADD in total larger 2 KBytes of data", 10);
            // Leaves the callback for this value only; the command stays as it was, without a
            // cut-off piece.
            return;
        }
        LogF(50, "QOR_COMMAND_ADD: %s  len: %u", v, static_cast<unsigned>(total));
        Commands->Qor_Command += v;
        CheckConfiguredCommand(v);
    });
}

// Runs only when the section leaves QOR at 1. The order matters in two places:
// QOR_REPLACE_VARIABLES comes before the command texts that depend on it, and the main command
// comes before its additions.
void ReadCommandLanguageSettings(const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "QOR_CMD_START_CHAR", value, sizeof value);
    // Only the first character counts; an empty value keeps the present start character.
    if (value[0] != '\0') ParseStruct->QorStartChar = value[0];
    ReadIniStringSetting(Command_FileName.c_str(), section, "QOR_CMD_STOPP_CHAR", value, sizeof value);
    if (value[0] != '\0') ParseStruct->QorStopChar = value[0];
    GetKeyOnOff(&Commands->QOR_USE_QTY_FACTOR, section, "QOR_USE_QTY_FACTOR");
    if (ReadValue(section, "QOR_SEARCHCOMMANDINDATASTREAM", value, sizeof value)) {
        LogF(50, "  [%s] %s = ON", section, value);
        // The three words set 1, 0 and 2, compared without regard to case. Other text leaves the
        // earlier setting in place.
        if (StartsNoCase(value, "ON")) {
            Commands->QOR_SEARCHCOMMANDINDATASTREAM = 1;
        } else if (StartsNoCase(value, "OFF")) {
            Commands->QOR_SEARCHCOMMANDINDATASTREAM = 0;
        } else if (StartsNoCase(value, "ALL")) {
            Commands->QOR_SEARCHCOMMANDINDATASTREAM = 2;
        }
    }
    ReadCommandText(section, "QOR_INIT_JOB", Commands->QOR_INIT_JOB);
    ReadCommandText(section, "QOR_EXIT_JOB", Commands->QOR_EXIT_JOB);
    ReadCommandText(section, "QOR_INIT_PCL", Commands->QOR_INIT_PCL);
    ReadCommandText(section, "QOR_EXIT_PCL", Commands->QOR_EXIT_PCL);
    // A PostScript job skips this key and the page-counting key below, as both concern PCL pages.
    if (!PostScriptJob()) ReadCommandText(section, "QOR_PAGEINIT_PCL", Commands->QOR_PAGEINIT_PCL);
    GetKeyOnOff(&ParseStruct->QOR_REPLACE_VARIABLES, section, "QOR_REPLACE_VARIABLES");
    ReadConfiguredCommand(section);
    ReadCommandAdditions(section);
    if (!PostScriptJob() && ReadValue(section, "QOR_CONT_PAGE_COUNTING", value, sizeof value)) {
        // The switch is kept as the variable #RESET_PAGECOUNT# with the text "1" or "0", not as a
        // field; other values leave the variable alone.
        if (StartsNoCase(value, "ON")) AddChangeIntVariable("#RESET_PAGECOUNT#", 1);
        else if (StartsNoCase(value, "OFF")) AddChangeIntVariable("#RESET_PAGECOUNT#", 0);
    }
    GetKeyOnOff(&ParseStruct->QOR_PerFormQOR_Command, section, "QOR_COMMAND_ACTIVE");
    if (ReadValue(section, "QOR_SET_COPYFACTOR", value, sizeof value)) {
        ReplaceVariablesIn(value, sizeof value);
        const std::int32_t n = Number(value);
        // Zero and negative factors are dropped here, and the called function tests for them
        // again.
        if (n > 0) PendingChangeQORCopyFactor(n);
    }
}

}  // namespace

// Answers 1 for every argument. CheckConfiguredCommand resets the command state on 0 only, so
// configured commands are kept.
std::uint32_t PendingCheckSyntax(std::int32_t, std::int8_t, std::uint32_t) { return 1; }

// Writes a log line for a positive factor and changes no state.
void PendingChangeQORCopyFactor(std::int32_t n) {
    if (n <= 0) return;
    LogF(100, "CopyFactor: %i not applied: the command language's checker is not built yet", n);
}

void ReadHexConversionMacroAndTrayKeys(const char* section) {
    ReadHexConversionKeys(section);
    GetKeyOnOff(&Commands->ERASEMACROS, section, "ERASEMACROS");
    // Both maps are stored as file name and section name; the map sections themselves are not read
    // at this point.
    ReadMapKey(section, "TRAYMAP", Commands->TRAYMAP);
    ReadMapKey(section, "OUTTRAYMAP", Commands->OUTTRAYMAP);
}

void ReadReportLinesKey(const char* section) {
    char value[kValueSize];
    if (ReadValue(section, "REPORTLINES", value, sizeof value)) {
        // Stored with the kind that carries a length, which GetVariable accepts as well as the
        // plain variable kind.
        SetVariableFromKey("#REPORTLINES#", value, kKindVariableWithLength, 0);
    }
}

void ReadCommandLanguageKeys(const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "ADDTOINCOMINGJOB", value, sizeof value);
    // Taken before the QOR switch is looked at, so this text applies to sections with the command
    // language off too.
    if (value[0] != '\0') ParseStruct->ADDTOINCOMINGJOB = value;
    GetKeyOnOff(&Commands->QOR, section, "QOR");
    if (Commands->QOR == 1) {
        ReadCommandLanguageSettings(section);
        return;
    }
    // With the command language off, a NOPRINTING of 1 is kept and every other value becomes 0.
    // Clearing the command keeps text from an earlier section from staying active.
    if (Commands->NOPRINTING != 1) Commands->NOPRINTING = 0;
    Commands->Qor_Command.clear();
}

}  // namespace qor
