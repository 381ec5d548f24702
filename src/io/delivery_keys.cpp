// The keys of a section that decide where a job goes and what follows it:
// accounting, page order, e-mail, archives and port records, WRITENOW, the
// external program calls and the files inserted at the job end.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_text.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/email.h"
#include "io/external_programs.h"
#include "io/io_fields.h"
#include "io/io_keys.h"
#include "io/port_records.h"
#include "base/text_helpers.h"

namespace qor {

using namespace keys;

namespace {

// Room for a WRITENOW text to grow while its variables are replaced; the same number sizes the
// buffer and is passed to the replacement as its limit.
constexpr std::uint32_t kWriteNowTextSize = 16384;

// A value beginning with "ON" in any case, read without variables.
bool ValueSaysOn(const char* section, const char* key) {
    char value[kValueSize];
    // Only the first two letters count, so "on" and "ONLY" both switch on, and a key that cannot
    // be read counts as off.
    return ReadValue(section, key, value, sizeof value) && StartsNoCase(value, "ON");
}

// Reads an accounting key into the variable of its name ('#' around it).
void ReadAccountingVariable(const char* section, const char* key, bool hex) {
    char value[kValueSize];
    // The value is read first because KeyAllowedFromJob logs a refusal: a key that is not there
    // must not be asked about.
    if (!ReadValue(section, key, value, sizeof value) || !KeyAllowedFromJob(key)) return;
    const std::uint32_t length = hex ? ReplaceHexIn(value) : 0;
    // The key name becomes the variable name, so ACC_FILE sets #ACC_FILE#.
    const std::string name = std::string("#") + key + "#";
    SetVariableFromKey(name.c_str(), value, kKindVariable, length);
}

// A feature asked for that needs an output file while the job goes to
// standard output (a print queue's filter) does not happen: a queue's log
// shows it, once per key however many sections ask for it.
void WarnNeedsOutputFile(const char* key, const char* whatHappens) {
    static std::set<std::string> warned;
    // The set lasts as long as the process. insert reports false for a key already in it, which
    // ends the call before a second warning.
    if (!warned.insert(key).second) return;
    OperatorWarning("%s needs an output file: %s", key, whatHappens);
}

}  // namespace

// The booklet keys come after the reverse keys because a booklet overrides them: with
// REVERSE_PRINTING off and BOOKLET_PRINTING on, the job ends with REVERSE_PRINTING 1 and
// REVERSE_PRINTING_DUPLEX 0.
void ReadPageOrderKeys(const char* section) {
    IoParseFields& ps = IoParse();
    GetKeyOnOff(&ps.REVERSE_PRINTING, section, "REVERSE_PRINTING");
    // The field is tested, not whether this section has the key, so a reverse order switched on by
    // an earlier section is cleared here too.
    if (ps.REVERSE_PRINTING == 1 && OutputIsStandardOutput()) {
        ps.REVERSE_PRINTING = 0;
        DebugInLogFile("Reverse printing not supported in STDOUT mode", 10);
        WarnNeedsOutputFile("REVERSE_PRINTING", "the job goes to standard output in page order");
    }
    if (ps.REVERSE_PRINTING == 1) GetKeyOnOff(&ps.REVERSE_PRINTING_DUPLEX, section, "REVERSE_PRINTING_DUPLEX");

    GetKeyOnOff(&ps.BOOKLET_PRINTING, section, "BOOKLET_PRINTING");
    if (ps.BOOKLET_PRINTING == 1 && OutputIsStandardOutput()) {
        ps.BOOKLET_PRINTING = 0;
        DebugInLogFile("Boklet printing not supported in STDOUT mode", 10);
        WarnNeedsOutputFile("BOOKLET_PRINTING", "the job goes to standard output in page order");
    }
    if (ps.BOOKLET_PRINTING != 1) return;
    ps.REVERSE_PRINTING = 1;
    ps.REVERSE_PRINTING_DUPLEX = 0;
    std::int32_t n = 0;
    // The number goes through n, so a section without the key leaves the move set by an earlier
    // section.
    if (ReadNumber(section, "BOOKLET_XMOVE", &n)) ps.BOOKLET_XMOVE = n;
    if (ReadNumber(section, "BOOKLET_YMOVE", &n)) ps.BOOKLET_YMOVE = n;
    char value[kValueSize];
    if (ReadValue(section, "BOOKLET_STAPLE", value, sizeof value)) ps.BOOKLET_STAPLE = value;
}

namespace {

// Appends a recipient list value to a list, joined with ',', when both
// together stay within the field.
void AppendRecipients(Text255& list, const char* value) {
    // The sum counts the comma when the list already has an entry. With 200 characters in the
    // list, a value of 53 gives 200 + 1 + 53 = 254 and is added; one of 54 gives 255 and is left
    // out whole, so that no address is cut short.
    const std::size_t joined = list.size() + (list.empty() ? 0 : 1) + std::strlen(value);
    if (joined > 254) return;
    if (!list.empty()) list += ",";
    list += value;
}

}  // namespace

// Works in two states. Until mail is enabled, each section may add recipients and switch mail on.
// Once it is enabled, later sections no longer add recipients here; they can change the other mail
// keys or switch mail off.
void ReadMailKeys(const char* section) {
    IoParseFields& ps = IoParse();
    char buffer[kValueSize];
    if (ps.ENABLE_EMAIL == 1) {
        // Read before the switch-off below, so that a section which disables mail also clears the
        // texts it has just set itself.
        DoReadEMailKeys(Command_FileName.c_str(), section, buffer, sizeof buffer);
        // Starts at 1 so that a section that does not mention ENABLE_EMAIL leaves mail on.
        std::uint8_t enable = 1;
        GetKeyOnOff(&enable, section, "ENABLE_EMAIL");
        if (enable == 0 && KeyAllowedFromJob("ENABLE_EMAIL")) {
            ps.ENABLE_EMAIL = 0;
            ps.EMAILLOG = 0;
            ps.EMAILADRESS.clear();
            ps.EMAILCCADRESS.clear();
            ps.EMAILBODYFILE.clear();
            ps.EMAILARGUMENTS.clear();
            ps.EMAILATTACHMENTFILENAME.clear();
            // The subject is kept in a variable, not in a field. Left empty, it makes
            // BuildMailerArguments use the default subject.
            AddChangeVariable(0, "#EMAILSUBJECT#", "", kKindVariable, 0);
        }
        return;
    }
    if (ps.MailerCommand.empty()) return;
    std::uint8_t enable = ps.ENABLE_EMAIL;
    if (GetKeyOnOff(&enable, section, "ENABLE_EMAIL") == 1 && KeyAllowedFromJob("ENABLE_EMAIL")) {
        ps.ENABLE_EMAIL = enable;
        // Mail is sent from the output file only.
        if (enable == 1 && OutputIsStandardOutput()) {
            // The switch stays on here; SendOuteMail checks for standard output itself and sends
            // nothing.
            DebugInLogFile("eMail not supported in STDOUT mode", 10);
            WarnNeedsOutputFile("ENABLE_EMAIL", "the job goes to standard output and no e-mail is sent");
        }
    }
    // Does not depend on the switch above, so recipients may be gathered from sections that come
    // before the one enabling mail.
    if (ReadValue(section, "EMAILADRESS", buffer, sizeof buffer) && KeyAllowedFromJob("EMAILADRESS")) {
        AppendRecipients(ps.EMAILADRESS, buffer);
    }
    if (ReadValue(section, "EMAILCCADRESS", buffer, sizeof buffer) && KeyAllowedFromJob("EMAILCCADRESS")) {
        AppendRecipients(ps.EMAILCCADRESS, buffer);
    }
    DoReadEMailKeys(Command_FileName.c_str(), section, buffer, sizeof buffer);
}

namespace {

// Output archives: each record made gets the section's split and one-copy flags.
void ReadOutputArchiveKeys(const char* section) {
    IoParseFields& ps = IoParse();
    const std::uint8_t withoutDate = ValueSaysOn(section, "ARCHIVEFILENAMEWITHOUTDATE") ? 1 : 0;
    std::uint8_t split = ValueSaysOn(section, "OUTARCHIVESPLITFILES") ? 1 : 0;
    const std::uint8_t oneCopy = ValueSaysOn(section, "OUTARCHIVEONLYONECOPY") ? 1 : 0;
    GetKeyOnOff(&ps.OUTARCHIVEPOSTALOPTIMIZED, section, "OUTARCHIVEPOSTALOPTIMIZED");
    GetKeyOnOff(&ps.DONOTINITIALIZENEWSPLITSTREAM, section, "DONOTINITIALIZENEWSPLITSTREAM");
    GetKeyOnOff(&ps.SPLITAFTEREACHCOPY, section, "SPLITAFTEREACHCOPY");
    // Splitting after each copy implies split archives, even when OUTARCHIVESPLITFILES is not on.
    // The field may have been set by an earlier section.
    if (ps.SPLITAFTEREACHCOPY == 1) split = 1;

    char value[kValueSize];
    bool allowed = true;
    ForEachValue(section, "OUTARCHIVEDIR", value, sizeof value, [&](char* v) {
        // The first refusal keeps allowed false, so the remaining values are skipped without
        // asking, and logging, again.
        if (!allowed || !(allowed = KeyAllowedFromJob("OUTARCHIVEDIR"))) return;
        // The value is kept: the lookups below start new requests.
        const std::string archive = v;
        // Looked up only while font collection is off, and never switched off here. Switching it
        // on also resets DONOTINITIALIZENEWSPLITSTREAM, whatever was read for it above.
        if (ps.OUTPORTMODE_COLLECTFONTS == 0) {
            std::uint8_t collect = 0;
            if (GetKeyOnOff(&collect, section, "OUTPORTMODE_COLLECTFONTS") == 1 && collect == 1) {
                ps.OUTPORTMODE_COLLECTFONTS = 1;
                ps.DONOTINITIALIZENEWSPLITSTREAM = 0;
            }
        }
        if (PortStruct* port = OpenArchiveFile(archive.c_str(), OUTARCHIVE, withoutDate)) {
            port->Split = split;
            port->OneCopy = oneCopy;
        }
        GetKeyOnOff(&ps.SPLITEVERYPAGE, section, "SPLITEVERYPAGE");
    });

    const std::uint8_t inWithoutDate = ValueSaysOn(section, "ARCHIVEFILENAMEWITHOUTDATE") ? 1 : 0;
    allowed = true;
    ForEachValue(section, "INARCHIVEDIR", value, sizeof value, [&](char* v) {
        if (!allowed || !(allowed = KeyAllowedFromJob("INARCHIVEDIR"))) return;
        OpenArchiveFile(v, INARCHIVE, inWithoutDate);
    });
}

// WRITENOW: "file;text" appends the text to the file at once.
void ReadWriteNowKeys(const char* section) {
    char value[kValueSize];
    bool allowed = true;
    ForEachValue(section, "WRITENOW", value, sizeof value, [&](char* v) {
        if (!allowed || !(allowed = KeyAllowedFromJob("WRITENOW"))) return;
        // The first semicolon divides the value, so later ones belong to the text: "a.txt;x;y"
        // appends "x;y" to a.txt.
        char* semicolon = std::strchr(v, ';');
        if (semicolon == nullptr) {
            DebugInLogFile("WriteNow key, No ; found", 10);
            return;
        }
        *semicolon = '\0';
        std::vector<char> text(kWriteNowTextSize, '\0');
        std::strcpy(text.data(), semicolon + 1);
        // Variables go before hex codes, so codes that come out of a variable's value are
        // converted too. The length is taken after both steps.
        ReplaceVariablesInString(text.data(), 0, kWriteNowTextSize);
        const std::uint32_t length = ReplaceHexIn(text.data());
        char path[kValueSize] = {};
        std::strcpy(path, v);
        ReplaceVariablesInFileName(path, sizeof path);
        ReplaceHexIn(path);
        // An empty text does not touch the file. A result of 1 means the text was written.
        if (length > 0 && AddStringToFile(path, text.data(), length, 0) != 1) {
            LogF(10, "WriteNow: %s could not be written", path);
        }
    });
}

// Every value of a call key is one program command; true when a record was made.
bool ReadCallKey(const char* section, const char* key, std::uint32_t type, bool takesSection) {
    char value[kValueSize];
    bool made = false;
    bool allowed = true;
    ForEachValue(section, key, value, sizeof value, [&](char* v) {
        if (!allowed || !(allowed = KeyAllowedFromJob(key))) return;
        ReplaceHexIn(v);
        // Without a record the value is passed over and does not count towards the result, on
        // which ReadCallKeys bases its CALLNOW start.
        PortStruct* port = AddRecordToPortStruct(v, type);
        if (port == nullptr) return;
        made = true;
        if (takesSection) port->SectionName = section;
    });
    return made;
}

void ReadCallKeys(const char* section) {
    char value[kValueSize];
    // Tells only that one of the two keys is present; value is scratch. The closing switches below
    // are read for such a section alone.
    const bool hasCall = ReadValue(section, "CALL", value, sizeof value) ||
                         ReadValue(section, "CALLNOPRINT", value, sizeof value);
    ReadCallKey(section, "CALL", CALL, true);
    ReadCallKey(section, "CALLNOPRINT", CALLNOPRINT, false);
    if (hasCall) {
        GetKeyOnOff(&IoParse().CLOSEARCHIVESBEFORECALL, section, "CLOSEARCHIVESBEFORECALL");
        GetKeyOnOff(&IoParse().CLOSEPORTSBEFORECALL, section, "CLOSEPORTSBEFORECALL");
    }
    ReadCallKey(section, "CALLATNEXTFORMFEED", CALLATNEXTFORMFEED, true);
    ReadCallKey(section, "CALLATSTARTUP", CALLATSTARTUP, true);
    // Started once after all values are recorded: three CALLNOW commands give three records and
    // one call.
    if (ReadCallKey(section, "CALLNOW", CALLNOW, true)) CallExternalSoftWare(kCallNow);
}

void ReadInsertFileKey(const char* section, const char* key, const char* variable, bool closeKeys) {
    char value[255];
    ReadIniStringSetting(Command_FileName.c_str(), section, key, value, sizeof value);
    if (value[0] == '\0' || !KeyAllowedFromJob(key)) return;
    SetVariableFromKey(variable, value, kKindVariable, 0);
    // The closing switches belong to the job-end keys; the form feed key passes false and stops
    // here.
    if (!closeKeys) return;
    GetKeyOnOff(&IoParse().CLOSEARCHIVESBEFOREINSERT, section, "CLOSEARCHIVESBEFOREINSERT");
    GetKeyOnOff(&IoParse().CLOSEPORTSBEFOREINSERT, section, "CLOSEPORTSBEFOREINSERT");
}

}  // namespace

void ReadAccountingKeys(const char* section) {
    std::uint8_t on = 0;
    // A section with ACCOUNTING off only returns: it does not clear what an earlier section
    // switched on.
    if (GetKeyOnOff(&on, section, "ACCOUNTING") != 1 || on != 1) return;
    IoCommands().ACCOUNTING = 1;
    ReadAccountingVariable(section, "ACC_STOREVALUES", true);
    ReadAccountingVariable(section, "ACC_FILE", false);
    ReadAccountingVariable(section, "ACC_TYPE", false);
}

// WRITENOW is handled before the calls, so a program started by CALLNOW finds the text of the same
// section already appended.
void ReadArchiveAndCallKeys(const char* section) {
    ReadOutputArchiveKeys(section);
    ReadWriteNowKeys(section);
    ReadCallKeys(section);
}

void ReadInsertKeys(const char* section) {
    ReadInsertFileKey(section, "INSERTPRINTFILESATFORMFEED", "#INSERTFILESATFORMFEED#", false);
    ReadInsertFileKey(section, "INSERTPRINTFILESATJOBEND", "#INSERTFILESATJOBEND#", true);
    ReadInsertFileKey(section, "INSERTPRINTFILESATJOBENDDONOTHING", "#INSERTFILESATJOBENDDONOTHING#", true);
}

}  // namespace qor
