#include "triggers/job_front_end.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "emulations/emulation_frame.h"
#include "emulations/emulation_readers.h"
#include "io/held_spill.h"
#include "io/input_reader.h"
#include "io/io_state.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/output_split.h"
#include "io/pjl_job_header.h"
#include "pcl/command_state_services.h"
#include "triggers/byte_matchers.h"
#include "triggers/command_language.h"
#include "triggers/input_search_stage.h"
#include "triggers/output_search.h"
#include "triggers/positioned_text.h"
#include "triggers/trigger_engine.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr std::uint32_t kPiece = 4096;
constexpr auto kUelLength = static_cast<std::uint32_t>(kUel.size());
constexpr int kExitHeldPieceNoMemory = 25;
constexpr int kExitDirectBlockNoMemory = 26;

std::uint32_t BlockSize() { return MaxReadBuffer() > 0 ? MaxReadBuffer() : kPiece; }

std::uint32_t Capacity(const DataBuffer* d) {
    const std::uint64_t block = ts_blocksize(d);
    const std::uint64_t overhead = sizeof(DataBuffer) + 4;
    return block > overhead ? static_cast<std::uint32_t>(block - overhead) : 0;
}

// The head of the analyse chain with room for n bytes, its length and read
// word 0; ends the process with code when it cannot be had.
DataBuffer* AnalyseBufferFor(std::uint32_t n, int code) {
    DataBuffer* head = AnalyseChain();
    if (head == nullptr) return nullptr;
    if (Capacity(head) < n) {
        DataBuffer* larger = GetNewDataBuffer(n);
        if (larger == nullptr) {
            DebugInLogFile("GetQOR_data: the analyse buffer cannot be resized", 10);
            ExitProcess(code);
        }
        larger->Next = head->Next;
        SetAnalyseChain(larger);
        ts_free(head);
        head = larger;
    }
    head->Data = reinterpret_cast<std::uint8_t*>(head + 1);
    head->HeapLen = 0;
    head->HeapAktLen = 0;
    return head;
}

bool ConvertedLanguage(std::int32_t language) {
    if (language == kLangPostScript) return BarcodesInPostScript() == 1;
    return language <= kLangPostScript || language == kLangPjlUnknown || language == kLangConfiguration;
}

// The end of the held job: its last chunk and the link that holds it.
struct HeldTail {
    DataBuffer* last = nullptr;
    DataBuffer** link = nullptr;
};

// A view that is to be topped up by bytes that do not follow it in the
// file becomes a chunk of its own.
void GiveViewItsOwnRoom(HeldTail& tail, std::uint32_t blockSize) {
    DataBuffer* view = tail.last;
    DataBuffer* own = GetNewGroupedDataBuffer(blockSize);
    if (own == nullptr) return;
    std::memcpy(own->Data, HeldChunkBytes(view), view->HeapLen);
    own->HeapLen = view->HeapLen;
    own->HeapAktLen = view->HeapAktLen;
    own->Kind = view->Kind;
    *tail.link = own;
    if (TriggersParse().QOR_ReplayCursor == view) TriggersParse().QOR_ReplayCursor = own;
    ts_free(view);
    tail.last = own;
}

// The stand-in of a block that was merged into the chunk before it, kept for
// the next block: an emulation hands on a few bytes at a time, and each would
// otherwise take and give back a record. Taken again, it is counted and passes
// the failure injection as a new one would.
class SpareStandIn {
public:
    SpareStandIn() = default;
    SpareStandIn(const SpareStandIn&) = delete;
    SpareStandIn& operator=(const SpareStandIn&) = delete;
    ~SpareStandIn() {
        if (spare_ == nullptr) return;
        // Its weight left the count when it was given back; freeing takes it off.
        TotalNeededHeap += counted_;
        ts_free(spare_);
    }
    DataBuffer* Take(std::uint32_t capacity) {
        const std::uint64_t counted = sizeof(DataBuffer) + std::uint64_t{capacity} + 4;
        if (spare_ == nullptr || counted != counted_) return GetDataBufferStandIn(capacity);
        if (!ts_count_new(counted)) return nullptr;
        return std::construct_at(std::exchange(spare_, nullptr));
    }
    // A stand-in no longer wanted (freed when one is kept already).
    void Give(DataBuffer* block) {
        if (spare_ != nullptr) {
            ts_free(block);
            return;
        }
        counted_ = ts_blocksize(block);
        ts_count_free(counted_);
        std::destroy_at(block);
        spare_ = block;
    }

private:
    DataBuffer* spare_ = nullptr;
    std::uint64_t counted_ = 0;
};

