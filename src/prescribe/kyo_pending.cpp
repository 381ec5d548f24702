// Operations of the commands that arrive later (FRPO settings, barcodes,
// fills). Until then they keep no state and write nothing.
#include "prescribe/kyo.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_text_paths.h"

namespace qor {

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

// placeholder until its group lands
std::uint32_t AddGrey(std::uint8_t*, std::uint32_t, std::uint8_t) { return 0; }

}  // namespace qor
