#include "io/output_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/port_records.h"
#include "io/sink_test_support.h"
#include "job/life_cycle.h"

namespace qor {
namespace {

class OutputSink : public test::SinkTest {
protected:
    void TearDown() override {
        // The ports made here are closed here, not by the port records.
        while (PortStruct* p = IoCommands().PortList) {
            IoCommands().PortList = p->Next;
            if (p->File != nullptr) std::fclose(p->File);
            ts_destroy(p);
        }
        test::SinkTest::TearDown();
    }

    // An open port file of the type, at the head of the port list.
    PortStruct* AddPort(std::uint32_t type, const std::string& name) {
        auto* p = ts_create<PortStruct>();
        p->Path = Dir().file(name).c_str();
        p->File = std::fopen(p->Path.c_str(), "wb");
        p->Type = type;
        p->Next = IoCommands().PortList;
        IoCommands().PortList = p;
        return p;
    }
    std::string PortText(PortStruct* p) {
        std::fflush(p->File);
        return test::ReadFile(p->Path.c_str());
    }

    static void Add(const std::string& s) { AddOutString(1, Bytes(s), static_cast<std::uint32_t>(s.size())); }
    static int ChainLength() {
        int n = 0;
        for (DataBuffer* b = IoParse().WriteBufferList; b != nullptr; b = b->Next) ++n;
        return n;
    }
};

using OutputSinkDeathTest = OutputSink;

// Standard output redirected into a file for the time of one object.
class StdoutToFile {
public:
    explicit StdoutToFile(const std::string& path) {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(f, 1);
        ::close(f);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

TEST_F(OutputSink, EmptyCallsChangeNothing) {
    AddOutString(1, nullptr, 5);
    AddOutString(0, Bytes("x"), 0);
    EXPECT_EQ(IoParse().WrittenBytes, 0u);
    EXPECT_EQ(IoParse().WriteBufferList, nullptr);
}

TEST_F(OutputSink, FullBufferIsFlushedBeforeTheNextByte) {
    const std::string block(kWriteBufferSize, 'a');
    Add(block);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(IoParse().WriteBufferAkt->HeapAktLen, kWriteBufferSize);
    Add("b");
    EXPECT_EQ(IoParse().WrittenBytes, kWriteBufferSize + 1);
    EXPECT_EQ(IoParse().OutFileLength, kWriteBufferSize);
    EXPECT_EQ(GetIntVariable("#VAR_OUTFILESIZE#"), static_cast<std::int32_t>(kWriteBufferSize));
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), block + "b");
    EXPECT_EQ(IoParse().WriteBufferList, nullptr);
}

// The file gets the flushed buffers two at a time, and all of them at every
// flush asked for, before a write of its own and before the descriptor is
// given up; the ports get each buffer at its flush.
TEST_F(OutputSink, FlushedBuffersReachTheFileTwoAtATime) {
    PortStruct* port = AddPort(OUTPORT, "port.prn");
    std::string data;
    for (std::uint32_t i = 0; i < 2 * kWriteBufferSize + 1; ++i) data += static_cast<char>('a' + i % 23);
    Add(data);
    EXPECT_EQ(Output(), data.substr(0, 2 * kWriteBufferSize));
    EXPECT_EQ(PortText(port), Output());

    Add(std::string(kWriteBufferSize, 'b'));  // the third buffer flushed: kept
    EXPECT_EQ(PortText(port).size(), 3 * kWriteBufferSize);
    EXPECT_EQ(Output().size(), 2 * kWriteBufferSize);
    DoFinalWrite(OutputHandle(), Bytes("<own>"), 5);
    data += std::string(kWriteBufferSize - 1, 'b');
    EXPECT_EQ(Output(), data + "<own>");

    Add(std::string(kWriteBufferSize, 'c'));
    EXPECT_EQ(Output().size(), data.size() + 5);
    OutputWriteBufferToFile();
    EXPECT_EQ(Output(), data + "<own>" + "b" + std::string(kWriteBufferSize, 'c'));

    Add(std::string(2 * kWriteBufferSize, 'd'));
    FlushKeptOutput();
    EXPECT_EQ(Output().size(), data.size() + 5 + 1 + 2 * kWriteBufferSize);
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output().size(), data.size() + 5 + 1 + 3 * kWriteBufferSize);
}

TEST_F(OutputSink, SequencesKeepTheirBytesAtEveryFillLevel) {
    // The bytes behind a sequence in its field never reach the output, close
    // to the end of a write buffer or not, and a long sequence goes whole.
    std::uint8_t field[256];
    std::string expected;
    auto sequence = [&](const std::string& text) {
        std::memset(field, 'x', sizeof field);
        std::memcpy(field, text.data(), text.size());
        AddOutSequence(field, static_cast<std::uint32_t>(text.size()));
        expected += text;
    };
    auto fillTo = [&](std::uint32_t level) {
        const std::string pad(level - IoParse().WriteBufferAkt->HeapAktLen, 'a');
        Add(pad);
        expected += pad;
    };
    Add("<");
    expected = "<";
    const std::string esc = "\x1b";
    sequence(esc + "&a200V");
    fillTo(kWriteBufferSize - 16);
    sequence(esc + "&a320V");  // room for 16 bytes exactly
    sequence(esc + "&a440V");  // room for the sequence, not for 16 bytes: the buffer is full
    sequence(esc + "&a560V");  // no room: the buffer is written first
    sequence(esc + "(s0p12h10v0s0b3T");  // longer than 16 bytes
    sequence(esc + "(s0p12h10v0s0b3");   // 16 bytes
    sequence("");
    Add(">");
    expected += ">";
    EXPECT_EQ(IoParse().WrittenBytes, expected.size());
    TotalEraseWriteBuffer();
    const std::string out = Output();
    ASSERT_EQ(out.size(), expected.size());
    const auto differ = std::mismatch(out.begin(), out.end(), expected.begin());
    EXPECT_TRUE(differ.first == out.end()) << "first difference at byte " << (differ.first - out.begin());
}

TEST_F(OutputSink, UndecidedOutputIsHeldUntilPrintingIsDecided) {
    IoCommands().NOPRINTING = 3;
    std::string data;
    for (int i = 0; i < 1000; ++i) data += std::string(99, static_cast<char>('A' + i % 26)) + "\n";
    for (int i = 0; i < 1000; ++i) Add(data.substr(static_cast<std::size_t>(i) * 100, 100));
    EXPECT_EQ(ChainLength(), 4);
    EXPECT_EQ(Output(), "");
    IoCommands().NOPRINTING = 0;
    Add("Z");
    EXPECT_EQ(IoParse().OutFileLength, data.size());
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), data + "Z");
}

