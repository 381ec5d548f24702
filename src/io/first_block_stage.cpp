#include "io/first_block_stage.h"

#include <cstdio>

#include "base/globals.h"
#include "base/log.h"
#include "config/config_state.h"
#include "config/config_sections.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "io/config_block_stage.h"
#include "io/input_reader_parts.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/port_records.h"

namespace qor {

namespace {

bool Converted(std::int32_t language) {
    return DataMode() != kDataModePassThrough && JobLanguageConverted(language);
}

void LogPull(const std::uint8_t* buffer, std::int32_t count) {
    if (LogMode() <= 99) return;
    char line[80];
    const int head =
        std::snprintf(line, sizeof line, "   GetNextDataFromInput return %u : ", static_cast<unsigned>(count));
    std::size_t at = head > 0 ? static_cast<std::size_t>(head) : 0;
    for (std::int32_t i = 0; i < count && i < 20 && at + 1 < sizeof line; ++i) {
        const char c = static_cast<char>(buffer[i]);
        if (c == '\0') break;
        line[at++] = c;
    }
    line[at] = '\0';
    DebugInLogFile(line, 100);
}

}  // namespace

std::int32_t FirstBlockStageBase::EndPullSlow(std::span<std::uint8_t> buffer, std::uint32_t count) {
    std::int32_t n = static_cast<std::int32_t>(count);
    if (FirstBlockReadOfJob() && n > 0) n = Decide(buffer, count);
    LogPull(buffer.data(), n);
    if (n == 0) n = DeliverAddToIncomingJob(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    return n;
}

std::int32_t FirstBlockStageBase::PassThrough(std::span<std::uint8_t> buffer, std::uint32_t count,
                                              std::int32_t language) {
    AddProcessTime(0);
    const bool whole = language == kLangPjlDownload || language == kLangEnciphered;
    if (!whole) ReadKeysFromINIFile("PASSTHROUGH", 0);
    if (!IoParse().PROCESSSEARCHKEYS) {
        EraseTriggersSearches(whole ? 1 : 0, -1, nullptr);
        OutSearchList() = EraseCommandsStartSearchTrigger(OutSearchList());
        OutSearchList() = nullptr;
    }
    IoCommands().HEXOUTPUT = 0;
    DebugInLogFile("  Data is passed through", 100);
    JobInputStages().inputCopy.CopyToFreshPorts(buffer.first(count), INARCHIVE | INPORT);
    if (IoCommands().NOPRINTING == 3) IoCommands().NOPRINTING = 0;

    // The rest of the input is read through this stage, now past the first
    // block, and written as it comes.
    const bool drop = language == kLangPdfTiff;
    std::size_t n = count;
    while (n > 0) {
        if (!drop) AddOutString(1, buffer.data(), static_cast<std::uint32_t>(n));
        n = Pull(buffer);
    }
    AddProcessTime(0);
    TurnOffAllEmulations();
    return 0;
}

std::int32_t FirstBlockStageBase::Decide(std::span<std::uint8_t> buffer, std::uint32_t count) {
    IoParseFields& ps = IoParse();
    const auto capacity = static_cast<std::uint32_t>(buffer.size());
    for (;;) {
        std::int32_t language = kLangNone;
        if (DataMode() != kDataModePassThrough)
            language = TestLanguage(buffer.data(), &count, 0, "FirstReadBlock", 1, capacity);
        ps.FirstBlockReadOfJob = 0;

        if (Converted(language)) {
            if (language == kLangPcl3Gui || language == kLangPostScript) TurnOffAllEmulations();
            if (language == kLangPostScript) IoCommands().HEXOUTPUT = 0;
            return static_cast<std::int32_t>(count);
        }
        if (language == kLangConfiguration && DataMode() != kDataModePassThrough) {
            // The language test also knows a block opened by the free escape
            // character, which the block reader does not take: such bytes
            // are job data, never a block read again and again.
            if (!StartsWithBlockUel(buffer.data(), count)) {
                DebugInLogFile("Configuration block not opened by a UEL: read as job data", 10);
                return static_cast<std::int32_t>(count);
            }
            count = block_.ReadBlock(buffer, count, true);
            // Archives and the debug copy that the block opened get what
            // follows it in the buffer.
            JobInputStages().inputCopy.CopyToFreshPorts(buffer.first(count), INARCHIVE);
            JobInputStages().debugCopy.CopyToFreshPorts(buffer.first(count), DEBUG_INDATA);
            ps.FirstBlockReadOfJob = 1;
            // A block that ends where the buffer ends is not the end of the
            // input: the job goes on with what follows it.
            if (count == 0) return static_cast<std::int32_t>(Pull(buffer));
            continue;
        }
        return PassThrough(buffer, count, language);
    }
}

}  // namespace qor
