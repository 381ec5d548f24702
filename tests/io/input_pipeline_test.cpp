#include "io/input_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/pcl_bytes.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/config_block_stage.h"
#include "io/first_block_stage.h"
#include "io/input_copy_stage.h"
#include "io/input_decoders.h"
#include "io/input_reader.h"
#include "io/input_road_stages.h"
#include "io/input_source.h"
#include "io/input_symbol_set.h"
#include "io/io_fields.h"
#include "io/job_split_stage.h"
#include "io/output_sink.h"
#include "io/port_records.h"
#include "io/raw_reader_stage.h"
#include "road/input_road.h"
#include "support/input_session.h"
#include "support/input_streams.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::span<const std::uint8_t> Span(const std::string& s) { return {Bytes(s), s.size()}; }

// Hands out its bytes in the pieces given (the rest in one), never more than
// the room asked for: the stage before the one under test.
class PiecesStage final : public InputStage {
public:
    PiecesStage(std::string bytes, std::vector<std::size_t> pieces) : bytes_(std::move(bytes)), pieces_(std::move(pieces)) {}

protected:
    std::size_t Produce(std::span<std::uint8_t> to) override {
        if (at_ >= bytes_.size()) return 0;
        std::size_t n = next_ < pieces_.size() ? pieces_[next_++] : bytes_.size() - at_;
        n = std::min({n, to.size(), bytes_.size() - at_});
        std::copy_n(bytes_.begin() + static_cast<long>(at_), n, to.begin());
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::vector<std::size_t> pieces_;
    std::size_t at_ = 0;
    std::size_t next_ = 0;
};

// Upper-cases what it pulls: shows which bytes went through a stage's work.
class UpperStage final : public InputStage {
protected:
    std::size_t Produce(std::span<std::uint8_t> to) override {
        const std::size_t n = PullBefore(to);
        for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<std::uint8_t>(std::toupper(to[i]));
        return n;
    }
};

std::string PullAll(const std::function<std::size_t(std::span<std::uint8_t>)>& pull, std::size_t room) {
    std::string out;
    std::vector<std::uint8_t> buffer(room);
    for (std::size_t n; (n = pull(buffer)) > 0;) out.append(reinterpret_cast<const char*>(buffer.data()), n);
    return out;
}

TEST(InputPipeline, EachStagePullsFromTheOneBefore) {
    test::StateRecords records;
    InputPipeline road;
    road.Add<PiecesStage>("abc def", std::vector<std::size_t>{2, 1});
    road.Add<UpperStage>();
    EXPECT_EQ(road.size(), 2u);
    EXPECT_EQ(PullAll([&](std::span<std::uint8_t> to) { return road.Pull(to); }, 3), "ABC DEF");
    InputPipeline empty;
    std::uint8_t b = 0;
    EXPECT_EQ(empty.Pull({&b, 1}), 0u);
}

// Bytes given back come next, as they are (not upper-cased again), the last
// given in front of those given before, and the room of a pull is kept.
TEST(InputPipeline, BytesGivenBackComeNextAsTheyAre) {
    test::StateRecords records;
    const std::uint64_t heapBefore = TotalNeededHeap;
    InputPipeline road;
    road.Add<PiecesStage>("abcdef", std::vector<std::size_t>{});
    auto& upper = road.Add<UpperStage>();
    std::uint8_t buffer[4] = {};
    ASSERT_EQ(road.Pull({buffer, 2}), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "AB");
    ASSERT_TRUE(upper.Unread(Span("xy")));
    ASSERT_TRUE(upper.Unread(Span("w")));
    EXPECT_EQ(upper.UnreadLength(), 3u);
    EXPECT_GT(TotalNeededHeap, heapBefore);  // tracked as a rest buffer is
    EXPECT_EQ(road.Pull({buffer, 2}), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "wx");
    EXPECT_EQ(PullAll([&](std::span<std::uint8_t> to) { return road.Pull(to); }, 4), "yCDEF");
    EXPECT_EQ(TotalNeededHeap, heapBefore);
    EXPECT_TRUE(upper.Unread({}));
    EXPECT_EQ(upper.UnreadLength(), 0u);
}

// What the memory ceiling refuses is not half kept.
TEST(InputPipeline, BytesGivenBackOverTheCeilingAreRefusedWhole) {
    test::StateRecords records;
    InputPipeline road;
    auto& stage = road.Add<PiecesStage>("", std::vector<std::size_t>{});
    BaseParse().QOR_MAX_HEAP = 64;
    EXPECT_FALSE(stage.Unread(Span(std::string(64, 'x'))));
    EXPECT_EQ(stage.UnreadLength(), 0u);
}

// The deliveries every stage is given: whole, byte by byte, and in two pieces
// split at every place.
std::vector<std::vector<std::size_t>> Deliveries(std::size_t length) {
    std::vector<std::vector<std::size_t>> all{{}, std::vector<std::size_t>(length, 1)};
    for (std::size_t split = 1; split < length; ++split) all.push_back({split});
    return all;
}

// A stage under test: its input, the state a cycle gives it, and what it
// must deliver. The stage pulls from a PiecesStage holding the input.
struct StageCase {
    const char* name;
    std::string input;
    std::function<void()> setUp;
    std::string expected;
};

std::string CompressedStream(const std::string& data) {
    test::StateRecords records;
    test::TempDir dir;
    const int fd = ::open(dir.file("out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    BaseParse().OutputHandle = fd;
    IoCommands().NOPRINTING = 0;
    CodecParse().CompressionState = 1;
    DoFinalWrite(fd, Bytes(data), static_cast<std::uint32_t>(data.size()));
    ExitCodecStreams(1);
    BaseParse().OutputHandle = -1;
    ::close(fd);
    return test::ReadFile(dir.file("out"));
}

std::string Enciphered(const std::string& plain, const char* key) {
    test::StateRecords records;
    return test::Encipher(plain, key);
}

std::vector<StageCase> DecoderCases() {
    const char* key = "1234 5678 9012 3456";
    const std::string text = "\x1b" "E plain text of a job\r\n\f";
    return {
        {"plain", text, [] {}, text},
        {"enciphered", Enciphered(text, key), [key] { InitEncryptionVars(key); }, text},
        {"compressed", CompressedStream(text + text + text), [] {}, text + text + text},
        {"canon", test::CanonPacket(1, "ab") + test::CanonPacket(0, "gone") + test::CanonPacket(1, "cd\f"), [] {}, "abcd\f"},
    };
}

class DecoderStageSplit : public ::testing::TestWithParam<StageCase> {};

// The decoder stage as the reader pulls it: what the decompression holds
// first, then a block; the job's first block is over after the first pull.
std::string RunDecoders(const StageCase& c, const std::vector<std::size_t>& pieces, std::size_t room) {
    test::StateRecords records;
    c.setUp();
    InputPipeline road;
    road.Add<PiecesStage>(c.input, pieces);
    auto& decoders = road.Add<DecoderStageOver<InputStage>>();
    EXPECT_TRUE(decoders.DecodingState().Make());
    return PullAll(
        [&](std::span<std::uint8_t> to) {
            std::size_t n = decoders.TakeHeld(to);
            if (n == 0) n = decoders.Pull(to);
            IoParse().FirstBlockReadOfJob = 0;
            return n;
        },
        room);
}

TEST_P(DecoderStageSplit, DeliversTheSameWhateverTheInputsPieces) {
    const StageCase& c = GetParam();
    for (const auto& pieces : Deliveries(c.input.size())) {
        for (std::size_t room : {std::size_t{4096}, std::size_t{7}}) {
            EXPECT_EQ(RunDecoders(c, pieces, room), c.expected)
                << c.name << ": room " << room << ", " << pieces.size() << " pieces, first "
                << (pieces.empty() ? 0 : pieces[0]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, DecoderStageSplit, ::testing::ValuesIn(DecoderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A configuration block at the start of the job, its bytes split between
// the buffer the language test saw and the pulls behind it at every place:
// the same keys are read and the same bytes follow it, part in the buffer,
// the rest pulled from the stage.
struct BlockCase {
    const char* name;
    std::string input;
    std::string after;
};

std::string ReadBlockSplit(const BlockCase& c, std::size_t first, const std::vector<std::size_t>& pieces,
                           std::size_t room, std::string& variables) {
    test::StateRecords records;
    records.UseWorkingDirectory();
    InputPipeline road;
    road.Add<PiecesStage>(c.input.substr(first), pieces);
    auto& block = road.Add<ConfigBlockStage>();
    std::vector<std::uint8_t> buffer(std::max(room, first));
    std::copy_n(c.input.begin(), first, buffer.begin());
    const std::uint32_t left = block.ReadBlock(buffer, static_cast<std::uint32_t>(first), true);
    char a[16] = "", b[16] = "", e[16] = "";
    variables = std::string(GetVariable("#A#", a, sizeof a)) + "|" + GetVariable("#E#", e, sizeof e) + "|" +
                GetVariable("#B#", b, sizeof b);
    std::string out(reinterpret_cast<const char*>(buffer.data()), left);
    return out + PullAll([&](std::span<std::uint8_t> to) { return block.Pull(to); }, room);
}

TEST(ConfigBlockStage, ReadsTheSameBlockWhereverThePullsSplitIt) {
    const std::string uel(kUel);
    const std::string body = "[GLOBAL]\r\nVARIABLE=A:one\r\nVARIABLE=E:\x1b(s0B\r\nVARIABLE=B:two\r\n";
    const BlockCase cases[] = {
        {"closed", uel + body + uel + "\x1b" "E after", "\x1b" "E after"},
        {"unclosed", uel + body + "\x1b%-123", ""},
    };
    for (const BlockCase& c : cases) {
        // The buffer holds the opening UEL and some of the block; the rest
        // comes whole, byte by byte or in two pieces split at every place.
        std::vector<std::pair<std::size_t, std::vector<std::size_t>>> runs;
        for (const auto& pieces : Deliveries(c.input.size() - uel.size())) runs.emplace_back(uel.size(), pieces);
        for (std::size_t first = uel.size() + 1; first <= c.input.size(); ++first)
            runs.emplace_back(first, std::vector<std::size_t>{});
        for (std::size_t room : {std::size_t{4096}, std::size_t{16}}) {
            for (const auto& [first, pieces] : runs) {
                std::string variables;
                EXPECT_EQ(ReadBlockSplit(c, first, pieces, room, variables), c.after)
                    << c.name << ": room " << room << ", first " << first << ", " << pieces.size() << " pieces";
                EXPECT_EQ(variables, "one|\x1b(s0B|two") << c.name << ": room " << room << ", first " << first;
            }
        }
    }
}

// The first block's decision over an input whose first block (its first
// pull) is fixed and whose rest comes whole, byte by byte or split at every
// place: what it hands on, what it passes through to the output and the
// variables a configuration block set are the same.
struct FirstBlockCase {
    const char* name;
    std::size_t firstBlock;  // bytes of the job's first block
    std::string input;
    std::string delivered;
    std::string passedThrough;  // the job output the stage wrote
};

struct FirstBlockRun {
    std::string delivered, passedThrough, variable;
    bool operator==(const FirstBlockRun&) const = default;
};
void PrintTo(const FirstBlockRun& r, std::ostream* os) {
    *os << ::testing::PrintToString(r.delivered) << " passed through " << ::testing::PrintToString(r.passedThrough)
        << " #A# " << ::testing::PrintToString(r.variable);
}

FirstBlockRun RunFirstBlock(const FirstBlockCase& c, const std::vector<std::size_t>& rest, std::size_t room) {
    test::StateRecords records;
    const test::TempDir& dir = records.UseWorkingDirectory();
    const int fd = ::open(dir.file("out.prn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    BaseParse().OutputHandle = fd;
    IoCommands().NOPRINTING = 0;
    IoParse().FirstBlockReadOfJob = 1;
    IoParse().ADDTOINCOMINGJOB = "(end)";
    std::vector<std::size_t> pieces{c.firstBlock};
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    ConfigBlockStage block;
    InputPipeline road;
    road.Add<PiecesStage>(c.input, pieces);
    road.Add<FirstBlockStageOver<InputStage>>(block);
    road.Add(block);
    FirstBlockRun out;
    out.delivered = PullAll([&](std::span<std::uint8_t> to) { return road.Pull(to); }, room);
    TotalEraseWriteBuffer();
    FlushKeptOutput();
    BaseParse().OutputHandle = -1;
    ::close(fd);
    out.passedThrough = test::ReadFile(dir.file("out.prn"));
    char a[16] = "";
    out.variable = GetVariable("#A#", a, sizeof a);
    return out;
}

TEST(FirstBlockStage, DecidesTheSameWhateverFollowsTheFirstBlock) {
    const std::string e = "\x1b", uel(kUel);
    const std::string pcl = e + "E" + e + "&l0Oa line of text\r\n\f" + e + "E";
    const std::string ps = "%!PS-Adobe-3.0\n/Courier findfont 10 scalefont setfont\n(a) show showpage\n";
    const std::string block = uel + "@PJL ENTER LANGUAGE=QOR\r\n[GLOBAL]\r\nVARIABLE=A:one\r\n" + uel;
    const FirstBlockCase cases[] = {
        // Converted: handed on as it is; the text that follows the input
        // ends it.
        {"PCL", 8, pcl, pcl + "(end)", ""},
        // Passed through by the stage, the whole input with the text that
        // follows it; nothing is handed on.
        {"PostScript", 20, ps, "", ps + "(end)"},
        // The block at the head is read, whether the first block holds it
        // whole or in part; the job behind it is decided on and handed on.
        {"block, whole in the first", block.size() + 4, block + pcl, pcl + "(end)", ""},
        {"block, part in the first", uel.size() + 30, block + pcl, pcl + "(end)", ""},
        {"block, ending with the first", block.size(), block + pcl, pcl + "(end)", ""},
    };
    for (const FirstBlockCase& c : cases) {
        const FirstBlockRun expected{c.delivered, c.passedThrough, c.name[0] == 'b' ? "one" : ""};
        for (const auto& rest : Deliveries(c.input.size() - c.firstBlock)) {
            EXPECT_EQ(RunFirstBlock(c, rest, 4096), expected)
                << c.name << ": " << rest.size() << " pieces, first " << (rest.empty() ? 0 : rest[0]);
        }
    }
}

// The source over a file: pulled whole, byte by byte and in two pieces split
// at every place, it gives the file's bytes.
TEST(SourceStage, DeliversTheFileWhateverThePulls) {
    std::string input;
    for (int i = 0; i < 300; ++i) input += static_cast<char>(i * 7);
    test::TempDir dir;
    test::WriteFile(dir.file("in"), input);
    for (const auto& pieces : Deliveries(input.size())) {
        test::StateRecords records;
        const int fd = ::open(dir.file("in").c_str(), O_RDONLY);
        BaseParse().InputHandle = fd;
        std::string out;
        {
            SourceStage source;
            ASSERT_TRUE(source.AheadState().Make());
            ASSERT_TRUE(source.CacheState().Make());
            std::vector<std::uint8_t> buffer(input.size() + 1);
            std::size_t next = 0;
            for (;;) {
                const std::size_t ask = next < pieces.size() ? pieces[next++] : buffer.size();
                const std::size_t n = source.Pull({buffer.data(), ask});
                if (n == 0) break;
                out.append(reinterpret_cast<const char*>(buffer.data()), n);
            }
        }
        BaseParse().InputHandle = -1;
        ::close(fd);
        EXPECT_EQ(out, input) << pieces.size() << " pieces";
    }
}

// The read-ahead is not cleared when a cycle makes it: a cycle after one that
// filled it gives its own input's bytes alone, and finds nothing read ahead
// once that input is spent, whether it is read byte by byte or in blocks.
TEST(SourceStage, ACycleReadsNothingTheCycleBeforeLeftAhead) {
    test::TempDir dir;
    test::WriteFile(dir.file("long"), std::string(70000, 'L'));
    test::WriteFile(dir.file("short"), "short input");
    const auto readAll = [&](const std::string& name, std::uint32_t block) {
        const int fd = ::open(dir.file(name).c_str(), O_RDONLY);
        std::string out;
        std::vector<std::uint8_t> buffer(block);
        for (std::int32_t n; (n = JobInputStages().source.Read(fd, buffer.data(), block)) > 0;)
            out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
        const bool leftAhead = InputHasReadAhead();
        ::close(fd);
        return std::pair(out, leftAhead);
    };
    for (const std::uint32_t block : {1u, 7u, 4096u}) {
        {
            test::StateRecords first;
            // Read only in part: the cycle ends with bytes still ahead.
            const int fd = ::open(dir.file("long").c_str(), O_RDONLY);
            std::uint8_t byte = 0;
            ASSERT_EQ(JobInputStages().source.Read(fd, &byte, 1), 1);
            EXPECT_TRUE(InputHasReadAhead());
            ::close(fd);
        }
        test::StateRecords second;
        EXPECT_FALSE(InputHasReadAhead()) << block;
        const auto [out, leftAhead] = readAll("short", block);
        EXPECT_EQ(out, "short input") << block;
        EXPECT_FALSE(leftAhead) << block;
    }
}

// A symbol-set stage of its own whose table turns 'a' into 'b' and a line
// feed into a carriage return, switched on.
SymbolSetStageOver<InputStage>& AddSymbolSet(InputPipeline& road) {
    auto& stage = road.Add<SymbolSetStageOver<InputStage>>();
    EXPECT_TRUE(stage.TableState().Make());
    (*stage.Table())['a'] = 'b';
    (*stage.Table())['\n'] = '\r';
    IoParse().INSYMBOLSET = 1;
    return stage;
}

// What the copies, the symbol set and the debug copy made of an input.
struct Copies {
    std::string delivered, archive, port, debug;
    bool operator==(const Copies&) const = default;
};
void PrintTo(const Copies& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.delivered) << " archive " << ::testing::PrintToString(c.archive) << " port "
        << ::testing::PrintToString(c.port) << " debug " << ::testing::PrintToString(c.debug);
}

Copies RunCopies(const std::string& input, const std::vector<std::size_t>& pieces, std::size_t room) {
    test::StateRecords records;
    const test::TempDir& dir = records.UseWorkingDirectory();
    const std::string port = dir.file("port.prn"), debug = dir.file("debug.prn");
    EXPECT_NE(OpenArchiveFile(dir.path().c_str(), INARCHIVE, 1), nullptr);
    EXPECT_NE(OpenArchiveFile(port.c_str(), INPORT, 0), nullptr);
    EXPECT_NE(OpenArchiveFile(debug.c_str(), DEBUG_INDATA, 0), nullptr);
    InputPipeline road;
    road.Add<PiecesStage>(input, pieces);
    road.Add<InputCopyStageOver<InputStage>>(InputCopyKind::kArchivesAndPorts);
    AddSymbolSet(road);
    road.Add<InputCopyStageOver<InputStage>>(InputCopyKind::kDebug);
    Copies out;
    out.delivered = PullAll([&](std::span<std::uint8_t> to) { return road.Pull(to); }, room);
    CloseAllPorts();
    out.archive = test::ReadFile(dir.file("1_1"));
    out.port = test::ReadFile(port);
    out.debug = test::ReadFile(debug);
    return out;
}

// The archive and the port get the bytes as read, the debug copy and the
// reader the translated ones, however the input comes and is pulled.
TEST(InputCopyStage, CopiesWhatItPullsWhereverTheInputIsSplit) {
    const std::string input = "\x1b" "Ea line\nand another\n\f";
    const std::string translated = "\x1b" "Eb line\rbnd bnother\r\f";
    const Copies expected{translated, input, input, translated};
    for (const auto& pieces : Deliveries(input.size())) {
        for (std::size_t room : {std::size_t{4096}, std::size_t{3}}) {
            EXPECT_EQ(RunCopies(input, pieces, room), expected)
                << "room " << room << ", " << pieces.size() << " pieces, first " << (pieces.empty() ? 0 : pieces[0]);
        }
    }
}

// A record that a section read just now opened gets the bytes already read,
// once, when it is of the stage's kind and among the types asked for.
TEST(InputCopyStage, FreshRecordsOfItsKindGetTheBytesAlreadyRead) {
    test::StateRecords records;
    const test::TempDir& dir = records.UseWorkingDirectory();
    const std::string fresh = dir.file("fresh.prn"), written = dir.file("written.prn"), debug = dir.file("debug.prn");
    ASSERT_NE(OpenArchiveFile(fresh.c_str(), INPORT, 0), nullptr);
    PortStruct* old = OpenArchiveFile(written.c_str(), INPORT, 0);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(WritePortFile(old, "old", 3));
    ASSERT_NE(OpenArchiveFile(debug.c_str(), DEBUG_INDATA, 0), nullptr);
    const InputCopyStageOver<InputStage> ports(InputCopyKind::kArchivesAndPorts), debugCopy(InputCopyKind::kDebug);
    ports.CopyToFreshPorts(Span("block"), INARCHIVE | INPORT | DEBUG_INDATA);
    debugCopy.CopyToFreshPorts(Span("block"), INARCHIVE | INPORT);
    EXPECT_EQ(test::ReadFile(debug), "") << "a type not asked for";
    debugCopy.CopyToFreshPorts(Span("block"), DEBUG_INDATA);
    ports.CopyToFreshPorts(Span("again"), INPORT);
    CloseAllPorts();
    EXPECT_EQ(test::ReadFile(fresh), "block");
    EXPECT_EQ(test::ReadFile(written), "old");
    EXPECT_EQ(test::ReadFile(debug), "block");
}

// The symbol set is for PCL jobs: the probe of the job's first block leaves a
// PostScript job as it is and switches the set off for it.
TEST(SymbolSetStage, TheFirstBlocksProbeKeepsTheSetForPclOnly) {
    const struct {
        const char* name;
        std::string input;
        bool stillOn;  // the set stays on: the job is translated
    } cases[] = {
        {"PostScript", "%!PS-Adobe-3.0\n(a) show\n", false},
        {"PCL", "\x1b" "E\x1b&l0Oa text\f", true},
    };
    for (const auto& c : cases) {
        for (bool probe : {true, false}) {
            test::StateRecords records;
            InputPipeline road;
            road.Add<PiecesStage>(c.input, std::vector<std::size_t>{});
            auto& symbolSet = AddSymbolSet(road);
            symbolSet.ProbeNextPulls(probe);
            std::string translated = c.input;
            for (char& b : translated) b = static_cast<char>((*symbolSet.Table())[static_cast<std::uint8_t>(b)]);
            EXPECT_EQ(PullAll([&](std::span<std::uint8_t> to) { return road.Pull(to); }, 4096),
                      probe && !c.stillOn ? c.input : translated)
                << c.name << ", probe " << probe;
            EXPECT_EQ(IoParse().INSYMBOLSET != 0, !probe || c.stillOn) << c.name << ", probe " << probe;
        }
    }
}

// The pre-parse cache holding the bytes in chunks cut at the given places.
void HoldChunks(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    DataBuffer** tail = PreparseChunkListHead();
    std::size_t at = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
        DataBuffer* chunk = GetNewDataBuffer(static_cast<std::uint32_t>(end - at));
        ASSERT_NE(chunk, nullptr);
        bytes.copy(reinterpret_cast<char*>(chunk->Data), end - at, at);
        chunk->HeapLen = chunk->HeapAktLen = static_cast<std::uint32_t>(end - at);
        *tail = chunk;
        tail = &chunk->Next;
        at = end;
    }
}

// The byte mode's split over the pre-parse cache, whatever its chunks: a pull
// that ends short of its room ends behind the UEL that closes a job, every
// job ends a pull, and every byte is delivered and counted once.
TEST(JobSplitStage, ByteModeSplitsEveryJobWhateverTheChunks) {
    const std::string e = "\x1b", uel = std::string(kUel);
    const std::string job1 = uel + "@PJL JOB NAME=\"one\"\r\n@PJL ENTER LANGUAGE=PCL\r\n" + e + "Eone\f" + e + "E" +
                             uel + "@PJL EOJ\r\n" + uel;
    const std::string job2 = "@PJL ENTER LANGUAGE=PCL\r\n" + e + "&l1Otwo\f" + e + "E" + uel;
    const std::string input = job1 + job2 + "trailing";
    const std::vector<std::size_t> jobEnds = {job1.size(), job1.size() + job2.size(), input.size()};
    std::vector<std::vector<std::size_t>> cutsEveryWay;
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < input.size(); ++at) {
        cutsEveryWay.push_back({at});
        everyByte.push_back(at);
    }
    cutsEveryWay.push_back(everyByte);
    cutsEveryWay.push_back({});
    for (const auto& cuts : cutsEveryWay) {
        for (std::size_t room : {std::size_t{4096}, std::size_t{7}}) {
            test::StateRecords records;
            IoParse().PCLPRECISEMODE = 1;
            IoParse().FirstBlockReadOfJob = 0;
            HoldChunks(input, cuts);
            JobSplitStage& split = JobInputStages().split;
            const std::string how = std::to_string(cuts.size()) + " cuts, first " +
                                    std::to_string(cuts.empty() ? 0 : cuts[0]) + ", room " + std::to_string(room);
            std::string delivered;
            std::vector<std::size_t> pullEnds;
            std::vector<std::uint8_t> buffer(room);
            for (int guard = 0; guard < 10000; ++guard) {
                split.Ask({static_cast<std::uint32_t>(delivered.size()), false});
                const std::size_t n = InputStage::PullDirect(split, buffer);
                delivered.append(reinterpret_cast<const char*>(buffer.data()), n);
                pullEnds.push_back(delivered.size());
                if (split.Last().ended) break;
                const bool jobEnd = std::find(jobEnds.begin(), jobEnds.end(), delivered.size()) != jobEnds.end();
                EXPECT_TRUE(n == room || split.Last().stopped) << how << ": a pull ends short at " << delivered.size();
                EXPECT_TRUE(!split.Last().stopped || jobEnd) << how << ": a pull stops at " << delivered.size();
            }
            EXPECT_EQ(delivered, input) << how;
            for (std::size_t end : jobEnds)
                EXPECT_NE(std::find(pullEnds.begin(), pullEnds.end(), end), pullEnds.end()) << how << ", job end " << end;
            EXPECT_EQ(JobInputStages().count.InFileLength, input.size()) << how;
        }
    }
}

// The raw reader over a job file, in block mode and in byte mode, pulled
// whole, byte by byte and in two pulls split at every place: the job's
// leading zero bytes go (those of its first block, however small the pull
// that reads it), every other byte comes as the file holds it and is counted.
TEST(RawReaderStage, DeliversTheSameWhereverThePullsSplitIt) {
    const std::string e = "\x1b";
    const struct {
        const char* name;
        std::string input, expected;
    } cases[] = {
        {"plain", e + "Ea line\r\n\0\0zeros inside\f", e + "Ea line\r\n\0\0zeros inside\f"},
        {"leading zeros", std::string(5, '\0') + e + "Etext\0\f", e + "Etext\0\f"},
    };
    for (const auto& c : cases) {
        for (const std::uint8_t byteMode : {0, 1}) {
            for (const auto& pulls : Deliveries(c.input.size())) {
                test::InputSession session(c.input);
                IoParse().PCLPRECISEMODE = byteMode;
                RawReaderStage& reader = JobInputStages().rawReader;
                std::string out;
                std::vector<std::uint8_t> buffer(c.input.size() + 1);
                std::size_t next = 0;
                for (int guard = 0; guard < 10000; ++guard) {
                    const std::size_t room = next < pulls.size() ? pulls[next++] : buffer.size();
                    // A direct call: test::PullEverything says why.
                    const std::size_t n = InputStage::PullDirect(reader, {buffer.data(), room});
                    // The first block ends with the first pull, as the
                    // first block's stage behind it decides.
                    SetFirstBlockReadOfJob(0);
                    if (n == 0) break;
                    out.append(reinterpret_cast<const char*>(buffer.data()), n);
                }
                const std::string how = std::string(c.name) + ", byte mode " + std::to_string(byteMode) + ", " +
                                        std::to_string(pulls.size()) + " pulls";
                EXPECT_EQ(out, c.expected) << how;
                EXPECT_EQ(InputBytesRead(), c.input.size()) << how;
            }
        }
    }
}

// The road of a cycle ends with it: the next cycle finds its stages new.
TEST(InputRoad, StartsAnewInEachCycle) {
    std::optional<test::StateRecords> records(std::in_place);
    ASSERT_TRUE(JobInputStages().decoders.Unread(Span("left")));
    ASSERT_TRUE(JobInputStages().split.Unread(Span("left")));
    ASSERT_TRUE(JobInputStages().symbolSet.Unread(Span("left")));
    ASSERT_TRUE(JobInputStages().debugCopy.Unread(Span("left")));
    ASSERT_TRUE(JobInputRoad().emulations.Unread(Span("left")));
    ASSERT_TRUE(JobInputRoad().hold.Unread(Span("left")));
    JobInputRoad().search.rest.valid = true;
    JobInputRoad().search.setup.valid = true;
    // The split's machine, the symbol set's table, the decoders' Canon strip
    // and cipher marker and the pre-parse cache last the cycle: the road's
    // end leaves them, the records' end takes them. The count and the exit
    // text's preparation go with the road.
    InputRoadStages& stages = JobInputStages();
    stages.split.Machine().LJ_MODE_State = 2;
    (*InSymbolSetTable())['a'] = 'b';
    stages.decoders.Decoding() = {0, 12, {0xCD, 0xCA}, 2, 3, 1};
    SetInputCompletelyInMemory(1);
    stages.split.ExitTextPrepared() = 1;
    stages.count.InFileLength = 5;
    EndJobInputRoad();
    EXPECT_EQ(stages.split.Machine().LJ_MODE_State, 2u);
    EXPECT_EQ((*InSymbolSetTable())['a'], 'b');
    EXPECT_EQ(stages.decoders.Decoding().CanonOffsetToNext, 12);
    EXPECT_EQ(InputCompletelyInMemory(), 1);
    EXPECT_EQ(stages.split.ExitTextPrepared(), 0);
    EXPECT_EQ(InputBytesRead(), 0u);
    records.reset();
    EXPECT_EQ(stages.split.MachineState().get(), nullptr);
    EXPECT_EQ(stages.source.AheadState().get(), nullptr);
    EXPECT_EQ(stages.source.CacheState().get(), nullptr);
    EXPECT_EQ(stages.decoders.DecodingState().get(), nullptr);
    EXPECT_EQ(InSymbolSetTable(), nullptr);
    records.emplace();
    EXPECT_EQ(stages.split.Machine().LJ_MODE_State, 0u);
    EXPECT_EQ((*InSymbolSetTable())['a'], 'a');
    const CycleDecoding& decoding = stages.decoders.Decoding();
    EXPECT_EQ(decoding.CanonTestPending, 1) << "the next cycle's first block is tested for a Canon stream";
    EXPECT_EQ(decoding.CanonOffsetToNext, -9999);
    EXPECT_EQ(decoding.CanonHeaderCount, 0u);
    EXPECT_EQ(decoding.CanonDeleteCount, 0);
    EXPECT_EQ(decoding.InputCipherMarkerDecided, 0);
    EXPECT_EQ(InputCompletelyInMemory(), 0);
    EXPECT_EQ(PreparseChunkList(), nullptr);
    EXPECT_EQ(JobInputStages().decoders.UnreadLength(), 0u);
    EXPECT_EQ(JobInputStages().split.UnreadLength(), 0u);
    EXPECT_EQ(JobInputStages().symbolSet.UnreadLength(), 0u);
    EXPECT_EQ(JobInputStages().debugCopy.UnreadLength(), 0u);
    EXPECT_EQ(JobInputRoad().emulations.UnreadLength(), 0u);
    EXPECT_EQ(JobInputRoad().hold.UnreadLength(), 0u);
    EXPECT_FALSE(JobInputRoad().search.rest.valid) << "the search takes nothing it kept from the last cycle";
    EXPECT_FALSE(JobInputRoad().search.setup.valid);
    EXPECT_EQ(JobInputRoad().pipeline.size(), 12u);
}

}  // namespace
}  // namespace qor