TEST_F(OutputSink, UndecidedOutputGoesOutAtTheEndOfTheCycle) {
    IoCommands().NOPRINTING = 3;
    Add("held");
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), "held");
    EXPECT_EQ(IoCommands().NOPRINTING, 3);
    EXPECT_EQ(IoParse().WriteBufferList, nullptr);

    // Also on standard output.
    BaseParse().OutputHandle = kStdHandle;
    {
        StdoutToFile redirect(Dir().file("stdout"));
        Add("to stdout");
        TotalEraseWriteBuffer();
    }
    EXPECT_EQ(test::ReadFile(Dir().file("stdout")), "to stdout");
}

TEST_F(OutputSink, NoPrintingStillWritesAFileButNotStandardOutput) {
    IoCommands().NOPRINTING = 1;
    Add("file");
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), "file");

    BaseParse().OutputHandle = kStdHandle;
    {
        StdoutToFile redirect(Dir().file("stdout"));
        Add("hidden");
        TotalEraseWriteBuffer();
        WriteToStd(Bytes("hidden"), 6);
    }
    EXPECT_EQ(test::ReadFile(Dir().file("stdout")), "");
}

TEST_F(OutputSink, DoNotPrintDataStreamServesOnlyTheCopies) {
    IoParse().DONOTPRINTDATASTREAM = 1;
    PortStruct* archive = AddPort(OUTARCHIVE, "archive");
    PortStruct* port = AddPort(OUTPORT, "port");
    PortStruct* debug = AddPort(DEBUG_OUTDATA, "debug");
    PortStruct* input = AddPort(INARCHIVE, "in");
    Add("copy me");
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(IoParse().OutFileLength, 0u);
    EXPECT_EQ(PortText(archive), "copy me");
    EXPECT_EQ(PortText(port), "copy me");
    EXPECT_EQ(PortText(debug), "copy me");
    EXPECT_EQ(PortText(input), "");
}

