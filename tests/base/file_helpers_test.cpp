#include "base/file_helpers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {

using test::ReadFile;
using test::StateRecords;
using test::TempDir;
using test::WriteFile;

namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

}  // namespace

TEST(FileHelpers, WriteAllBytesWaitsForTheReaderAndReportsRefusals) {
    // A pipe that does not block fills up long before 1 MB: the write waits
    // for the reader instead of giving up half-way.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    std::string received;
    std::thread reader([&] {
        char block[4096];
        ssize_t n;
        while ((n = ::read(fds[0], block, sizeof block)) > 0) received.append(block, static_cast<std::size_t>(n));
    });
    const std::string data = Bytes(1 << 20);
    EXPECT_TRUE(WriteAllBytes(fds[1], data.data(), data.size()));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(received == data) << received.size();

    // Refusals: a full device, and a pipe nobody reads (an error, not a
    // signal that ends the process).
    const int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_FALSE(WriteAllBytes(full, data.data(), 10));
        EXPECT_EQ(errno, ENOSPC);
        ::close(full);
    }
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_FALSE(WriteAllBytes(fds[1], data.data(), 10));
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);
    EXPECT_TRUE(WriteAllBytes(-1, nullptr, 0));
}

TEST(FileHelpers, FileExists) {
    TempDir dir;
    WriteFile(dir.file("a"), "x");
    EXPECT_EQ(FILEEXISTS(dir.file("a").c_str()), 1);
    EXPECT_EQ(FILEEXISTS(dir.file("missing").c_str()), 0);
    EXPECT_EQ(FILEEXISTS(""), 0);
    // A FIFO without a writer must not make the test wait.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(FILEEXISTS(dir.file("fifo").c_str()), 1);
}

TEST(FileHelpers, AMissingFileIsLookedForAgainAfterAMomentOrOnceForgotten) {
    using namespace std::chrono_literals;
    const MissingFileMemo::Clock::time_point t0{10s};
    MissingFileMemo memo;
    EXPECT_FALSE(memo.StillMissing("a", t0)) << "nothing noted yet";
    memo.NoteMissing("a", t0);
    const struct {
        const char* path;
        MissingFileMemo::Clock::duration after;
        bool stillMissing;
    } cases[] = {
        {"a", 0ms, true},
        {"a", MissingFileMemo::kRecheck - 1ms, true},
        {"a", MissingFileMemo::kRecheck, false},
        {"a", -1ms, false},  // a clock that went back proves nothing
        {"b", 0ms, false},   // another file
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memo.StillMissing(c.path, t0 + c.after), c.stillMissing)
            << c.path << " after " << std::chrono::duration_cast<std::chrono::milliseconds>(c.after).count() << " ms";
    }
    memo.Forget();
    EXPECT_FALSE(memo.StillMissing("a", t0));
}

// Eight names at once; a ninth takes the place of the oldest note.
TEST(FileHelpers, MissingFilesAreNotedEightAtATime) {
    using namespace std::chrono_literals;
    const MissingFileMemo::Clock::time_point t0{10s};
    MissingFilesMemo<8> memo;
    const auto name = [](int i) { return "/some/directory/macro_file_" + std::to_string(i); };
    for (int i = 0; i < 8; ++i) memo.NoteMissing(name(i), t0 + std::chrono::milliseconds(i));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(memo.StillMissing(name(i), t0 + 10ms)) << i;
    EXPECT_FALSE(memo.StillMissing(name(8), t0 + 10ms));
    memo.NoteMissing(name(8), t0 + 10ms);
    EXPECT_FALSE(memo.StillMissing(name(0), t0 + 10ms)) << "the oldest gave way";
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(memo.StillMissing(name(i), t0 + 10ms)) << i;
    // Each note runs out on its own.
    EXPECT_FALSE(memo.StillMissing(name(1), t0 + 1ms + MissingFileMemo::kRecheck));
    EXPECT_TRUE(memo.StillMissing(name(8), t0 + 1ms + MissingFileMemo::kRecheck));
    memo.Forget();
    for (int i = 0; i <= 8; ++i) EXPECT_FALSE(memo.StillMissing(name(i), t0 + 10ms)) << i;
    EXPECT_FALSE(memo.HoldsNothing()) << "the forgotten names keep their room";
    memo.Drop();
    EXPECT_TRUE(memo.HoldsNothing());
}

