// Whole jobs through the built qor: input file or standard input, the raw
// reader, the byte loop of the job driver, the output file or standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "support/corpus.h"
#include "support/input_streams.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";

// A PCL job of the shape ghostscript writes (page set-up, compressed raster
// rows with binary data, form feeds) behind a PJL header.
std::string SmallPclJob() {
    std::string job = UEL + "@PJL JOB NAME=\"small\"\r\n@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + E + "&l0o26a1E" +
                      E + "*t300R" + E + "*r1A";
    for (int row = 0; row < 40; ++row) {
        std::string data;
        for (int i = 0; i < 30 + row; ++i) data += static_cast<char>((row * 31 + i * 7) % 256);
        job += E + "*b2m" + std::to_string(data.size()) + "W" + data;
    }
    job += E + "*rB\f" + E + "(10U" + E + "(s0p10h12v0s0b3T" + "Text on page two\r\n\f" + E + "E" + UEL +
           "@PJL EOJ\r\n" + UEL;
    return job;
}

// The output without the comment lines the program puts behind the UEL of
// each job it converts ("Job processed by" and the time of the run).
std::string WithoutComments(std::string output) {
    const std::string processed = "@PJL COMMENT \"Job processed by qor\"\n";
    const std::string at = "@PJL COMMENT \"at ";
    for (std::size_t u = output.find(UEL); u != std::string::npos; u = output.find(UEL, u + 1)) {
        const std::size_t p = u + UEL.size();
        if (output.compare(p, processed.size(), processed) != 0) continue;
        std::size_t end = p + processed.size();
        if (output.compare(end, at.size(), at) == 0) end = output.find('\n', end) + 1;
        output.erase(p, end - p);
    }
    return output;
}

struct JobRun {
    int code;
    std::string output;
};

