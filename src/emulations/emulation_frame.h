// The frame every emulation's data reader shares: the guards at its start,
// the filling of the buffer from the bytes given back to the member (its
// rest) and the raw reader, the first-call settings, the cut command given
// back in front of the rest, and the copy of the converted output into the
// caller's buffer.
// Each emulation supplies its state and its conversion.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "emulations/emulation_readers.h"
#include "emulations/emulation_stage.h"
#include "emulations/emulation_unread.h"
#include "io/pcl_writer.h"

namespace qor {

// The converted output of one call, bounded by the 16,384-byte Outbuffer.
class EmulationOutput {
public:
    static constexpr std::uint32_t kCapacity = kEmulationOutputCapacity;
    // False (nothing appended) when the bytes do not fit.
    bool Append(std::span<const std::uint8_t> bytes);
    bool Append(const char* text);
    std::uint32_t Room() const { return kCapacity - length_; }
    std::span<const std::uint8_t> Bytes() const { return {data_, length_}; }
    void Clear() { length_ = 0; }

    // Text the conversion wants read next, in front of the data it leaves
    // (empty: nothing). The frame gives each piece back in front in turn, so
    // the last stands first; the bytes must stay where they are until the
    // frame has them, after the conversion returns.
    void PutReadNext(std::span<const std::uint8_t> piece) {
        if (piece.empty()) return;
        assert(readNextCount_ < kReadNextPieces);
        if (readNextCount_ < kReadNextPieces)
            readNext_[readNextCount_++] = {piece.data(), static_cast<std::uint32_t>(piece.size())};
    }
    std::uint32_t ReadNextCount() const { return readNextCount_; }
    std::span<const std::uint8_t> ReadNext(std::uint32_t i) const { return {readNext_[i].data, readNext_[i].size}; }

    explicit EmulationOutput(std::uint8_t* data) : data_(data) {}

private:
    static constexpr std::uint32_t kReadNextPieces = 2;
    struct Piece {
        const std::uint8_t* data;
        std::uint32_t size;
    };
    std::uint8_t* data_;
    std::uint32_t length_ = 0;
    std::uint32_t readNextCount_ = 0;
    Piece readNext_[kReadNextPieces];  // only the first readNextCount_ are set
};

// What an emulation keeps between its calls. Its rest, the unconverted bytes
// that come before new input, is the emulation stage's: the bytes given back
// to the member's slot (MemberUnread).
struct EmulationFrameState {
    std::uint8_t* PendingOut = nullptr;    // converted output that did not fit the caller's buffer
    std::uint32_t PendingOutLen = 0;
    std::uint8_t FirstCall = 1;            // the settings are read on the first call after Init
};

// The data of a call of the first reader of the chain. The rest it takes over
// stays in its block with the input read in behind it, and what the
// conversion leaves of the data is given back again where it stands.
class FrameCallData {
public:
    FrameCallData() = default;
    FrameCallData(const FrameCallData&) = delete;
    FrameCallData& operator=(const FrameCallData&) = delete;
    ~FrameCallData();

    // With no data handed in, a rest that fits the call whole is taken over
    // (it leaves the heap count, as moving it into the caller's buffer
    // would), and a larger one gives its first capacity bytes; else the data
    // handed in are copied in and the rest follows them as the input does.
    // Room for capacity bytes; false when there is no memory for it.
    bool Begin(EmulationUnread& rest, const std::uint8_t* handed, std::uint32_t& length, std::uint32_t capacity);

    std::uint8_t* Bytes() const { return block_ + begin_; }

    // The data are a copy of the bytes just in front of the rest, which has
    // not changed since (changes: the count of rest changes then): what is
    // left of them becomes the rest again where it still stands.
    void NoteDataInFrontOfRest(std::uint64_t changes);
    // The bytes of the rest that Begin took over.
    std::uint32_t Taken() const { return taken_; }

    // Keeps the data from used to length as the rest, in front of what the
    // rest holds (as EmulationUnread::Add in front would); false when refused.
    bool Keep(EmulationUnread& rest, std::uint32_t used, std::uint32_t length);