TEST(FileHelpers, AppendAndEraseKeepModesAndNeverFollowLinks) {
    TempDir dir;
    const std::string f = dir.file("out.txt");
    EXPECT_EQ(AddStringToFile(f.c_str(), "ab", 0, 1), 1);
    EXPECT_EQ(AddStringToFile(f.c_str(), "cdef", 2, 0), 1);
    EXPECT_EQ(ReadFile(f), "ab\ncd");
    EXPECT_EQ(ModeOf(f), 0600u);

    WriteFile(dir.file("shared"), "old");
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 0644), 0);
    std::FILE* s = LJ_EraseFile(dir.file("shared").c_str());
    ASSERT_NE(s, nullptr);
    std::fclose(s);
    EXPECT_EQ(ReadFile(dir.file("shared")), "");
    EXPECT_EQ(ModeOf(dir.file("shared")), 0644u);

    WriteFile(dir.file("target"), "keep");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(LJ_EraseFile(dir.file("link").c_str()), nullptr);
    EXPECT_EQ(AddStringToFile(dir.file("link").c_str(), "x", 0, 0), 0);
    EXPECT_EQ(ReadFile(dir.file("target")), "keep");
}

TEST(FileHelpers, CheckFileNameReplacesFromTheStartIndex) {
    struct Case { const char* in; std::uint32_t start; const char* set; std::uint8_t star; const char* out; } cases[] = {
        {"a:b*c?.txt", 0, nullptr, 1, "a_b_c_.txt"},
        {"a:b*c?.txt", 0, nullptr, 0, "a_b*c_.txt"},
        {"x\xE4y\x7F\x1Fz", 0, nullptr, 0, "x_y\x7F_z"},
        {"a\"b;c,d<e>f|g\\h/i j", 0, nullptr, 0, "a_b_c_d_e_f_g_h_i_j"},
        {"/tmp/a:b", 5, nullptr, 0, "/tmp/a_b"},
        {"d:/a:b", 2, nullptr, 0, "d:_a_b"},
        {"ab*:", 0, "ab", 1, "__*:"},     // a given set is used as it is
        {"ab", 9, nullptr, 0, "ab"},
    };
    for (const auto& c : cases) {
        std::string name = c.in;
        EXPECT_STREQ(CheckFileName(name.data(), c.start, c.set, c.star, '_'), c.out) << c.in;
    }
}

TEST(FileHelpers, UniqueFileNames) {
    StateRecords records;
    TempDir dir;
    char name[255];
    auto Set = [&](const std::string& s) { std::snprintf(name, sizeof name, "%s", s.c_str()); };

    Set(dir.file("out.prn"));
    EXPECT_EQ(SearchUniqueFileName(name, sizeof name, 5, 1, '_'), 5u);
    EXPECT_EQ(name, dir.file("out.prn"));

    WriteFile(dir.file("out.prn"), "");
    Set(dir.file("out.prn"));
    EXPECT_EQ(SearchUniqueFileName(name, sizeof name, 0, 1, '_'), 1u);
    EXPECT_EQ(name, dir.file("out_1.prn"));
    WriteFile(dir.file("out_1.prn"), "");
    Set(dir.file("out.prn"));
    EXPECT_EQ(SearchUniqueFileName(name, sizeof name, 0, 1, '_'), 2u);
    EXPECT_EQ(name, dir.file("out_2.prn"));

    Set(dir.file("out.prn"));
    EXPECT_EQ(SearchUniqueFileName(name, sizeof name, 0, 0, '_'), 1u);
    EXPECT_EQ(name, dir.file("out.prn_1"));

    // No extension: the number goes at the end even with the flag.
    WriteFile(dir.file("plain"), "");
    Set(dir.file("plain"));
    EXPECT_EQ(SearchUniqueFileName(name, sizeof name, 0, 1, '-'), 1u);
    EXPECT_EQ(name, dir.file("plain-1"));
}

TEST(FileHelpers, UniqueFileNameStaysInItsDirectory) {
    StateRecords records;
    TempDir dir;
    // A '.' and a numbered separator in the directory must not be taken for
    // the file's extension or an earlier suffix.
    ASSERT_EQ(::mkdir(dir.file("a_1.d").c_str(), 0700), 0);
    WriteFile(dir.file("a_1.d/out.prn"), "");
    WriteFile(dir.file("a_1.d/job"), "");
    char name[255];
    std::snprintf(name, sizeof name, "%s", dir.file("a_1.d/out.prn").c_str());
    EXPECT_EQ(SearchUniqueFileName(name, sizeof name, 0, 1, '_'), 1u);
    EXPECT_EQ(name, dir.file("a_1.d/out_1.prn"));
    std::snprintf(name, sizeof name, "%s", dir.file("a_1.d/job").c_str());
    EXPECT_EQ(SearchUniqueFileName(name, sizeof name, 0, 1, '_'), 1u);
    EXPECT_EQ(name, dir.file("a_1.d/job_1"));
}