// Frees a block that AppendHeld does not keep; a stand-in goes to the spare.
void DropBlock(DataBuffer* block, SpareStandIn* spare) {
    if (spare != nullptr) spare->Give(block);
    else ts_free(block);
}

// Appends a block read while holding: it first tops up the last chunk to
// one byte short of the block size (so every chunk but the last holds at
// least that much); false when it was empty and freed. A view of the mapped
// file is topped up by the view that follows it in the file, whose first
// bytes are already where it would need them.
// spare: where the block goes when it is a stand-in that is not kept (null
// for any other block).
bool AppendHeld(HeldTail& tail, DataBuffer* block, std::uint32_t blockSize, SpareStandIn* spare) {
    TriggersParseFields& t = TriggersParse();
    if (HeldJobChunks() == nullptr) {
        SetHeldJobChunks(block);
        t.QOR_ReplayCursor = block;
        tail = {block, HeldJobChunksHead()};
        return true;
    }
    if (block->HeapLen == 0) {
        DropBlock(block, spare);
        return false;
    }
    const std::uint32_t want = blockSize - 1;
    if (tail.last->HeapLen < want) {
        const bool followsInFile = !OwnsData(tail.last) && !OwnsData(block) &&
                                   tail.last->Data + tail.last->HeapLen == block->Data;
        if (!followsInFile && !OwnsData(tail.last)) GiveViewItsOwnRoom(tail, blockSize);
        DataBuffer* last = tail.last;
        if (followsInFile || OwnsData(last)) {
            const std::uint32_t move = want - last->HeapLen < block->HeapLen ? want - last->HeapLen : block->HeapLen;
            // A view grown over the next is the file's only if both were.
            if (!followsInFile) std::memcpy(last->Data + last->HeapLen, HeldChunkBytes(block), move);
            else last->SameAsFile = last->SameAsFile && block->SameAsFile;
            last->HeapLen += move;
            if (move == block->HeapLen) {
                DropBlock(block, spare);
                return true;
            }
            if (OwnsData(block)) std::memmove(block->Data, block->Data + move, block->HeapLen - move);
            else block->Data += move;
            block->HeapLen -= move;
        }
    }
    tail.last->Next = block;
    tail = {block, &tail.last->Next};
    return true;
}

// The blocks an emulation hands on while the job is held, taken one at a
// time in the middle of a call (see HeldOutputSink): each goes through the
// steps HoldJob takes for a block it reads, in the same order and weighed
// on the heap count as they would be, and is added to the held job as
// AppendHeld would add it.
class HeldBlockSink final : public HeldOutputSink {
public:
    HeldBlockSink(HeldTail& tail, HeldCommandProbe& probe, std::uint32_t blockSize, std::uint64_t& inMemory,
                  const std::uint64_t& mappedBytes, const bool& spillUnusable)
        : tail_(tail),
          probe_(probe),
          blockSize_(blockSize),
          inMemory_(inMemory),
          mappedBytes_(mappedBytes),
          spillUnusable_(spillUnusable) {}

