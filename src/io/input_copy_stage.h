// The input copies as a stage of the input road: the bytes it pulls are
// written, as they are, into the job's port records of its kind before they
// are handed on. The input archives and input ports stand behind the job
// split and get the bytes as read; the debug copy (-Oi) stands behind the
// symbol set and gets them translated. With no port record it only hands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/input_pipeline.h"

namespace qor {

enum class InputCopyKind : std::uint8_t {
    kArchivesAndPorts,  // INARCHIVE, then INPORT
    kDebug,             // DEBUG_INDATA
};

// Writes the bytes into every open port record of the kind.
void CopyInput(InputCopyKind kind, std::span<const std::uint8_t> bytes);

class JobSplitStage;
template <class Before>
class SymbolSetStageOver;

// Before: the type of the stage it pulls from, reached at io's fixed place
// (InputStage: any stage, through the pipeline's link; the tests' case).
template <class Before>
class InputCopyStageOver final : public InputStage {
    friend class InputStage;

public:
    explicit InputCopyStageOver(InputCopyKind kind) : kind_(kind) {}
    // Bytes that came to the reader by another way (a view of the input
    // file, see InPlaceView): copied as a pull's would be.
    void Copy(std::span<const std::uint8_t> bytes) const { CopyInput(kind_, bytes); }
    // Records of the stage's kind among types (INARCHIVE, INPORT,
    // DEBUG_INDATA) that a section read just now opened have missed the bytes
    // already read: those still empty get them first.
    void CopyToFreshPorts(std::span<const std::uint8_t> bytes, std::uint32_t types) const;

protected:
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    InputCopyKind kind_;
};

// The road's: the archives and ports behind the split; the debug copy behind
// the symbol set (io/input_symbol_set.h).
using InputCopyStage = InputCopyStageOver<JobSplitStage>;
using DebugCopyStage = InputCopyStageOver<SymbolSetStageOver<InputCopyStage>>;
extern template class InputCopyStageOver<JobSplitStage>;
extern template class InputCopyStageOver<SymbolSetStageOver<InputCopyStage>>;
extern template class InputCopyStageOver<InputStage>;

}  // namespace qor