TEST(FileHelpers, UniqueFileNameSearchIsBounded) {
    StateRecords records;
    const auto& logDir = records.UseWorkingDirectory();
    TempDir dir;
    WriteFile(dir.file("x.prn"), "");
    WriteFile(dir.file("x_9998.prn"), "");
    WriteFile(dir.file("x_9999.prn"), "");
    char name[255];
    std::snprintf(name, sizeof name, "%s", dir.file("x.prn").c_str());
    EXPECT_EQ(SearchUniqueFileName(name, sizeof name, 9997, 1, '_'), 9999u);
    EXPECT_EQ(name, dir.file("x_9999.prn"));
    EXPECT_NE(records.Log().find("SearchUniqueFileName() no free name"), std::string::npos) << logDir.path();
}

// A name that no longer fits its buffer is emptied (so nothing can be created
// under it), never cut down to the extension alone.
TEST(FileHelpers, UniqueFileNameThatOutgrowsItsBufferIsEmptied) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    WriteFile(dir.file("y.prn"), "");
    const std::string y = dir.file("y.prn");
    std::vector<char> name(y.size() + 2);  // room for "_1" but not for "_1.prn"
    std::snprintf(name.data(), name.size(), "%s", y.c_str());
    SearchUniqueFileName(name.data(), name.size(), 0, 1, '_');
    EXPECT_STREQ(name.data(), "");
}

TEST(FileHelpers, AFileReplacedWholeTakesItsNameOnlyWhenComplete) {
    TempDir dir;
    const std::string path = dir.file("settings");
    WriteFile(path, "old");
    {
        FileReplacement file;
        ASSERT_TRUE(file.Begin(path));
        EXPECT_EQ(ModeOf(file.TempPath()), 0600u);
        file.Write("new ", 4);
        std::fputs("content", file.Stream());
        EXPECT_EQ(ReadFile(path), "old");  // nothing shows before the commit
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadFile(path), "new content");
    EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"settings"});

    // Given up, or gone without a commit: the old file stays, the temporary
    // one goes.
    {
        FileReplacement file;
        ASSERT_TRUE(file.Begin(path));
        file.Write("half", 4);
        FileReplacement moved = std::move(file);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(moved.IsOpen());
    }
    FileReplacement failed;
    EXPECT_FALSE(failed.Begin(dir.file("missing/settings")));
}

TEST(FileHelpers, AFileReplacedWholeKeepsItsModeOwnerAndGroup) {
    // The new file gets the old one's permissions, and its owner and group
    // where the process may give them: as root another user's, else a group
    // the user belongs to. A file that is new gets 0600.
    TempDir dir;
    const std::string path = dir.file("vars.txt");
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    if (::geteuid() == 0) {
        owner = 12345;
        group = 54321;
    } else {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
        for (int i = 0; i < n; ++i) {
            if (groups[static_cast<std::size_t>(i)] != ::getegid()) group = groups[static_cast<std::size_t>(i)];
        }
    }
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_TRUE(ReplaceFileContent(path.c_str(), "new", 3));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(ReadFile(path), "new");

    ASSERT_TRUE(ReplaceFileContent(dir.file("new.txt").c_str(), "x", 1));
    EXPECT_EQ(ModeOf(dir.file("new.txt")), 0600u);
}

TEST(FileHelpers, APartFileTakesOnlyAFreeName) {
    TempDir dir;
    FileReplacement part;
    ASSERT_TRUE(part.Begin(dir.file("archive.prn"), 0600, FileReplacement::TempName::kPartFile));
    EXPECT_EQ(part.TempPath().rfind(dir.file(".qor-part."), 0), 0u) << part.TempPath();
    part.Write("bytes", 5);
    ASSERT_TRUE(part.Close(false));
    // A taken name stays as it is, and the file waits for another.
    WriteFile(dir.file("archive.prn"), "another job's");
    EXPECT_FALSE(part.LinkAs(dir.file("archive.prn")));
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("link.prn").c_str()), 0);
    EXPECT_FALSE(part.LinkAs(dir.file("link.prn")));
    EXPECT_TRUE(part.LinkAs(dir.file("archive.prn_1")));
    EXPECT_EQ(ReadFile(dir.file("archive.prn")), "another job's");
    EXPECT_EQ(ReadFile(dir.file("archive.prn_1")), "bytes");
    EXPECT_FALSE(test::FileExists(dir.file("elsewhere")));
    EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"archive.prn", "archive.prn_1", "link.prn"}));
}