    Verdict Take(std::span<const std::uint8_t> bytes, std::uint64_t uncounted) override {
        // Traced calls keep their lines; a later reader works on the output.
        if (LogMode() > 99 || !SingleEmulationReaderOn()) return Verdict::kRefused;
        const auto length = static_cast<std::uint32_t>(bytes.size());
        // Where the block would become a chunk of its own, it is made first:
        // nothing is done when there is no memory for it. The call's own
        // block, unused, weighs on the count as the block read would.
        DataBuffer* chunk = nullptr;
        if (NeedsChunk(length)) {
            chunk = GetNewGroupedDataBuffer(blockSize_);
            if (chunk == nullptr) return Verdict::kRefused;
            std::memcpy(chunk->Data, bytes.data(), length);
            chunk->HeapLen = length;
            uncounted += ts_blocksize(chunk);
        }
        const std::uint8_t* held = chunk != nullptr ? chunk->Data : bytes.data();
        ++taken_;
        inMemory_ += length;
        bool stop = false;
        if (DataMode() != kDataModePassThrough) {
            SearchTrigger(held, length);
            if (MaxHeap() > 0 && TotalNeededHeap - uncounted + mappedBytes_ > MaxHeap()) stop = true;
        }
        if (DataMode() == kDataModePassThrough) stop = true;
        probe_.Block(held, length, false);
        if (chunk != nullptr) {
            AppendHeld(tail_, chunk, blockSize_, nullptr);
        } else {
            DataBuffer* last = tail_.last;
            std::memcpy(last->Data + last->HeapLen, bytes.data(), length);
            last->HeapLen += length;
        }
        if (stop) {
            stopped_ = true;
            return Verdict::kTakenEnd;
        }
        // The next block is read as a block of its own: a restart keeps the
        // readers from running, and past the memory limit it is kept in the
        // temporary file.
        if (RestartRequested() != 0 || (!spillUnusable_ && inMemory_ >= HeldInMemoryLimit()))
            return Verdict::kTakenEnd;
        return Verdict::kTaken;
    }

    bool Stopped() const { return stopped_; }
    // The blocks taken so far.
    std::uint64_t Taken() const { return taken_; }

private:
    // Whether AppendHeld would keep the block as a chunk (or give the last
    // chunk, a view, room of its own) rather than copy it into the last chunk.
    bool NeedsChunk(std::uint32_t length) const {
        if (HeldJobChunks() == nullptr || !OwnsData(tail_.last)) return true;
        const std::uint32_t want = blockSize_ - 1;
        return tail_.last->HeapLen >= want || want - tail_.last->HeapLen < length;
    }

    HeldTail& tail_;
    HeldCommandProbe& probe_;
    std::uint32_t blockSize_;
    std::uint64_t& inMemory_;
    const std::uint64_t& mappedBytes_;
    const bool& spillUnusable_;
    bool stopped_ = false;
    std::uint64_t taken_ = 0;
};

// The next block of the job as a view of the mapped input file, when it
// passes unchanged: a large job is then held without a copy of its bytes in
// fresh memory, and the view's pages are not even touched while the block
// stays as the file holds it (its bytes are read from the file when wanted).
// The bytes delivered are in scratch as well. Null when the block is to be
// read as usual.
DataBuffer* MappedHeldBlock(std::uint32_t blockSize, std::uint8_t* scratch) {
    if (EmulationReadersOn()) return nullptr;
    // The record comes first: once the view is taken, its bytes are the job's.
    DataBuffer* block = GetDataBufferView(nullptr, 0);
    if (block == nullptr) return nullptr;
    std::uint8_t* view = nullptr;
    bool sameAsFile = false;
    const std::int32_t n = GetNextDataInPlace(&view, blockSize, scratch, &sameAsFile);
    if (n < 0) {
        ts_free(block);
        return nullptr;
    }
    block->Data = view;
    block->HeapLen = static_cast<std::uint32_t>(n);
    block->SameAsFile = sameAsFile;
    return block;
}

}  // namespace

