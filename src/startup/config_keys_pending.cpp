// Placeholder bodies: the key readers replace them.
#include "startup/config_keys.h"

namespace qor {

// The section name is dropped and nothing is reported back, so a call to a reader in this group
// leaves the settings exactly as they were before it.
void ReadPreciseModeKey(const char*) {}
void ReadAlwaysFirstKeys(const char*) {}
void ReadGlobalOnlyKeys(const char*) {}
void ReadLogKeys(const char*) {}
void ReadWorkingDirectoryKeys(const char*) {}
void ReadJobKillAndCompressionKeys(const char*) {}
void ReadAccountingKeys(const char*) {}
void ReadFreeEscapeBarcodeAndHexOutputKeys(const char*) {}
void ReadHexConversionMacroAndTrayKeys(const char*) {}
void ReadJobLanguageKey(const char*) {}
void ReadReportLinesKey(const char*) {}
// Qor_Command and NOPRINTING are not touched here, so values set earlier survive a section that
// does not switch QOR on.
void ReadCommandLanguageKeys(const char*) {}
void ReadOmrKeys(const char*) {}
void ReadMacroPageCountAndUnicodeKeys(const char*) {}
void ReadFaxAndEmulationKeys(const char*) {}
void ReadScalingKeys(const char*) {}
void ReadPageOrderMailArchiveAndCallKeys(const char*) {}
void ReadPrintQualityAndOutputLimitKeys(const char*) {}
void ReadSkipUntilEndKey(const char*) {}
void ReadInsertKeys(const char*) {}
void ReadDBaseLookupKeys(const char*) {}

}  // namespace qor