// Expected bytes written out from the format: SO, the font selection, five
// blanks; each byte as two digits and a blank; blanks for missing bytes; the
// transparent-print sequence with the count, the bytes (CR and LF as '.'), CR LF.
TEST_F(OutputSink, HexDumpFormat) {
    const std::string head = "\x0e\x1b)10U\x1b)sp14hsb4099T\x1b&l8D     ";
    const std::string data = std::string("ABCDEFGHIJKLM\rNOPQRSTUVWXYZ") + "\n";
    const std::string line1 = head +
                              "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 0D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A " +
                              "\x1b&p27X" + "ABCDEFGHIJKLM.NOPQRSTUVWXYZ" + "\r\n";
    const std::string line2 = head + "0A " + std::string(26 * 3, ' ') + "\x1b&p1X" + "." + "\r\n";
    ASSERT_EQ(line1.size(), 146u);

    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    std::uint8_t* p = bytes.data();
    const std::uint32_t n = HexEmulation(&p, static_cast<std::uint32_t>(bytes.size()));
    ASSERT_NE(p, bytes.data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), n), line1 + line2);
    ts_free(p);

    // In print mode the archive receives the dump as well, not the raw bytes.
    IoCommands().HEXOUTPUT = 1;
    PortStruct* archive = AddPort(OUTARCHIVE, "archive");
    Add(data);
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), line1 + line2);
    EXPECT_EQ(PortText(archive), line1 + line2);
}

TEST_F(OutputSink, OutfileMaxlenWritesTheFirstBufferWholeThenNothing) {
    UseLog(-1);
    IoParse().OUTFILE_MAXLEN = 1000;
    Add(std::string(2 * kWriteBufferSize + 10, 'm'));
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), std::string(kWriteBufferSize, 'm'));
    EXPECT_NE(Log().find("OutFileLength overflow to IniFileKey definition 32768 > 1000"), std::string::npos);
}

TEST_F(OutputSink, OneCopyArchiveAndFirstCopyLength) {
    PortStruct* archive = AddPort(OUTARCHIVE, "archive");
    archive->OneCopy = 1;
    PortStruct* port = AddPort(OUTPORT, "port");
    IoParse().QOR_ActualCopyNumber = 1;
    Add("first ");
    OutputWriteBufferToFile();
    IoParse().QOR_ActualCopyNumber = 2;
    Add("second");
    TotalEraseWriteBuffer();
    EXPECT_EQ(PortText(archive), "first ");
    EXPECT_EQ(PortText(port), "first second");
    EXPECT_EQ(IoParse().QOR_FirstCopyLength, 6u);
}

TEST_F(OutputSink, PortWritesNeedBytesAndAnOpenFile) {
    PortStruct* port = AddPort(OUTPORT, "port");
    PortStruct* closed = AddPort(OUTPORT, "closed");
    std::fclose(closed->File);
    closed->File = nullptr;
    PrintDataToPorts(Bytes("abc"), 0, OUTPORT);
    PrintDataToPorts(Bytes("abc"), -1, OUTPORT);
    PrintDataToPorts(Bytes("abc"), 3, OUTPORT);
    EXPECT_EQ(PortText(port), "abc");
}

TEST_F(OutputSink, DumpFullDataWritesUnreadBytesAndMovesTheHeldPointer) {
    DataBuffer* a = GetNewDataBuffer(6);
    DataBuffer* b = GetNewDataBuffer(3);
    a->Next = b;
    std::memcpy(a->Data, "xxabcd", 6);
    a->HeapAktLen = 2;
    std::memcpy(b->Data, "efg", 3);
    IoParse().HeldJobChunks = a;
    DumpFullDataToOutPut(a, 0);
    EXPECT_EQ(IoParse().HeldJobChunks, nullptr);
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), "abcdefg");

    DataBuffer* c = GetNewDataBuffer(3);
    std::memcpy(c->Data, "zzz", 3);
    DumpFullDataToOutPut(c, 1);
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), "abcdefg");
}

TEST_F(OutputSink, WithoutAnOutputOnlyTheCountIsLogged) {
    UseLog(-1);
    BaseParse().OutputHandle = kNoHandle;
    Add("SECRET-DATA");
    TotalEraseWriteBuffer();
    const std::string log = Log();
    EXPECT_NE(log.find("11 bytes not written"), std::string::npos);
    EXPECT_EQ(log.find("SECRET"), std::string::npos);
    EXPECT_FALSE(OutputWriteFailed());
}

TEST_F(OutputSink, ClosedPipeIsAFailureNotASignal) {
    UseLog(-1);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    BaseParse().OutputHandle = fds[1];
    Add("nobody reads this");
    TotalEraseWriteBuffer();
    EXPECT_TRUE(OutputWriteFailed());
    EXPECT_NE(Log().find("Job output failed"), std::string::npos);
    // Later output is dropped rather than retried.
    Add("more");
    TotalEraseWriteBuffer();
    BaseParse().OutputHandle = kNoHandle;
    ::close(fds[1]);
}

