// libFuzzer target: one whole conversion (the entry point with its restart
// cycles) with the fuzzer's bytes as the job and one of the fixed
// configurations of config/qor_fuzz*.ini, chosen by the job's size (in the
// order of their names): qor_fuzz.ini (free escape character and barcode
// fonts on), qor_fuzz_bytemode.ini (the same, the input read byte by byte),
// qor_fuzz_scaled.ini (raster rows rescaled to half), qor_fuzz_triggers.ini
// (trigger and search items of every kind, the job held whole),
// qor_fuzz_cmdlang.ini (the command language), qor_fuzz_positioned.ini
// (positioned-text items) and one for each emulation. The configurations are
// read once and served from memory; the job and its output live in memory
// files, the output bounded by OUTFILE_MAXLEN. Whatever a job leaves in its
// working directory (macros, kept fonts, FRPO settings, the log) is removed
// after it, so no input changes how the next one is converted. Seeds and
// findings of one configuration are kept in corpus/fuzz_conversion/<its name>/.
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qor::fuzz::LoadConversionConfigurations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qor::fuzz::ConvertJob({data, size}, nullptr);
    return 0;
}
