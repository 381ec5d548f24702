// The job's command: the scan of the held job for a command written between
// the doubled start and stop characters, the command of the configuration or
// the command file, and the final treatment every command gets.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <utility>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/io_state.h"
#include "io/pcl_lexer.h"
#include "pcl/command_state_services.h"
#include "pcl/escape_helpers.h"
#include "pcl/preparse_escape.h"
#include "pcl/preparser.h"
#include "triggers/command_language.h"
#include "triggers/command_syntax.h"
#include "triggers/held_scan_pairs.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr std::size_t kSequenceRoom = 255;  // a sequence that reaches this length is dropped

// The sequences the scan acts on besides those that announce data bytes
// (named with the pre-parser's, which follows the same ones).
constexpr std::uint32_t kKeyTransparentData = EscapeKey('&', 'p', 'X');

// Clears the command state after a command was dropped or used up. What the
// front end found out about the job itself before (the quantity of its PJL
// header, where its first-page commands go) is the job's, not the command's,
// and stays.
void ClearCommandState() {
    const std::uint32_t quantity = QtyFactor();
    const std::int32_t firstPage = FirstPageInsertPos();
    QOR_InitDruckVars(0);
    SetQtyFactor(quantity);
    SetFirstPageInsertPos(firstPage);
}

constexpr std::size_t kMostHeldPairs = 1u << 16;

class CommandScanner {
public:
    explicit CommandScanner(std::uint8_t mode, bool probing = false)
        : mode_(mode),
          probing_(probing),
          start_(static_cast<std::uint8_t>(TriggersParse().QorStartChar)),
          stop_(static_cast<std::uint8_t>(TriggersParse().QorStopChar)),
          freeEscape_(FreeEscapeByte()),
          preparseApplies_(!PreparseNotApplicable()) {
        stopsPlainRun_[static_cast<std::uint8_t>(kEsc)] = true;
        stopsPlainRun_[start_] = true;
        if (freeEscape_ >= 0) stopsPlainRun_[freeEscape_] = true;
    }
    CommandScanner(const CommandScanner&) = delete;
    CommandScanner& operator=(const CommandScanner&) = delete;

    void Run(DataBuffer* first);
    // The scan from the byte at offset in the held job on, with the escape
    // tracker as the bytes before it leave it, no sequence open there and
    // nothing collected.
    // The scan over the places in pairs (in order) and what follows each as
    // far as the scan is busy with it: the bytes between them begin no
    // command. With only the first of the places known (all false), the
    // scan goes on from there to the end.
    void RunFromPairs(DataBuffer* first, const std::vector<StartPair>& pairs, bool all);
    // Sees the next bytes of the job, in order, as the scan would, and notes
    // every place where a second start character follows a first, where the
    // scan would begin to collect a command (nothing is collected). True
    // when it ends early, with too many such places to note.
    bool Probe(const std::uint8_t* data, std::uint32_t length);
    std::vector<StartPair>& Pairs() { return pairs_; }

private:
    // The first byte from index on that is an escape or a start character
    // (length when there is none): sixteen bytes at a time where the
    // processor has SSE2, as most of a job is plain data.
    std::uint32_t PlainRunEnd(const std::uint8_t* data, std::uint32_t index, std::uint32_t length) const {
        // Raster rows follow each other with no plain byte between them.
        if (stopsPlainRun_[data[index]]) return index;
#if defined(__SSE2__)
        const __m128i esc = _mm_set1_epi8(static_cast<char>(kEsc));
        const __m128i start = _mm_set1_epi8(static_cast<char>(start_));
        const __m128i free = _mm_set1_epi8(static_cast<char>(freeEscape_ >= 0 ? freeEscape_ : kEsc));
        while (length - index >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, esc), _mm_cmpeq_epi8(v, start)), _mm_cmpeq_epi8(v, free));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            if (mask != 0) return index + static_cast<std::uint32_t>(__builtin_ctz(mask));
            index += 16;
        }