// Holds the job: blocks are read and matched until the input ends, the job
// is not one to convert, pass-through is switched on or the memory ceiling
// (which counts the mapped bytes held too) is passed. False when a restart
// request ends the call. Blocks that are no views of the input file are kept
// in memory up to HeldInMemoryLimit, then in the held job's temporary file,
// whose bytes count against the ceiling as if they were in memory; a file
// that cannot be made or written stops the holding as the ceiling does.
bool HoldStage::HoldJob() {
    const std::uint32_t blockSize = BlockSize();
    HeldTail tail;
    std::uint64_t mappedBytes = 0;
    std::uint64_t inMemory = 0;
    bool spillUnusable = false;
    std::vector<std::uint8_t> scratch(blockSize);
    // The command scan looks at the bytes while they are at hand, so that it
    // need not read them again later.
    HeldCommandProbe probe;
    SpareStandIn spareStandIn;
    ReleaseHeldSpill();
    // However the holding ends, every held byte can then be read at its place.
    struct SpillCompleter {
        ~SpillCompleter() { CompleteHeldSpill(); }
    } spillCompleter;
    HeldBlockSink sink(tail, probe, blockSize, inMemory, mappedBytes, spillUnusable);
    // Counted once, however the holding ends.
    struct CountTaken {
        const HeldBlockSink& sink;
        std::uint64_t& total;
        ~CountTaken() { total += sink.Taken(); }
    } countTaken{sink, heldWithinCalls_};
    for (;;) {
        bool firstRaw = false;
        bool stop = false;
        bool standIn = false;
        DataBuffer* block = MappedHeldBlock(blockSize, scratch.data());
        const std::uint8_t* bytes = block != nullptr ? scratch.data() : nullptr;
        if (block != nullptr) {
            mappedBytes += block->HeapLen;
            if (RestartRequested() != 0) {
                ts_free(block);
                return false;
            }
        } else {
            // Beyond what memory keeps, the block is read straight into the
            // place where it waits to be written to the file.
            std::uint8_t* into = nullptr;
            bool spill = HeldJobChunks() != nullptr && !spillUnusable && inMemory >= HeldInMemoryLimit();
            if (spill) {
                into = HeldSpillRoom(blockSize);
                if (into == nullptr) {
                    spill = false;
                    spillUnusable = true;
                    stop = HeldSpillFailed();
                }
            }
            block = spill ? spareStandIn.Take(blockSize) : GetNewGroupedDataBuffer(blockSize);
            standIn = spill;
            if (block == nullptr) {
                // What is held is handed out and the rest read directly.
                DebugInLogFile(
                    "Not enought HEAP Memory in 32 bit system, reduceing QOR_Max_Heap in rule GLOBAL to less then 1,8 "
                    "GByte may help",
                    10);
                probe.Finish();
                return true;
            }
            if (spill) {
                std::memset(into + blockSize, 0, 4);  // as behind a block in memory
            } else {
                into = block->Data;
            }
            block->HeapLen = 0;
            std::uint32_t length = 0;
            bool read = false;
            {
                // A block in memory may be taken from an emulation's call
                // piece by piece.
                const HeldOutputSinkScope scope(spill ? nullptr : &sink);
                read = ReadBlock(into, blockSize, length, true, firstRaw);
            }
            if (!spill && sink.CallEnded()) {
                ts_free(block);
                if (sink.Stopped()) {
                    probe.Finish();
                    return true;
                }
                continue;
            }
            if (!read) {
                ts_free(block);
                return false;
            }
            if (!spill) {
                inMemory += length;
            } else if (length > 0) {
                block->Data = SpillHeldBytes(length);
                block->SameAsFile = true;
                stop = HeldSpillFailed();
            }
            block->HeapLen = length;
            bytes = into;
        }
        const std::uint32_t length = block->HeapLen;
        if (firstRaw && length == 0 && !ConvertedLanguage(JobLanguageCode())) stop = true;
        if (length > 0 && DataMode() != kDataModePassThrough) {
            SearchTrigger(bytes, length);
            if (MaxHeap() > 0 && TotalNeededHeap + mappedBytes > MaxHeap()) stop = true;
        }
        if (DataMode() == kDataModePassThrough) stop = true;
        probe.Block(bytes, length, block->SameAsFile);
        if (!AppendHeld(tail, block, blockSize, standIn ? &spareStandIn : nullptr)) stop = true;
        if (stop) {
            probe.Finish();
            return true;
        }
    }
}

