// The decision on the input's first block: the job is converted, carries a
// configuration block, or is passed through unchanged by the reader itself.
#include <sys/stat.h>
#include <cstdio>

#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/config_state.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "io/config_block_stage.h"
#include "io/input_reader.h"
#include "io/input_reader_parts.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/port_records.h"

namespace qor {

namespace {

bool FileIsEmpty(std::FILE* file) {
    struct stat st {};
    if (file == nullptr || ::fstat(fileno(file), &st) != 0) return false;
    return st.st_size == 0 && std::ftell(file) <= 0;
}

// Archives and ports that a section read just now opened have missed the
// block already read; they get it first.
void CopyToFreshPorts(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t types) {
    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if ((p->Type & types) == 0 || !FileIsEmpty(p->File)) continue;
        WritePortFile(p, bytes, n);
    }
}

bool Converted(std::int32_t answer) {
    return DataMode() != kDataModePassThrough && JobLanguageConverted(answer);
}

std::int32_t PassThrough(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t count, std::int32_t answer) {
    AddProcessTime(0);
    if (answer != kLangPjlDownload && answer != kLangEnciphered) ReadKeysFromINIFile("PASSTHROUGH", 0);
    if (!IoParse().PROCESSSEARCHKEYS) {
        const bool all = answer == kLangPjlDownload || answer == kLangEnciphered;
        EraseTriggersSearches(all ? 1 : 0, -1, nullptr);
        OutSearchList() = EraseCommandsStartSearchTrigger(OutSearchList());
        OutSearchList() = nullptr;
    }
    IoCommands().HEXOUTPUT = 0;
    DebugInLogFile("  Data is passed through", 100);
    CopyToFreshPorts(buffer, count, INARCHIVE | INPORT);
    if (IoCommands().NOPRINTING == 3) IoCommands().NOPRINTING = 0;

    const bool drop = answer == kLangPdfTiff;
    std::int32_t n = static_cast<std::int32_t>(count);
    while (n > 0) {
        if (!drop) AddOutString(1, buffer, static_cast<std::uint32_t>(n));
        n = JobInputStages().configBlock.PullInput({buffer, capacity});
    }
    AddProcessTime(0);
    TurnOffAllEmulations();
    return 0;
}

}  // namespace

std::int32_t DecideFirstBlockLanguage(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t count) {
    IoParseFields& ps = IoParse();
    for (;;) {
        std::int32_t answer = kLangNone;
        if (DataMode() != kDataModePassThrough)
            answer = TestLanguage(buffer, &count, 0, "FirstReadBlock", 1, capacity);
        ps.FirstBlockReadOfJob = 0;

        if (Converted(answer)) {
            if (answer == kLangPcl3Gui || answer == kLangPostScript) TurnOffAllEmulations();
            if (answer == kLangPostScript) IoCommands().HEXOUTPUT = 0;
            return static_cast<std::int32_t>(count);
        }
        if (answer == kLangConfiguration && DataMode() != kDataModePassThrough) {
            // The language test also knows a block opened by the free escape
            // character, which the block reader does not take: such bytes
            // are job data, never a block read again and again.
            if (!StartsWithBlockUel(buffer, count)) {
                DebugInLogFile("Configuration block not opened by a UEL: read as job data", 10);
                return static_cast<std::int32_t>(count);
            }
            count = JobInputStages().configBlock.ReadBlock({buffer, capacity}, count, true);
            CopyToFreshPorts(buffer, count, INARCHIVE | DEBUG_INDATA);
            ps.FirstBlockReadOfJob = 1;
            // A block that ends where the buffer ends is not the end of the
            // input: the job goes on with what follows it.
            if (count == 0) return JobInputStages().configBlock.PullInput({buffer, capacity});
            continue;
        }
        return PassThrough(buffer, capacity, count, answer);
    }
}

}  // namespace qor