// The verdict of a failed output is read after the cycle's tear-down, and is
// that cycle's alone: a process that converts one job after another (a
// long-running caller, the fuzz targets) starts the next with a sound output.
TEST(OutputSinkCycles, AFailedOutputOutlivesItsTearDownButNotItsCycle) {
    {
        test::StateRecords failing;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        BaseParse().OutputHandle = fds[1];
        const std::string bytes(100, 'x');
        AddOutString(1, reinterpret_cast<const std::uint8_t*>(bytes.data()), 100);
        TotalEraseWriteBuffer();
        BaseParse().OutputHandle = kNoHandle;
        ::close(fds[1]);
    }
    EXPECT_TRUE(OutputWriteFailed());
    test::StateRecords next;
    EXPECT_FALSE(OutputWriteFailed());
    const test::TempDir dir;
    const int fd = ::open(dir.file("out.prn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    BaseParse().OutputHandle = fd;
    IoCommands().NOPRINTING = 0;
    AddOutString(1, reinterpret_cast<const std::uint8_t*>("written"), 7);
    TotalEraseWriteBuffer();
    BaseParse().OutputHandle = kNoHandle;
    ::close(fd);
    EXPECT_EQ(test::ReadFile(dir.file("out.prn")), "written");
}

// A job whose output cannot be written runs its tear-down and then ends the
// process with the failed-job code.
TEST_F(OutputSinkDeathTest, FullDeviceEndsWithTheFailedJobCode) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EXIT(
        {
            BaseParse().OutputHandle = ::open("/dev/full", O_WRONLY);
            Add(std::string(100, 'x'));
            ExitConverter(1);
            InitCommandValues(1);
            InitCommandValues(0);
            ExitMainAllStructs();
            ExitIfOutputFailed();
            std::exit(0);
        },
        ::testing::ExitedWithCode(kExitJobFailed), "");
}

class OverwriteInOutFile : public OutputSink {
protected:
    void SetUp() override {
        OutputSink::SetUp();
        ini_ = Dir().file("conf.ini");
        test::WriteFile(ini_,
                        "[OK]\nOVERWRITEINOUTFILE=10;\\x41\\x42\n"
                        "[ZERO]\nOVERWRITEINOUTFILE=0;\\x41\n"
                        "[NOSEMI]\nOVERWRITEINOUTFILE=10\\x41\n"
                        "[FAR]\nOVERWRITEINOUTFILE=100;\\x41\n");
        StartIniHandler(nullptr);
        char buf[16];
        GetIniSetting(0, ini_.c_str(), "OK", "OVERWRITEINOUTFILE", buf, sizeof buf);
    }
    void TearDown() override {
        ExitIniHandler();
        OutputSink::TearDown();
    }
    std::string ini_;
};

TEST_F(OverwriteInOutFile, ReplacesBytesAlreadyWritten) {
    const std::string data(100, '.');
    Add(data);
    ReadInFileKeyOverwriteOutFile("OK");
    Add("end");
    TotalEraseWriteBuffer();
    std::string expect = data + "end";
    expect[10] = 'A';
    expect[11] = 'B';
    EXPECT_EQ(Output(), expect);
}

TEST_F(OverwriteInOutFile, ValuesThatDoNothing) {
    UseLog(100);
    const std::string data(100, '.');
    Add(data);
    for (const char* section : {"ZERO", "NOSEMI", "FAR", "MISSING"}) ReadInFileKeyOverwriteOutFile(section);
    TotalEraseWriteBuffer();
    EXPECT_EQ(Output(), data);
    EXPECT_NE(Log().find("OverwriteInOutFile error WrittenBytes 100 < 100 FilePos"), std::string::npos);
}

// Held output is not in the file yet: the bytes are replaced in memory.
TEST_F(OverwriteInOutFile, UndecidedOutputIsPatchedInTheChain) {
    IoCommands().NOPRINTING = 3;
    const std::string data(kWriteBufferSize + 50, '.');
    Add(data);
    ReadInFileKeyOverwriteOutFile("OK");
    EXPECT_EQ(Output(), "");
    TotalEraseWriteBuffer();
    std::string expect = data;
    expect[10] = 'A';
    expect[11] = 'B';
    EXPECT_EQ(Output(), expect);
}

TEST_F(OverwriteInOutFile, CodedOutputIsLeftAlone) {
    UseLog(-1);
    CodecParse().CompressionState = 1;
    Add(std::string(100, '.'));
    ReadInFileKeyOverwriteOutFile("OK");
    EXPECT_NE(Log().find("OverwriteInOutFile not possible"), std::string::npos);
    ExitCodecStreams(1);
    EXPECT_EQ(Decode(Output(), {Output().size()}), std::string(100, '.'));
}

}  // namespace
}  // namespace qor
