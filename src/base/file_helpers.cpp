#include "base/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/bounded_text.h"
#include "base/interrupt_cleanup.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"

namespace qor {

namespace {

// Closes a descriptor this file opened when it goes out of scope.
class FdCloser {
public:
    explicit FdCloser(int fd = -1) : fd_(fd) {}
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    // Closes now; false when the close reports an error (a delayed write error).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

constexpr std::uint32_t kLastUniqueNumber = 9999;  // the suffix holds 4 digits
constexpr std::size_t kCopyBlock = 32768;

// Copies all of the source from where it stands, or at most count bytes, to
// the destination. False on a read or write error (logged at level 10).
bool CopyBytes(int source, int destination, unsigned long count, const char* destinationName) {
    std::vector<char> block(kCopyBlock);
    unsigned long remaining = count;
    while (count == 0 || remaining > 0) {
        const std::size_t want =
            count == 0 ? kCopyBlock : static_cast<std::size_t>(std::min<unsigned long>(remaining, kCopyBlock));
        const ssize_t got = ::read(source, block.data(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            LogF(10, "MyCopyFile() read error errno %u", static_cast<unsigned>(errno));
            return false;
        }
        if (got == 0) break;
        if (!WriteAllBytes(destination, block.data(), static_cast<std::size_t>(got))) {
            LogF(10, "MyCopyFile() write error errno %u", static_cast<unsigned>(errno));
            DebugInLogFile(destinationName, 10);
            return false;
        }
        if (count != 0) remaining -= static_cast<unsigned long>(got);
    }
    return true;
}

}  // namespace

bool WriteAllBytes(int fd, const void* bytes, std::size_t n) {
    if (n == 0) return true;
    if (bytes == nullptr) {
        errno = EINVAL;
        return false;
    }
    iovec part{const_cast<void*>(bytes), n};
    return WriteAllParts(fd, &part, 1);
}

bool WriteAllParts(int fd, iovec* parts, int count) {
    // A closed pipe must show as a failed write (EPIPE), not end the process
    // silently with a signal; so must a write beyond the file-size limit (EFBIG).
    static const bool brokenPipeIgnored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)brokenPipeIgnored;
    while (count > 0 && parts->iov_len == 0) {
        ++parts;
        --count;
    }
    while (count > 0) {
        const ssize_t w = ::writev(fd, parts, std::min(count, IOV_MAX));
        if (w > 0) {
            // Past the parts written whole, into the one written in part.
            auto done = static_cast<std::size_t>(w);
            while (count > 0 && done >= parts->iov_len) {
                done -= parts->iov_len;
                ++parts;
                --count;
            }
            if (count > 0) {
                parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + done;
                parts->iov_len -= done;
            }
            while (count > 0 && parts->iov_len == 0) {
                ++parts;
                --count;
            }
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
            return false;
        }
        // A write that stores nothing makes no progress: a failure, never a
        // busy loop.
        if (w == 0) errno = EIO;
        return false;
    }
    return true;
}

int FILEEXISTS(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    // Without O_NONBLOCK a FIFO would wait here for a writer.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    ::close(fd);
    return 1;
}

int AddStringToFile(const char* path, const char* bytes, std::uint32_t count, std::uint8_t lineFeed) {
    if (path == nullptr || bytes == nullptr) return 0;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    std::size_t n = count ? count : std::strlen(bytes);
    bool ok = WriteAllBytes(fd, bytes, n);
    if (ok && lineFeed == 1) ok = WriteAllBytes(fd, "\n", 1);
    ::close(fd);
    return ok ? 1 : 0;
}

std::FILE* LJ_EraseFile(const char* path) {
    if (path == nullptr) return nullptr;
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (f == nullptr) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        if (std::strlen(path) >= 216) {
            LogF(101, "  Create error file LJ_EraseFile : %u", static_cast<unsigned>(err));
        } else {
            LogF(101, "  Create error file %s errno: %u", path, static_cast<unsigned>(err));
        }
    }
    return f;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept { *this = std::move(other); }

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
    if (this == &other) return *this;
    Abandon();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = std::exchange(other.fd_, -1);
    stream_ = std::exchange(other.stream_, nullptr);
    slot_ = std::exchange(other.slot_, -1);
    ok_ = std::exchange(other.ok_, true);
    error_ = std::exchange(other.error_, 0);
    return *this;
}

bool FileReplacement::Begin(const std::string& target, mode_t mode, TempName name) {
    Abandon();
    target_ = target;
    if (name == TempName::kPartFile) {
        temp_.assign(target, 0, target.size() - std::strlen(GetFileNameOutOfFullPath(target.c_str())));
        temp_ += kPartPrefix;
        temp_ += "XXXXXX";
    } else {
        temp_ = target + ".XXXXXX";
    }
    ok_ = true;
    error_ = 0;
    {
        // The name is noted before a stop could leave the file behind.
        const InterruptsDeferred deferred;
        fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ >= 0) slot_ = RemoveOnInterrupt(temp_.c_str());
    }
    if (fd_ < 0) {
        temp_.clear();
        return false;
    }
    if (::fchmod(fd_, mode) != 0) Fail(errno);
    return true;
}

