#include <cstdint>

#include "base/globals.h"
#include "base/log.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"

namespace qor {

Printronix_VGLState Printronix_VGL;

// The translation itself arrives with this emulation's own step.
void InitPrintronix_VGL() { Printronix_VGL = Printronix_VGLState{}; }

void ExitPrintronix_VGL() {
    DebugInLogFile("ExitPrintronix_VGL", 100);
    InitPrintronix_VGL();
}

// The data pass unconverted until the translation arrives.
std::uint32_t GetNext_VGL_DataFromInput(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    return PassDataUnconverted(buffer, capacity, length);
}

void ReadPrintronix_VGLKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().PRINTRONIXEMULATION_VGL, section, "PRINTRONIXEMULATION_VGL");
}

}  // namespace qor
