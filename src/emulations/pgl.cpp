#include <cstdint>
#include <cstring>

#include "base/globals.h"
#include "base/log.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"

namespace qor {

Printronix_PGLState Printronix_PGL;

// The translation itself arrives with this emulation's own step.
void InitPrintronix_PGL() { Printronix_PGL = Printronix_PGLState{}; }

void ExitPrintronix_PGL() {
    DebugInLogFile("ExitPrintronix_PGL", 100);
    InitPrintronix_PGL();
}

// The data pass unconverted until the translation arrives.
std::uint32_t GetNext_PGL_DataFromInput(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    return PassDataUnconverted(buffer, capacity, length);
}

void ReadPrintronix_PGLKeys(const char* section) {
    using namespace keys;
    GetKeyOnOff(&EmulationsParse().PRINTRONIXEMULATION_PGL, section, "PRINTRONIXEMULATION_PGL");
    if (EmulationsParse().PRINTRONIXEMULATION_PGL != 1) return;
    Printronix_PGLState& pgl = Printronix_PGL;
    float f = 0.0f;
    std::int32_t n = 0;
    char value[kValueSize];
    if (ReadFloat(section, "PR_PAGEYSIZE", &f) && f > 0.0f) pgl.PR_PAGEYSIZE = f;
    if (ReadFloat(section, "PR_HORSCALE", &f)) pgl.PR_HORSCALE = f + 0.0001f;
    if (ReadFloat(section, "PR_VERSCALE", &f)) pgl.PR_VERSCALE = f + 0.0001f;
    if (ReadValue(section, "PR_SYMBOLSET", value, sizeof value) && std::strlen(value) <= 4) {
        std::memcpy(pgl.PR_SYMBOLSET, value, std::strlen(value) + 1);
    }
    if (ReadNumber(section, "PR_HORMOVE", &n)) pgl.PR_HORMOVE = n;
    if (ReadNumber(section, "PR_VERMOVE", &n)) pgl.PR_VERMOVE = n;
    GetKeyOnOff(&pgl.PR_EACHFORMONONEPAGE, section, "PR_EACHFORMONONEPAGE");
}

}  // namespace qor