std::FILE* FileReplacement::Stream() {
    if (stream_ == nullptr && fd_ >= 0) {
        stream_ = ::fdopen(fd_, "w+b");
        if (stream_ == nullptr) Fail(errno);
    }
    return stream_;
}

bool FileReplacement::Write(const void* bytes, std::size_t n) {
    if (fd_ < 0 || stream_ != nullptr) {
        Fail(EBADF);
        return false;
    }
    if (!ok_) return false;
    if (!WriteAllBytes(fd_, bytes, n)) Fail(errno);
    return ok_;
}

void FileReplacement::Fail(int error) {
    if (!ok_) return;
    ok_ = false;
    error_ = error;
}

// The old file's permissions, owner and group go to the new one: a file that
// an administrator shared with a group stays shared. Setting an owner or a
// group that the process may not give (EPERM; EINVAL for an owner this system
// does not map) leaves the job's own; the job goes on.
void FileReplacement::KeepTargetsAttributes() {
    struct stat old {};
    if (::stat(target_.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
    struct stat made {};
    if (::fstat(fd_, &made) != 0) {
        Fail(errno);
        return;
    }
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        bool given = ::fchown(fd_, old.st_uid, old.st_gid) == 0;
        if (!given && (errno == EPERM || errno == EINVAL) && made.st_gid != old.st_gid)
            given = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) == 0;
        if (!given && errno != EPERM && errno != EINVAL)
            LogF(10, "%s: owner and group not kept, errno %u", target_.c_str(), static_cast<unsigned>(errno));
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd_, old.st_mode & 0777) != 0) Fail(errno);
}

bool FileReplacement::Close(bool sync) {
    if (fd_ < 0) return false;
    if (stream_ != nullptr) {
        if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) Fail(errno);
    }
    if (ok_ && sync && ::fsync(fd_) != 0) Fail(errno);
    const int closed = stream_ != nullptr ? std::fclose(stream_) : ::close(fd_);
    if (closed != 0) Fail(errno);
    stream_ = nullptr;
    fd_ = -1;
    return ok_;
}

bool FileReplacement::LinkAs(const std::string& name) {
    if (fd_ >= 0 || temp_.empty() || !ok_) {
        errno = EBADF;
        return false;
    }
    const InterruptsDeferred deferred;
    if (!MoveToFreeName(temp_.c_str(), name.c_str())) return false;
    ForgetOnInterrupt(slot_);
    temp_.clear();
    return true;
}

bool MoveToFreeName(const char* from, const char* to) {
    const InterruptsDeferred deferred;
    if (::link(from, to) == 0) {
        ::unlink(from);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    const int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    if (::rename(from, to) == 0) return true;
    const int error = errno;
    ::unlink(to);
    errno = error;
    return false;
}

void RemoveStalePartFiles(const std::string& directory) {
    constexpr auto kStale = std::chrono::hours(24);
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return;
    const std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - kStale);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // The prefix and the six characters mkostemp puts in.
        if (name.size() != kPartPrefix.size() + 6 || !name.starts_with(kPartPrefix)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_mtime >= before)
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            LogF(50, "Part file %s%s left by a stopped job is removed", directory.c_str(), entry->d_name);
    }
    ::closedir(dir);
}

bool FileReplacement::Commit(bool sync) {
    if (fd_ < 0) return false;
    if (ok_) KeepTargetsAttributes();
    Close(sync);
    if (ok_) {
        const InterruptsDeferred deferred;
        if (::rename(temp_.c_str(), target_.c_str()) == 0) {
            ForgetOnInterrupt(slot_);
            temp_.clear();
        } else {
            Fail(errno);
        }
    }
    if (!ok_) Abandon();
    return ok_;
}

void FileReplacement::Abandon() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
    stream_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) {
        const InterruptsDeferred deferred;
        ::unlink(temp_.c_str());
        ForgetOnInterrupt(slot_);
        temp_.clear();
    }
}