#endif
        while (index < length && !stopsPlainRun_[data[index]]) ++index;
        return index;
    }

    enum class Next { Continue, Rewind, Stop };
    // The bytes from index on, up to length or until Recognise asks for a
    // rewind or a stop.
    Next Scan(DataBuffer* chunk, const std::uint8_t* data, std::uint32_t length, std::uint32_t& index);

    void StartSequence(std::uint8_t byte);
    void EndSequence() {
        inSequence_ = false;
        textLength_ = 0;
    }
    // A byte inside a sequence; true when it goes on to the recogniser.
    bool SequenceByte(const std::uint8_t* data, std::uint32_t length, std::uint32_t& index);
    void Final(std::uint8_t final);
    // The value in front of the final character, the last of the sequence's
    // text, read in place: every sequence of the job asks for it.
    std::int32_t ValueBeforeFinal() {
        text_[textLength_] = '\0';
        const int pos = static_cast<int>(textLength_) - 1;
        int i = pos - 1;
        while (i > 0 && kEscNumberChars(text_[i])) --i;
        // The letter stops the reading, as the end of a copied value would.
        return ts_atoi(text_ + (i <= 0 ? 0 : i + 1));
    }
    // A raster row, row skip or compression method (ESC * b, at most nine
    // digits and W, M or Y) lying whole in the chunk, passed in one step;
    // false when the bytes at index are no such sequence. Its only effect is
    // the count of data bytes a row announces.
    bool RasterSequence(const std::uint8_t* data, std::uint32_t length, std::uint32_t& index) {
        std::uint32_t j = index + 3;
        if (length - index < 5 || data[index + 1] != '*' || data[index + 2] != 'b') return false;
        // A byte below '0' wraps round to a large digit: one test for both ends.
        std::uint32_t digit = static_cast<std::uint32_t>(data[j]) - '0';
        if (digit > 9) return false;
        std::uint32_t value = digit;
        const std::uint32_t digitsEnd = length - j > 9 ? j + 9 : length;
        while (++j < digitsEnd && (digit = static_cast<std::uint32_t>(data[j]) - '0') <= 9) value = value * 10 + digit;
        if (j >= length) return false;
        const std::uint8_t letter = data[j];
        // A free escape byte inside would start a sequence of its own.
        if (freeEscape_ >= 0 && std::memchr(data + index + 1, freeEscape_, j - index) != nullptr) return false;
        if (letter == 'W') {
            skip_ = value;
        } else if (letter != 'M' && letter != 'Y') {
            return false;
        }
        index = j + 1;
        return true;
    }
    std::uint8_t Mapped(std::uint8_t byte);
    Next Recognise(DataBuffer* chunk, std::uint32_t index, std::uint8_t byte, std::uint8_t mapped);
    bool Same(std::uint8_t byte, std::uint8_t mapped, std::uint8_t c) const { return (mappedMatch_ ? mapped : byte) == c; }
    bool Other(std::uint8_t byte, std::uint8_t mapped, std::uint8_t c) const { return (mappedMatch_ ? byte : mapped) == c; }
    // The snapshot of the seven fields taken at the second start character;
    // kept in the scanner, as one is taken for every pair of start characters.
    void TakeSnapshot() {
        SaveQorFields(snapshot_);
        haveSnapshot_ = true;
    }
    void RestoreSnapshot() {
        if (haveSnapshot_) RestoreOldQORProc(&snapshot_);
        haveSnapshot_ = false;
    }
    void Drop();
    void FirstStart(DataBuffer* chunk, std::uint32_t index, std::uint8_t byte, std::uint8_t mapped);
    // The scan from index in chunk (chunkStart bytes into the job) to the
    // end; wherever it is at rest at a chunk's end, atRest may move it on
    // (false ends it).
    template <typename AtRest>
    void ScanFrom(DataBuffer* first, DataBuffer* chunk, std::uint64_t chunkStart, std::uint32_t index, AtRest atRest);

    const std::uint8_t mode_;
    const bool probing_;
    const std::uint8_t start_;
    const std::uint8_t stop_;
    const int freeEscape_;
    const bool preparseApplies_;
    bool stopsPlainRun_[256] = {};

    // Escape tracker.
    bool inSequence_ = false;
    std::uint32_t key_ = 0;
    std::uint32_t prefixKey_ = 0;  // group and parameter part, for a combined sequence
    char text_[kSequenceRoom + 1] = {};
    std::size_t textLength_ = 0;
    std::uint64_t skip_ = 0;
    TrackerState tracker_;
    std::int32_t cachedId_ = -1;
    const PreparseFontRecord* cachedRecord_ = nullptr;

    // Recogniser.
    int state_ = 0;
    bool mappedMatch_ = false;
    DataBuffer* firstChunk_ = nullptr;
    std::uint32_t firstIndex_ = 0;
    std::uint64_t base_ = 0;         // the probe: the job's bytes before those it sees now
    std::uint64_t firstOffset_ = 0;  // the probe: where the first start character stands in the job
    std::vector<StartPair> pairs_;   // the probe's
    TrackerState firstTracker_;
    QorCommandSnapshot snapshot_;
    bool haveSnapshot_ = false;
    bool zeroing_ = false;
    // The bytes of the command under the zeroing pass; they become zero only
    // once it is checked again, so a command dropped there loses no data.
    std::vector<std::pair<DataBuffer*, std::uint32_t>> zeroPositions_;
};