namespace {

void CopyJobInitSequences() {
    DataBuffer* first = HeldJobChunks();
    TriggersParseFields& t = TriggersParse();
    if (first->HeapLen <= 10) {
        SetFirstPageInsertPos(8);
        return;
    }
    if (t.QOR_JobInitSequencesLength != 0) return;
    const std::uint32_t head = GetDataStreamInitialisation(first->Data, first->HeapLen,
                                                           static_cast<std::uint8_t>(FreeEscapeChar()),
                                                           FreeEscapeSwitch());
    if (head == 0 || head > first->HeapLen) return;
    auto* copy = static_cast<char*>(ts_malloc(head + 1));
    if (copy == nullptr) return;
    std::memcpy(copy, first->Data, head);
    copy[head] = '\0';
    if (t.QOR_JobInitSequences != nullptr) ts_free(t.QOR_JobInitSequences);
    t.QOR_JobInitSequences = copy;
    t.QOR_JobInitSequencesLength = head;
    if (std::strlen(copy) > 232) LogF(200, "PCL InitString found len %u", head);
    else LogF(200, "PCL InitString found %s", copy);
}

void ClearCommandStrings() {
    TriggersCommands().QOR_INIT_JOB.clear();
    TriggersCommands().QOR_EXIT_JOB.clear();
    TriggersCommands().QOR_INIT_PCL.clear();
    ClearExitPclText();
    TriggersCommands().QOR_PAGEINIT_PCL.clear();
    TriggersCommands().QOR_USE_QTY_FACTOR = 0;
}

void ApplyFormNumber() {
    if (FilterFormNumber() > 0) ClearCommandStrings();
}

}  // namespace

// Steps 2 to 15 of the first call; false when the call ends with nothing
// handed out.
bool HoldStage::FirstCall() {
    TriggersParseFields& t = TriggersParse();
    if (TriggersCommands().QOR == 1) {
        // A call that ends early does not come back to the first call's work.
        bool ended = !HoldJob();
        if (!ended) {
            // The positioned-text scan runs first: it marks the positioned
            // items that the evaluation then reads.
            AnalyseTriggerNew();
            AnalyseTrigger(nullptr);
            ended = RestartRequested() != 0;
        }
        if (ended) {
            t.QOR_FirstCallPending = 0;
            return false;
        }
        CheckForKillingJob();
        if (NoPrinting() == 3) SetNoPrinting(0);
        if (DataMode() == kDataModePassThrough) {
            t.QOR_FirstCallPending = 0;
            QOR_PassThrough();
            return false;
        }
        DataBuffer* first = HeldJobChunks();
        if (first != nullptr) CopyJobInitSequences();
        if (first != nullptr && first->HeapLen > 0) {
            std::uint32_t length = first->HeapLen;
            const std::int32_t answer = TestLanguage(first->Data, &length, 0, "GetQORData", 1);
            if (length < first->HeapLen) first->HeapLen = length;
            if (first->HeapAktLen > first->HeapLen) first->HeapAktLen = first->HeapLen;
            if (!ConvertedLanguage(answer)) {
                t.QOR_FirstCallPending = 0;
                return true;
            }
        }
        if (TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM != 0) {
            QOR_SearchCommandInDataStream(TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM);
            QOR_FinalCommandTreatment();
        }
    }
    ApplyFormNumber();
    if (TriggersCommands().QOR == 1 && HeldJobChunks() != nullptr) {
        if (JobCommand().empty() && HeldJobChunks()->HeapLen > 0 && QOR_TakeConfiguredCommand()) {
            QOR_FinalCommandTreatment();
            ApplyFormNumber();
        }
        Text2048& command = EditJobCommand();
        for (std::size_t i = 0; i < command.size(); ++i)
            command[i] = static_cast<char>(command[i] >= 'a' && command[i] <= 'z' ? command[i] - 32 : command[i]);
        QOR_HandleStapleElement();
        if (EtMode() != 0) InsertUELStartInfo();
        if (t.QOR_EI_Number != 0) TestEICommand("EI");
        QOR_TestBeginEndAddedPages("EB");
        QOR_PrintCommandsFirstPage(8);
        QOR_WriteFormAndReportMacros();
    }
    t.QOR_FirstCallPending = 0;
    if (EmailEnabled() == 1) {
        for (DataBuffer* d = HeldJobChunks(); d != nullptr; d = d->Next)
            if (d->HeapLen > 0) Search_eMailAdress(HeldChunkBytes(d), d->HeapLen);
    }
    return true;
}

