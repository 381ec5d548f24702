// The accounting record written at the end of the job: a text line, a dBase
// III record or a 16-bit text line, built from the variables.
#pragma once

#include <string>
#include <vector>

namespace qor {

// Appends one accounting record (the job driver calls it when ACCOUNTING is on).
void DoAccounting();

// The record's values: the template (#ACC_STOREVALUES#, or the thirteen
// default variables) cut into values, each ending before the first ';' that
// follows its own first character ("a;;b" gives "a" and ";b"), each with its
// variables replaced. ';', CR and LF that a variable's value brings in become
// blanks, so value i always stays value i. With hexEscapes, the template's own
// "\xHH" escapes become bytes (a value's text is never read as an escape).
std::vector<std::string> BuildAccountingValues(const char* recordTemplate, bool hexEscapes);
// The bytes of a 16-bit text record: bytes inside "HEX(" ... ")" become a zero
// byte and the byte, the others stay; then 0, 13, 0, 10.
std::string SixteenBitRecord(const std::string& record);

}  // namespace qor