void CommandScanner::StartSequence(std::uint8_t byte) {
    inSequence_ = true;
    key_ = kEscKeyAfterEsc;
    text_[0] = static_cast<char>(byte);
    textLength_ = 1;
}

bool CommandScanner::SequenceByte(const std::uint8_t* data, std::uint32_t length, std::uint32_t& index) {
    const std::uint8_t byte = data[index];
    text_[textLength_++] = static_cast<char>(byte);
    if (textLength_ >= kSequenceRoom) {
        EndSequence();
        return true;
    }
    if (key_ == kEscKeyAfterEsc) {
        if (kEscGroupChars(byte)) {
            key_ = byte;
            return false;
        }
        EndSequence();
        if (byte == 'E' || byte == 'e') {
            tracker_.fontId = -1;
            tracker_.savedFontId = 0;
        }
        return false;
    }
    // Still at the group character: the parameter letter, or none.
    if (key_ <= 127) {
        const char group = static_cast<char>(key_);
        if (kPreparseParameterLetters(byte)) {
            key_ = EscKeyPrefix(group, static_cast<char>(byte));
            prefixKey_ = key_;
            return false;
        }
        if (key_ == '(' || key_ == ')') {
            key_ = EscKeyPrefix(group, 0);
            prefixKey_ = key_;
            if (IsEscUpperLetter(byte)) Final(byte);
            return false;
        }
        if (key_ == '%') {
            if (byte == '-' || (byte >= '0' && byte <= '9')) {
                key_ = EscKeyPrefix(group, 0);
                prefixKey_ = key_;
                return false;
            }
            EndSequence();
            if (byte == 'b' || byte == 'B') {
                tracker_.savedFontId = tracker_.fontId;
                tracker_.fontId = -1;
                tracker_.gl2 = true;
            } else if (byte == 'a' || byte == 'A') {
                tracker_.fontId = tracker_.savedFontId;
                tracker_.gl2 = false;
            }
            return false;
        }
        EndSequence();
        return false;
    }
    if (kEscValueChars(byte)) {
        // The value characters that follow in this chunk, in one run.
        std::uint32_t room = static_cast<std::uint32_t>(kSequenceRoom - 1 - textLength_);
        std::uint32_t run = EscValueRunLength(data + index + 1, length - index - 1);
        if (run > room) run = room;
        std::memcpy(text_ + textLength_, data + index + 1, run);
        textLength_ += run;
        index += run;
        // The byte after the run ends the parameter; an ESC there is left to
        // start a sequence of its own.
        if (index + 1 < length && textLength_ < kSequenceRoom - 1 && data[index + 1] != kEsc &&
            static_cast<int>(data[index + 1]) != freeEscape_) {
            ++index;
            text_[textLength_++] = static_cast<char>(data[index]);
            Final(data[index]);
        }
        return false;
    }
    Final(byte);
    return false;
}

void CommandScanner::Final(std::uint8_t final) {
    if (!kPreparseFinalChars(final)) {
        EndSequence();
        return;
    }
    const std::uint32_t key = EscKeyWithFinal(key_, static_cast<char>(final));
    bool skipping = false;
    if (kPclDataSequences.Holds(key, final)) {
        const std::int32_t count = ValueBeforeFinal();
        // A negative count skips nothing.
        if (count > 0 && !(key == kKeyTransparentData && count == 1)) {
            skip_ = static_cast<std::uint64_t>(count);
            skipping = true;
        }
    } else if (key == preparse_keys::kTextMethod) {
        tracker_.textParsingMethod = ValueBeforeFinal();
    } else if (key == preparse_keys::kPrimaryFontId || key == preparse_keys::kSecondaryFontId) {
        if (preparseApplies_) tracker_.fontId = ValueBeforeFinal();
    } else if (key == preparse_keys::kDownloadFontId) {
        if (preparseApplies_) tracker_.fontId = ValueBeforeFinal();
    } else if (key == preparse_keys::kPrimaryTypeface || key == preparse_keys::kSecondaryTypeface) {
        tracker_.fontId = -1;
    } else if (key == preparse_keys::kUelKey) {
        tracker_.fontId = -1;
        tracker_.savedFontId = 0;
    } else if (key == preparse_keys::kHpglOn || key == preparse_keys::kHpglOnMinus) {
        tracker_.savedFontId = tracker_.fontId;
        tracker_.fontId = -1;
        tracker_.gl2 = true;
    } else if (key == preparse_keys::kHpglOff || key == preparse_keys::kHpglOffMinus) {
        tracker_.fontId = tracker_.savedFontId;
        tracker_.gl2 = false;
    }
    if (IsEscLowerLetter(final) && !skipping) {
        key_ = prefixKey_;  // a combined sequence goes on
        return;
    }
    EndSequence();
}

