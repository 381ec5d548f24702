// The job split as a stage of the input road, the first behind the
// decoders: new input, counted, and the size check of the job's first block.
// In byte mode (standard input, or a file in the precise mode) it reads the
// source a byte at a time through the UEL and PJL split machine
// (io/job_split.cpp), deciphering and decoding each byte itself, and ends a
// pull behind the UEL that closes a job; in block mode it hands on a block of
// the decoders. It looks at the bytes as read, before any copy or
// translation, so an input of several jobs is split before its bytes reach an
// archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/base_fields.h"
#include "base/counted_state.h"
#include "io/input_pipeline.h"
#include "io/io_fields.h"

namespace qor {

// The byte-mode machine's state: a UEL or a PJL line may span pulls, and the
// depth of PJL JOB lines the jobs of one input.
struct SplitMachine {
    std::uint32_t LJ_MODE_State = 0;  // 0 data, 1 after ESC, 2 in a PJL line
    std::uint32_t LJ_MODE_MatchPos = 0;
    char LJ_MODE_Line[200] = {};
    std::uint8_t LJ_MODE_PJL_JOB_Found = 0;  // depth of open PJL JOB lines
    std::int32_t LJ_MODE_DownloadSize = 0;
};

class JobSplitStage final : public InputStage {
    friend class InputStage;

public:
    // What the reader tells the split before a pull.
    struct Request {
        // Bytes of the reader's call in front of the pull's room: only a
        // pull at the front may put the UEL in front of a job that starts
        // with "@PJL".
        std::uint32_t at = 0;
        // The pull may be the call's first on the job's first block, where a
        // job shorter than KILLJOBSWITHLESSBYTES is killed.
        bool checkSize = false;
    };
    // What the last pull did.
    struct Outcome {
        bool readAny = false;      // at least one input byte was read
        bool ended = false;        // the input is spent (or could not be read)
        bool stopped = false;      // byte mode: the pull ends behind a job's end
        bool sizeChecked = false;  // the job's size was checked on it
        bool killed = false;       // the job is too short: nothing is delivered
    };

    // Whether the input is read a byte at a time.
    static bool ByteMode() { return InputHandle() == kStdHandle || IoParse().PCLPRECISEMODE != 0; }

    // Sets the next pull's request; its outcome starts empty (bytes given
    // back are handed on without a read).
    void Ask(Request request) {
        request_ = request;
        outcome_ = Outcome{};
    }
    const Outcome& Last() const { return outcome_; }

    // The machine lasts the cycle, not one run of the road: it is made and
    // freed with the cycle's records (MakeRecordStageStates) and weighs on
    // the heap count as its place in them did. Reset leaves it. The byte
    // mode reads the road's, at its fixed place.
    SplitMachine& Machine() { return *machine_; }
    CountedState<SplitMachine>& MachineState() { return machine_; }

    // QOR_EXIT_PCL had its variables replaced: the text configured to follow
    // the input, which the split delivers at its end, is prepared once a
    // cycle.
    std::uint8_t& ExitTextPrepared() { return exitTextPrepared_; }

    void Reset() override {
        request_ = Request{};
        outcome_ = Outcome{};
        exitTextPrepared_ = 0;
        InputStage::Reset();
    }

protected:
    // A pull may deliver nothing without the input's end (a byte-mode read
    // that the Canon strip empties, SKIPUNTILEND): Last() tells.
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    Request request_;
    Outcome outcome_;
    std::uint8_t exitTextPrepared_ = 0;
    CountedState<SplitMachine> machine_;
};

}  // namespace qor
