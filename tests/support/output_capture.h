// Collects what a unit test writes as job output: the output goes to a
// temporary file, which Text() flushes and reads back.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/base_fields.h"
#include "base/globals.h"
#include "io/output_sink.h"
#include "support/run_process.h"

namespace qor::test {

class OutputCapture {
public:
    OutputCapture() {
        fd_ = ::open(dir_.file("out.prn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        BaseParse().OutputHandle = fd_;
    }
    ~OutputCapture() {
        if (ParseStruct != nullptr && BaseParse().OutputHandle == fd_) BaseParse().OutputHandle = -1;
        if (fd_ >= 0) ::close(fd_);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Everything written so far (the write buffers are flushed first).
    std::string Text() {
        TotalEraseWriteBuffer();
        return ReadFile(dir_.file("out.prn"));
    }

private:
    TempDir dir_;
    int fd_ = -1;
};

}  // namespace qor::test
