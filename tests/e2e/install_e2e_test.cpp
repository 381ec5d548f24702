// cmake --install with a prefix puts the program at PREFIX/bin/qor, where a
// print queue calls it by its path, and beside it the queue's filter and the
// mailer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

TEST(Install, PutsTheProgramAndItsToolsUnderThePrefix) {
    const std::string binary = QOR_BINARY;
    const std::string buildDir = binary.substr(0, binary.rfind('/'));
    TempDir prefix;
    const ProcessResult r = RunProcess("/usr/bin/env", {"cmake", "--install", buildDir, "--prefix", prefix.path()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string installed = prefix.file("bin/qor");
    EXPECT_EQ(::access(installed.c_str(), X_OK), 0);
    EXPECT_TRUE(ReadFile(installed) == ReadFile(binary));
    for (const std::string tool : {"qor-filter", "qor-mail"}) {
        EXPECT_EQ(::access(prefix.file("bin/" + tool).c_str(), X_OK), 0) << tool;
        EXPECT_TRUE(ReadFile(prefix.file("bin/" + tool)) == ReadFile(QOR_SOURCE_DIR "/tools/" + tool)) << tool;
    }
    // Nothing else.
    EXPECT_EQ(ListDir(prefix.path()), std::vector<std::string>{"bin"});
    EXPECT_EQ(ListDir(prefix.file("bin")), (std::vector<std::string>{"qor", "qor-filter", "qor-mail"}));
}

}  // namespace
}  // namespace qor::test
