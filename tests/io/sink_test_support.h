// A cycle's state records whose job output goes to a temporary file, and
// helpers that code and decode streams through the real sink and decoder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "support/bytes_shown.h"
#include "support/state_fixture.h"

namespace qor::test {

class SinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetOutputFailure();
        fd_ = ::open(dir_.file("out.prn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd_, 0);
        BaseParse().OutputHandle = fd_;
        IoCommands().NOPRINTING = 0;
    }
    void TearDown() override {
        // The tear-down's own flush must not reach a closed descriptor.
        if (ParseStruct != nullptr) BaseParse().OutputHandle = -1;
        ::close(fd_);
        ForgetOutputFailure();
    }

    std::string Output() const { return ReadFile(dir_.file("out.prn")); }
    void ClearOutput() {
        ASSERT_EQ(::ftruncate(fd_, 0), 0);
        ::lseek(fd_, 0, SEEK_SET);
    }
    int OutputFd() const { return fd_; }
    const TempDir& Dir() const { return dir_; }
    // Switches the log on (all levels up to logMode) in a fresh working directory.
    void UseLog(std::int32_t logMode) {
        records_.UseWorkingDirectory();
        BaseCommands().LogMode = logMode;
    }
    std::string Log() const { return records_.Log(); }

    // The coded stream of data, handed to the final write in blocks of the
    // given sizes (the rest in one block), then ended by the tear-down step.
    std::string Compress(const std::string& data, const std::vector<std::size_t>& blocks = {}) {
        ClearOutput();
        CodecParse().CompressionState = 1;
        std::size_t pos = 0;
        for (std::size_t size : blocks) {
            size = std::min(size, data.size() - pos);
            DoFinalWrite(fd_, Bytes(data) + pos, static_cast<std::uint32_t>(size));
            pos += size;
        }
        DoFinalWrite(fd_, Bytes(data) + pos, static_cast<std::uint32_t>(data.size() - pos));
        ExitCodecStreams(1);
        return Output();
    }

    static const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

    // Feeds the stream to the decoder the way the input reader does: each
    // block, then calls without new bytes while the decoder still gives bytes.
    // A first block of fewer than 6 bytes stands for byte mode, where the
    // reader itself matches the marker and starts the decoder.
    static std::string Decode(const std::string& stream, const std::vector<std::size_t>& blocks,
                              std::uint32_t maximum = 1u << 16) {
        CodecParse().DecompressionState = 0;
        CodecParse().CompressionMarkerTested = 0;
        IoParse().FirstBlockReadOfJob = 1;
        std::vector<std::string> pieces;
        std::size_t pos = 0;
        for (std::size_t size : blocks) {
            if (pos >= stream.size()) break;
            size = std::min(size, stream.size() - pos);
            pieces.push_back(stream.substr(pos, size));
            pos += size;
        }
        if (pos < stream.size()) pieces.push_back(stream.substr(pos));

        std::string out;
        std::vector<std::uint8_t> buf;
        auto call = [&](const std::string& in) {
            buf.assign(std::max<std::size_t>(in.size(), maximum) + 1, 0);
            std::copy(in.begin(), in.end(), buf.begin());
            const std::uint32_t n = DecodeMain(buf.data(), static_cast<std::uint32_t>(in.size()), maximum);
            out.append(reinterpret_cast<const char*>(buf.data()), n);
            return n;
        };
        if (!pieces.empty() && pieces[0].size() < 6 && stream.compare(0, 5, "TSECD") == 0) {
            // Byte mode: the marker bytes are matched and consumed by the reader.
            std::string rest = stream.substr(5);
            CodecParse().CompressionMarkerTested = 1;
            CodecParse().DecompressionState = 1;
            IoParse().FirstBlockReadOfJob = 0;
            call("");
            std::vector<std::string> shifted;
            std::size_t skip = 5;
            for (const std::string& p : pieces) {
                if (skip >= p.size()) {
                    skip -= p.size();
                    continue;
                }
                shifted.push_back(p.substr(skip));
                skip = 0;
            }
            pieces = shifted;
        }
        for (const std::string& p : pieces) {
            call(p);
            IoParse().FirstBlockReadOfJob = 0;
            while (CodecParse().DecompressionState != 0 && call("") > 0) {
            }
        }
        return out;
    }

private:
    TempDir dir_;
    StateRecords records_;
    int fd_ = -1;
};


}  // namespace qor::test
