// A cycle's state records in which whole jobs run through the job driver
// (CallFilter) from an input file, with the job output captured; and a feeder
// that hands bytes over the way the byte loop does, for tests that set state
// a job could not set itself.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/base_fields.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "job/job_driver.h"
#include "pcl/escape_dispatch.h"
#include "pcl/hpgl2.h"
#include "pcl/pcl_fields.h"
#include "pcl/raster.h"
#include "support/bytes_shown.h"
#include "support/output_capture.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor::test {


class JobRun {
public:
    JobRun() { IoCommands().NOPRINTING = 0; }

    // Switches the log on in a working directory.
    void UseLog(std::int32_t mode = 102) {
        records_.UseWorkingDirectory();
        BaseCommands().LogMode = mode;
    }
    std::string Log() const { return records_.Log(); }

    // Converts the job; returns what it wrote.
    std::string Run(const std::string& job) {
        WriteFile(dir_.file("in.prn"), job);
        const int in = ::open(dir_.file("in.prn").c_str(), O_RDONLY);
        BaseParse().InputHandle = in;
        CallFilter();
        BaseParse().InputHandle = -1;
        ::close(in);
        return Take();
    }

    // Bytes handed over one by one as the byte loop does: the HP-GL/2 step,
    // the byte dispatch, then the data step while a data count runs.
    static void Feed(const std::string& bytes) {
        for (char ch : bytes) {
            const auto c = static_cast<std::uint8_t>(ch);
            if (PclParse().Gl2State == 0 || !Gl2ByteStep(c)) ByteDispatch(c);
            if (PclParse().DataByteCount != 0) DataByteStep(c);
        }
    }

    // The output written since the last call.
    std::string Take() {
        std::string all = out_.Text();
        std::string fresh = all.substr(taken_);
        taken_ = all.size();
        return fresh;
    }

private:
    StateRecords records_;
    TempDir dir_;
    OutputCapture out_;
    std::size_t taken_ = 0;
};

}  // namespace qor::test
