#include "emulations/emulation_frame.h"

#include <array>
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


void SaveRest(EmulationFrameState& s, const std::uint8_t* bytes, std::uint32_t count) {
    if (count == 0) return;
    const std::uint32_t kept = s.RestLen;
    s.RestLen = AddToRestBuffer(&s.Rest, s.RestLen, bytes, count, 1);
    if (s.RestLen == kept) LogF(10, "Emulation rest buffer full: %u bytes dropped", count);
}

// A member that is off hands on, unconverted, what it still holds (its kept
// output first, then its rest), with the data given to it behind them.
std::uint32_t HandOnHeldData(EmulationFrameState& s, std::uint8_t* buffer, std::uint32_t capacity,
                             std::uint32_t length) {
    if (!EmulationFrameHoldsData(s)) return length;
    if (length > 0) {
        const std::uint32_t kept = s.RestLen;
        s.RestLen = AddToRestBuffer(&s.Rest, s.RestLen, buffer, length, 0);
        if (s.RestLen == kept) LogF(10, "Emulation rest buffer full: %u bytes dropped", length);
    }
    std::uint32_t n = MoveRestHeapBufferToHeapBuffer(buffer, capacity, &s.PendingOut, &s.PendingOutLen);
    if (n < capacity) n += MoveRestHeapBufferToHeapBuffer(buffer + n, capacity - n, &s.Rest, &s.RestLen);
    return n;
}

// The member switched itself off while converting: its output goes out, and
// the data from used on, with its rest, go on unconverted: the first member
// of the chain gives them back to the raw reader (so that no member behind it
// and the filter miss them), a later one hands them on itself.
std::uint32_t HandOnAfterSwitchOff(EmulationFrameState& s, std::span<const std::uint8_t> out, std::uint8_t* buffer,
                                   std::uint32_t capacity, std::uint32_t length, std::uint32_t used, bool first) {
    SaveRest(s, buffer + used, length - used);
    if (first && s.RestLen > 0) {
        HandBackToRawReader(std::span<const std::uint8_t>(s.Rest, s.RestLen));
        ts_free(s.Rest);
        s.Rest = nullptr;
        s.RestLen = 0;
    }
    std::uint32_t n = CopyEmulationOutput(s, out, buffer, capacity);
    if (n > 0) return n;
    if (!first) return HandOnHeldData(s, buffer, capacity, 0);
    const std::int32_t read = GetNextDataFromInput(buffer, capacity);
    return read > 0 ? static_cast<std::uint32_t>(read) : 0;
}

// The output area of one call. Its bytes are kept from call to call (a
// fresh block for every call cost more than many a conversion); the heap
// count holds them only while the call runs, as it would a block of their
// own. A call made while the kept area is in use gets a block of its own.
class OutputArea {
public:
    OutputArea() {
        static KeptArea kept;
        if (!kept.busy) {
            kept.busy = true;
            kept_ = &kept;
            data_ = kept.bytes.data();
            TotalNeededHeap += EmulationOutput::kCapacity;
        } else {
            data_ = static_cast<std::uint8_t*>(ts_malloc(EmulationOutput::kCapacity));
        }
    }
    ~OutputArea() {
        if (kept_ == nullptr) {
            ts_free(data_);
            return;
        }
        TotalNeededHeap -= EmulationOutput::kCapacity;
        kept_->busy = false;
    }
    OutputArea(const OutputArea&) = delete;
    OutputArea& operator=(const OutputArea&) = delete;
    std::uint8_t* Data() const { return data_; }

private:
    struct KeptArea {
        std::array<std::uint8_t, EmulationOutput::kCapacity> bytes;
        bool busy = false;
    };
    KeptArea* kept_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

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
    // Switched off but still holding data: they are handed on unconverted.
    if (*m.switchByte() != 1) return HandOnHeldData(s, buffer, capacity, length);
    if (!LanguageIsPcl(m.exactPcl)) {
        *m.switchByte() = 0;
        return PassOn(s, buffer, capacity, length);
    }
    if (s.PendingOutLen > 0) return ServePending(s, buffer, capacity, length);
    const OutputArea area;
    std::uint8_t* outbuffer = area.Data();
    if (outbuffer == nullptr) {
        DebugInLogFile(m.outbufferError, 10);
        return PassOn(s, buffer, capacity, length);
    }
    const bool first = EmulationReaderIsFirstInChain();
    const std::uint32_t handedIn = length;
    // A pass that used bytes but wrote nothing reads on; every such pass
    // consumes input, so the loop ends with the input.
    for (;;) {
        if (first) {
            if (!FillFromInput(s, m, buffer, capacity, length, firstBlock)) {
                return length;
            }
        } else {
            PutRestInFront(s, buffer, capacity, length);
        }
        if (length == 0) {
            if (m.exitAtEnd != nullptr) m.exitAtEnd();
            if (m.keepsSwitchAtEnd) s.FirstCall = 0;
            else *m.switchByte() = 0;
            return 0;
        }
        if (s.FirstCall == 1) {
            if (m.readSettings != nullptr) m.readSettings();
            s.FirstCall = 0;
        }
        EmulationOutput out(outbuffer);
        std::uint32_t used = m.convert(std::span<const std::uint8_t>(buffer, length), out);
        if (used > length) used = length;
        if (*m.switchByte() != 1) {
            // The member gave up on the data: what it left unconverted goes on
            // unconverted, behind what it did convert.
            const std::uint32_t n = HandOnAfterSwitchOff(s, out.Bytes(), buffer, capacity, length, used, first);
            return n;
        }
        if (out.Bytes().empty()) {
            if (used > 0) {
                SaveRest(s, buffer + used, length - used);
                length = 0;
                if (first) continue;
                // A later member cannot read on: the chain is run again.
                return 0;
            }
            if (!first && handedIn > 0 && length < capacity) {
                // A command cut by the end of what the earlier member handed
                // on: it waits for the rest, which the next pass brings.
                SaveRest(s, buffer, length);
                return 0;
            }
            // Nothing converted and no more input behind the data to finish
            // the command: it passes unconverted, as a result of 0 would end
            // the job.
            DebugInLogFile("Emulation: an unfinished command passes unconverted", 100);
            out.Append(std::span<const std::uint8_t>(buffer, length < out.Room() ? length : out.Room()));
            used = static_cast<std::uint32_t>(out.Bytes().size());
        }
        SaveRest(s, buffer + used, length - used);
        const std::uint32_t n = CopyEmulationOutput(s, out.Bytes(), buffer, capacity);
        return n;
    }
}

