// The job front end: the hold, the stage of the input road between the
// emulations and the filter. On the first fill of a cycle, with the command
// language on, it holds the job (in memory, as views of the mapped input
// file, or in the held job's temporary file; matching the trigger items and
// looking for the job's command on every block), evaluates the triggers, and
// then hands the held job out in pieces, once per copy; after that, or with
// the command language off, it reads block by block through the emulations
// switched on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/data_buffer.h"
#include "io/input_pipeline.h"
#include "io/io_state.h"

namespace qor {

class HoldStage final : public InputStage {
    friend class InputStage;

public:
    // Fills head, the head buffer of the analyse chain, read to its end,
    // with the next bytes of the job (its length 0 when nothing is handed
    // out). Returns the head after (the hold may give it a larger data area),
    // null when there is none. flag 1: the caller may start the next copy of
    // a copied job; 0: it only looks ahead. Inline: the feed calls it for
    // every buffer, with the head at hand.
    DataBuffer* FillAnalyseHead(DataBuffer* head, std::uint8_t flag) {
        head->HeapAktLen = 0;
        head->HeapLen = 0;
        head->Kind = 0;
        head->Data = nullptr;
        Fill(flag);
        head = AnalyseChain();
        if (head != nullptr) head->Data = reinterpret_cast<std::uint8_t*>(head + 1);
        return head;
    }

    // The reading of one block into data (capacity bytes) from the stage
    // before it, the emulations' (reached at the road's fixed place): the
    // emulations switched on, or the raw reader with room left for a UEL on
    // the first block of a job, which gets one in front when it begins with
    // "@PJL". holding: the restart request stops the readers. False when a
    // restart request ends the call.
    bool ReadBlock(std::uint8_t* data, std::uint32_t capacity, std::uint32_t& length, bool holding,
                   bool& firstRawBlock);

    // The blocks of an emulation's output that holding the job has taken
    // from within its calls in this run (a work counter; a traced call hands
    // its output on whole instead).
    std::uint64_t BlocksHeldWithinCalls() const { return heldWithinCalls_; }

    void Reset() override;

protected:
    // The job as the filter reads it: the analyse chain's head, filled anew
    // once it is read, the bytes of a fill handed out over as many pulls as
    // the room asks.
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    // The work of a fill, on the head set back.
    void Fill(std::uint8_t flag);
    bool HoldJob();
    bool FirstCall();

    std::uint64_t heldWithinCalls_ = 0;
};

// Writes the held job and the rest of the input to the output unchanged
// (through the output searches).
void QOR_PassThrough();
// With KILLJOB on, drops the held job and the rest of the input.
void CheckForKillingJob();
// Frees the held job without writing it.
void FreeHeldJob();

}  // namespace qor
