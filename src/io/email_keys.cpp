// The e-mail keys that follow the recipients in a configuration section.
#include "base/globals.h"
#include "config/config_sections.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/email.h"
#include "io/io_fields.h"

namespace qor {

namespace {

constexpr std::uint32_t kValueSize = 510;

// A key of an untrusted configuration block inside the job is refused by
// KeyAllowedFromJob (logged there); only a key that is present is asked about.
void ReadOnOffKey(std::uint8_t* sw, const char* file, const char* section, const char* key) {
    char value[kValueSize];
    ReadIniStringSetting(file, section, key, value, sizeof value);
    if (value[0] == '\0' || !KeyAllowedFromJob(key)) return;
    GetKeyOnOff(sw, section, key);
}

template <std::size_t N>
void ReadTextKey(Text<N>& field, const char* file, const char* section, const char* key, char* buffer,
                 std::uint32_t size) {
    ReadIniStringSetting(file, section, key, buffer, size);
    if (buffer[0] != '\0' && KeyAllowedFromJob(key)) field = buffer;
}

}  // namespace

void DoReadEMailKeys(const char* file, const char* section, char* buffer, std::uint32_t size) {
    if (ParseStruct == nullptr || buffer == nullptr || size == 0) return;
    ReadOnOffKey(&IoParse().EMAILONLYONECOPY, file, section, "EMAILONLYONECOPY");
    ReadTextKey(IoParse().EMAILBODYFILE, file, section, "EMAILBODYFILE", buffer, size);
    ReadIniStringSetting(file, section, "EMAILSUBJECT", buffer, size);
    if (buffer[0] != '\0' && KeyAllowedFromJob("EMAILSUBJECT")) {
        AddChangeVariable(0, "#EMAILSUBJECT#", buffer, kKindVariable, 0);
    }
    if (IoParse().EMAILLOG != 1) ReadOnOffKey(&IoParse().EMAILLOG, file, section, "EMAILLOG");
    ReadTextKey(IoParse().EMAILARGUMENTS, file, section, "EMAILARGUMENTS", buffer, size);
    ReadTextKey(IoParse().EMAILATTACHMENTFILENAME, file, section, "EMAILATTACHMENTFILENAME", buffer, size);
}

}  // namespace qor