namespace {

// The next copy of the held job begins.
void StartNextCopy() {
    TriggersParseFields& t = TriggersParse();
    StartFilterCopy();
    TestEICommand("EJ");
    QOR_ClearRegistrationOffsets();
    SetRepeatFullDataStream(RepeatFullDataStream() - 1);
    t.QOR_ReplayCursor = HeldJobChunks();
    AddChangeIntVariable("#PAGEPERCOPYCOUNT#", 1);
    IncreaseIntVariable("#COPYCOUNT#", 1, true);
    SetActualPrintPageNumber(1);
    OutputWriteBufferToFile();
    SetActualCopyNumber(ActualCopyNumber() + 1);
    if (SplitAfterEachCopy() == 1) {
        SplitRoutine(1);
        ForgetMacrosSentInOutput();
    }
    if (t.QOR_EI_Number != 0) TestEICommand("EI");
    if (EtMode() == 2) {
        SendEndOfQOR_Job();
        InsertUELStartInfo();
    }
    QOR_PrintCommandsFirstPage(8);
}

// The next piece of the held job; false when there is none (the held job is
// spent and freed, or a look-ahead call waits for the next copy).
bool HandOutPiece(std::uint8_t flag) {
    TriggersParseFields& t = TriggersParse();
    DataBuffer* cursor = t.QOR_ReplayCursor;
    // Each pass either hands out a piece or moves the cursor one chunk on; a
    // new copy is started at most once per call.
    bool copyStarted = false;
    for (std::uint32_t guard = 0; cursor != nullptr && guard < 1u << 30; ++guard) {
        if (cursor->HeapAktLen < cursor->HeapLen) {
            const std::uint32_t left = cursor->HeapLen - cursor->HeapAktLen;
            const std::uint32_t piece = left < kPiece ? left : kPiece;
            DataBuffer* head = AnalyseBufferFor(piece, kExitHeldPieceNoMemory);
            if (head == nullptr) return true;
            std::memcpy(head->Data, HeldChunkBytes(cursor) + cursor->HeapAktLen, piece);
            head->HeapLen = piece;
            cursor->HeapAktLen += piece;
            t.QOR_ReplayCursor = cursor;
            return true;
        }
        if (cursor->Next != nullptr) {
            cursor->HeapAktLen = 0;
            cursor = cursor->Next;
            t.QOR_ReplayCursor = cursor;
            continue;
        }
        if (RepeatFullDataStream() > 1 && !copyStarted) {
            if (flag != 1) {
                t.QOR_ReplayCursor = cursor;
                return false;
            }
            // Past the output limit every later byte is dropped, so further
            // copies only take time: a K of thousands of millions would never
            // end.
            if (OutputLimitExceeded()) {
                LogF(10, "Copies ended: the output passed OUTFILE_MAXLEN with %i copies to go",
                     RepeatFullDataStream() - 1);
                break;
            }
            cursor->HeapAktLen = 0;
            StartNextCopy();
            copyStarted = true;
            cursor = t.QOR_ReplayCursor;
            continue;
        }
        break;
    }
    FreeHeldJob();
    return false;
}

}  // namespace

