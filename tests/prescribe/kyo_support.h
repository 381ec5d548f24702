// A cycle's state records with the PRESCRIBE emulation on, and the job fed
// through the chain of the emulations in-process, in buffers of a chosen
// capacity.
#pragma once

#include <string>
#include <vector>

#include "base/globals.h"
#include "config/subsystem_table.h"
#include "emulations/emulation_readers.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "job/subsystem_table.h"
#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"
#include "support/input_session.h"

namespace qor::test {

class KyoSession {
public:
    KyoSession() {
        RegisterSubsystemTable(Subsystems());
        IoParse().MAX_READBUFFER = 4096;
        InitKYO(1);
    }
    ~KyoSession() { DestroyKYO(); }

    KYO& Kyo() { return qor::Kyo(); }
    InputSession& Session() { return session_; }

    // Writes the configuration file and makes it the one in use.
    void Ini(const std::string& text) { session_.Ini(text); }

    // The chain's output for the input: the first buffer has firstCapacity
    // bytes, every later one capacity. The emulation starts afresh.
    std::string Run(const std::string& input, std::uint32_t firstCapacity = 4096, std::uint32_t capacity = 4096) {
        ExitKYO();
        InitKYO(1);
        PrescribeParse().PRESCRIBE = 1;
        session_.Input(input);
        JobInputStages().count.InFileLength = 0;
        SetFirstBlockReadOfJob(0);
        return Continue(firstCapacity, capacity);
    }
    // Starts a job without reading it, so that a test can set the state first
    // (then Continue).
    void Start(const std::string& input) {
        ExitKYO();
        InitKYO(1);
        PrescribeParse().PRESCRIBE = 1;
        session_.Input(input);
        JobInputStages().count.InFileLength = 0;
        SetFirstBlockReadOfJob(0);
    }
    // Runs the input until the output holds the mark (the end of the input
    // would reset the emulation), so that its state can be looked at.
    std::string RunUntil(const std::string& input, const std::string& mark) {
        ExitKYO();
        InitKYO(1);
        PrescribeParse().PRESCRIBE = 1;
        session_.Input(input);
        JobInputStages().count.InFileLength = 0;
        SetFirstBlockReadOfJob(0);
        return Continue(4096, 4096, mark);
    }
    // Reads on to the end of the input (or up to the mark) with the state as it is.
    std::string Continue(std::uint32_t firstCapacity = 4096, std::uint32_t capacity = 4096,
                         const std::string& mark = "") {
        std::string all;
        std::uint32_t c = firstCapacity;
        for (int guard = 0; guard < 100000; ++guard) {
            std::vector<std::uint8_t> buffer(c + 1, 0xEE);
            std::uint32_t length = 0;
            const bool ran = RunEmulationReaders(buffer.data(), c, length);
            if (buffer[c] != 0xEE) return "written beyond the buffer";
            if (!ran || length == 0) break;
            all.append(reinterpret_cast<const char*>(buffer.data()), length);
            if (!mark.empty() && all.find(mark) != std::string::npos) break;
            c = capacity;
        }
        return all;
    }

private:
    InputSession session_;
};

inline const std::string E = "\x1b";

}  // namespace qor::test