JobRun FromFile(const std::string& input, const std::vector<std::string>& extra = {}) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), input);
    std::vector<std::string> args = {"in.prn", "out.prn"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = RunQor(args, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn"))};
}

JobRun FromStdin(const std::string& input, const std::vector<std::string>& extra = {}) {
    TempDir dir;
    std::vector<std::string> args = {"STDIN", "STDOUT"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = RunQor(args, dir.path(), input);
    return {r.exitCode, r.out};
}

std::vector<std::string> CorpusJobs() {
    std::vector<std::string> names;
    for (const std::string& n : ListDir(CorpusDir()))
        if (n != "README.md") names.push_back(CorpusDir() + n);
    return names;
}

TEST(JobPipelineE2E, PassThroughIsByteIdentical) {
    const std::string job = SmallPclJob();
    for (const JobRun& r : {FromFile(job), FromStdin(job)}) {
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(WithoutComments(r.output) == job) << r.output.size() << " of " << job.size() << " bytes";
    }
}

TEST(JobPipelineE2E, MultiJobInputFromStandardInput) {
    // Standard input is read byte by byte and cut at the UELs that close jobs;
    // every job reaches the output, in order.
    const std::string job = SmallPclJob();
    const std::string input = job + job + "@PJL ENTER LANGUAGE=PCL\r\n" + E + "Etrailing text\f";
    const JobRun r = FromStdin(input);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(WithoutComments(r.output) == input);
}

TEST(JobPipelineE2E, AnInputOfManyUelsKeepsEveryByte) {
    // Thousands of UELs, bare and with PJL lines, around whole jobs: every
    // UEL is handled and nothing is lost or repeated, read in blocks from a
    // file and byte by byte from standard input.
    std::string input;
    for (int i = 0; i < 2000; ++i) input += UEL;
    for (int i = 0; i < 2000; ++i) input += UEL + "@PJL\n";
    input += SmallPclJob();
    for (int i = 0; i < 1000; ++i) input += UEL + "@PJL SET QTY=2\n" + E + "E" + E + "*p" + std::to_string(i + 1) + "X";
    input += SmallPclJob();
    for (const JobRun& r : {FromFile(input), FromStdin(input)}) {
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(WithoutComments(r.output) == input) << r.output.size() << " bytes for " << input.size();
    }
}

TEST(JobPipelineE2E, CorpusJobsConvertCleanly) {
    const std::vector<std::string> jobs = CorpusJobs();
    ASSERT_FALSE(jobs.empty());
    // Without the shortening of zero values (PCLOPTIMIZE, read only with a
    // working directory) and without raster sizes held for the raster start
    // (NOGRAPHICWRAPINTOMACRO) nothing of these jobs is rewritten.
    TempDir work;
    WriteFile(work.file("qor.ini"), "[GLOBAL]\nPCLOPTIMIZE=OFF\nNOGRAPHICWRAPINTOMACRO=ON\n");
    const std::vector<std::string> plain = {"-C" + work.file("qor.ini"), "-D" + work.path()};
    for (const std::string& path : jobs) {
        const std::string job = ReadFile(path);
        // Every job comes out as it went in.
        for (const JobRun& r : {FromFile(job, plain), FromStdin(job, plain)}) {
            EXPECT_EQ(r.code, 0) << path;
            EXPECT_TRUE(r.output == job) << path << ": " << r.output.size() << " of " << job.size() << " bytes";
        }
    }
}

TEST(JobPipelineE2E, CanonPacketHeadersAreStripped) {
    const std::string job = SmallPclJob();
    std::string input;
    for (std::size_t at = 0; at < job.size(); at += 100) input += CanonPacket(1, job.substr(at, 100));
    input += CanonPacket(0, "a packet of kind 0 is dropped");
    for (const JobRun& r : {FromFile(input), FromStdin(input)}) {
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(WithoutComments(r.output) == job);
    }
}

// The compressed stream of the data, made by the program's own coder.
std::string Compressed(const std::string& data) {
    TempDir dir;
    std::string coded;
    {
        StateRecords records;
        const int fd = ::open(dir.file("c.prn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        BaseParse().OutputHandle = fd;
        IoCommands().NOPRINTING = 0;
        CodecParse().CompressionState = 1;
        AddOutString(0, reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::uint32_t>(data.size()));
        OutputWriteBufferToFile();
        ExitCodecStreams(1);
        BaseParse().OutputHandle = -1;
        ::close(fd);
    }
    return ReadFile(dir.file("c.prn"));
}

TEST(JobPipelineE2E, CompressedInputIsDecodedOnTheWayIn) {
    const std::string job = SmallPclJob();
    const std::string coded = Compressed(job);
    ASSERT_EQ(coded.compare(0, 5, "TSECD"), 0);
    for (const JobRun& r : {FromFile(coded), FromStdin(coded)}) {
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(WithoutComments(r.output) == job);
    }
}

// Runs with a configuration file whose GLOBAL section holds the lines.
JobRun WithConfiguration(const std::string& input, const std::string& globalLines, bool standardInput = false) {
    TempDir dir;
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\n" + globalLines);
    if (standardInput) {
        ProcessResult r = RunQor({"STDIN", "STDOUT", "-Cqor.ini"}, dir.path(), input);
        return {r.exitCode, r.out};
    }
    WriteFile(dir.file("in.prn"), input);
    ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini"}, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn"))};
}

TEST(JobPipelineE2E, EncipheredInputIsDecipheredOnTheWayIn) {
    const std::string key = "1234 5678 910 11121";
    const std::string job = SmallPclJob();
    std::string coded = "TSD";
    {
        StateRecords records;
        InitEncryptionVars(key.c_str());
        for (unsigned char c : job) {
            const std::uint16_t w = QORencrypt(c, &CodecParse().EncryptState);
            coded += static_cast<char>(w >> 8);
            coded += static_cast<char>(w & 0xFF);
        }
    }
    for (bool standardInput : {false, true}) {
        const JobRun r = WithConfiguration(coded, "ENCRYPT_KEYS=" + key + "\n", standardInput);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(WithoutComments(r.output) == job) << standardInput;
    }
}

TEST(JobPipelineE2E, ShortJobsAreKilled) {
    const std::string shortJob(50, 'a');
    const std::string longJob(200, 'b');
    EXPECT_EQ(WithConfiguration(shortJob, "KILLJOBSWITHLESSBYTES=100\n").output, "");
    EXPECT_EQ(WithConfiguration(longJob, "KILLJOBSWITHLESSBYTES=100\n").output, longJob);
}

TEST(JobPipelineE2E, TextAddedToTheIncomingJob) {
    const std::string job = SmallPclJob();
    for (bool standardInput : {false, true}) {
        const JobRun r = WithConfiguration(job, "ADDTOINCOMINGJOB=\\x0C\n", standardInput);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(WithoutComments(r.output) == job + "\f") << standardInput;
    }
}

// The emulations whose translation is not built yet switched on: their
// readers, chained by the job front end, convert nothing, so every job comes
// out as without them: nothing lost
// or read twice, the UEL put in front of a first block that starts with
// "@PJL", the added text delivered once, a short job killed.
TEST(JobPipelineE2E, TheChainOfEmulationsKeepsEveryByte) {
    // The emulations that convert these jobs (PRESCRIBE's init text, PPDS,
    // Epson and Philips their ESC E) have tests of their own.
    const std::string all =
        "PRINTRONIXEMULATION_VGL=ON\nPRINTRONIXEMULATION_PGL=ON\nCOBRABOX_EMULATION=ON\n";
    const std::string job = SmallPclJob();
    std::string text = E + "E";
    for (int line = 0; line < 900; ++line) text += "Line " + std::to_string(line) + " of a long text job\r\n";
    text += "\f";
    const std::string pjlFirst = "@PJL ENTER LANGUAGE=PCL\r\n" + text;
    struct Case {
        std::string input, keys, expected;
    } cases[] = {
        {job, all, job},
        {job + job, all, job + job},
        {text, all, text},
        {pjlFirst, all, UEL + pjlFirst},
        {job, all + "ADDTOINCOMINGJOB=\\x0C\n", job + "\f"},
        {std::string(50, 'a'), all + "KILLJOBSWITHLESSBYTES=100\n", ""},
    };
    for (const Case& c : cases) {
        for (bool standardInput : {false, true}) {
            const JobRun r = WithConfiguration(c.input, c.keys, standardInput);
            EXPECT_EQ(r.code, 0);
            EXPECT_TRUE(WithoutComments(r.output) == c.expected)
                << c.input.size() << " bytes in, " << r.output.size() << " out, standard input " << standardInput;
        }
    }
}

TEST(JobPipelineE2E, PreciseModeReadsAFileLikeStandardInput) {
    const std::string job = SmallPclJob();
    const std::string input = job + job;
    const JobRun r = WithConfiguration(input, "PCLPRECISEMODE=ON\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(WithoutComments(r.output) == input);
}

TEST(JobPipelineE2E, UnreadableInputFailsTheJob) {
    // The process's own memory opens but its first bytes cannot be read
    // (EIO): the job ends after its tear-down with the exit code of a failed
    // job. (A directory is refused when it is opened, with code 2.)
    TempDir dir;
    ASSERT_EQ(::symlink("/proc/self/mem", dir.file("in.prn").c_str()), 0);
    ProcessResult r = RunQor({"in.prn", "out.prn"}, dir.path());
    EXPECT_EQ(r.exitCode, 30);
    EXPECT_EQ(r.err, "ERROR: qor: reading the job input in.prn failed: Input/output error; the job fails (exit code 30)\n");
}

}  // namespace
}  // namespace qor::test
