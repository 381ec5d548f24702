// Jobs converted one after another in one process, each through the entry
// point as a print queue's call would make it (a long-running caller does
// so, and the fuzzer): a job gives the same bytes after another job as on its
// own. Each case converts the job, then the job before it, then the job
// again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "job/convert.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

struct Job {
    std::string ini;
    std::string data;
};

// One call of the entry point in the directory with the configuration file
// given; the output and the log.
struct Converted {
    std::string output;
    std::string log;
};
Converted ConvertWith(const TempDir& dir, const std::string& data, const std::string& ini) {
    WriteFile(dir.file("in.prn"), data);
    std::vector<std::string> args = {"qor", dir.file("in.prn"), dir.file("out.prn"), "-C" + ini,
                                     "-D" + dir.path() + "/"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(QorMain(static_cast<int>(args.size()), argv.data()), 0);
    return {ReadFile(dir.file("out.prn")), ReadFile(dir.file("log_file.txt"))};
}

// The output of one call of the entry point in a working directory of its
// own, which goes with what the job left there.
std::string ConvertInProcess(const Job& job) {
    TempDir dir;
    WriteFile(dir.file("qor.ini"), job.ini);
    return ConvertWith(dir, job.data, dir.file("qor.ini")).output;
}

struct Case {
    const char* what;
    Job before;
    Job job;
    std::string alone;  // what the job writes, in a process of its own or after the other
};

const std::string E = "\x1b";
const std::string kPgl = "[GLOBAL]\nPRINTRONIXEMULATION_PGL=ON\n";

TEST(SameJob, AJobConvertsAfterAnotherAsOnItsOwn) {
    const Case cases[] = {
        // A form's graphics leave the greatest position written; NORMAL in
        // the next job, right after its page start, has nothing to move past.
        {"PGL position of the last job's form",
         {kPgl, "x\n^CREATE;F3\nSCALE;CHAR\nHORZ\n2;10;5;15\nSTOP\nEND\n^EXECUTE;F3\n"},
         {kPgl, "^NORMAL\nz\n"},
         "z\n"},
    };
    for (const Case& c : cases) {
        const std::string first = ConvertInProcess(c.job);
        EXPECT_EQ(first, c.alone) << c.what;
        ConvertInProcess(c.before);
        EXPECT_EQ(ConvertInProcess(c.job), first) << c.what;
    }
}

// Each job tells the mistakes of its configuration, also when the job
// before it had the same configuration, and when the file held none in the
// jobs before it and was then changed.
TEST(SameJob, EachJobTellsTheMistakesOfItsConfiguration) {
    TempDir config;
    for (const char* ini : {"[GLOBAL]\n; clean\n", "[GLOBAL]\n; clean\n", "[GLOBAL]\nnot a key\n", "[GLOBAL]\nnot a key\n",
                            "[GLOBAL]\n; clean\n"}) {
        WriteFile(config.file("qor.ini"), ini);
        TempDir dir;
        const bool told = ConvertWith(dir, "x", config.file("qor.ini")).log.find("qor.ini:2: neither a key") !=
                          std::string::npos;
        EXPECT_EQ(told, ini[9] == 'n') << ini;
    }
}

// A configuration refused for its size is read by a later job once it has
// shrunk.
TEST(SameJob, AConfigurationRefusedForItsSizeIsReadOnceItShrank) {
    TempDir config;
    WriteFile(config.file("qor.ini"), kPgl + std::string(16u * 1024 * 1024, ';'));
    TempDir first;
    EXPECT_EQ(ConvertWith(first, "^NORMAL\nz\n", config.file("qor.ini")).output, "^NORMAL\nz\n");
    WriteFile(config.file("qor.ini"), kPgl);
    TempDir second;
    EXPECT_EQ(ConvertWith(second, "^NORMAL\nz\n", config.file("qor.ini")).output, "z\n");
}

// Each job reads its configuration as the file now stands: one changed
// between two jobs of a process is taken as changed, even with the size and
// the time of the file before.
TEST(SameJob, AConfigurationChangedBetweenJobsIsReadAfresh) {
    TempDir config;
    const std::string ini = config.file("qor.ini");
    struct stat first {};
    for (const char* pgl : {"ON ", "OFF", "ON "}) {
        WriteFile(ini, std::string("[GLOBAL]\nPRINTRONIXEMULATION_PGL=") + pgl + "\n[PRINTRONIX]\n");
        if (first.st_size == 0) {
            ASSERT_EQ(stat(ini.c_str(), &first), 0);
        } else {
            const timespec times[2] = {first.st_atim, first.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, ini.c_str(), times, 0), 0);
        }
        TempDir dir;
        EXPECT_EQ(ConvertWith(dir, "^NORMAL\nz\n", ini).output, pgl[1] == 'N' ? "z\n" : "^NORMAL\nz\n") << pgl;
    }
}

}  // namespace
}  // namespace qor::test
