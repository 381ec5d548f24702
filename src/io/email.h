// E-mail at the end of the job: the output goes as an attachment through the
// mailer named by -M.
//
// The mailer is started with an argument vector, never through a shell:
//   MAILER [its own arguments are placed below] BODYFILE -t RECIPIENTS
//   [-c COPYRECIPIENTS] -s SUBJECT [MAILER ARGS] [EMAILARGUMENTS] -attach FILE
// Each element has its variables replaced once. tools/qor-mail is a mailer of
// this form that hands the message to sendmail -t.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_text.h"

namespace qor {

// Sends the output by e-mail when it is enabled (the job driver calls it at
// the end of the job).
void SendOuteMail();

// Reads the e-mail keys that follow the recipients: EMAILONLYONECOPY,
// EMAILBODYFILE, EMAILSUBJECT, EMAILLOG, EMAILARGUMENTS and
// EMAILATTACHMENTFILENAME of the section (buffer is scratch space).
void DoReadEMailKeys(const char* file, const char* section, char* buffer, std::uint32_t size);

// A recipient taken from a variable or a table must be one plain address:
// no ',', ';', blank, quote or control byte, and no leading '-' (which a
// mailer would read as an option).
bool MailRecipientAcceptable(std::string_view recipient);
// A recipient built from outside input must be a plain address: letters,
// digits and . _ + - before one '@', letters, digits, '.' and '-' after it,
// each part beginning with a letter or digit (and the domain ending so).
bool MailAddressIsPlain(std::string_view address);

// The recipients (comma-separated), which EMAILADRESS and the addresses the
// job names fill.
Text255& EmailAddressList();

// The argument vector of the mailer, as SendOuteMail builds it; empty when a
// recipient or an argument from outside input that begins with '-' is
// refused (logged at level 10). Exposed for tests.
std::vector<std::string> BuildMailerArguments(const std::string& bodyFile, const std::string& attachment);

// Words of a configured argument text: separated by blanks, a double-quoted
// part kept together without its quotes.
std::vector<std::string> SplitArgumentWords(std::string_view text);

}  // namespace qor
