// cmake --install with a prefix puts the program at PREFIX/bin/qor, where a
// print queue calls it by its path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

TEST(Install, PutsTheProgramUnderThePrefix) {
    const std::string binary = QOR_BINARY;
    const std::string buildDir = binary.substr(0, binary.rfind('/'));
    TempDir prefix;
    const ProcessResult r = RunProcess("/usr/bin/env", {"cmake", "--install", buildDir, "--prefix", prefix.path()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string installed = prefix.file("bin/qor");
    EXPECT_EQ(::access(installed.c_str(), X_OK), 0);
    EXPECT_TRUE(ReadFile(installed) == ReadFile(binary));
    // Nothing but the program.
    EXPECT_EQ(ListDir(prefix.path()), std::vector<std::string>{"bin"});
    EXPECT_EQ(ListDir(prefix.file("bin")), std::vector<std::string>{"qor"});
}

}  // namespace
}  // namespace qor::test
