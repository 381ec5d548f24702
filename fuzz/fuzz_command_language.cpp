// libFuzzer target: the embedded command language. With the first byte even
// the rest is a command string: its syntax is checked as the job's command
// (or the configured one; the byte chooses the source), each of its elements
// on its own, and a check that fails must put back the seven fields it may
// change. With the first byte odd the rest is a job that the job front end
// holds and hands out, with the commands written in it looked for
// (config/cmd_on.ini: the first one; config/cmd_all.ini: every one, ~ for
// ESC, soft fonts followed by the pre-parser); the bytes handed out are
// checked and dropped.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "base/data_buffer.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "road/analyse_feed.h"
#include "support.h"
#include "triggers/command_syntax.h"
#include "triggers/triggers_fields.h"

namespace {

using namespace qor;
using namespace qor::fuzz;

bool Same(const QorCommandSnapshot& a, const QorCommandSnapshot& b) {
    return a.QOR_SavePageMacro == b.QOR_SavePageMacro && a.QOR_EI_Number == b.QOR_EI_Number &&
           a.QOR_ET_Mode == b.QOR_ET_Mode && a.QOR_FormNumber == b.QOR_FormNumber &&
           a.QOR_RepeatFullDataStream == b.QOR_RepeatFullDataStream &&
           a.QOR_RepeatEachPage == b.QOR_RepeatEachPage && a.QOR_Modus == b.QOR_Modus;
}

void CheckCommand(std::uint8_t selector, const std::string& command) {
    static constexpr std::int32_t kSources[] = {kSyntaxSourceJobStart, kSyntaxSourceExpanded,
                                                kSyntaxSourceCollecting, kSyntaxSourceFoundInData,
                                                kSyntaxSourceConfigured};
    const std::int32_t source = kSources[(selector >> 1) % std::size(kSources)];
    Cycle cycle(nullptr);
    if (source == kSyntaxSourceConfigured) {
        TriggersCommands().Qor_Command = command;
    } else {
        SetJobCommand(command);
    }
    QorCommandSnapshot before;
    SaveQorFields(before);
    if (CheckSyntax(source, 0, 1) == 0) {
        QorCommandSnapshot after;
        SaveQorFields(after);
        QOR_FUZZ_CHECK(Same(before, after), "a failed check did not put the fields back");
    }
    // Each element on its own, as the page commands check them.
    for (std::size_t from = 0; from < command.size();) {
        std::size_t end = command.find(';', from);
        if (end == std::string::npos) end = command.size();
        const std::string element = command.substr(from, std::min<std::size_t>(end - from, 99));
        TestQORCommand(element.c_str(), (selector >> 4) & 1, 0);
        from = end + 1;
    }
    if (const char* e = GetNextECommand(command.c_str(), "E"))
        QOR_FUZZ_CHECK(e >= command.c_str() && e <= command.c_str() + command.size(), "an element outside the text");
    std::string copy = command;
    Erase_OneQOR_Command(static_cast<char>('A' + selector % 26), copy.data());
    QOR_FUZZ_CHECK(std::strlen(copy.c_str()) <= command.size(), "erasing an element made the text longer");
}

void HandOut(std::uint8_t selector, std::span<const std::uint8_t> job) {
    static MemoryFile input;
    input.Put(job);
    Cycle cycle(ChooseConfiguration(selector >> 1));
    cycle.Input(input);
    cycle.ReadSettings();
    // Copies hand the job out again: a few are enough.
    const std::uint64_t limit = 8 * (job.size() + 4096);
    std::uint64_t handedOut = 0;
    while (handedOut <= limit) {
        GetNextBufferToAnalyse(1);
        if (AnalyseUnreadCount() == 0) break;
        DataBuffer* head = IoParse().AnalyseChain;
        QOR_FUZZ_CHECK(head != nullptr && head->HeapAktLen <= head->HeapLen, "a buffer read beyond its end");
        NoteOutput({head->Data + head->HeapAktLen, head->HeapLen - head->HeapAktLen});
        handedOut += head->HeapLen - head->HeapAktLen;
        head->HeapAktLen = head->HeapLen;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareProcess({"config/cmd_on.ini", "config/cmd_all.ini"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        CheckCommand(data[0], TextOf({data + 1, size - 1}, kQorCommandMaxLen));
    } else {
        HandOut(data[0], {data + 1, size - 1});
    }
    ClearScratchDir();
    return 0;
}
