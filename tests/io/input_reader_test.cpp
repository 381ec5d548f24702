#include "io/input_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/input_road_stages.h"
#include "io/input_symbol_set.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "support/input_streams.h"
#include "support/search_output.h"
#include "support/state_fixture.h"
#include "triggers/input_search_stage.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";
using test::CanonPacket;

// One cycle's state records with the job input in a file (read in block
// mode, or byte by byte in the precise mode) and the output in another.
class Session {
public:
    explicit Session(const std::string& input = "", bool byteMode = false) {
        ForgetOutputFailure();
        records_.emplace();
        out_ = ::open(dir_.file("out.prn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        BaseParse().OutputHandle = out_;
        IoCommands().NOPRINTING = 0;
        test::WriteFile(dir_.file("in.prn"), input);
        in_ = ::open(dir_.file("in.prn").c_str(), O_RDONLY);
        BaseParse().InputHandle = in_;
        IoParse().PCLPRECISEMODE = byteMode ? 1 : 0;
    }
    ~Session() {
        BaseParse().InputHandle = -1;
        records_.reset();  // the tear-down flushes into the output while it is open
        ::close(out_);
        ::close(in_);
        ForgetOutputFailure();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const test::TempDir& Dir() const { return dir_; }
    std::string Output() {
        TotalEraseWriteBuffer();
        return test::ReadFile(dir_.file("out.prn"));
    }
    void UseLog() {
        records_->UseWorkingDirectory();
        BaseCommands().LogMode = -1;
    }
    std::string Log() const { return records_->Log(); }

    // Every call's delivery until the reader returns 0, each call given the
    // next capacity of the list (the last one repeats).
    std::vector<std::string> ReadCalls(std::vector<std::uint32_t> capacities) {
        std::vector<std::string> calls;
        std::size_t i = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            const std::uint32_t capacity = capacities[std::min(i++, capacities.size() - 1)];
            std::vector<std::uint8_t> buffer(capacity + 1, 0xEE);
            const std::int32_t n = GetNextDataFromInput(buffer.data(), capacity);
            EXPECT_LE(n, static_cast<std::int32_t>(capacity));
            EXPECT_EQ(buffer[capacity], 0xEE) << "written beyond the capacity";
            if (n <= 0) break;
            calls.emplace_back(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
        }
        return calls;
    }
    std::string ReadAll(std::uint32_t capacity = 4096) {
        std::string all;
        for (const std::string& s : ReadCalls({capacity})) all += s;
        return all;
    }

private:
    test::TempDir dir_;
    std::optional<test::StateRecords> records_;
    int out_ = -1;
    int in_ = -1;
};

std::string Join(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += p;
    return s;
}

// Two jobs: the UEL inside the open PJL JOB does not end a call; the UEL
// after the EOJ does.
const std::string kJob1 = UEL + "@PJL JOB NAME=\"one\"\r\n@PJL ENTER LANGUAGE=PCL\r\n" + E + "Etext one\f" + E + "E" + UEL +
                          "@PJL EOJ\r\n" + UEL;
const std::string kJob2 = "@PJL ENTER LANGUAGE=PCL\r\n" + E + "&l1Otwo\f" + E + "E" + UEL;
const std::string kJob3 = "trailing";

TEST(InputReader, ByteModeDeliversEachJobOnItsOwn) {
    Session s(kJob1 + kJob2 + kJob3, true);
    EXPECT_EQ(s.ReadCalls({4096}), (std::vector<std::string>{kJob1, kJob2, kJob3}));
}

// The trace of each UEL the split meets comes at its level only.
TEST(InputReader, ByteModeTracesTheUelsItMeetsAtTheirLevel) {
    for (const std::int32_t mode : {100, 101}) {
        Session s(kJob1 + kJob2 + kJob3, true);
        s.UseLog();
        BaseCommands().LogMode = mode;
        s.ReadAll();
        const bool traced = s.Log().find("UEL found while reading, Pos: ") != std::string::npos;
        EXPECT_EQ(traced, mode == 101) << mode;
    }
}

// Whatever the sizes of the calls (whole, one byte at a time, a call ending
// inside a UEL or inside a PJL line), the bytes are the same and every call
// that ends early ends where the one-shot read ends a job.
// Once output exists, escape sequences no longer need the byte-by-byte look
// (no echo request is answered then); the jobs end at the same places.
TEST(InputReader, ByteModeSplitDoesNotDependOnTheCallSizes) {
    const std::string input = kJob1 + kJob2 + kJob3;
    const std::vector<std::size_t> ends = {kJob1.size(), kJob1.size() + kJob2.size(), input.size()};
    for (std::uint32_t run = 0; run < 2 * (input.size() + 1); ++run) {
        const std::uint32_t capacity = run % (input.size() + 1) + 1;
        Session s(input, true);
        if (run > input.size()) IoParse().WrittenBytes = 1;
        const std::vector<std::string> calls = s.ReadCalls({capacity});
        ASSERT_EQ(Join(calls), input) << "capacity " << capacity;
        std::size_t at = 0;
        std::vector<std::size_t> callEnds;
        for (const std::string& c : calls) {
            at += c.size();
            callEnds.push_back(at);
            if (c.size() < capacity) {
                EXPECT_NE(std::find(ends.begin(), ends.end(), at), ends.end()) << "capacity " << capacity << " at " << at;
            }
        }
        for (std::size_t end : ends)
            EXPECT_NE(std::find(callEnds.begin(), callEnds.end(), end), callEnds.end())
                << "capacity " << capacity << " job end " << end;
    }
}

TEST(InputReader, BlockModeReadsWholeBlocks) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + i % 26);
    const std::string input = kJob1 + text + kJob2;
    Session s(input, false);
    const std::vector<std::string> calls = s.ReadCalls({1000});
    EXPECT_EQ(Join(calls), input);
    // The first block leaves 9 bytes free for a UEL in front.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].size(), 991u);
    EXPECT_EQ(calls[1].size(), 1000u);
}

// The count of bytes read follows every block, whatever happened to its
// variable between two blocks: erased, renamed, moved to the front.
TEST(InputReader, TheInputSizeVariableFollowsEveryBlock) {
    Session s(std::string(300, 'x'), false);
    const auto read = [&](std::uint32_t n) {
        std::vector<std::uint8_t> buffer(n);
        return GetNextDataFromInput(buffer.data(), n);
    };
    const auto size = [] {
        char value[32] = {};
        GetVariable("#VAR_INFILESIZE#", value, sizeof value);
        return std::string(value);
    };
    ASSERT_EQ(read(50), 41);  // the first block leaves room for a UEL
    EXPECT_EQ(size(), "41");
    DeleteVariable("#VAR_INFILESIZE#");
    ASSERT_EQ(read(50), 50);
    EXPECT_EQ(size(), "91");
    RenameVariable("#VAR_INFILESIZE#", 255, "#OLDSIZE#", 255);
    ASSERT_EQ(read(50), 50);
    EXPECT_EQ(size(), "141");
    char old[32] = {};
    EXPECT_STREQ(GetVariable("#OLDSIZE#", old, sizeof old), "91");
    AddChangeVariable(0, "#OTHER#", "1", kKindVariable, 0);
    GetPtrToVariable("#VAR_INFILESIZE#", kKindVariable);
    ASSERT_EQ(read(50), 50);
    EXPECT_EQ(size(), "191");
}

// Blocks of every size carry the count over each power of ten (a block of
// two digits as well, through nines and out of the top digit), and the next
// job counts from its own start.
TEST(InputReader, TheInputSizeVariableCountsOverEveryCarry) {
    const std::vector<std::uint32_t> blocks = {1, 8, 1, 89, 1, 900, 2, 7, 1, 9, 990, 1, 95, 7885, 15, 95};
    for (const bool byteMode : {false, true}) {
        std::uint32_t total = 0;
        for (const std::uint32_t b : blocks) total += b;
        for (int job = 0; job < 2; ++job) {
            Session s(std::string(total, 'x'), byteMode);
            std::uint32_t read = 0;
            for (const std::uint32_t b : blocks) {
                std::vector<std::uint8_t> buffer(b);
                ASSERT_EQ(GetNextDataFromInput(buffer.data(), b), static_cast<std::int32_t>(b));
                read += b;
                char value[32] = {};
                EXPECT_EQ(std::string(GetVariable("#VAR_INFILESIZE#", value, sizeof value)), std::to_string(read))
                    << "byte mode " << byteMode << " job " << job;
            }
        }
    }
}

// The job's end is found wherever its UEL falls among the bytes read ahead,
// behind any number of escape sequences that end no run (a raster job's rows
// hold an ESC every few dozen bytes), before any output and once it exists.
TEST(InputReader, ByteModeFindsTheUelBehindEscapesAtEveryPlace) {
    std::string filler;
    while (filler.size() < 160) filler += "ab" + E + "&l1O" + E + "*b3Wxyz" + E + "*p3x%s*";
    std::vector<std::string> jobs;
    // Each job ends with its UEL; the next begins with its PJL line.
    for (std::size_t pad = 0; pad <= 130; ++pad)
        jobs.push_back((pad == 0 ? UEL : "") + "@PJL ENTER LANGUAGE=PCL\r\n" + filler.substr(0, pad) + E + "E" + UEL);
    jobs.push_back(kJob3);
    for (const bool outputExists : {false, true}) {
        Session s(Join(jobs), true);
        if (outputExists) IoParse().WrittenBytes = 1;
        EXPECT_EQ(s.ReadCalls({4096}), jobs) << (outputExists ? "with output" : "before any output");
    }
}

TEST(InputReader, PjlAtTheStartGetsItsUelInByteMode) {
    const std::string input = "@PJL ENTER LANGUAGE=PCL\r\n" + E + "Etext";
    Session s(input, true);
    EXPECT_EQ(s.ReadAll(), UEL + input);
}

TEST(InputReader, EchoBeforeAnyOutputIsAnsweredAtOnce) {
    const std::string input = E + "*s1234X" + E + "&l1Otext";
    {
        Session s(input, true);
        IoCommands().NOPRINTING = 3;  // undecided: the answer is written all the same
        EXPECT_EQ(s.ReadAll(), input);
        EXPECT_EQ(s.Output(), E + "*s1234X");
    }
    {
        // Also behind text that is read in one piece.
        Session s("some text" + input, true);
        EXPECT_EQ(s.ReadAll(), "some text" + input);
        EXPECT_EQ(s.Output(), E + "*s1234X");
    }
    {
        // Behind escape sequences that begin no echo request, which a run
        // passes: ESC '*' followed by ESC starts again at the second ESC.
        const std::string before = "text" + E + "&l1O" + E + "*p300x" + E + "*" + E + "(s3B" + E + "*";
        Session s(before + input, true);
        EXPECT_EQ(s.ReadAll(), before + input);
        EXPECT_EQ(s.Output(), E + "*s1234X");
    }
    // At every place in a run that holds escapes passed on the way.
    std::string filler;
    while (filler.size() < 64) filler += "ab" + E + "&l1O" + E + "*p3x";
    for (std::size_t pad = 0; pad <= 48; ++pad) {
        const std::string job = filler.substr(0, pad) + input;
        Session s(job, true);
        IoCommands().NOPRINTING = 3;
        EXPECT_EQ(s.ReadAll(), job) << pad;
        EXPECT_EQ(s.Output(), E + "*s1234X") << pad;
    }
    // Once output exists, the sequence is only data.
    Session s(input, true);
    const std::uint8_t some = 'x';
    AddOutString(0, &some, 1);
    EXPECT_EQ(s.ReadAll(), input);
    EXPECT_EQ(s.Output(), "x");
}

TEST(InputReader, LongEchoRunStaysInItsLine) {
    // The characters after ESC are kept only as far as the line holds them.
    const std::string input = E + "*s" + std::string(500, '7') + "X";
    Session s(input, true);
    EXPECT_EQ(s.ReadAll(), input);
    EXPECT_EQ(s.Output(), E + "*s" + std::string(196, '7') + "X");
}

TEST(InputReader, LongPjlLineIsCut) {
    const std::string input =
        UEL + "@PJL COMMENT " + std::string(400, 'c') + "\r\n@PJL JOB\r\n" + UEL + "@PJL EOJ\r\n" + UEL + "x";
    Session s(input, true);
    const std::vector<std::string> calls = s.ReadCalls({4096});
    EXPECT_EQ(Join(calls), input);
    EXPECT_LE(std::strlen(JobInputStages().split.Machine().LJ_MODE_Line), 198u);
    // The JOB after the long line still counts: the UEL inside it ends no call.
    EXPECT_EQ(calls.size(), 2u);
}

TEST(InputReader, LeadingZeroBytesAreRemoved) {
    for (bool byteMode : {false, true}) {
        Session s(std::string(10, '\0') + E + "Etext", byteMode);
        EXPECT_EQ(s.ReadAll(), E + "Etext") << byteMode;
    }
}

TEST(InputReader, ShortJobIsKilled) {
    const std::string input(50, 'a');
    for (std::int32_t limit : {100, 51, 50, 10}) {
        Session s(input, false);
        IoCommands().KILLJOBSWITHLESSBYTES = limit;
        EXPECT_EQ(s.ReadAll(), limit > 50 ? "" : input) << limit;
    }
}

TEST(InputReader, ExitTextThenAddedTextFollowTheInputOnce) {
    for (bool byteMode : {false, true}) {
        for (std::uint32_t capacity : {4096u, 3u}) {
            Session s("data", byteMode);
            AddChangeVariable(0, "#WHO#", "V", 5, 0);
            IoCommands().QOR_EXIT_PCL = "#WHO#-end";
            IoParse().ADDTOINCOMINGJOB = "\\x0C";
            EXPECT_EQ(s.ReadAll(capacity), "dataV-end\f") << byteMode << " " << capacity;
        }
    }
}

TEST(InputReader, AddedTextLongerThanTheBufferStays) {
    Session s("", false);
    IoParse().ADDTOINCOMINGJOB = "0123456789";
    std::uint8_t buffer[8];
    EXPECT_EQ(GetNextDataFromInput(buffer, sizeof buffer), 0);
    EXPECT_EQ(IoParse().ADDTOINCOMINGJOB.str(), "0123456789");
}

TEST(InputReader, SymbolSetFileNamingSomeBytesLeavesTheOthers) {
    Session s("ABC\nD", false);
    test::WriteFile(s.Dir().file("set.txt"), "65 66\r\n 10 13\t300 1");
    WorkingDirectory = (s.Dir().path() + "/").c_str();
    LoadInSymbolSetTable("set.txt");
    WorkingDirectory.clear();
    EXPECT_EQ(IoParse().INSYMBOLSET, 1);
    const ByteTable& table = *InSymbolSetTable();
    EXPECT_EQ(table['A'], 'B');
    EXPECT_EQ(table[10], 13);
    EXPECT_EQ(table['C'], 'C');
    EXPECT_EQ(s.ReadAll(), "BBC\rD");
}

TEST(InputReader, SkipUntilEndDeliversNothingMore) {
    Session s(std::string(5000, 'a'), false);
    std::uint8_t buffer[1000];
    EXPECT_GT(GetNextDataFromInput(buffer, sizeof buffer), 0);
    IoParse().SKIPUNTILEND = 1;
    EXPECT_EQ(GetNextDataFromInput(buffer, sizeof buffer), 0);
}

TEST(InputReader, QueuedBytesComeFirst) {
    Session s("input", false);
    test::QueueInSearchStage("queued-");
    test::GiveBackToSearchStage("rest-");
    EXPECT_EQ(s.ReadAll(4), "queued-rest-input");
}

TEST(InputReader, ReadErrorEndsTheInputAndIsRecordedForTheCycle) {
    // A directory cannot be read: the input ends, and the failure is kept for
    // the exit code.
    {
        Session s;
        s.UseLog();
        const int dir = ::open(s.Dir().path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir, 0);
        BaseParse().InputHandle = dir;
        std::uint8_t buffer[64];
        EXPECT_EQ(GetNextDataFromInput(buffer, sizeof buffer), 0);
        EXPECT_TRUE(InputReadFailed());
        EXPECT_NE(s.Log().find("Read error on the job input, errno"), std::string::npos) << s.Log();
        ::close(dir);
    }
    // The cycle is torn down before the exit code is decided: it stands.
    EXPECT_TRUE(InputReadFailed());
    // The next cycle's input is read afresh, without it.
    Session next("input");
    EXPECT_FALSE(InputReadFailed());
    EXPECT_EQ(next.ReadAll(4), "input");
    EXPECT_FALSE(InputReadFailed());
}

// An emulation asks for more input with every command it still holds after
// the end: the end found once stands (the system is not asked again) until
// the input is positioned anew.
TEST(InputReader, TheEndOfTheInputStandsUntilItIsPositionedAnew) {
    const std::string input(5000, 'a');
    Session s(input, false);
    EXPECT_EQ(s.ReadAll(1000), input);
    const int more = ::open(s.Dir().file("in.prn").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(more, 0);
    ASSERT_EQ(::write(more, "later", 5), 5);
    ::close(more);
    EXPECT_EQ(s.ReadAll(1000), "");
    NoteInputPositioned();
    EXPECT_EQ(s.ReadAll(1000), "later");
    EXPECT_EQ(InputBytesRead(), input.size() + 5);
    EXPECT_FALSE(InputReadFailed());
}

std::string Compressed(const std::string& data) {
    Session s;
    CodecParse().CompressionState = 1;
    AddOutString(0, reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::uint32_t>(data.size()));
    OutputWriteBufferToFile();
    ExitCodecStreams(1);
    return s.Output();
}

TEST(InputReader, CompressedInputIsDecodedInBothModes) {
    std::string data;
    for (int i = 0; i < 20000; ++i) data += static_cast<char>((i * 7 + 1) % 251);
    const std::string coded = Compressed(data);
    ASSERT_EQ(coded.compare(0, 5, "TSECD"), 0);
    for (bool byteMode : {false, true}) {
        Session s(coded, byteMode);
        const std::string got = s.ReadAll(1000);
        EXPECT_EQ(got.size(), data.size()) << byteMode;
        EXPECT_TRUE(got == data) << byteMode;
    }
}

TEST(InputReader, EncipheredInputIsDecipheredInBothModes) {
    const char* key = "1234 5678 910 11121";
    const std::string data = E + "E" + std::string(3000, 'p') + "\f";
    std::string coded = "TSD";
    {
        Session s;
        InitEncryptionVars(key);
        for (unsigned char c : data) {
            const std::uint16_t w = QORencrypt(c, &CodecParse().EncryptState);
            coded += static_cast<char>(w >> 8);
            coded += static_cast<char>(w & 0xFF);
        }
    }
    for (bool byteMode : {false, true}) {
        Session s(coded, byteMode);
        InitEncryptionVars(key);
        EXPECT_TRUE(s.ReadAll(777) == data) << byteMode;
    }
}

TEST(InputReader, CanonHeadersAreStripped) {
    // A packet whose kind byte is 0 vanishes whole; the others keep their data.
    const std::string input = CanonPacket(1, E + "Ehello ") + CanonPacket(0, "gone") + CanonPacket(1, "world\f");
    for (std::uint32_t capacity : {4096u, 25u, 7u}) {
        Session s(input, false);
        EXPECT_EQ(s.ReadAll(capacity), E + "Ehello world\f") << capacity;
    }
}

TEST(InputReader, CanonStreamWithABadHeaderPassesOnUnstripped) {
    const std::string bad = "\xCD\xCB" + std::string(8, 'z');
    Session s(CanonPacket(1, "ok ") + bad + "rest", false);
    s.UseLog();
    EXPECT_EQ(s.ReadAll(), "ok " + bad.substr(9) + "rest");
    EXPECT_NE(s.Log().find("Canon Error Offset Stip not found"), std::string::npos);
}

TEST(InputReader, CanonPclXlStreamPassesWhole) {
    const std::string input = CanonPacket(1, ") HP-PCL XL;1;1;xx") + "tail";
    Session s(input, false);
    // The reader passes such a job through itself: nothing is delivered.
    EXPECT_EQ(s.ReadAll(), "");
    EXPECT_EQ(s.Output(), input);
    EXPECT_EQ(ConfigCommands().DataMode, kDataModePassThrough);
    EXPECT_EQ(IoParse().JobLanguageCode, 4);
}

// Reads in place and copying reads, taken in turn, give the file's bytes in
// order and count them all; the short tail, and a file gained since, are read.
TEST(InputReader, InPlaceReadsTakeTheBytesAReadWouldAndMixWithReads) {
    std::string input;
    for (int i = 0; i < 10500; ++i) input += static_cast<char>('a' + (i * 7) % 26);
    Session s(input, false);
    std::string got;
    std::vector<std::uint8_t> buffer(1000);
    std::int32_t n = GetNextDataFromInput(buffer.data(), 1000);
    ASSERT_EQ(n, 991) << "the first block is read";
    got.append(reinterpret_cast<const char*>(buffer.data()), 991);
    std::vector<int> inPlace;
    for (int call = 0; call < 40; ++call) {
        std::uint8_t* view = nullptr;
        bool sameAsFile = false;
        if (call % 3 != 2 && (n = GetNextDataInPlace(&view, 1000, buffer.data(), &sameAsFile)) >= 0) {
            inPlace.push_back(n);
            EXPECT_TRUE(sameAsFile);
            EXPECT_EQ(std::memcmp(view, buffer.data(), 1000), 0);
            got.append(reinterpret_cast<const char*>(view), static_cast<std::size_t>(n));
            continue;
        }
        n = GetNextDataFromInput(buffer.data(), 1000);
        if (n <= 0) break;
        got.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, input);
    EXPECT_EQ(InputBytesRead(), input.size());
    ASSERT_FALSE(inPlace.empty());
    for (int size : inPlace) EXPECT_EQ(size, 1000) << "only whole blocks are seen in place";
    EXPECT_FALSE(InputReadFailed());
}

// The in-place read with a buffer and flag that no case here looks at.
std::int32_t InPlace(std::uint8_t** view, std::uint32_t capacity) {
    static std::vector<std::uint8_t> delivered;
    delivered.resize(capacity);
    bool sameAsFile = false;
    return GetNextDataInPlace(view, capacity, delivered.data(), &sameAsFile);
}

TEST(InputReader, InPlaceIsRefusedWhereTheBytesWouldNotComeAsTheFileHoldsThem) {
    const std::string input(9000, 'x');
    std::uint8_t* view = nullptr;
    std::vector<std::uint8_t> buffer(1000);
    {
        Session s(input, false);
        EXPECT_EQ(InPlace(&view, 1000), -1) << "the first block";
        ASSERT_EQ(GetNextDataFromInput(buffer.data(), 1000), 991);
        EXPECT_EQ(InPlace(&view, 1000), 1000) << "the next one";
    }
    {
        Session s(input, true);
        ASSERT_GT(GetNextDataFromInput(buffer.data(), 1000), 0);
        EXPECT_EQ(InPlace(&view, 1000), -1) << "byte mode";
    }
    {
        Session s(input, false);
        ASSERT_EQ(GetNextDataFromInput(buffer.data(), 1000), 991);
        test::QueueInSearchStage("q");
        EXPECT_EQ(InPlace(&view, 1000), -1) << "queued bytes";
        EXPECT_EQ(s.ReadAll(9001), "q" + input.substr(991));
    }
    {
        Session s("", false);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ASSERT_EQ(::write(pipeEnds[1], input.data(), 2000), 2000);
        ::close(pipeEnds[1]);
        BaseParse().InputHandle = pipeEnds[0];
        ASSERT_EQ(GetNextDataFromInput(buffer.data(), 1000), 991);
        EXPECT_EQ(InPlace(&view, 1000), -1) << "a pipe";
        EXPECT_EQ(s.ReadAll(), input.substr(991, 2000 - 991));
        ::close(pipeEnds[0]);
    }
}

// A block the reader changes (here through the input symbol set) is no
// longer the file's: the view is written with what was delivered, and the
// file's own bytes are still read from the file.
TEST(InputReader, AChangedBlockIsWrittenIntoItsViewAndTheFileKeepsItsBytes) {
    const std::string input(9000, 'x');
    Session s(input, false);
    std::vector<std::uint8_t> buffer(1000);
    ASSERT_EQ(GetNextDataFromInput(buffer.data(), 1000), 991);
    std::uint8_t* view = nullptr;
    bool sameAsFile = false;
    ASSERT_EQ(GetNextDataInPlace(&view, 1000, buffer.data(), &sameAsFile), 1000);
    EXPECT_TRUE(sameAsFile);
    (*InSymbolSetTable())['x'] = 'y';
    IoParse().INSYMBOLSET = 1;
    ASSERT_EQ(GetNextDataInPlace(&view, 1000, buffer.data(), &sameAsFile), 1000);
    EXPECT_FALSE(sameAsFile);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 1000), std::string(1000, 'y'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 1000), std::string(1000, 'y'));
    const std::uint8_t* file = MappedFileBytes(view, 1000);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file), 1000), std::string(1000, 'x'));
    EXPECT_EQ(MappedFileBytes(buffer.data(), 10), nullptr) << "not in the mapping";
}