    enum class NextPass { kAsUsual, kTakenBack, kRefused };
    // A pass that wrote nothing reads on in the same call: Keep and the next
    // Begin would hand the data from used on to the rest and take them back
    // whole. Done here in one step, logged and counted as the two are;
    // kAsUsual (nothing done) where the two are needed, kRefused when the
    // keeping is refused (the bytes are dropped).
    NextPass KeepForNextPass(const EmulationUnread& rest, std::uint32_t used, std::uint32_t length,
                             std::uint32_t capacity);

private:
    // A rest larger than the call: its first capacity bytes become the data,
    // the bytes behind them the rest; the smaller of the two is copied into
    // a block of its own.
    bool SplitRest(EmulationUnread& rest, std::uint32_t& length, std::uint32_t capacity);
    // Keep after SplitRest kept the data in the rest's block, the rest
    // unchanged since: the data from used on, with the rest's bytes still
    // behind them, become the rest again.
    bool JoinSplitRest(EmulationUnread& rest, std::uint32_t used, std::uint32_t count);

    std::uint8_t* block_ = nullptr;
    std::uint32_t begin_ = 0;
    std::uint32_t taken_ = 0;
    bool inRest_ = false;
    bool split_ = false;  // the data are the front of the rest's block, the rest was copied out
    std::uint64_t restChanges_ = 0;
};

class EmulationItemOutput;

// What a member that converts one item per call did with the data it read
// (empty when the input is spent): first it tests them, then it converts the
// item at their front (a command, a text run) into its output. An item
// without output reads on in the same call.
struct EmulationItem {
    std::uint32_t used = 0;  // bytes of the data taken
    // The member switched itself off (the data failed its test, or the item
    // is not its own): the data from used on go on unconverted, the next
    // block of the source when it took them all.
    bool off = false;
};

// The parts of a data reader that differ between emulations.
struct EmulationMember {
    std::string_view firstLogLine;  // level 100, on entry (measured once, not on every call)
    const char* internalError;      // level 10, a capacity above MAX_READBUFFER
    const char* outbufferError;     // level 10, no Outbuffer
    bool exactPcl;                  // #PRINTERLANGUAGE# compared exactly with "PCL" (else case ignored)
    std::uint8_t* (*switchByte)();  // the emulation's switch
    // At the end of the input: its own Exit operation (null: none), and
    // whether the first-call flag is cleared instead of the switch.
    void (*exitAtEnd)();
    bool keepsSwitchAtEnd;
    void (*readSettings)();         // on the first call (null: none)
    // Converts the data into out; returns how many bytes of data it used.
    // The rest (a command the buffer ends inside of) is given back in front
    // of the member's rest and comes again, with more input behind it. Once
    // the rest of a call that wrote output is kept, the text the conversion
    // put in out to be read next goes in front of it (EmulationOutput::PutReadNext).
    std::uint32_t (*convert)(std::span<const std::uint8_t> data, EmulationOutput& out);
    // Whether the member's reader, called now, would go straight into the
    // frame as this call did (null: it does more between the frame's calls,
    // and each call hands on one conversion).
    bool (*readerGoesStraightIn)() = nullptr;
    // What the stage needs to drive the member itself (RunEmulationMember):
    // its frame state (null: the member has a reader of its own).
    EmulationFrameState& (*state)() = nullptr;
    // Whether there is a state to convert with (null: always); without one
    // the data pass unconverted (PassDataUnconverted).
    bool (*ready)() = nullptr;
    // Told the call's capacity and whether it reads the input (it is the
    // first of its pass), before the frame runs (null: nothing).
    void (*beginCall)(std::uint32_t capacity, bool reads) = nullptr;
    // After a call that handed on nothing: whether it consumed data without
    // output, so that the frame runs again at once (null: never).
    bool (*consumedWithoutOutput)() = nullptr;
    // A member that is off when the call ends hands what it still holds back
    // to the search stage under this name in the log (null: it keeps it).
    const char* handsBackWhenOff = nullptr;
    // The first log line is followed by the length handed in.
    bool logsLength = false;
    // Output the member holds of its own (a rendered image) goes out before
    // anything else, the data handed in waiting behind the rest (null: it
    // holds none): whether it holds some, and the handing out of what fits
    // the buffer (the count). A member that converts an item per call hands
    // out its output queue (the state's PendingOut) with handOutOwn.
    bool (*ownOutputHeld)() = nullptr;
    std::uint32_t (*handOutOwn)(std::uint8_t* buffer, std::uint32_t capacity) = nullptr;
    // After the frame: whether the conversion asked to switch the member off
    // in this call, which has then handed back what it held and ended itself
    // (null: never). The call hands on what the frame gave, or with nothing a
    // block of the source.
    bool (*leftInCall)() = nullptr;
    // A member that converts one item per call, and only as the first reader
    // of a pass (a later place hands on what it is given); null: the frame
    // converts with convert. See EmulationItem.
    EmulationItem (*convertItem)(std::span<const std::uint8_t> data, EmulationItemOutput& out) = nullptr;
    // For such a member, on its first call after readSettings: a text that
    // goes out alone, before any data are read (empty: none).
    std::span<const std::uint8_t> (*firstCallText)() = nullptr;
    // The call of the member made for it (RunMemberCall<its descriptor>,
    // emulations/emulation_member_call.h), which calls its hooks directly
    // (null: RunEmulationMember calls them through the descriptor).
    std::uint32_t (*run)(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                         std::uint32_t length) = nullptr;
    // Its reader's place in the table: the slot of the emulation stage that
    // holds its rest (MemberUnread). A constant, so a call made for the
    // member reaches its rest at a fixed place.
    EmulationSlot slot = 0;
    // Level 10, with the count, for text read next that could not be given
    // back (null: the frame's own line for a rest it could not keep).
    const char* readNextRefused = nullptr;
};

// The GetNext operation of an emulation: its state and its rest (the bytes
// given back to its slot), its source (the first reader of a
// pass reads from it; null for a later one), the buffer (capacity bytes,
// length of them holding what the reader before it in the chain produced); returns
// the length of the data now in the buffer, 0 when the input is spent. A
// conversion that used bytes but wrote nothing reads on (the first member)
// or returns 0 so that the chain runs again (a later one). When the member
// switches itself off while converting, what it leaves unconverted goes on
// unconverted: the first member's back to the search stage, a later member's
// through its own reader while it holds them.
std::uint32_t RunEmulationFrame(EmulationFrameState& state, EmulationUnread& rest, const EmulationMember& member,
                                EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                std::uint32_t length);
// A member driven by the stage through its descriptor: the steps its reader
// took around the frame (ready, beginCall, its own output, the frame again
// while a call consumed data without output, the switching off), then the
// frame on its state; or the frame of a member that converts an item per
// call (emulations/emulation_member_call.h). The call made for the member
// when it names one.
std::uint32_t RunMemberByDescriptor(const EmulationMember& member, EmulationSource* source, std::uint8_t* buffer,
                                    std::uint32_t capacity, std::uint32_t length);
inline std::uint32_t RunEmulationMember(const EmulationMember& member, EmulationSource* source, std::uint8_t* buffer,
                                        std::uint32_t capacity, std::uint32_t length) {
    if (member.run != nullptr) return member.run(source, buffer, capacity, length);
    return RunMemberByDescriptor(member, source, buffer, capacity, length);
}
// The steps of RunEmulationMember that are out of line (see
// emulations/emulation_member_call.h): the member's own output handed out
// (the checks at the start of a call first, the data handed in kept behind
// the rest); the rest of a member that switched itself off given back to the
// search stage; a call that could not take its data hands on its rest or a
// block of the source.
std::uint32_t HandOutOwnOutput(const EmulationMember& m, std::uint8_t* buffer, std::uint32_t capacity,
                               std::uint32_t length);
void HandRestBack(EmulationUnread& rest);
std::uint32_t PassRestOrSource(EmulationUnread& rest, EmulationSource& source, std::uint8_t* buffer,
                               std::uint32_t capacity);
// Frees what the state and the member's rest hold and sets them back (for
// the Exit operations).
void FreeEmulationFrameState(EmulationFrameState& state, EmulationUnread& rest);
// An emulation that has switched itself off is called no more: what it
// still holds (output kept back, then unconverted rest) goes back to the
// search stage, which delivers it ahead of the unread input.
void HandHeldDataBackToSearchStage(EmulationFrameState& state, EmulationUnread& rest, const char* name);
// The switch of the row that stands in for a member of the slot that went
// off still holding data (see EmulationStage::NoteHolder).
bool (*HolderSwitch(EmulationSlot slot))();

// True while the member holds data not yet handed on. A member that switched
// itself off still runs while it does (its row counts it as on), and hands
// them on unconverted.
inline bool EmulationFrameHoldsData(const EmulationFrameState& state, const EmulationUnread& rest) {
    return rest.Length() > 0 || state.PendingOutLen > 0;
}

// While a job is held, the holder may take the output of each conversion as
// the block it would have read from a call of its own: the first reader of
// the chain, running alone, then converts on in the same call, and the many
// calls of a reader that converts a command at a time cost one. What the
// holder does with each block, and when, stays as it was; the call ends where
// the next call would not convert on.
class HeldOutputSink {
public:
    enum class Verdict {
        kRefused,  // nothing done: the output goes back in the caller's buffer
        kTaken,    // held as a block: the call may convert on
        kTakenEnd  // held as a block: the call ends, handing back nothing
    };
    // The bytes held as one block read; uncounted: what the call holds on
    // the heap count beyond what a call that returned would (its output area).
    virtual Verdict Take(std::span<const std::uint8_t> bytes, std::uint64_t uncounted) = 0;
    // The call ended after a block was taken, with nothing in its buffer.
    void EndCall() { ended_ = true; }
    bool CallEnded() const { return ended_; }
    void BeginCall() { ended_ = false; }

protected:
    HeldOutputSink() = default;
    ~HeldOutputSink() = default;

private:
    bool ended_ = false;
};

// The sink for the calls made while it lives (null: none); a call takes it
// for itself, so a call made inside a conversion sees none.
class HeldOutputSinkScope {
public:
    explicit HeldOutputSinkScope(HeldOutputSink* sink);
    ~HeldOutputSinkScope();
    HeldOutputSinkScope(const HeldOutputSinkScope&) = delete;
    HeldOutputSinkScope& operator=(const HeldOutputSinkScope&) = delete;

private:
    HeldOutputSink* before_;
};

// Bytes an emulation read but leaves unconverted go back to the road's
// search stage, ahead of its queue (InputSearchStage::UnreadAheadOfQueue),
// and are read again by whatever reads next; what it refuses is logged.
void HandBackToSearchStage(std::span<const std::uint8_t> bytes);

// Copies the output into the caller's buffer; what does not fit is kept in
// the state's queue and goes out first at the next call, whole. The count
// copied.
std::uint32_t CopyEmulationOutput(EmulationFrameState& state, std::span<const std::uint8_t> bytes,
                                  std::uint8_t* buffer, std::uint32_t capacity);

// What one item of a member that converts an item per call makes: its output,
// which goes straight into the caller's buffer, and the bytes it wants read
// next, in front of the data behind the item. Output larger than the
// caller's buffer is left here for the frame, which queues it once the item
// is done (RunItemFrame), so the member's conversion never calls back into
// the frame.
class EmulationItemOutput {
public:
    EmulationItemOutput(std::uint8_t* buffer, std::uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}
    EmulationItemOutput(const EmulationItemOutput&) = delete;
    EmulationItemOutput& operator=(const EmulationItemOutput&) = delete;

