// The dBase lookup of a section: DB_OPEN names tables, DB_LOCATE the
// condition; the fields of the first record found override the section's
// e-mail recipients, copies, printing, archives, ports and calls, and
// DB_VARIABLE values copy fields into variables.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/dbase.h"
#include "io/dbase_lookup.h"
#include "io/email.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/io_keys.h"
#include "io/port_records.h"

namespace qor {

using namespace keys;

namespace {

// Finds one record in each named table and turns its fields into settings. ReadDBaseLookupKeys
// reads and checks both keys, then opens, searches, applies and closes the tables one by one, so a
// later table's record works on what an earlier one left. ApplyRecord passes a match to the Apply
// functions, which read it through FieldText and write to the state behind IoParse() and
// IoCommands(), to variables and to port records. Variables are set before the port fields are
// read, so a port path can use them.
constexpr std::uint32_t kLocateSize = 765;

// A field text of the current record; empty when the table lacks the field
// or the field is blank.
class FieldText {
public:
    // The call returns a block of its own or null; this object owns the block and frees it at the
    // end of its scope.
    FieldText(DbfTable* table, const char* name) : text_(db_get_fieldContentOfFieldName(table, name)) {}
    ~FieldText() { ts_free(text_); }
    // A copy would free the same block a second time.
    FieldText(const FieldText&) = delete;
    FieldText& operator=(const FieldText&) = delete;
    bool empty() const { return text_ == nullptr || text_[0] == '\0'; }
    char* get() { return text_; }

private:
    char* text_;
};

// Each address of a table's recipient field must be a plain one: the mailer
// takes the list as its arguments.
bool RecipientsAcceptable(std::string_view list) {
    for (;;) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        // Empty items pass, so "a,,b" is judged by a and b alone; one unacceptable item refuses
        // the entire list.
        if (!item.empty() && !MailRecipientAcceptable(item)) return false;
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// Adds a table's recipients to a list unless they are there already; false
// when the list and the value together are too long.
bool AddTableRecipients(Text255& list, const char* value, const char* logFormat) {
    LogF(100, logFormat, value);
    // At most 252 characters together, 253 with the comma. Only this case returns false; a refused
    // value is flagged and returns true, so the caller goes on to the copies.
    if (list.size() + std::strlen(value) > 252) return false;
    if (!RecipientsAcceptable(value)) {
        LogF(10, "DB eMail recipient refused: %s", value);
        IoParse().MailRecipientRefused = 1;
        return true;
    }
    if (ContainsNoCase(list, value)) return true;
    if (!list.empty()) list += ",";
    list += value;
    return true;
}

// Without a value in EMAIL_ADR the copies are not looked at and mail is not switched on; the same
// holds when the recipients are too long for the list.
void ApplyMailFields(DbfTable* table, const char* section) {
    IoParseFields& ps = IoParse();
    FieldText to(table, "EMAIL_ADR");
    if (to.empty()) return;
    if (!AddTableRecipients(ps.EMAILADRESS, to.get(), "DB eMail: -to %s")) return;
    FieldText cc(table, "EMAIL_CCAD");
    if (!cc.empty()) AddTableRecipients(ps.EMAILCCADRESS, cc.get(), "DB eMail -cc: %s");
    if (ps.ENABLE_EMAIL != 1) {
        char buffer[kValueSize];
        DoReadEMailKeys(Command_FileName.c_str(), section, buffer, sizeof buffer);
        ps.ENABLE_EMAIL = 1;
    }
}

// A value has the form field:variable, cut at the first colon: NAME:customer copies the field NAME
// into the variable customer. A value with no colon, or with nothing after it, is skipped.
void ApplyDbVariables(DbfTable* table, const char* section) {
    char value[kValueSize];
    ForEachValue(section, "DB_VARIABLE", value, sizeof value, [&](char* v) {
        char* colon = std::strchr(v, ':');
        if (colon == nullptr) return;
        DebugInLogFile("DB Variables", 100);
        *colon = '\0';
        const char* variable = colon + 1;
        if (variable[0] == '\0') return;
        FieldText field(table, v);
        // Null also stands for a blank field, so the variable then keeps its former value.
        if (field.get() == nullptr) return;
        SetVariableFromKey(variable, field.get(), kKindVariable, 0);
    });
}

void ApplyArchiveAndPortFields(DbfTable* table, const char* section) {
    IoParseFields& ps = IoParse();
    if (FieldText in(table, "INARCHIVE"); !in.empty()) {
        DebugInLogFile("DB ARCHIVEIN", 100);
        OpenArchiveFile(in.get(), INARCHIVE, 0);
    }
    if (FieldText out(table, "OUTARCHIVE"); !out.empty()) {
        DebugInLogFile("DB ARCHIVEOUT", 100);
        if (PortStruct* port = OpenArchiveFile(out.get(), OUTARCHIVE, 0)) {
            GetKeyOnOff(&ps.DONOTINITIALIZENEWSPLITSTREAM, section, "DONOTINITIALIZENEWSPLITSTREAM");
            char value[kValueSize];
            ReadValue(section, "OUTARCHIVESPLITFILES", value, sizeof value);
            port->Split = StartsNoCase(value, "ON") ? 1 : 0;
            ReadValue(section, "OUTARCHIVEONLYONECOPY", value, sizeof value);
            port->OneCopy = StartsNoCase(value, "ON") ? 1 : 0;
        }
    }
    const struct {
        const char* field;
        const char* log;
        std::uint32_t type;
    } ports[] = {{"OUTPORT", "DB PORTOUT", OUTPORT}, {"INPORT", "DB PORTIN", INPORT}};
    for (const auto& p : ports) {
        FieldText text(table, p.field);
        if (text.empty()) continue;
        DebugInLogFile(p.log, 100);
        // The replacement works in place and can lengthen the text, so it gets a buffer whose size
        // it is told.
        char path[255];
        strcpy_s(path, sizeof path, text.get());
        ReplaceVariablesInFileName(path, sizeof path);
        OpenArchiveFile(path, p.type, 0);
        GetKeyOnOff(&ps.DONOTINITIALIZENEWSPLITSTREAM, section, "DONOTINITIALIZENEWSPLITSTREAM");
    }
    if (FieldText call(table, "CALL"); !call.empty()) {
        DebugInLogFile("DB CALL", 100);
        ReplaceHexIn(call.get());
        if (PortStruct* port = AddRecordToPortStruct(call.get(), CALL)) port->SectionName = section;
    }
}

void ApplyRecord(DbfTable* table, const char* section) {
    ApplyMailFields(table, section);
    if (FieldText copies(table, "COPY_FACT"); !copies.empty()) {
        LogF(100, "DB CopyCount: %s", copies.get());
        ChangeCopyFactor(Number(copies.get()));
    }
    if (FieldText printing(table, "NOPRINTING"); !printing.empty()) {
        LogF(100, "DB Noprinting: %s", printing.get());
        // The first character decides: Yes sets the flag to 1, No sets it to 0, and a character in
        // neither set leaves it alone. strchr would also find a terminating zero, which the empty
        // test has excluded.
        if (std::strchr("TtYyJj", printing.get()[0]) != nullptr) IoCommands().NOPRINTING = 1;
        if (std::strchr("FfNn", printing.get()[0]) != nullptr) IoCommands().NOPRINTING = 0;
    }
    ApplyDbVariables(table, section);
    ApplyArchiveAndPortFields(table, section);
}

}  // namespace

void ReadDBaseLookupKeys(const char* section) {
    char tables[kValueSize];
    char condition[kLocateSize];
    if (!ReadValue(section, "DB_OPEN", tables, sizeof tables)) return;
    // This check stands before the first replacement and the first open, so a key that is not
    // allowed has no effect here.
    if (!KeyAllowedFromJob("DB_OPEN")) return;
    ReplaceVariablesInFileName(tables, sizeof tables);
    if (!ReadValue(section, "DB_LOCATE", condition, sizeof condition)) return;
    ReplaceVariablesInLocateCondition(condition, sizeof condition);
    // A refused condition comes back empty and ends the lookup here, which is why the result above
    // is not tested.
    if (tables[0] == '\0' || condition[0] == '\0') return;

    std::string_view list(tables);
    for (;;) {
        const std::size_t semicolon = list.find(';');
        const std::string name(list.substr(0, semicolon));
        if (!name.empty()) {
            // A name beginning with '/' is absolute; any other is in the working directory.
            Text255 path;
            // No separator is added, so WorkingDirectory has to end with one.
            path = name.front() == '/' ? name : WorkingDirectory.str() + name;
            DbfTable* table = db_use(path.c_str());
            if (table == nullptr) {
                LogF(10, "DB_OPEN(%s) failes", path.c_str());
            } else {
                LogF(100, "DB_OPEN(%s)", path.c_str());
                // Field reads use the table's current record, so nothing may move it between the
                // match and ApplyRecord.
                if (db_locate(table, condition) == 1) {
                    LogF(100, "Record found: %s", condition);
                    ApplyRecord(table, section);
                } else {
                    LogF(100, "Record not found: %s", condition);
                }
                db_close(table);
            }
        }
        if (semicolon == std::string_view::npos) break;
        list.remove_prefix(semicolon + 1);
    }
}

}  // namespace qor
