// A cycle's state records with the job input in a file, the output in
// another and a working directory for the log: for the tests of what reads
// the job (the raw reader, the searches, the job front end).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/base_fields.h"
#include "base/globals.h"
#include "config/ini_handler.h"
#include "io/io_fields.h"
#include "io/input_reader.h"
#include "io/output_sink.h"
#include "support/state_fixture.h"

namespace qor::test {

class InputSession {
public:
    explicit InputSession(const std::string& input = "") {
        ForgetOutputFailure();
        records_.emplace();
        records_->UseWorkingDirectory();
        BaseCommands().LogMode = 101;
        out_ = ::open(dir_.file("out.prn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        BaseParse().OutputHandle = out_;
        IoCommands().NOPRINTING = 0;
        Input(input);
    }
    ~InputSession() {
        BaseParse().InputHandle = -1;
        ExitIniHandler();
        Command_FileName.clear();
        records_.reset();
        ::close(out_);
        if (in_ >= 0) ::close(in_);
        ForgetOutputFailure();
    }
    InputSession(const InputSession&) = delete;
    InputSession& operator=(const InputSession&) = delete;

    // Replaces the input with a file holding the bytes.
    void Input(const std::string& bytes) {
        ReleaseInputMapping();  // a new descriptor may get the number of the old one
        if (in_ >= 0) ::close(in_);
        WriteFile(dir_.file("in.prn"), bytes);
        in_ = ::open(dir_.file("in.prn").c_str(), O_RDONLY);
        BaseParse().InputHandle = in_;
    }
    // Writes the configuration file and makes it the one in use.
    void Ini(const std::string& text) {
        ExitIniHandler();
        WriteFile(dir_.file("qor.ini"), text);
        Command_FileName = dir_.file("qor.ini").c_str();
    }
    std::string Output() {
        TotalEraseWriteBuffer();
        return ReadFile(dir_.file("out.prn"));
    }
    std::string Log() const { return records_->Log(); }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    std::optional<StateRecords> records_;
    int out_ = -1;
    int in_ = -1;
};

}  // namespace qor::test
