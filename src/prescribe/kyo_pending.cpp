// Operations of the commands that arrive later (font selection, macros,
// paths, downloaded fonts, FRPO settings, barcodes). Until then they keep no
// state and write nothing.
#include <cstdio>
#include <cstring>
#include <string>

#include "prescribe/kyo.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_internal.h"

namespace qor {

std::string DoInitHPGL2() { return {}; }
void ReadAMCRValueFromFile() {}
// The auto macro ends; its value file arrives with the macros.
void RemoveAMCR_File() { Kyo().iAmcrValue = -1; }
std::FILE* OpenWriteJeidaMAcro(std::string_view) { return nullptr; }
void ReadFRPOSettings(KyoCall*) {}
void Init2DBarcodeStruct() {
    KYO& k = Kyo();
    k.iPdf417ModuleValue = 18;
    k.iPdf417ErrorChoice = 1010;
    k.iPdf417Rows = k.iPdf417Columns = -1;
    k.iPdf417AspectFirst = 1;
    k.iPdf417AspectSecond = 2;
    k.iPdf417Value7 = 3;
    k.iPdf417Switch9 = 0;
}

// placeholder until its group lands: the direction and the registration only.
char* SetKyoOrientation(std::int32_t angle, char* text, std::uint32_t size) {
    KYO& k = Kyo();
    k.iPrintDirection = static_cast<std::uint32_t>(angle);
    k.iPageOrientation = angle;
    std::string add = "\x1b&aP\x1b" "9";
    if (angle != 0 && angle != 180) add += "\x1b&a90P\x1b" "9";
    const std::size_t used = std::strlen(text);
    if (used + add.size() < size) std::memcpy(text + used, add.c_str(), add.size() + 1);
    return text;
}

// placeholder until its group lands
void AddCpiLineSpacing(char* text, std::uint32_t size) {
    const KYO& k = Kyo();
    const std::size_t used = strnlen(text, size);
    if ((k.iFontModeFlags & 1) == 0) {
        if (k.fFixedHMI == 0.0f) std::snprintf(text + used, size - used, "%s", k.cStoredHMI_String);
        else std::snprintf(text + used, size - used, "\x1b&k%.4fH", static_cast<double>(k.fFixedHMI));
    }
    const std::size_t now = strnlen(text, size);
    if ((k.iFontModeFlags & 2) == 0 && k.fFixedVMI != 0.0f)
        std::snprintf(text + now, size - now, "\x1b&l%.2fC", static_cast<double>(k.fFixedVMI));
}

}  // namespace qor