// A file cut shorter while its bytes are seen in place, through a view or
// read from the file for one: the lost bytes read as zeros instead of ending
// the process, and the job counts as failed.
TEST(InputReader, AFileCutShorterUnderItsViewsReadsAsZerosAndFails) {
    const std::string input(600 * 1024, 'k');
    Session s(input, false);
    s.UseLog();
    std::vector<std::uint8_t> buffer(4096);
    ASSERT_GT(GetNextDataFromInput(buffer.data(), 4096), 0);
    std::uint8_t* view = nullptr;
    ASSERT_EQ(InPlace(&view, 4096), 4096);
    std::uint8_t* later = nullptr;
    ASSERT_EQ(InPlace(&later, 4096), 4096);
    EXPECT_EQ(view[0], 'k');
    const std::uint8_t* first = MappedFileBytes(view, 4096);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[4095], 'k');
    EXPECT_FALSE(InputReadFailed());
    ASSERT_EQ(::truncate(s.Dir().file("in.prn").c_str(), 0), 0);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < 4096; ++i) sum += later[i];
    EXPECT_EQ(sum, 0u) << "through the view";
    // Far beyond the window read before the cut.
    const std::uint8_t* lost = MappedFileBytes(view + 400 * 1024, 4096);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(std::count(lost, lost + 4096, 0), 4096) << "read from the file";
    EXPECT_TRUE(InputReadFailed());
    EXPECT_NE(s.Log().find("the input file was cut shorter while it was read"), std::string::npos) << s.Log();
}

}  // namespace
}  // namespace qor