TEST(FileHelpers, PartFilesADayOldAreCleared) {
    // Only regular files named as part files are, once a day has passed.
    TempDir dir;
    enum Kind { kFile, kDirectory, kLink };
    const auto aged = [&](const std::string& name, Kind kind = kFile) {
        const std::string path = dir.file(name);
        if (kind == kDirectory) {
            ::mkdir(path.c_str(), 0700);
        } else if (kind == kLink) {
            ::symlink("elsewhere", path.c_str());
        } else {
            WriteFile(path, "part");
        }
        const timespec times[2] = {{::time(nullptr) - 25 * 3600, 0}, {::time(nullptr) - 25 * 3600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    aged(".qor-part.AbC123");
    aged(".qor-part.dir123", kDirectory);
    aged(".qor-part.toolong");
    aged("x.qor-part.AbC123");
    aged(".qor-part.link12", kLink);
    WriteFile(dir.file(".qor-part.fresh1"), "being written");
    RemoveStalePartFiles(dir.path() + "/");
    EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{".qor-part.dir123", ".qor-part.fresh1",
                                                                    ".qor-part.link12", ".qor-part.toolong",
                                                                    "x.qor-part.AbC123"}));
}

TEST(FileHelpers, AShortWriteLeavesTheOldFileWhole) {
    // In a child whose files may not grow beyond 4 KB: the write fails as on
    // a full disk, and neither the old file nor a temporary one is touched.
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    const std::string path = dir.file("PreFonts_P.def");
    WriteFile(path, "the fonts of earlier jobs");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big = Bytes(10000);
        ::_exit(ReplaceFileContent(path.c_str(), big.data(), big.size()) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path), "the fonts of earlier jobs");
    EXPECT_NE(records.ErrorLog().find("File " + path + " could not be written, errno 27"), std::string::npos);
    for (const std::string& name : test::ListDir(dir.path()))
        EXPECT_EQ(name.find("PreFonts_P.def."), std::string::npos) << name;
}

TEST(FileHelpers, ANameAgainstSeveralIsTheSameFileAsEachAnswerTells) {
    // Missing files included, as a form's name is before the form is
    // written: the quick answer for a missing other must be NameTheSameFile's.
    TempDir dir;
    const std::string sub = dir.file("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(sub.c_str(), dir.file("link").c_str()), 0);
    WriteFile(sub + "/log.txt", "log");
    ASSERT_EQ(::link((sub + "/log.txt").c_str(), (sub + "/hard.txt").c_str()), 0);
    ASSERT_EQ(::symlink("log.txt", (sub + "/alias").c_str()), 0);
    ASSERT_EQ(::symlink("none", (sub + "/dangling").c_str()), 0);
    const std::string missing = sub + "/F0";
    const struct {
        std::string name;
        std::string other;
        bool same;
    } cases[] = {
        {missing, sub + "/log.txt", false},
        {missing, sub + "/F1", false},
        {missing, dir.file("link/F0"), true},
        {missing, sub + "/none/../F0", true},
        {missing, sub + "/none/../F1", false},
        {missing, sub + "/F0/", false},
        {missing, sub + "/.", false},
        {sub + "/dangling", sub + "/none", false},
        {sub + "/alias", sub + "/log.txt", true},
        {sub + "/hard.txt", dir.file("link/log.txt"), true},
        {sub + "/log.txt", sub + "/F0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameTheSameFile(c.name, c.other), c.same) << c.name << " " << c.other;
        const std::string one[] = {c.other};
        EXPECT_EQ(NameTheSameFileAsAny(c.name, one), c.same) << c.name << " " << c.other;
    }
    const std::string none[] = {"", sub + "/F1", sub + "/log.txt"};
    EXPECT_FALSE(NameTheSameFileAsAny(missing, none));
    const std::string last[] = {"", sub + "/F1", dir.file("link/F0")};
    EXPECT_TRUE(NameTheSameFileAsAny(missing, last));
}

TEST(FileHelpers, OneNameIsOneFileWhileAnotherJobReplacesIt) {
    // Another job renames a new file over the name between our two looks at
    // it: the name is still the one file (the variables file's lock hangs on
    // this answer), and another name of the same file is too.
    TempDir dir;
    const std::string target = dir.file("vars.txt");
    WriteFile(target, "0");
    std::atomic<bool> stop{false};
    std::thread replacer([&] {
        for (int i = 0; !stop; ++i) {
            WriteFile(dir.file("next"), std::to_string(i));
            ::rename(dir.file("next").c_str(), target.c_str());
        }
    });
    int different = 0;
    for (int i = 0; i < 20000; ++i) {
        if (!NameTheSameFile(target, target)) ++different;
        if (!NameTheSameFile(target, dir.path() + "/./vars.txt")) ++different;
    }
    stop = true;
    replacer.join();
    EXPECT_EQ(different, 0);
    WriteFile(dir.file("other.txt"), "0");
    EXPECT_FALSE(NameTheSameFile(target, dir.file("other.txt")));
}

}  // namespace qor
