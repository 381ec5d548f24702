// tools/qor-filter started as a print queue starts its first filter
// (job-id user title copies options [file], the printer in PRINTER): its
// output is that of qor run directly on the same job and configuration, the
// user, the title and the printer reach qor, the temporary file it has qor
// write the job into (so that every feature that needs an output file works)
// is gone afterwards, and the queue gets the page count.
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
        if (withQor) {
            EXPECT_EQ(::symlink(QOR_BINARY, dir.file("qor").c_str()), 0);
        }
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
    // The filter as the queue starts it; path holds the directories searched
    // for qor, environment further variables (NAME=VALUE, which override the
    // ones set here).
    ProcessResult Filter(const std::string& filter, const std::vector<std::string>& fileArgument,
                         const std::string& stdinData = "", const std::string& path = "/usr/bin:/bin",
                         const std::vector<std::string>& environment = {}) {
        std::vector<std::string> args = {"PRINTER=lp7", "QOR_CONFIG=" + ini, "QOR_WORKDIR=" + workDir,
                                         "TMPDIR=" + tmp, "PATH=" + path};
        args.insert(args.end(), environment.begin(), environment.end());
        args.insert(args.end(), {filter, "42", "alice", "Quarterly report", "3", "media=A4"});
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

TEST(QueueFilterE2E, TheJobGoesThroughATemporaryFileSoAKeyFromAChainedFileWorks) {
    // Reverse printing rewrites the output file. The key stands in a file
    // that INIFILE chains in, where no look at the -C file's lines finds it:
    // the filter has qor write into a temporary file all the same, hands on
    // what a direct run into a file gives, and removes the file, also when
    // the job fails. Streamed (QOR_FILE_OUTPUT=0), the pages stay in their
    // order and standard error says why.
    QueuePrograms programs;
    Queue q("");
    // The chained file by its whole name (a bare name would lie in the
    // working directory).
    const std::string chained = q.dir.file("chained.ini");
    WriteFile(chained, "[GLOBAL]\nREVERSE_PRINTING=ON\n");
    WriteFile(q.ini, ReadFile(q.ini) + "INIFILE=" + chained + "\n");
    const std::string twoPages = UEL + "@PJL ENTER LANGUAGE=PCL\r\n" + kJob + UEL;
    WriteFile(q.dir.file("job.pcl"), twoPages);
    const ProcessResult direct = q.Direct("job.pcl", "direct.prn");
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    const std::string expected = ReadFile(q.dir.file("direct.prn"));
    // Reverse printing rewrote the file: its job line starts at the last page.
    ASSERT_NE(expected.find("START=2"), std::string::npos) << expected;
    q.Names();

    for (const bool standardInput : {false, true}) {
        const ProcessResult r = standardInput ? q.Filter(programs.Filter(), {}, twoPages)
                                              : q.Filter(programs.Filter(), {q.dir.file("job.pcl")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.out == expected) << standardInput << ": " << r.out.size() << " bytes of " << expected.size();
        EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
        EXPECT_EQ(q.Names(), "alice|Quarterly report|lp7");
        EXPECT_TRUE(ListDir(q.tmp).empty());
    }

    const ProcessResult streamed =
        q.Filter(programs.Filter(), {q.dir.file("job.pcl")}, "", "/usr/bin:/bin", {"QOR_FILE_OUTPUT=0"});
    EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
    EXPECT_EQ(streamed.out.find("START=2"), std::string::npos);
    EXPECT_LT(streamed.out.find("first page"), streamed.out.find("second page"));
    EXPECT_NE(streamed.err.find("WARNING: qor: REVERSE_PRINTING needs an output file: the job goes to standard "
                                "output in page order\n"),
              std::string::npos)
        << streamed.err;
    q.Names();

    // A job file that is gone: qor's exit code, nothing printed, no file left.
    const ProcessResult missing = q.Filter(programs.Filter(), {q.dir.file("gone.pcl")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("ERROR: qor: Could not open input file"), std::string::npos) << missing.err;
    EXPECT_TRUE(ListDir(q.tmp).empty());
}

TEST(QueueFilterE2E, ThePageCountGoesToTheQueue) {
    // The filter asks qor for the page count, which comes as one line for
    // the queue's page log, streamed or through a file; a direct run writes
    // no such line.
    QueuePrograms programs;
    Queue q("");
    const ProcessResult direct = q.Direct("job.pcl", "STDOUT");
    EXPECT_EQ(direct.err.find("PAGE:"), std::string::npos) << direct.err;
    for (const char* fileOutput : {"QOR_FILE_OUTPUT=0", "QOR_FILE_OUTPUT=1"}) {
        const ProcessResult r =
            q.Filter(programs.Filter(), {q.dir.file("job.pcl")}, "", "/usr/bin:/bin", {fileOutput});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "PAGE: total 2\n") << fileOutput;
    }
}

TEST(QueueFilterE2E, NoConfigurationAtAllIsAWarning) {
    // Without QOR_CONFIG (a SetEnv line that CUPS ignored) and without the
    // file of the fixed place, the job still prints, and the queue's log
    // says why it is not converted as configured.
    if (FileExists("/etc/qor/qor.ini")) GTEST_SKIP() << "/etc/qor/qor.ini exists on this machine";
    QueuePrograms programs;
    Queue q("");
    const ProcessResult r =
        q.Filter(programs.Filter(), {q.dir.file("job.pcl")}, "", "/usr/bin:/bin", {"QOR_CONFIG="});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("second page\f"), std::string::npos);
    EXPECT_EQ(r.err.rfind("WARNING: qor-filter: no configuration: QOR_CONFIG is not set", 0), 0u) << r.err;
    // The configuration was not read: no names were written.
    EXPECT_FALSE(FileExists(q.dir.file("names.txt")));
}

}  // namespace
}  // namespace qor::test