bool EmulationFrameHoldsData(const EmulationFrameState& s) { return s.RestLen > 0 || s.PendingOutLen > 0; }

void HandBackToRawReader(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // The searches' queue was filled after these bytes were read: it follows
    // them, ahead of the older push-back.
    const std::uint32_t queued =
        SearchReplaceQueueLen() < kSearchReplaceQueueSize ? SearchReplaceQueueLen() : kSearchReplaceQueueSize;
    if (queued > 0) {
        const std::uint32_t kept = SearchRestBufferLen();
        PutInFrontOfSearchRest(SearchReplaceQueue(), queued);
        if (SearchRestBufferLen() != kept) SetSearchReplaceQueueLen(0);
    }
    const std::uint32_t kept = SearchRestBufferLen();
    PutInFrontOfSearchRest(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (SearchRestBufferLen() == kept)
        LogF(10, "Emulation: %u bytes could not be handed back to the input", static_cast<unsigned>(bytes.size()));
}

std::uint32_t CopyEmulationOutput(EmulationFrameState& s, std::span<const std::uint8_t> bytes, std::uint8_t* buffer,
                      std::uint32_t capacity) {
    const std::uint32_t n = bytes.size() <= capacity ? static_cast<std::uint32_t>(bytes.size()) : capacity;
    if (n > 0) std::memmove(buffer, bytes.data(), n);
    if (n < bytes.size()) {
        const std::uint32_t kept = s.PendingOutLen;
        s.PendingOutLen = AddToRestBuffer(&s.PendingOut, s.PendingOutLen, bytes.data() + n,
                                          static_cast<std::uint32_t>(bytes.size()) - n, 0);
        if (s.PendingOutLen == kept)
            LogF(10, "Emulation output queue full: %u bytes dropped", static_cast<unsigned>(bytes.size() - n));
    }
    return n;
}

void FreeEmulationFrameState(EmulationFrameState& s) {
    ts_free(s.Rest);
    ts_free(s.PendingOut);
    s = EmulationFrameState{};
}

void HandHeldDataBackToRawReader(EmulationFrameState& s, const char* name) {
    const std::uint32_t held = s.PendingOutLen + s.RestLen;
    if (held == 0) return;
    const std::uint32_t before = SearchRestBufferLen();
    if (s.RestLen > 0) PutInFrontOfSearchRest(s.Rest, s.RestLen);
    if (s.PendingOutLen > 0) PutInFrontOfSearchRest(s.PendingOut, s.PendingOutLen);
    const std::uint32_t len = SearchRestBufferLen();
    if (len - before != held) LogF(10, "%s: %u bytes could not be handed back", name, held - (len - before));
    FreeEmulationFrameState(s);
}

}  // namespace qor
