/*
 * Duplicates the input stream into the job's port records without changing it. Produce fills the
 * caller's buffer from the stage before and passes just the bytes received to CopyInput, where the
 * kind selects the port types. CopyToFreshPorts serves ports opened after a block was read, and
 * goes over the same PortList itself.
 */
#include "io/input_copy_stage.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/globals.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "io/port_records.h"

namespace qor {

void CopyInput(InputCopyKind kind, std::span<const std::uint8_t> bytes) {
    // With no port there is no copy to make (the usual case).
    if (bytes.empty() || Commands == nullptr || IoCommands().PortList == nullptr) return;
    const auto n = static_cast<std::int32_t>(bytes.size());
    if (kind == InputCopyKind::kDebug) {
        PrintDataToPorts(bytes.data(), n, DEBUG_INDATA);
        return;
    }
    PrintDataToPorts(bytes.data(), n, INARCHIVE);
    PrintDataToPorts(bytes.data(), n, INPORT);
}

namespace {

bool FileIsEmpty(std::FILE* file) {
    struct stat st {};
    // Both tests are needed: bytes still in the stdio buffer do not show in st_size, but they move
    // ftell.
    if (file == nullptr || ::fstat(fileno(file), &st) != 0) return false;
    return st.st_size == 0 && std::ftell(file) <= 0;
}

}  // namespace

template <class Before>
void InputCopyStageOver<Before>::CopyToFreshPorts(std::span<const std::uint8_t> bytes, std::uint32_t types) const {
    const std::uint32_t own = kind_ == InputCopyKind::kDebug ? DEBUG_INDATA : INARCHIVE | INPORT;
    // Types of the other kind drop out: a debug stage given INARCHIVE | DEBUG_INDATA keeps
    // DEBUG_INDATA alone.
    types &= own;
    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if ((p->Type & types) == 0 || !FileIsEmpty(p->File)) continue;
        WritePortFile(p, bytes.data(), bytes.size());
    }
}

template <class Before>
std::size_t InputCopyStageOver<Before>::Produce(std::span<std::uint8_t> to) {
    std::size_t n = 0;
    // A named stage type is reached at its fixed place; the InputStage case follows the pipeline's
    // link.
    if constexpr (std::is_same_v<Before, InputStage>) n = this->PullBefore(to);
    else n = PullRoadStage<Before>(to);
    Copy(to.first(n));
    return n;
}

template class InputCopyStageOver<JobSplitStage>;
template class InputCopyStageOver<SymbolSetStage>;
template class InputCopyStageOver<InputStage>;

}  // namespace qor