std::uint8_t CommandScanner::Mapped(std::uint8_t byte) {
    if (tracker_.fontId == -1) return byte;
    if (cachedId_ != tracker_.fontId) {
        cachedId_ = tracker_.fontId;
        cachedRecord_ = FindPreparseFontRecord(tracker_.fontId);
    }
    if (cachedRecord_ != nullptr && cachedRecord_->CharacterMap[byte] != 0)
        return static_cast<std::uint8_t>(cachedRecord_->CharacterMap[byte] & 0xFF);
    return '#';
}

void CommandScanner::Drop() {
    state_ = 0;
    zeroing_ = false;
    zeroPositions_.clear();
    ClearCommandState();
    RestoreSnapshot();
}

void CommandScanner::FirstStart(DataBuffer* chunk, std::uint32_t index, std::uint8_t byte, std::uint8_t mapped) {
    if (start_ != mapped && start_ != byte) return;
    firstChunk_ = chunk;
    firstIndex_ = index;
    firstOffset_ = base_ + index;
    firstTracker_ = tracker_;
    mappedMatch_ = start_ == mapped && tracker_.fontId != -1;
    state_ = 1;
}

CommandScanner::Next CommandScanner::Recognise(DataBuffer* chunk, std::uint32_t index, std::uint8_t byte,
                                               std::uint8_t mapped) {
    if (zeroing_) zeroPositions_.emplace_back(chunk, index);
    switch (state_) {
        case 0:
            FirstStart(chunk, index, byte, mapped);
            return Next::Continue;
        case 1:
            if (Same(byte, mapped, start_)) {
                if (probing_) {
                    pairs_.push_back({firstOffset_, firstTracker_});
                    if (pairs_.size() >= kMostHeldPairs) return Next::Stop;
                    // This one may begin the next pair.
                    FirstStart(chunk, index, byte, mapped);
                    return Next::Continue;
                }
                state_ = 2;
                TakeSnapshot();
            } else if (Other(byte, mapped, start_)) {
                mappedMatch_ = !mappedMatch_;
            } else {
                state_ = 0;
            }
            return Next::Continue;
        case 2: {
            if (Same(byte, mapped, stop_)) {
                state_ = 3;
                return Next::Continue;
            }
            if (Same(byte, mapped, start_)) {
                // A new pair of start characters: the command so far is none.
                RestoreSnapshot();
                ClearCommandState();
                state_ = 0;
                if (zeroing_) {
                    zeroPositions_.clear();
                    zeroPositions_.emplace_back(chunk, index);
                }
                FirstStart(chunk, index, byte, mapped);
                return Next::Continue;
            }
            Text2048& command = EditJobCommand();
            if (command.size() >= kQorCommandMaxLen) {
                LogF(101, "Command longer then %u Bytes Comamnd =", 2048u);
                Drop();
                return Next::Continue;
            }
            const char c = static_cast<char>(mappedMatch_ ? mapped : byte);
            const char appended[2] = {c, '\0'};
            command.append(appended);
            if (c < '!' || c > 'Y') {
                Drop();
                return Next::Continue;
            }
            if (!zeroing_ && c == ';' &&
                CheckSyntax(kSyntaxSourceCollecting, static_cast<std::int8_t>(TriggersParse().QOR_Verbose), 1) == 0)
                Drop();
            return Next::Continue;
        }
        default:
            if (!Same(byte, mapped, stop_) ||
                CheckSyntax(kSyntaxSourceFoundInData, static_cast<std::int8_t>(TriggersParse().QOR_Verbose), 1) == 0) {
                Drop();
                return Next::Continue;
            }
            if (!zeroing_) {
                ClearCommandState();
                state_ = 0;
                zeroing_ = true;
                zeroPositions_.clear();
                RestoreSnapshot();
                return Next::Rewind;
            }
            for (const auto& [c, at] : zeroPositions_) {
                c->Data[at] = 0;
                c->SameAsFile = false;
            }
            zeroPositions_.clear();
            LogF(50, "Data stream  parseing: QOR_COMMAND %s found", JobCommand().c_str());
            TriggersParse().QOR_CommandSource = kCommandFromJobData;
            haveSnapshot_ = false;
            zeroing_ = false;
            state_ = 0;
            return mode_ == 1 ? Next::Stop : Next::Continue;
    }
}

