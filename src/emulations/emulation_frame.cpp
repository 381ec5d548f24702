#include "emulations/emulation_frame.h"

#include <cstring>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/io_state.h"

namespace qor {

bool EmulationOutput::Append(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > Room()) return false;
    if (!bytes.empty()) std::memcpy(data_ + length_, bytes.data(), bytes.size());
    length_ += static_cast<std::uint32_t>(bytes.size());
    return true;
}

bool EmulationOutput::Append(const char* text) {
    return Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
}

namespace {

bool LanguageIsPcl(bool exact) {
    const char* language = GetPtrToVariable("#PRINTERLANGUAGE#", kKindVariable);
    if (language == nullptr || language[0] == '\0') return true;
    return exact ? std::strcmp(language, "PCL") == 0 : EqualNoCase(language, "PCL");
}

// Moves what the rest buffer holds to the end of the data, as far as it fits.
std::uint32_t TakeRest(EmulationFrameState& s, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    if (s.RestLen == 0 || length >= capacity) return length;
    return length + MoveRestHeapBufferToHeapBuffer(buffer + length, capacity - length, &s.Rest, &s.RestLen);
}

// The first reader of the chain fills the buffer from its rest buffer and
// the raw reader; false when the raw reader switched the emulation off.
bool FillFromInput(EmulationFrameState& s, const EmulationMember& m, std::uint8_t* buffer, std::uint32_t capacity,
                   std::uint32_t& length, bool firstBlock) {
    // Each pass adds bytes or ends the loop; the buffer bounds the passes.
    for (std::uint32_t pass = 0; length < capacity && pass <= capacity; ++pass) {
        const std::uint32_t before = length;
        length = TakeRest(s, buffer, capacity, length);
        if (length < capacity) {
            const std::int32_t n = GetNextDataFromInput(buffer + length, capacity - length);
            if (n > 0) length += static_cast<std::uint32_t>(n) <= capacity - length ? static_cast<std::uint32_t>(n)
                                                                                    : capacity - length;
        }
        if (firstBlock && *m.switchByte() != 1) return false;
        if (length == before) break;
    }
    return true;
}

// A later reader of the chain reads no raw input: its own rest comes before
// what the earlier reader handed on.
void PutRestInFront(EmulationFrameState& s, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& length) {
    if (s.RestLen == 0) return;
    if (s.RestLen + length <= capacity) {
        std::memmove(buffer + s.RestLen, buffer, length);
        length += MoveRestHeapBufferToHeapBuffer(buffer, s.RestLen, &s.Rest, &s.RestLen);
        return;
    }
    // Too much for one call: the new data wait behind the rest.
    const std::uint32_t kept = s.RestLen;
    s.RestLen = AddToRestBuffer(&s.Rest, s.RestLen, buffer, length, 0);
    if (s.RestLen == kept && length > 0) LogF(10, "Emulation rest buffer full: %u bytes dropped", length);
    length = MoveRestHeapBufferToHeapBuffer(buffer, capacity, &s.Rest, &s.RestLen);
}

// The emulation gave up on the data: they pass unconverted. The first reader
// of the chain still hands on its rest and the input, so that a switch that
// goes off never ends the job early.
std::uint32_t PassOn(EmulationFrameState& s, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    if (!EmulationReaderIsFirstInChain() || length > 0) return length;
    length = TakeRest(s, buffer, capacity, 0);
    if (length == 0) {
        const std::int32_t n = GetNextDataFromInput(buffer, capacity);
        length = n > 0 ? static_cast<std::uint32_t>(n) : 0;
    }
    return length;
}

// Output kept from an earlier call: it goes out first, whole, before any
// new conversion; the data handed in wait behind the rest.
std::uint32_t ServePending(EmulationFrameState& s, std::uint8_t* buffer, std::uint32_t capacity,
                           std::uint32_t length) {
    if (length > 0) {
        const std::uint32_t kept = s.RestLen;
        s.RestLen = AddToRestBuffer(&s.Rest, s.RestLen, buffer, length, 0);
        if (s.RestLen == kept) LogF(10, "Emulation rest buffer full: %u bytes dropped", length);
    }
    return MoveRestHeapBufferToHeapBuffer(buffer, capacity, &s.PendingOut, &s.PendingOutLen);
}

}  // namespace