    // The item's output, once an item. Bytes larger than the buffer must stay
    // where they are until the item is done (the data's own bytes do), as
    // those put back.
    void Put(std::span<const std::uint8_t> bytes) {
        if (bytes.size() > capacity_) {
            oversized_ = bytes;
            return;
        }
        // The usual output fits: copied here, not through the queue's checks.
        if (!bytes.empty()) std::memcpy(buffer_, bytes.data(), bytes.size());
        written_ = static_cast<std::uint32_t>(bytes.size());
    }
    // Bytes read next; they must stay where they are until the item is done.
    void PutBack(std::span<const std::uint8_t> bytes) { readNext_ = bytes; }
    std::uint32_t Capacity() const { return capacity_; }

    // For the frame: what the item wrote, and what it put back (taken once).
    std::uint32_t Written() const { return written_; }
    std::span<const std::uint8_t> ReadNext() const { return readNext_; }
    void ForgetReadNext() { readNext_ = {}; }
    // Output that did not fit the buffer (empty: none), and how much of it
    // the frame then wrote there, queueing the rest.
    std::span<const std::uint8_t> Oversized() const { return oversized_; }
    void OversizedTaken(std::uint32_t written) {
        written_ = written;
        oversized_ = {};
    }

private:
    std::uint8_t* buffer_;
    std::uint32_t capacity_;
    std::uint32_t written_ = 0;
    std::span<const std::uint8_t> readNext_;
    std::span<const std::uint8_t> oversized_;
};

}  // namespace qor