CommandScanner::Next CommandScanner::Scan(DataBuffer* chunk, const std::uint8_t* data, std::uint32_t length,
                                          std::uint32_t& index) {
    while (index < length) {
        if (skip_ > 0) {
            const std::uint64_t n = skip_ < length - index ? skip_ : length - index;
            skip_ -= n;
            index += static_cast<std::uint32_t>(n);
            continue;
        }
        if (state_ == 0 && !inSequence_ && tracker_.fontId == -1 && (tracker_.gl2 || tracker_.textParsingMethod <= 20)) {
            // Plain data between commands: only an escape or a start
            // character changes anything.
            index = PlainRunEnd(data, index, length);
            if (index == length) break;
        }
        const std::uint8_t byte = data[index];
        if (byte == kEsc || static_cast<int>(byte) == freeEscape_) {
            if (byte == kEsc && RasterSequence(data, length, index)) {
                // Rows follow rows: their data lie in the chunk as a rule.
                while (skip_ <= length - index) {
                    index += static_cast<std::uint32_t>(skip_);
                    skip_ = 0;
                    if (index == length || data[index] != kEsc || !RasterSequence(data, length, index)) break;
                }
                continue;
            }
            StartSequence(byte);
            ++index;
            continue;
        }
        if (inSequence_ && !SequenceByte(data, length, index)) {
            ++index;
            continue;
        }
        const std::uint8_t mapped = Mapped(byte);
        const Next next = Recognise(chunk, index, byte, mapped);
        if (next != Next::Continue) return next;
        if (!tracker_.gl2 && tracker_.textParsingMethod > 20 && byte >= 0x80) skip_ += 1;
        ++index;
    }
    return Next::Continue;
}

void CommandScanner::Run(DataBuffer* first) {
    ScanFrom(first, first, 0, 0, [](DataBuffer*&, std::uint64_t&, std::uint32_t&) { return true; });
}

void CommandScanner::RunFromPairs(DataBuffer* first, const std::vector<StartPair>& pairs, bool all) {
    std::size_t next = 0;
    // From a place where the scan is at rest, on to the next pair at or
    // after it, with the tracker there; false when there is none.
    const auto toNextPair = [&](DataBuffer*& chunk, std::uint64_t& chunkStart, std::uint32_t& index) {
        const std::uint64_t here = chunkStart + index;
        while (next < pairs.size() && pairs[next].at < here) ++next;
        if (next == pairs.size()) return false;
        while (chunk != nullptr && pairs[next].at - chunkStart >= chunk->HeapLen) {
            chunkStart += chunk->HeapLen;
            chunk = chunk->Next;
        }
        if (chunk == nullptr) return false;
        index = static_cast<std::uint32_t>(pairs[next].at - chunkStart);
        tracker_ = pairs[next].tracker;
        return true;
    };
    DataBuffer* chunk = first;
    std::uint64_t chunkStart = 0;
    std::uint32_t index = 0;
    if (!toNextPair(chunk, chunkStart, index)) return;
    if (all) {
        ScanFrom(first, chunk, chunkStart, index, toNextPair);
    } else {
        ScanFrom(first, chunk, chunkStart, index, [](DataBuffer*&, std::uint64_t&, std::uint32_t&) { return true; });
    }
}

