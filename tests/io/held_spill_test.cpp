#include "io/held_spill.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/globals.h"
#include "io/input_reader.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

// Bytes that tell every position from its neighbours.
std::string Pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return s;
}

struct Added {
    std::uint8_t* at;
    std::string bytes;
};

// Puts the bytes where the file wants them and adds them; null when it
// wants none.
std::uint8_t* Add(const std::string& bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    std::uint8_t* room = HeldSpillRoom(n);
    if (room == nullptr) return nullptr;
    std::memcpy(room, bytes.data(), n);
    std::memset(room + n, 0, 4);  // the spare bytes behind are the caller's
    return SpillHeldBytes(n);
}

// Adds blocks of the sizes a held job adds, in turn, until total bytes.
std::vector<Added> AddBlocks(std::size_t total) {
    std::vector<Added> added;
    for (std::size_t done = 0, i = 0; done < total; ++i) {
        const std::string bytes = Pattern(1000 + (i * 977) % 4096, static_cast<unsigned>(i));
        std::uint8_t* at = Add(bytes);
        if (at == nullptr) break;
        added.push_back({at, bytes});
        done += bytes.size();
    }
    return added;
}

std::string Spilled(const Added& a) {
    const std::uint8_t* bytes = SpilledBytes(a.at, static_cast<std::uint32_t>(a.bytes.size()));
    return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), a.bytes.size());
}

// The files in the directory that are links of this process's descriptors,
// each as its link reads (a file without a name ends in " (deleted)").
std::vector<std::string> OpenFilesIn(const std::string& directory) {
    std::vector<std::string> links;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind(directory, 0) == 0) links.push_back(target);
    }
    return links;
}

class HeldSpill : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = records_.emplace().UseWorkingDirectory().path();
        BaseCommands().LogMode = 50;
    }
    void TearDown() override {
        ReleaseHeldSpill();
        records_.reset();
    }
    std::optional<test::StateRecords> records_;
    std::string dir_;
};

// Each block reads back as added while it waits to be written, across the end
// of what is written, from the file, and through its address once the held job
// is complete; the blocks follow each other in the mapping. The file has no
// name in the working directory.
TEST_F(HeldSpill, BytesAddedReadBackAsAddedWhereverTheyWait) {
    const std::vector<Added> added = AddBlocks(600000);
    ASSERT_GT(added.size(), 100u);
    EXPECT_FALSE(HeldSpillFailed());
    for (std::size_t i = 1; i < added.size(); ++i)
        ASSERT_EQ(added[i].at, added[i - 1].at + added[i - 1].bytes.size()) << i;
    for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(Spilled(added[i]), added[i].bytes) << "waiting " << i;
    // Across the end of what is written: a piece that begins in the file.
    const Added& last = added.back();
    const std::uint8_t* across = SpilledBytes(last.at - 100, 300);
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(across), 300),
              added[added.size() - 2].bytes.substr(added[added.size() - 2].bytes.size() - 100) +
                  last.bytes.substr(0, 200));

    // Open beside the log file, without a name.
    std::vector<std::string> open = OpenFilesIn(dir_ + "/");
    std::erase(open, dir_ + "/log_file.txt");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(open[0].find(" (deleted)"), std::string::npos) << open[0];
    EXPECT_EQ(test::ListDir(dir_), (std::vector<std::string>{"log_file.txt"}));

    CompleteHeldSpill();
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(Spilled(added[i]), added[i].bytes) << "written " << i;
        EXPECT_EQ(std::memcmp(added[i].at, added[i].bytes.data(), added[i].bytes.size()), 0) << "in place " << i;
    }
    EXPECT_EQ(HeldSpillRoom(1), nullptr) << "complete";
    EXPECT_NE(records_->Log().find("The held job goes on in a temporary file in " + dir_ + "/"), std::string::npos);
    ReleaseHeldSpill();
    EXPECT_EQ(OpenFilesIn(dir_ + "/"), (std::vector<std::string>{dir_ + "/log_file.txt"}));
    EXPECT_FALSE(InputReadFailed());
}

TEST_F(HeldSpill, ADirectoryThatCannotTakeTheFileIsAnErrorAndNothingIsAdded) {
    WorkingDirectory = (dir_ + "/missing/").c_str();
    EXPECT_EQ(HeldSpillRoom(4096), nullptr);
    EXPECT_TRUE(HeldSpillFailed());
    EXPECT_EQ(HeldSpillRoom(4096), nullptr) << "asked once per held job";
    const std::string line = "The held job cannot be kept in a temporary file in " + dir_ + "/missing/";
    const std::string errors = records_->ErrorLog();
    const std::size_t at = errors.find(line);
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "one line";
    ReleaseHeldSpill();
    WorkingDirectory = (dir_ + "/").c_str();
    EXPECT_NE(HeldSpillRoom(4096), nullptr) << "a new held job asks again";
}

// A file that may not grow beyond 256 KiB, as on a full disk: the write that
// fails is an error, the file takes nothing more, and every byte added, also
// the block whose room the failing write was to make, reads back at its
// address.
TEST_F(HeldSpill, AFileThatCannotBeWrittenKeepsEveryByteInMemory) {
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
    rlimit limit{}, saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::vector<Added> added;
    for (std::size_t i = 0; i < 400 && !HeldSpillFailed(); ++i) {
        const std::string bytes = Pattern(4095, static_cast<unsigned>(i));
        std::uint8_t* at = Add(bytes);
        ASSERT_NE(at, nullptr) << i;
        added.push_back({at, bytes});
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &before, nullptr);
    ASSERT_TRUE(HeldSpillFailed());
    EXPECT_GT(added.size() * 4095, 256u * 1024);
    CompleteHeldSpill();
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(Spilled(added[i]), added[i].bytes) << i;
        EXPECT_EQ(std::memcmp(added[i].at, added[i].bytes.data(), 4095), 0) << i;
    }
    EXPECT_NE(records_->ErrorLog().find("The held job's temporary file in " + dir_ + "/ cannot be written"),
              std::string::npos);
    EXPECT_FALSE(InputReadFailed()) << "nothing was lost";
}

// QOR_HELD_MEMORY sets what a held job keeps in memory; a value that is not
// a whole number keeps the default rather than holding nothing or
// everything, and a test's setting comes before the environment.
TEST(HeldSpillLimit, TheEnvironmentSetsTheMemoryKeptAndABadValueKeepsTheDefault) {
    ::unsetenv("QOR_HELD_MEMORY");
    SetHeldInMemoryLimit(0);
    const std::uint64_t byDefault = HeldInMemoryLimit();
    EXPECT_GT(byDefault, std::uint64_t{4096});
    const auto limitWith = [](const char* value) {
        ::setenv("QOR_HELD_MEMORY", value, 1);
        SetHeldInMemoryLimit(0);  // read the environment again
        return HeldInMemoryLimit();
    };
    EXPECT_EQ(limitWith("8192"), 8192u);
    for (const char* bad : {"", "12k", "-5", " 100", "99999999999999999999999"})
        EXPECT_EQ(limitWith(bad), byDefault) << '"' << bad << '"';
    limitWith("8192");
    SetHeldInMemoryLimit(4096);
    EXPECT_EQ(HeldInMemoryLimit(), 4096u);
    ::unsetenv("QOR_HELD_MEMORY");
    SetHeldInMemoryLimit(0);
}

}  // namespace
}  // namespace qor
