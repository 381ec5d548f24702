// The input symbol set: a byte translation of the input (key INSYMBOLSET),
// and the stage of the input road that makes it. The table is the stage's
// own; the switch (INSYMBOLSET) stands with io's settings in the cycle's
// records, where the reader looks whether a symbol set works.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/counted_state.h"
#include "io/input_copy_stage.h"
#include "io/input_pipeline.h"

namespace qor {

// The identity, made once: a table is copied from it (made at every cycle,
// the table costs one copy rather than a loop of 256 stores).
inline constexpr std::array<std::uint8_t, 256> kIdentityBytes = [] {
    std::array<std::uint8_t, 256> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}();

// The table starts as the identity, so that a table file naming only some
// bytes leaves the others as they are.
struct ByteTable {
    std::uint8_t map[256];
    ByteTable() { std::memcpy(map, kIdentityBytes.data(), sizeof map); }
    std::uint8_t& operator[](std::size_t i) { return map[i]; }
    std::uint8_t operator[](std::size_t i) const { return map[i]; }
};

// The road's symbol-set table; null while the cycle's records are not made.
ByteTable* InSymbolSetTable();

// Builds the road's table from the file named by the value (in the working
// directory): pairs of decimal numbers, input byte and output byte. The table
// starts as the identity, so bytes the file does not name stay as they are.
// INSYMBOLSET becomes 1 when at least one pair was read.
void LoadInSymbolSetTable(const char* value);

// Translates the bytes in place by the table while a symbol set is on (none:
// they stay). probe: they are the job's first block with nothing in front;
// its language is tested first (storing nothing), and a language other than
// PCL, PJL or HP-GL/2 (a PostScript job, say) switches the symbol set off
// for the job.
void TranslateInput(std::span<std::uint8_t> bytes, bool probe, const ByteTable* table);

// Before: the type of the stage it pulls from, reached at io's fixed place
// (InputStage: any stage, through the pipeline's link; the tests' case).
template <class Before>
class SymbolSetStageOver final : public InputStage {
    friend class InputStage;

public:
    // Whether the next pulls bring the job's first block with nothing of the
    // reader's call in front (set by the reader before it pulls).
    void ProbeNextPulls(bool probe) { probe_ = probe; }
    // The table lasts the cycle, as the key that loads it is read once for
    // all its jobs: the road's is made and freed with the cycle's records
    // (MakeRecordStageStates) and weighs on the heap count as its place in
    // them did. Reset leaves it. Null while none is made.
    ByteTable* Table() { return table_.get(); }
    CountedState<ByteTable>& TableState() { return table_; }
    void Reset() override {
        probe_ = false;
        InputStage::Reset();
    }

protected:
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    bool probe_ = false;
    CountedState<ByteTable> table_;
};

// The road's: behind the input archives and ports.
using SymbolSetStage = SymbolSetStageOver<InputCopyStage>;
extern template class SymbolSetStageOver<InputCopyStage>;
extern template class SymbolSetStageOver<InputStage>;

}  // namespace qor