template <typename AtRest>
void CommandScanner::ScanFrom(DataBuffer* first, DataBuffer* chunk, std::uint64_t chunkStart, std::uint32_t index,
                              AtRest atRest) {
    while (chunk != nullptr) {
        const Next step = Scan(chunk, HeldChunkBytes(chunk), chunk->HeapLen, index);
        if (step == Next::Stop) return;
        if (step == Next::Rewind) {
            // The command found is collected and checked once more from its
            // first start character while its bytes are marked for zeroing.
            tracker_ = firstTracker_;
            EndSequence();
            skip_ = 0;
            chunkStart = 0;
            for (const DataBuffer* c = first; c != nullptr && c != firstChunk_; c = c->Next) chunkStart += c->HeapLen;
            chunk = firstChunk_;
            index = firstIndex_;
            continue;
        }
        chunkStart += chunk->HeapLen;
        chunk = chunk->Next;
        index = 0;
        // At rest: nothing collected, no sequence open, no data to pass.
        if (state_ == 0 && !inSequence_ && skip_ == 0 && !atRest(chunk, chunkStart, index)) return;
    }
    // A command still being collected at the end stays as collected; its
    // bytes are left as they are.
}

bool CommandScanner::Probe(const std::uint8_t* data, std::uint32_t length) {
    std::uint32_t index = 0;
    const bool pair = Scan(nullptr, data, length, index) == Next::Stop;
    base_ += length;
    return pair;
}

// Sums of the held job's chunks, which tell whether it changed since it was held.
void HeldJobSize(std::uint32_t& chunks, std::uint64_t& bytes) {
    chunks = 0;
    bytes = 0;
    for (const DataBuffer* chunk = HeldJobChunks(); chunk != nullptr; chunk = chunk->Next) {
        ++chunks;
        bytes += chunk->HeapLen;
    }
}

// The probe's verdict applies to the scan about to run: false when it was
// not made, or the start character, the free escape, the soft-font rule or
// the held job changed since.
bool HeldScanVerdictHolds() {
    const TriggersParseFields& t = TriggersParse();
    const TriggersParseFields::HeldScanVerdict& v = t.QOR_HeldScan;
    if (!v.ran || v.start != t.QorStartChar || v.freeEscape != FreeEscapeByte() ||
        v.preparseApplies != !PreparseNotApplicable())
        return false;
    std::uint32_t chunks = 0;
    std::uint64_t bytes = 0;
    HeldJobSize(chunks, bytes);
    return chunks == v.chunks && bytes == v.bytes;
}

// Whether the scan can find a command at all. Without downloaded fonts whose
// characters stand for others, a byte is seen as itself or, in a font the
// pass does not know, as '#'; a job that holds no start character then holds
// no command, and most jobs hold none: one quick look spares the whole scan.
bool CommandCanBeFound() {
    const TriggersParseFields& t = TriggersParse();
    const auto start = static_cast<std::uint8_t>(t.QorStartChar);
    if (start == '#' || PreparseFontsKnown()) return true;
    // The look made while the job was held saw every byte as the scan would.
    if (HeldScanVerdictHolds()) return t.QOR_HeldScan.startPair;
    // Views as the file holds them were looked at while the job was held.
    const bool viewsKnown = t.QOR_HeldStartChar == t.QorStartChar && !t.QOR_StartCharInHeldViews;
    for (const DataBuffer* chunk = HeldJobChunks(); chunk != nullptr; chunk = chunk->Next) {
        if (viewsKnown && chunk->SameAsFile) continue;
        if (std::memchr(HeldChunkBytes(chunk), start, chunk->HeapLen) != nullptr) return true;
    }
    return false;
}

// The configured command file: up to 2,047 bytes, ending at the first byte
// of 0x20 or less or of 0x80 or more.
void ReadCommandFile() {
    std::string path = !qor_FileName.empty() ? std::string(qor_FileName.c_str())
                                             : std::string(WorkingDirectory.c_str()) + "default.qor";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[kQorCommandMaxLen + 1];
    std::size_t have = 0;
    while (have < kQorCommandMaxLen) {
        const ssize_t n = ::read(fd, buffer + have, kQorCommandMaxLen - have);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::size_t end = 0;
    while (end < have && static_cast<std::uint8_t>(buffer[end]) > 0x20 && static_cast<std::uint8_t>(buffer[end]) < 0x80)
        ++end;
    SetJobCommand(std::string_view(buffer, end));
}

// Merges the first held chunk with its successors until it holds more than
// 4,095 bytes, so the first-page position is looked for in one piece.
void MergeFirstChunk() {
    DataBuffer* first = HeldJobChunks();
    TriggersParseFields& t = TriggersParse();
    while (first != nullptr && first->HeapLen <= 4095 && first->Next != nullptr) {
        DataBuffer* next = first->Next;
        const std::uint64_t total = static_cast<std::uint64_t>(first->HeapLen) + next->HeapLen;
        if (total > UINT32_MAX) break;
        DataBuffer* grown = GetNewGroupedDataBuffer(static_cast<std::uint32_t>(total));
        if (grown == nullptr) break;
        std::memcpy(grown->Data, first->Data, first->HeapLen);
        std::memcpy(grown->Data + first->HeapLen, next->Data, next->HeapLen);
        grown->Kind = first->Kind;
        grown->HeapLen = static_cast<std::uint32_t>(total);
        grown->HeapAktLen = first->HeapAktLen;
        grown->Next = next->Next;
        if (t.QOR_ReplayCursor == first || t.QOR_ReplayCursor == next) t.QOR_ReplayCursor = grown;
        SetHeldJobChunks(grown);
        ts_free(first);
        ts_free(next);
        first = grown;
    }
}

}  // namespace

