// The input symbol set: a byte translation of the input (key INSYMBOLSET),
// and the stage of the input road that makes it. The table stands in the
// cycle's records (InSymbolSetTable), where the key's reader puts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/input_copy_stage.h"
#include "io/input_pipeline.h"

namespace qor {

// Builds InSymbolSetTable from the file named by the value (in the working
// directory): pairs of decimal numbers, input byte and output byte. The table
// starts as the identity, so bytes the file does not name stay as they are.
// INSYMBOLSET becomes 1 when at least one pair was read.
void LoadInSymbolSetTable(const char* value);

// Translates the bytes in place while a symbol set is on. probe: they are the
// job's first block with nothing in front; its language is tested first
// (storing nothing), and a language other than PCL, PJL or HP-GL/2 (a
// PostScript job, say) switches the symbol set off for the job.
void TranslateInput(std::span<std::uint8_t> bytes, bool probe);

// Before: the type of the stage it pulls from, reached at io's fixed place
// (InputStage: any stage, through the pipeline's link; the tests' case).
template <class Before>
class SymbolSetStageOver final : public InputStage {
    friend class InputStage;

public:
    // Whether the next pulls bring the job's first block with nothing of the
    // reader's call in front (set by the reader before it pulls).
    void ProbeNextPulls(bool probe) { probe_ = probe; }
    void Reset() override {
        probe_ = false;
        InputStage::Reset();
    }

protected:
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    bool probe_ = false;
};

// The road's: behind the input archives and ports.
using SymbolSetStage = SymbolSetStageOver<InputCopyStage>;
extern template class SymbolSetStageOver<InputCopyStage>;
extern template class SymbolSetStageOver<InputStage>;

}  // namespace qor