bool NamesALink(const char* path) {
    struct stat st {};
    return path != nullptr && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool NameTheSameFile(const std::string& a, const std::string& b) {
    // The names first: another job may rename a new file over the name
    // between two stat calls, which would show one name as two files.
    std::error_code errorA;
    std::error_code errorB;
    const std::filesystem::path plainA = std::filesystem::weakly_canonical(a, errorA);
    const std::filesystem::path plainB = std::filesystem::weakly_canonical(b, errorB);
    if (!errorA && !errorB && plainA == plainB) return true;
    // Then the file itself: a hard link is another name of it.
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// The last element of a name: what follows its last separator.
std::string_view LastElement(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

// A check at a file's store, kept out of the reader's loop that calls it.
[[gnu::noinline]] bool NameTheSameFileAsAny(const std::string& name, std::span<const std::string> others) {
    std::filesystem::path plain;
    bool made = false;
    bool tried = false;
    for (const std::string& other : others) {
        if (other.empty()) continue;
        if (!tried) {
            std::error_code error;
            plain = std::filesystem::weakly_canonical(name, error);
            made = !error;
            tried = true;
        }
        struct stat st {};
        if (::stat(other.c_str(), &st) != 0) {
            // A missing other is no file to share, and made plain it ends in
            // its last element (but for "", "." and ".."): another than the
            // name's settles it.
            const std::string_view last = LastElement(other);
            const bool staysLast = last.size() > 2 || last.find_first_not_of('.') != std::string_view::npos;
            if (!made || (staysLast && LastElement(plain.native()) != last)) continue;
        }
        std::error_code error;
        if (made && std::filesystem::weakly_canonical(other, error) == plain && !error) return true;
        struct stat first {};
        if (::stat(name.c_str(), &first) == 0 && ::stat(other.c_str(), &st) == 0 && first.st_dev == st.st_dev &&
            first.st_ino == st.st_ino)
            return true;
    }
    return false;
}

bool ReplaceFileContent(const char* path, const void* bytes, std::size_t n) {
    if (path == nullptr || path[0] == '\0') return false;
    FileReplacement file;
    if (!file.Begin(path)) {
        LogF(10, "File %s could not be created, errno %u", path, static_cast<unsigned>(errno));
        return false;
    }
    file.Write(bytes, n);
    if (file.Commit()) return true;
    LogF(10, "File %s could not be written, errno %u", path, static_cast<unsigned>(file.Error()));
    return false;
}

char* CheckFileName(char* name, std::uint32_t start, const char* set, std::uint8_t star, char replacement) {
    if (name == nullptr) return name;
    if (set == nullptr) set = star == 1 ? ":\";,<>|\\/? *" : ":\";,<>|\\/? ";
    const std::size_t len = std::strlen(name);
    for (std::size_t i = start; i < len; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 32 || c > 127 || std::strchr(set, name[i]) != nullptr) name[i] = replacement;
    }
    return name;
}

std::uint32_t SearchUniqueFileName(char* name, std::size_t size, std::uint32_t start, std::uint8_t keepExtension,
                                   char separator) {
    if (name == nullptr || size == 0) return start;
    const std::size_t lengthAtCall = strnlen(name, size - 1);
    name[lengthAtCall] = '\0';
    std::uint32_t n = start;
    while (FILEEXISTS(name)) {
        if (n >= kLastUniqueNumber) {
            LogF(10, "SearchUniqueFileName() no free name up to number %u: %s", n, name);
            return n;
        }
        ++n;
        char suffix[6];
        sprintf_s(suffix, sizeof suffix, "%c%u", separator, n);
        // The extension and an earlier suffix are looked for in the file's own
        // name only, so a '.' or separator in a directory never moves the file
        // into another directory.
        char* fileName = GetFileNameOutOfFullPath(name);
        char* dot = keepExtension == 1 ? std::strrchr(fileName, '.') : nullptr;
        if (dot == nullptr) {
            name[lengthAtCall] = '\0';
            strcat_s(name, size, suffix);
        } else {
            const std::string extension(dot);
            char* cut = dot;
            for (char* q = dot; q > fileName;) {
                if (*--q == separator) {
                    if (ts_atoi(q + 1) > 0) cut = q;
                    break;
                }
            }
            *cut = '\0';
            strcat_s(name, size, suffix);
            if (name[0] != '\0') strcat_s(name, size, extension.c_str());
        }
        // A name that no longer fits was emptied by the bounded append (and
        // logged); an empty name cannot be created, which is safer than a
        // stray name made of the extension alone.
        if (name[0] == '\0') return n;
    }
    return n;
}

bool CopyFileToDescriptor(const char* sourceName, int destination, const char* destinationName,
                          unsigned long count) {
    if (sourceName == nullptr || sourceName[0] == '\0' || destination < 0 || destinationName == nullptr) return false;
    LogF(101, "MyCopyFile(%i, %c, %lu)", -1, '0', count);
    LogF(101, "  from: %s", sourceName);
    LogF(101, "  to  : %s", destinationName);
    const int source = ::open(sourceName, O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        LogF(10, "  Open read error %s errno %u", sourceName, static_cast<unsigned>(errno));
        return false;
    }
    FdCloser ownSource(source);
    return CopyBytes(source, destination, count, destinationName);
}

}  // namespace qor
