// Operations of the commands that arrive later (font selection, macros,
// paths, downloaded fonts, FRPO settings, barcodes). Until then they keep no
// state and write nothing.
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_layout.h"

namespace qor {

void ExchangeFontSetSequence(std::string_view) {}
void GetFontDetailsOutOfString(std::string_view) {}
std::string DoInitHPGL2() { return {}; }
void ReadFontsToKeepTheminMemory() {}
void ReadFRPOSettings(KyoCall*) {}
// placeholder until its group lands
void AddToPathExecCommands(std::string_view) {}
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

}  // namespace qor