void QOR_SearchCommandInDataStream(std::uint8_t mode) {
    if (ParseStruct == nullptr || HeldJobChunks() == nullptr) return;
    if (!CommandCanBeFound()) return;
    {
        CommandScanner scanner(mode);
        // Nothing before the place the look while holding stopped at would
        // begin a command: the scan starts there, as the bytes before leave it.
        const TriggersParseFields::HeldScanVerdict& v = TriggersParse().QOR_HeldScan;
        std::vector<StartPair>& pairs = HeldScanPairsOfCycle().pairs;
        if (HeldScanVerdictHolds() && v.startPair && !pairs.empty()) {
            scanner.RunFromPairs(HeldJobChunks(), pairs, v.allPairs);
        } else {
            scanner.Run(HeldJobChunks());
        }
        pairs = {};
    }
    if (!JobCommand().empty()) TriggersParse().QOR_CommandSource = kCommandFromJobData;
}

struct HeldCommandProbe::Scanner {
    CommandScanner scan{1, true};
};

HeldCommandProbe::HeldCommandProbe() {
    TriggersParseFields& t = TriggersParse();
    t.QOR_HeldStartChar = t.QorStartChar;
    t.QOR_StartCharInHeldViews = false;
    t.QOR_HeldScan = {};
    HeldScanPairsOfCycle().pairs = {};
    // Where the scan reads every held byte anyway, or will not run, there is
    // nothing to spare.
    if (Commands == nullptr || TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM == 0 || t.QorStartChar == '#' ||
        PreparseFontsKnown())
        return;
    scanner_ = std::make_unique<Scanner>();
    freeEscape_ = FreeEscapeByte();
    preparseApplies_ = !PreparseNotApplicable();
}

HeldCommandProbe::~HeldCommandProbe() = default;

void HeldCommandProbe::Block(const std::uint8_t* bytes, std::uint32_t length, bool sameAsFile) {
    TriggersParseFields& t = TriggersParse();
    const auto start = static_cast<unsigned char>(t.QOR_HeldStartChar);
    if (length == 0) return;
    if (scanner_ == nullptr) {
        if (sameAsFile && !t.QOR_StartCharInHeldViews && std::memchr(bytes, start, length) != nullptr)
            t.QOR_StartCharInHeldViews = true;
        return;
    }
    bytes_ += length;
    if (!startSeen_) {
        if (std::memchr(bytes, start, length) == nullptr) return;
        startSeen_ = true;
        // Read again by the scan should the verdict not hold.
        t.QOR_StartCharInHeldViews = true;
        // The job held so far, once, then this block.
        for (const DataBuffer* chunk = HeldJobChunks(); chunk != nullptr && !ended_; chunk = chunk->Next)
            ended_ = scanner_->scan.Probe(HeldChunkBytes(chunk), chunk->HeapLen);
    }
    if (!ended_) ended_ = scanner_->scan.Probe(bytes, length);
}

void HeldCommandProbe::Finish() {
    TriggersParseFields& t = TriggersParse();
    // The scan depends on these as they were when the probe began.
    if (scanner_ == nullptr || t.QorStartChar != t.QOR_HeldStartChar || FreeEscapeByte() != freeEscape_ ||
        !PreparseNotApplicable() != preparseApplies_)
        return;
    TriggersParseFields::HeldScanVerdict v;
    HeldJobSize(v.chunks, v.bytes);
    // Every held byte went through the probe.
    if (v.bytes != bytes_) return;
    v.ran = true;
    std::vector<StartPair>& pairs = HeldScanPairsOfCycle().pairs;
    pairs = std::move(scanner_->scan.Pairs());
    v.startPair = !pairs.empty();
    v.allPairs = !ended_;
    v.start = t.QOR_HeldStartChar;
    v.freeEscape = freeEscape_;
    v.preparseApplies = preparseApplies_;
    t.QOR_HeldScan = v;
}

