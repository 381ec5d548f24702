// The input search as a stage of the job's input road: it pulls new input
// from the raw reader (io/raw_reader_stage.h), runs the search items over it
// in passes and delivers what they leave, with the bytes they queued in
// front (its output, io/search_stage_output.h). The stage of the first
// block's decision (io/first_block_stage.h) pulls it; every reader of the
// job's input reads through that one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/first_block_stage.h"
#include "io/search_stage_output.h"
#include "triggers/input_search_state.h"

namespace qor {

class InputSearchStage final : public SearchStageOutput {
    friend class InputStage;

public:
    // What the search keeps from call to call (triggers/input_search.cpp).
    // Nothing in it outlives its use unchecked: the rest state and the
    // set-up cache are taken only while the list's stamp, head and records
    // stand, the row items while the stamp stands, and the engaged records
    // only within a call.
    input_search::EngagedLists engaged;
    input_search::StartFilter filter;
    input_search::SetupCache setup;
    input_search::RestState rest;
    input_search::RowItems rows;

    // A call of GetNextDataInPlace (see there); end: the stage behind, which
    // ends the pull.
    std::int32_t DeliverInPlace(std::uint8_t** data, std::uint32_t capacity, std::uint8_t* delivered,
                                bool* sameAsFile, FirstBlockStageBase& end);
    // The last pull was cut short and delivered nothing (see
    // FirstBlockStageOver).
    bool CutShort() const { return cutShort_; }
    // What the search kept is forgotten (the set-up is made again on the
    // next call).
    void Reset() override;
    // The searches over a buffer of a file read onto the refeed chain, out of
    // row mode, as the first pass of a block.
    std::uint32_t SearchFileBuffer(std::uint8_t* buffer, std::uint32_t length) override;

protected:
    // The searched bytes of a pull, without the end of the pull (the stage
    // behind ends it).
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    bool cutShort_ = false;
};

// The road's stage of the first block's decision, behind the search.
using FirstBlockStage = FirstBlockStageOver<InputSearchStage>;

// Fills the buffer from, in this order, the bytes the searches queued, the
// rest buffer, the input decoder and new input, through the search and the
// first block's decision (a pull of the road's FirstBlockStage); returns the
// number of bytes delivered, 0 when the input is spent (or nothing more is to
// be delivered).
std::int32_t GetNextDataFromInput(std::uint8_t* buffer, std::uint32_t capacity);
// GetNextDataFromInput for a caller that keeps the bytes and needs no copy:
// when the next capacity bytes of new input come as the file holds them and
// can be seen in the mapped input file (MapInputBytes), that view stands for
// the buffer (*data) and the call's count is returned, with all the call does
// to a block read. The call works on delivered (capacity bytes), which
// holds the bytes delivered afterwards. *sameAsFile tells whether they are
// the view's bytes as the file holds them, with the view untouched; if not,
// the view is written with them. -1 when not: the caller reads with
// GetNextDataFromInput.
std::int32_t GetNextDataInPlace(std::uint8_t** data, std::uint32_t capacity, std::uint8_t* delivered,
                                bool* sameAsFile);
// The road's search stage as io asks for it through its hooks
// (io/io_hooks.h): its searches over a file read onto the refeed chain (the
// chain's new head), and the bytes it holds in front of the unread input.
DataBuffer* SearchChainOfFile(DataBuffer* chain);
BytesInFront SearchStageBytesInFront();
// One block of the job for the job front end: GetNextDataFromInput asked, on
// the first block of a job, for 10 bytes fewer than a capacity above 500
// (room for the UEL the language test may put in front); its count, 0 when
// the input is spent.
std::uint32_t ReadInputBlock(std::uint8_t* buffer, std::uint32_t capacity);

}  // namespace qor
