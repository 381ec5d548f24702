// Runs an emulation's converter (the function its reader's frame calls) on
// the bytes of a text, with an Outbuffer of the frame's size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "emulations/emulation_frame.h"

namespace qor::test {

// What one conversion wrote and how many bytes of the data it used.
using ConverterResult = std::pair<std::string, std::uint32_t>;

// convert(data, out) as the frame calls it. readNext (when given): the text
// the conversion returned to be read next, as it will stand in front of the
// data it left.
template <typename Convert>
ConverterResult RunConverter(Convert convert, const std::string& data, std::string* readNext = nullptr) {
    std::vector<std::uint8_t> outbuffer(EmulationOutput::kCapacity);
    EmulationOutput out(outbuffer.data());
    const std::uint32_t used =
        convert(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), out);
    if (readNext != nullptr) {
        readNext->clear();
        for (std::uint32_t i = 0; i < out.ReadNextCount(); ++i) {
            const std::span<const std::uint8_t> piece = out.ReadNext(i);
            readNext->insert(0, reinterpret_cast<const char*>(piece.data()), piece.size());
        }
    }
    const std::span<const std::uint8_t> written = out.Bytes();
    return {std::string(reinterpret_cast<const char*>(written.data()), written.size()), used};
}

}  // namespace qor::test
