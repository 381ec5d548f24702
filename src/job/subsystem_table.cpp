// The subsystems with their Init and Exit operations and the keys they read;
// the emulations also with their switch, data reader and block start. An
// emulation is added by a row here and its own files.
//
// The rows stand in the order of the Init chain (the command language runs it
// at the start of a conversion and again at its end), which is also the chain
// of the data readers of the job front end. The Exit operations run
// by their moment in the tear-down, each once, in table order within the
// moment: PRESCRIBE ahead of the command language's exit, Epson, Philips, VGL
// and PGL inside it, PPDS and the COBRA box at the end while switched on.
// PRESCRIBE's state lives for one conversion: its Init makes it and its
// release frees it after the last Exit. The keys of a section are read by their place (config/subsystem_table.h), which
// puts, for example, Philips ahead of Epson.
#include "job/subsystem_table.h"

#include "barcode/barcode_keys.h"
#include "config/config_keys.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/io_keys.h"
#include "pcl/pcl_keys.h"
#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"
#include "triggers/command_language_keys.h"

namespace qor {

namespace {

constexpr KeyReader kEpsonKeys[] = {{KeyPlace::kEpson, &ReadEpsonKeys}};
constexpr KeyReader kPhilipsKeys[] = {{KeyPlace::kPhilips, &ReadPhilipsKeys}};
constexpr KeyReader kVglKeys[] = {{KeyPlace::kVgl, &ReadPrintronix_VGLKeys}};
constexpr KeyReader kPglKeys[] = {{KeyPlace::kPgl, &ReadPrintronix_PGLKeys}};
constexpr KeyReader kPpdsKeys[] = {{KeyPlace::kPpds, &ReadPPDSKeys}};
constexpr KeyReader kPrescribeKeys[] = {{KeyPlace::kPrescribe, &ReadKYOKeys}};
constexpr KeyReader kCobraKeys[] = {{KeyPlace::kCobraBox, &ReadCOBRAKeys}};

void InitKYOAll() { InitKYO(1); }

// The switches of the emulations.
EmulationsParseFields& Switches() { return EmulationsParse(); }

}  // namespace

std::span<const SubsystemRow> Subsystems() {
    using M = ExitMoment;
    static const SubsystemRow rows[] = {
        {"configuration", nullptr, nullptr, M::kNone, nullptr, nullptr, nullptr, nullptr, ConfigKeyReaders(), false, nullptr,
         ConfigKeyNames()},
        {"input and output", nullptr, nullptr, M::kNone, nullptr, nullptr, nullptr, nullptr, IoKeyReaders(), false, nullptr, IoKeyNames()},
        {"PCL filter", nullptr, nullptr, M::kNone, nullptr, nullptr, nullptr, nullptr, PclKeyReaders(), false, nullptr, PclKeyNames()},
        {"barcode engine", nullptr, nullptr, M::kNone, nullptr, nullptr, nullptr, nullptr, BarcodeKeyReaders(), false, nullptr,
         BarcodeKeyNames()},
        {"command language and triggers", nullptr, nullptr, M::kNone, nullptr, nullptr, nullptr, nullptr,
         CommandLanguageKeyReaders(), false, nullptr, CommandLanguageKeyNames()},
        {"Epson ESC/P", &InitEpson, &ExitEpson, M::kWithCommandLanguage, [] { return Switches().EPSONEMULATION == 1; },
         [] { Switches().EPSONEMULATION = 0; }, &GetNextEpsonDataFromInput, nullptr, kEpsonKeys, true, nullptr, EpsonKeyNames(),
         EpsonMember()},
        {"Philips", &InitPhilips, &ExitPhilips, M::kWithCommandLanguage,
         [] { return Switches().PHILIPSEMULATION == 1 || PhilipsHoldsData(); },
         [] { Switches().PHILIPSEMULATION = 0; },
         &GetNextPhilips_DataFromInput, nullptr, kPhilipsKeys, false, nullptr, PhilipsKeyNames(), PhilipsMember()},
        {"Printronix VGL", &InitPrintronix_VGL, &ExitPrintronix_VGL, M::kWithCommandLanguage,
         [] { return Switches().PRINTRONIXEMULATION_VGL == 1; }, [] { Switches().PRINTRONIXEMULATION_VGL = 0; },
         &GetNext_VGL_DataFromInput, nullptr, kVglKeys, false, nullptr, Printronix_VGLKeyNames(), VglMember()},
        {"Printronix PGL", &InitPrintronix_PGL, &ExitPrintronix_PGL, M::kWithCommandLanguage,
         [] { return Switches().PRINTRONIXEMULATION_PGL == 1; }, [] { Switches().PRINTRONIXEMULATION_PGL = 0; },
         &GetNext_PGL_DataFromInput, nullptr, kPglKeys, false, nullptr, Printronix_PGLKeyNames(), PglMember()},
        {"IBM PPDS", &InitPPDS, &ExitPPDS, M::kEndWhenSwitchedOn, [] { return Switches().PPDS_ENABLE == 1; },
         [] { Switches().PPDS_ENABLE = 0; }, &GetNextPPDS_DataFromInput, nullptr, kPpdsKeys, false, nullptr,
         PPDSKeyNames(), PPDSMember()},
        {"PRESCRIBE", &InitKYOAll, &ExitKYO, M::kBeforeCommandLanguage, [] { return PrescribeParse().PRESCRIBE == 1; },
         [] { PrescribeParse().PRESCRIBE = 0; }, &GetNextKYO_DataFromInput, &PrescribeBlockStart, kPrescribeKeys,
         false, &DestroyKYO, KYOKeyNames(), KyoMember()},
        {"COBRA box", &InitCOBRA, &ExitCOBRA, M::kEndWhenSwitchedOn, [] { return Switches().COBRABOX_EMULATION == 1; },
         [] { Switches().COBRABOX_EMULATION = 0; }, &GetNextCOBRA_DataFromInput, nullptr, kCobraKeys, false,
         nullptr, COBRAKeyNames(), CobraMember()},
    };
    return rows;
}

}  // namespace qor