std::uint32_t RunEmulationFrame(EmulationFrameState& s, const EmulationMember& m, std::uint8_t* buffer,
                                std::uint32_t capacity, std::uint32_t length) {
    const bool firstBlock = FirstBlockReadOfJob() != 0;
    DebugInLogFile(m.firstLogLine, 100);
    if (capacity > MaxReadBuffer() && MaxReadBuffer() > 0) {
        DebugInLogFile(m.internalError, 10);
        return 0;
    }
    if (length > capacity) length = capacity;
    if (!LanguageIsPcl(m.exactPcl)) {
        *m.switchByte() = 0;
        return PassOn(s, buffer, capacity, length);
    }
    if (s.PendingOutLen > 0) return ServePending(s, buffer, capacity, length);
    auto* outbuffer = static_cast<std::uint8_t*>(ts_malloc(EmulationOutput::kCapacity));
    if (outbuffer == nullptr) {
        DebugInLogFile(m.outbufferError, 10);
        return PassOn(s, buffer, capacity, length);
    }
    EmulationOutput out(outbuffer);
    std::uint32_t used = 0;
    // Each pass that consumes data without output reads on, so that a result
    // of 0 always means the input is spent; every pass consumes input.
    for (;;) {
        if (EmulationReaderIsFirstInChain()) {
            if (!FillFromInput(s, m, buffer, capacity, length, firstBlock)) {
                ts_free(outbuffer);
                return length;
            }
        } else {
            PutRestInFront(s, buffer, capacity, length);
        }
        if (length == 0) {
            if (m.exitAtEnd != nullptr) m.exitAtEnd();
            if (m.keepsSwitchAtEnd) s.FirstCall = 0;
            else *m.switchByte() = 0;
            ts_free(outbuffer);
            return 0;
        }
        if (s.FirstCall == 1) {
            if (m.readSettings != nullptr) m.readSettings();
            s.FirstCall = 0;
        }
        used = m.convert(std::span<const std::uint8_t>(buffer, length), out);
        if (used > length) used = length;
        if (used == 0 || !out.Bytes().empty() || !EmulationReaderIsFirstInChain() || *m.switchByte() != 1) break;
        if (used < length) {
            const std::uint32_t kept = s.RestLen;
            s.RestLen = AddToRestBuffer(&s.Rest, s.RestLen, buffer + used, length - used, 1);
            if (s.RestLen == kept) LogF(10, "Emulation rest buffer full: %u bytes dropped", length - used);
        }
        length = 0;
    }
    if (used == 0 && out.Bytes().empty()) {
        // Nothing converted and no more input behind the data to finish the
        // command: it passes unconverted, as a result of 0 would end the job.
        DebugInLogFile("Emulation: an unfinished command passes unconverted", 100);
        out.Append(std::span<const std::uint8_t>(buffer, length < out.Room() ? length : out.Room()));
        used = static_cast<std::uint32_t>(out.Bytes().size());
    }
    if (used < length) {
        const std::uint32_t kept = s.RestLen;
        s.RestLen = AddToRestBuffer(&s.Rest, s.RestLen, buffer + used, length - used, 1);
        if (s.RestLen == kept) LogF(10, "Emulation rest buffer full: %u bytes dropped", length - used);
    }
    const std::span<const std::uint8_t> bytes = out.Bytes();
    const std::uint32_t n = bytes.size() <= capacity ? static_cast<std::uint32_t>(bytes.size()) : capacity;
    std::memcpy(buffer, bytes.data(), n);
    if (n < bytes.size()) {
        // What does not fit goes out at the next call, whole.
        s.PendingOutLen = AddToRestBuffer(&s.PendingOut, s.PendingOutLen, bytes.data() + n,
                                          static_cast<std::uint32_t>(bytes.size()) - n, 0);
    }
    ts_free(outbuffer);
    return n;
}

void FreeEmulationFrameState(EmulationFrameState& s) {
    ts_free(s.Rest);
    ts_free(s.PendingOut);
    s = EmulationFrameState{};
}

}  // namespace qor
