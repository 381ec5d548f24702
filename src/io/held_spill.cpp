#include "io/held_spill.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/base_fields.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "io/input_reader_parts.h"
#include "io/input_road_stages.h"

namespace qor {

namespace {

// A job or an emulation's output of up to this size never touches the disk:
// the temporary file costs its pages' copy in, their read back and their
// freeing at the end, which fresh memory spares; the peak stays far below
// the 64 MB a print queue gives a job.
constexpr std::uint64_t kDefaultHeldInMemory = std::uint64_t{16} << 20;
// Added bytes are written in whole pieces of this size, each at an offset
// that is a multiple of it: on this kind of machine a write call costs more
// than the copy of its bytes, and the page cache keeps such pieces in large
// folios, which cost less to fill and to free than pages one at a time
// (100 MB written in pieces of 124 KB took a tenth longer, its removal a
// quarter).
constexpr std::uint32_t kWritePiece = 128 * 1024;
constexpr std::uint32_t kLargestAdd = 65536;
// Room behind the bytes a caller puts: a reader may end its output with
// zero bytes beyond it.
constexpr std::uint32_t kSpare = 4;
// Less than a piece waits, and then at most one addition with its spare.
constexpr std::uint32_t kPendingSize = kWritePiece + kLargestAdd + kSpare;
// The mapping holds the memory ceiling and this much more: the holding stops
// soon after the ceiling (the held bytes count against it).
constexpr std::uint64_t kRoomBeyondCeiling = std::uint64_t{64} << 20;

using Spill = HeldSpillState::Spill;

HeldSpillState& Held() { return JobInputStages().heldSpill; }

std::uint64_t LimitFromEnvironment() {
    const char* value = std::getenv("QOR_HELD_MEMORY");
    std::uint64_t n = 0;
    if (value == nullptr) return kDefaultHeldInMemory;
    const char* last = value + std::strlen(value);
    const auto [end, error] = std::from_chars(value, last, n);
    return error == std::errc() && end == last ? n : kDefaultHeldInMemory;
}

std::uint64_t PageSize() {
    static const std::uint64_t page = [] {
        const long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::uint64_t>(n) : std::uint64_t{4096};
    }();
    return page;
}

std::uint64_t PageCeil(std::uint64_t n) { return (n + PageSize() - 1) / PageSize() * PageSize(); }

std::string SpillDirectory() {
    std::string directory;
    if (!WorkingDirectory.empty()) {
        directory = WorkingDirectory.c_str();
    } else if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] != '\0') {
        directory = tmp;
    } else {
        directory = "/tmp";
    }
    if (directory.back() != '/') directory += '/';
    return directory;
}

