// tools/qor-filter started as a print queue starts its first filter
// (job-id user title copies options [file], the printer in PRINTER): its
// output is that of qor run directly on the same job and configuration, the
// user, the title and the printer reach qor, and the temporary file it uses
// for a configuration that needs an output file is gone afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";
const std::string kJob = E + "E" + "first page\f" + E + "&l2A" + "second page\f";

// A queue's directory of programs: the filter, and (unless left out) the
// built qor beside it.
struct QueuePrograms {
    TempDir dir;
    explicit QueuePrograms(bool withQor = true) {
        const std::string filter = dir.file("qor-filter");
        WriteFile(filter, ReadFile(QOR_SOURCE_DIR "/tools/qor-filter"));
        ::chmod(filter.c_str(), 0755);
        if (withQor) EXPECT_EQ(::symlink(QOR_BINARY, dir.file("qor").c_str()), 0);
    }
    std::string Filter() const { return dir.file("qor-filter"); }
};

struct Queue {
    TempDir dir;
    std::string ini;
    std::string workDir;
    std::string tmp;

    explicit Queue(const std::string& keys) {
        ini = dir.file("qor.ini");
        workDir = dir.path() + "/spool/";
        tmp = dir.file("tmp");
        ::mkdir(workDir.c_str(), 0700);
        ::mkdir(tmp.c_str(), 0700);
        // The names qor was given, written at once as the section is read.
        WriteFile(ini, "[GLOBAL]\nADD_PJL_TOVARIN_COMMENT=OFF\nWRITENOW=" + dir.file("names.txt") +
                           ";#USERNAME#|#PRINTDOCNAME#|#PRINTERNAME#\n" + keys);
        WriteFile(dir.file("job.pcl"), kJob);
    }
    std::string Names() {
        const std::string names = ReadFile(dir.file("names.txt"));
        ::unlink(dir.file("names.txt").c_str());
        return names;
    }
    // qor run directly, as the filter should run it.
    ProcessResult Direct(const std::string& input, const std::string& output, const std::string& stdinData = "") {
        return RunQor({input, output, "-C" + ini, "-D" + workDir, "-P1lp7", "-P3alice", "-P4Quarterly report"},
                      dir.path(), stdinData);
    }
    // The filter as the queue starts it; path holds the directories searched for qor.
    ProcessResult Filter(const std::string& filter, const std::vector<std::string>& fileArgument,
                         const std::string& stdinData = "", const std::string& path = "/usr/bin:/bin") {
        std::vector<std::string> args = {"PRINTER=lp7",    "QOR_CONFIG=" + ini, "QOR_WORKDIR=" + workDir,
                                         "TMPDIR=" + tmp, "PATH=" + path,      filter,
                                         "42",             "alice",            "Quarterly report",
                                         "3",              "media=A4"};
        args.insert(args.end(), fileArgument.begin(), fileArgument.end());
        return RunProcess("/usr/bin/env", args, dir.path(), stdinData);
    }
};

TEST(QueueFilterE2E, FileArgumentAndStandardInputGiveWhatADirectRunGives) {
    QueuePrograms beside;
    QueuePrograms alone(false);  // qor found on PATH
    const std::string binary = QOR_BINARY;
    const std::string binaryDir = binary.substr(0, binary.rfind('/'));
    Queue q("");

    const ProcessResult fromFile = q.Direct("job.pcl", "STDOUT");
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    ASSERT_NE(fromFile.out.find("second page\f"), std::string::npos);
    const std::string names = q.Names();
    EXPECT_EQ(names, "alice|Quarterly report|lp7");
    const ProcessResult fromStdin = q.Direct("STDIN", "STDOUT", kJob);
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    q.Names();

    struct Case {
        const char* what;
        std::string filter;
        std::string path;
    } cases[] = {
        {"qor beside the filter", beside.Filter(), "/usr/bin:/bin"},
        {"qor on PATH", alone.Filter(), binaryDir + ":/usr/bin:/bin"},
    };
    for (const Case& c : cases) {
        // The job as a file in the sixth argument, standard input empty.
        const ProcessResult file = q.Filter(c.filter, {q.dir.file("job.pcl")}, "", c.path);
        EXPECT_EQ(file.exitCode, 0) << c.what << file.err;
        EXPECT_TRUE(file.out == fromFile.out) << c.what << ": " << file.out.size() << " bytes";
        EXPECT_EQ(q.Names(), names) << c.what;
        // No sixth argument: the job on standard input.
        const ProcessResult input = q.Filter(c.filter, {}, kJob, c.path);
        EXPECT_EQ(input.exitCode, 0) << c.what << input.err;
        EXPECT_TRUE(input.out == fromStdin.out) << c.what << ": " << input.out.size() << " bytes";
        EXPECT_EQ(q.Names(), names) << c.what;
        EXPECT_TRUE(ListDir(q.tmp).empty()) << c.what;
    }
}

TEST(QueueFilterE2E, AConfigurationThatNeedsAnOutputFileGoesThroughATemporaryFile) {
    // Reverse printing rewrites the output file: the filter has qor write
    // into a temporary file, hands on what a direct run into a file gives,
    // and removes the file, also when the job fails.
    QueuePrograms programs;
    Queue q("REVERSE_PRINTING=ON\n");
    WriteFile(q.dir.file("job.pcl"), UEL + "@PJL ENTER LANGUAGE=PCL\r\n" + kJob + UEL);
    const ProcessResult direct = q.Direct("job.pcl", "direct.prn");
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    const std::string expected = ReadFile(q.dir.file("direct.prn"));
    // Reverse printing rewrote the file: its job line starts at the last page.
    ASSERT_NE(expected.find("START=2"), std::string::npos) << expected;
    q.Names();

    const ProcessResult file = q.Filter(programs.Filter(), {q.dir.file("job.pcl")});
    EXPECT_EQ(file.exitCode, 0) << file.err;
    EXPECT_TRUE(file.out == expected) << file.out.size() << " bytes of " << expected.size();
    EXPECT_EQ(q.Names(), "alice|Quarterly report|lp7");
    EXPECT_TRUE(ListDir(q.tmp).empty());

    // A job file that is gone: qor's exit code, nothing printed, no file left.
    const ProcessResult missing = q.Filter(programs.Filter(), {q.dir.file("gone.pcl")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("Could not open input file"), std::string::npos) << missing.err;
    EXPECT_TRUE(ListDir(q.tmp).empty());
}

}  // namespace
}  // namespace qor::test