bool HoldStage::ReadBlock(std::uint8_t* data, std::uint32_t capacity, std::uint32_t& length, bool holding,
                          bool& firstRawBlock) {
    firstRawBlock = false;
    // The emulation stage reads the block: through the readers that are on,
    // else from the stage before it.
    bool first = false;
    if (JobEmulationStage().ReadBlock(data, capacity, length, holding, first))
        return !(holding && RestartRequested() != 0);
    if (holding && RestartRequested() != 0) return false;
    firstRawBlock = first;
    if (first && length >= 4 && length + kUelLength <= capacity && std::memcmp(data, "@PJL", 4) == 0) {
        std::memmove(data + kUelLength, data, length);
        std::memcpy(data, kUel.data(), kUelLength);
        length += kUelLength;
        DebugInLogFile("UEL inserted due to Driver bug", 50);
    }
    return true;
}

void FreeHeldJob() {
    if (ParseStruct == nullptr) return;
    FreeHeldJobChunks();
    TriggersParse().QOR_ReplayCursor = nullptr;
    ReleaseHeldSpill();
}

void CheckForKillingJob() {
    if (KillJob() != 1) return;
    DebugInLogFile("KillJob done", 50);
    FreeHeldJob();
    // A job larger than the memory ceiling was held only in part: its rest
    // is dropped as well.
    TriggersParse().QOR_JobKilled = 1;
}

void QOR_PassThrough() {
    DebugInLogFile("QOR_PassThrough()", 100);
    OutputWriteBufferToFile();
    while (DataBuffer* d = HeldJobChunks()) {
        AddOutString(1, HeldChunkBytes(d), d->HeapLen);
        OutputWriteBufferToFile();
        SetHeldJobChunks(d->Next);
        ts_free(d);
    }
    TriggersParse().QOR_ReplayCursor = nullptr;
    ReleaseHeldSpill();
    auto* buffer = static_cast<std::uint8_t*>(ts_malloc(kPiece));
    if (buffer == nullptr) {
        DebugInLogFile("ERROR: End of memory", 10);
        return;
    }
    for (;;) {
        const std::int32_t n = GetNextDataFromInput(buffer, kPiece);
        if (n <= 0) break;
        AddOutString(1, buffer, static_cast<std::uint32_t>(n));
        OutputWriteBufferToFile();
    }
    ts_free(buffer);
}

std::size_t HoldStage::Produce(std::span<std::uint8_t> to) {
    DataBuffer* head = AnalyseChain();
    if (head == nullptr) return 0;
    if (head->HeapAktLen >= head->HeapLen) {
        head = FillAnalyseHead(head, 1);
        if (head == nullptr) return 0;
    }
    const std::uint32_t left = head->HeapLen - head->HeapAktLen;
    const std::uint32_t n = to.size() < left ? static_cast<std::uint32_t>(to.size()) : left;
    std::memcpy(to.data(), head->Data + head->HeapAktLen, n);
    head->HeapAktLen += n;
    return n;
}

void HoldStage::Reset() {
    heldWithinCalls_ = 0;
    InputStage::Reset();
}

void HoldStage::Fill(std::uint8_t flag) {
    DebugInLogFile("GetQOR_data()", 100);
    if (ParseStruct == nullptr || AnalyseChain() == nullptr) return;
    TriggersParseFields& t = TriggersParse();
    AnalyseChain()->HeapLen = 0;
    AnalyseChain()->HeapAktLen = 0;
    if (t.QOR_FirstCallPending == 1 && !FirstCall()) return;
    if (t.QOR_JobKilled == 1) return;
    if (t.QOR_ReplayCursor != nullptr) {
        if (HandOutPiece(flag)) return;
        if (t.QOR_ReplayCursor != nullptr) return;  // a look-ahead at the end of a copy
    }
    // Direct reading.
    DataBuffer* head = AnalyseBufferFor(BlockSize(), kExitDirectBlockNoMemory);
    if (head == nullptr) return;
    std::uint32_t length = 0;
    bool firstRaw = false;
    ReadBlock(head->Data, BlockSize(), length, false, firstRaw);
    head->HeapLen = length;
    if (length > 0) {
        SearchTrigger(head->Data, length);
        if (EmailEnabled() == 1) Search_eMailAdress(head->Data, length);
    }
}

}  // namespace qor