// A file that has no name from the start where the file system allows it,
// otherwise a name removed at once: either way nothing is left behind, however
// the process ends. -1 with errno set when none can be made.
int MakeNamelessFile(const std::string& directory) {
#ifdef O_TMPFILE
    const int nameless = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (nameless >= 0) return nameless;
#endif
    std::string name = directory + "qor-held-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::unlink(name.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Maps the file, room bytes between two pages that cannot be read.
bool MapSpill(Spill& s) {
    const std::uint64_t page = PageSize();
    s.room = PageCeil(static_cast<std::uint64_t>(MaxHeap()) + kRoomBeyondCeiling);
    s.reservationLength = static_cast<std::size_t>(s.room + 2 * page);
    void* reserved = ::mmap(nullptr, s.reservationLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return false;
    auto* base = static_cast<std::uint8_t*>(reserved) + page;
    // Private: the command scan may zero bytes of a held chunk in place.
    if (::mmap(base, static_cast<std::size_t>(s.room), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_NORESERVE,
               s.fd, 0) == MAP_FAILED) {
        const int error = errno;
        ::munmap(reserved, s.reservationLength);
        errno = error;
        return false;
    }
    s.reservation = static_cast<std::uint8_t*>(reserved);
    s.base = base;
    GuardHeldSpillMapping(s.base, static_cast<std::size_t>(s.room));
    return true;
}

// Memory in place of the file's pages up to limit (from memoryEnd on).
bool MemoryUpTo(Spill& s, std::uint64_t limit) {
    const std::uint64_t to = PageCeil(limit);
    if (to <= s.memoryEnd) return true;
    if (::mmap(s.base + s.memoryEnd, static_cast<std::size_t>(to - s.memoryEnd), PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        return false;
    s.memoryEnd = to;
    return true;
}

// A write failed: the bytes that wait stay where the held chunks see them, in
// memory, and the file takes nothing more.
void KeepPendingInMemory(Spill& s, int error) {
    LogF(10, "The held job's temporary file in %s cannot be written (errno %d: %s): the job is held no further",
         s.directory.c_str(), error, std::strerror(error));
    s.failed = true;
    const std::uint64_t from = s.written / PageSize() * PageSize();
    // The bytes of the first page that are in the file already.
    std::vector<std::uint8_t> head(static_cast<std::size_t>(s.written - from));
    if (!head.empty()) {
        const int failure = ReadFileBytes(s.fd, head.data(), static_cast<std::uint32_t>(head.size()), from, nullptr);
        if (failure != 0) NoteHeldSpillReadFailure(failure);
    }
    s.memoryEnd = from;
    if (!MemoryUpTo(s, s.end)) {
        LogF(10, "The held job's last %llu bytes are kept apart: no memory for them at their place",
             static_cast<unsigned long long>(s.end - s.written));
        s.pendingOnly = true;
        return;
    }
    s.memoryFrom = from;
    if (!head.empty()) std::memcpy(s.base + from, head.data(), head.size());
    if (s.end > s.written) std::memcpy(s.base + s.written, s.pending.data(), static_cast<std::size_t>(s.end - s.written));
}

// Writes the whole pieces that wait, or with all every byte that waits.
bool WritePending(Spill& s, bool all) {
    const std::uint64_t waiting = s.end - s.written;
    const std::uint64_t n = all ? waiting : waiting / kWritePiece * kWritePiece;
    if (n == 0) return true;
    if (!WriteAllBytes(s.fd, s.pending.data(), static_cast<std::size_t>(n))) {
        KeepPendingInMemory(s, errno);
        return false;
    }
    s.written += n;
    std::memmove(s.pending.data(), s.pending.data() + n, static_cast<std::size_t>(waiting - n));
    return true;
}

}  // namespace

std::uint64_t HeldInMemoryLimit() {
    if (!Held().limit) Held().limit = LimitFromEnvironment();
    return *Held().limit;
}

void SetHeldInMemoryLimit(std::uint64_t bytes) {
    if (bytes != 0) Held().limit = bytes;
    else Held().limit.reset();
}

std::uint8_t* HeldSpillRoom(std::uint32_t n) {
    Spill& s = Held().spill;
    if (!s.tried) {
        s.tried = true;
        s.directory = SpillDirectory();
        s.fd = ParseStruct != nullptr ? MakeNamelessFile(s.directory) : -1;
        if (s.fd < 0 || !MapSpill(s)) {
            const int error = errno;
            LogF(10, "The held job cannot be kept in a temporary file in %s (errno %d: %s): it is held no further",
                 s.directory.c_str(), error, std::strerror(error));
            if (s.fd >= 0) ::close(s.fd);
            s.fd = -1;
            s.failed = true;
            return nullptr;
        }
        s.pending.resize(kPendingSize);
        LogF(50, "The held job goes on in a temporary file in %s", s.directory.c_str());
    }
    if (s.base == nullptr || s.complete || n == 0 || n > kLargestAdd || s.end + n + kSpare > s.room) return nullptr;
    // A failure here keeps what waits in memory; the bytes follow them there.
    if (!s.failed && s.end - s.written >= kWritePiece) WritePending(s, false);
    if (!s.failed) return s.pending.data() + (s.end - s.written);
    if (s.pendingOnly || !MemoryUpTo(s, s.end + n + kSpare)) return nullptr;
    return s.base + s.end;
}

std::uint8_t* SpillHeldBytes(std::uint32_t n) {
    Spill& s = Held().spill;
    std::uint8_t* at = s.base + s.end;
    s.end += n;
    return at;
}

bool HeldSpillFailed() { return Held().spill.failed; }

void CompleteHeldSpill() {
    Spill& s = Held().spill;
    if (s.base == nullptr || s.complete) return;
    s.complete = true;
    if (!s.failed) WritePending(s, true);
    if (!s.pendingOnly) s.pending = {};
}

const std::uint8_t* SpilledBytes(const std::uint8_t* at, std::uint32_t n) {
    Spill& s = Held().spill;
    if (s.base == nullptr || at < s.base || at >= s.base + s.room) return nullptr;
    const auto offset = static_cast<std::uint64_t>(at - s.base);
    // Memory (what a failed write left), or pages of the file, read in place:
    // only a block larger than the window comes here so.
    if (n == 0 || offset + n > s.memoryFrom || (n > FileWindow::kSize && offset + n <= s.written)) return at;
    if (offset + n <= s.written) {
        int failure = 0;
        const std::uint8_t* bytes = s.window.Read(s.fd, offset, n, s.written, failure);
        if (failure != 0) NoteHeldSpillReadFailure(failure);
        return bytes;
    }
    if (offset >= s.written && offset + n <= s.end) return s.pending.data() + (offset - s.written);
    if (offset + n > s.end || n > FileWindow::kSize) return at;
    // Across the end of what is written: put together.
    std::uint8_t* into = s.window.Fill(offset, n);
    const auto head = static_cast<std::uint32_t>(s.written - offset);
    std::uint32_t got = 0;
    const int failure = ReadFileBytes(s.fd, into, head, offset, &got);
    if (failure != 0) {
        std::memset(into + got, 0, head - got);
        NoteHeldSpillReadFailure(failure);
    }
    std::memcpy(into + head, s.pending.data(), n - head);
    return into;
}

void ReleaseHeldSpill() {
    Spill& s = Held().spill;
    if (s.reservation != nullptr) {
        GuardHeldSpillMapping(nullptr, 0);
        ::munmap(s.reservation, s.reservationLength);
    }
    if (s.fd >= 0) ::close(s.fd);
    s = Spill{};
}

}  // namespace qor