bool QOR_TakeConfiguredCommand() {
    if (ParseStruct == nullptr || Commands == nullptr) return false;
    const Text2048& configured = TriggersCommands().Qor_Command;
    if (!configured.empty()) {
        if (configured.size() > kQorCommandMaxLen) {
            TriggersCommands().Qor_Command.clear();
            ClearJobCommand();
            DebugInLogFile("Qor_Command > QORCOMMANDMAXLEN", 10);
        } else {
            SetJobCommand(std::string_view(configured));
        }
    } else if (!WorkingDirectory.empty()) {
        ReadCommandFile();
    }
    ReplaceVariablesInString(EditJobCommand().data(), 0, static_cast<std::uint32_t>(JobCommand().capacity()));
    if (!JobCommand().empty() &&
        CheckSyntax(kSyntaxSourceJobStart, static_cast<std::int8_t>(TriggersParse().QOR_Verbose), 1) == 1) {
        TriggersParse().QOR_CommandSource = kCommandFromConfiguration;
        return true;
    }
    LogF(101, "QOR_Check Syntax not ok or blank <%s> (Pos 3)", JobCommand().c_str());
    ClearCommandState();
    return false;
}

void QOR_FinalCommandTreatment() {
    if (ParseStruct == nullptr || JobCommand().empty()) return;
    DataBuffer* first = HeldJobChunks();
    if (first == nullptr || first->HeapLen <= 10) return;
    TriggersParseFields& t = TriggersParse();
    const CommandSource source = JobCommandSource();
    DebugInLogFile("QOR Command found and InBuffer != NULL", 200);
    DebugInLogFile("Final QOR Command Variable replacement and check", 200);
    SubstitutionOptions options;
    options.textFromOutside = source == kCommandFromJobData;
    const SubstitutionResult expanded =
        ReplaceVariables(EditJobCommand().data(), static_cast<std::uint32_t>(JobCommand().capacity()), options);
    t.PageCommandMask = 0;
    if (CheckSyntax(kSyntaxSourceExpanded, static_cast<std::int8_t>(t.QOR_Verbose), 1) == 0) {
        ClearCommandState();
    } else if (std::strchr(JobCommand().c_str(), '#') != nullptr) {
        const std::string line = std::string("Error: Still Variable in QOR Command ") + JobCommand().c_str();
        DebugInLogFile(line.size() <= 254 ? line : std::string("Error: Still Variable in QOR Command "), 10);
        ClearCommandState();
    }
    if (UseQtyFactor() && QtyFactor() > 0) {
        const std::int32_t qty = QtyFactor() > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(QtyFactor());
        if (RepeatEachPage() > 0 && CommandMode() == 2) SetRepeatEachPage(qty);
        else SetRepeatFullDataStream(qty);
    }
    // A job too big to be held whole cannot be copied. This comes after the
    // final check and the quantity, which would otherwise set the copies again.
    if (RepeatFullDataStream() > 1 && TotalNeededHeap > MaxHeap()) {
        LogF(10, "File too big of K command  TotalNeededHeap  %lu > QOR_MAX_HEAP %lu",
             static_cast<unsigned long>(TotalNeededHeap), static_cast<unsigned long>(MaxHeap()));
        SetRepeatFullDataStream(0);
        AddChangeIntVariable("#QORCOPYFACTOR_K#", 0);
    }
    if (JobCommand().empty()) return;
    t.QOR_CommandSource = source;
    {
        std::string line = std::string(" QOR_Command used ") + std::string(JobCommand()).substr(0, 230);
        if (line.size() > 250) line.resize(250);
        DebugInLogFile(line, 50);
        LogF(50, "    QOR_RepeatEachPage %i, QOR_RepeatFullDataStream %i", RepeatEachPage(), RepeatFullDataStream());
    }
    AddChangeVariable(0, "#VAR_QORCOMMAND_USED#", "TRUE", 5, 0);
    AddChangeVariableMarked(0, "#VAR_QORCOMMAND#", JobCommand().c_str(), 5, 0,
                            source == kCommandFromJobData || expanded.fromOutside);
    MergeFirstChunk();
    const std::int32_t position = FindInsertionPosOnFirstPage(HeldJobChunks());
    if (position != 0) SetFirstPageInsertPos(position);
}

}  // namespace qor
