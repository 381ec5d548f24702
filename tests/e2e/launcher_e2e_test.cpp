// The ./qor launcher script on a stand-in project of its own layout (src/,
// CMakeLists.txt, a program named qor): it builds only when the binary is
// missing or a source is newer than the last build, says so on standard
// error, and leaves standard input and standard output to the job.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/run_process.h"

namespace qor::test {
namespace {

// The stand-in qor: its name, its arguments and the bytes of standard input.
std::string StandIn(const std::string& name) {
    return "#include <iostream>\n#include <iterator>\n#include <string>\n"
           "int main(int argc, char** argv) {\n"
           "    std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());\n"
           "    std::cout << \"" + name + "\";\n"
           "    for (int i = 1; i < argc; ++i) std::cout << ' ' << argv[i];\n"
           "    std::cout << ' ' << in;\n"
           "}\n";
}

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string script = dir_.file("qor");
        WriteFile(script, ReadFile(std::string(QOR_SOURCE_DIR) + "/qor"));
        ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
        WriteFile(dir_.file("CMakeLists.txt"),
                  "cmake_minimum_required(VERSION 3.20)\nproject(standin CXX)\n"
                  "option(QOR_TESTS \"\" ON)\nadd_executable(qor src/main.cpp)\n");
        ASSERT_EQ(::mkdir(dir_.file("src").c_str(), 0755), 0);
        WriteFile(dir_.file("src/main.cpp"), StandIn("one"));
    }

    ProcessResult Run() { return RunProcess(dir_.file("qor"), {"in.prn", "-P1laser"}, dir_.path(), "job bytes"); }

    // Saved a moment after the last build, so its time is surely newer.
    void Change(const std::string& source) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        WriteFile(dir_.file("src/main.cpp"), source);
    }

    TempDir dir_;
};

TEST_F(Launcher, BuildsOnlyWhenASourceChanged) {
    const ProcessResult first = Run();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "one in.prn -P1laser job bytes");
    EXPECT_NE(first.err.find("qor: no release build yet: building"), std::string::npos) << first.err;

    // Nothing changed: the binary runs at once and nothing is said.
    const ProcessResult again = Run();
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "one in.prn -P1laser job bytes");
    EXPECT_EQ(again.err, "");

    Change(StandIn("two"));
    const ProcessResult changed = Run();
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(changed.out, "two in.prn -P1laser job bytes");
    EXPECT_NE(changed.err.find("qor: sources changed since the last build: building"), std::string::npos)
        << changed.err;
    EXPECT_EQ(Run().err, "");
}

TEST_F(Launcher, SeesAChangeInAFolderOfSources) {
    // The sources lie in folders of src/ (and may lie deeper): a file saved
    // there, or one added to a folder, is a change as one in src/ itself.
    ASSERT_EQ(::mkdir(dir_.file("src/base").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.file("src/base/deeper").c_str(), 0755), 0);
    WriteFile(dir_.file("src/base/part.h"), "// one\n");
    WriteFile(dir_.file("src/base/deeper/more.h"), "// one\n");
    ASSERT_EQ(Run().exitCode, 0);
    ASSERT_EQ(Run().err, "");
    const char* changes[] = {"src/base/part.h", "src/base/new.h", "src/base/deeper/more.h"};
    for (const char* file : changes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        WriteFile(dir_.file(file), "// two\n");
        const ProcessResult changed = Run();
        EXPECT_EQ(changed.exitCode, 0) << file;
        EXPECT_NE(changed.err.find("qor: sources changed since the last build: building"), std::string::npos)
            << file << ": " << changed.err;
        EXPECT_EQ(Run().err, "") << file;
    }
}

TEST_F(Launcher, AFailedBuildWritesNothingToStandardOutput) {
    ASSERT_EQ(Run().exitCode, 0);
    Change("int main( {\n");
    const ProcessResult broken = Run();
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_NE(broken.err.find("qor: the build failed"), std::string::npos) << broken.err;
    // The failed build is not taken for a current one: the next call builds
    // again, and once the source is mended, runs the new binary.
    Change(StandIn("three"));
    const ProcessResult mended = Run();
    EXPECT_EQ(mended.exitCode, 0) << mended.err;
    EXPECT_EQ(mended.out, "three in.prn -P1laser job bytes");
}

}  // namespace
}  // namespace qor::test
