// Own file helpers.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

struct iovec;

namespace qor {

// The one write-all of the program: writes all n bytes to the descriptor,
// going on after short writes, interrupted calls and a descriptor that is not
// ready yet (it waits for it). false, with errno set, when the descriptor
// refuses bytes (a write that stores nothing counts as EIO; a closed pipe is
// EPIPE, never a signal). The caller logs and reports the failure.
bool WriteAllBytes(int fd, const void* bytes, std::size_t n);
// The same for the parts in order, in as few calls as the system takes. The
// parts are changed on the way (what is written drops out of them).
bool WriteAllParts(int fd, iovec* parts, int count);

// 1 when the file can be opened for reading, else 0.
int FILEEXISTS(const char* path);

// A file that could not be opened a moment ago. A job that looks for the
// same missing file many times a second (settings read again at every reset
// of the stream) then asks the system once in kRecheck: each look is a
// system call, dearer than converting a command. A file that another job
// makes meanwhile is found at the first look after that, as if it had been
// made that much later; the job's own writes to the file forget the memo.
class MissingFileMemo {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRecheck{100};
    // True when the file of that path was noted missing less than kRecheck ago.
    bool StillMissing(std::string_view path, Clock::time_point now = Clock::now()) const {
        return set_ && now - at_ < kRecheck && now >= at_ && path == path_;
    }
    void NoteMissing(std::string_view path, Clock::time_point now = Clock::now()) {
        path_.assign(path);
        at_ = now;
        set_ = true;
    }
    void Forget() { set_ = false; }
    // Forgets and gives back the room of the path (which Forget keeps for
    // the next note).
    void Drop() {
        set_ = false;
        std::string().swap(path_);
    }
    // Whether it holds no memory of its own (a path forgotten still does).
    bool HoldsNothing() const { return !set_ && path_.capacity() <= std::string().capacity(); }

private:
    std::string path_;
    Clock::time_point at_{};
    bool set_ = false;
};

// The same for up to N files at once, the oldest note giving way to a new
// one: a job that calls a few macros no file holds looks for each of them.
template <std::size_t N>
class MissingFilesMemo {
public:
    using Clock = MissingFileMemo::Clock;
    bool StillMissing(std::string_view path, Clock::time_point now = Clock::now()) const {
        for (const MissingFileMemo& note : notes_)
            if (note.StillMissing(path, now)) return true;
        return false;
    }
    void NoteMissing(std::string_view path, Clock::time_point now = Clock::now()) {
        notes_[next_].NoteMissing(path, now);
        next_ = (next_ + 1) % N;
    }
    void Forget() {
        for (MissingFileMemo& note : notes_) note.Forget();
    }
    void Drop() {
        for (MissingFileMemo& note : notes_) note.Drop();
        next_ = 0;
    }
    bool HoldsNothing() const {
        for (const MissingFileMemo& note : notes_)
            if (!note.HoldsNothing()) return false;
        return true;
    }

private:
    std::array<MissingFileMemo, N> notes_{};
    std::size_t next_ = 0;
};

// Appends count bytes (0: the text's length) and, with lineFeed 1, a line feed.
// 1 on success, 0 when the file cannot be opened or written.
int AddStringToFile(const char* path, const char* bytes, std::uint32_t count, std::uint8_t lineFeed);
// Creates or truncates the file for reading and writing and returns the open
// stream, or null. New files get mode 0600; an existing file keeps its mode; a
// symbolic link is never followed.
std::FILE* LJ_EraseFile(const char* path);

// A file written whole: its bytes go to a temporary file beside the target
// (the target's name and six random characters), which replaces the target
// only at Commit, when every byte was written; so a failed or short write
// never leaves a cut file and the old file stays as it was. The new file
// keeps the old one's permissions, and its owner and group as far as the
// process may set them; a rename replaces the name, so another hard link of
// the old file keeps the old content. While it is written, a signal that
// stops the job removes it (interrupt_cleanup.h); what is not committed is
// removed when the object goes.
//
// A file that must never replace one (an archive) is begun as a part file
// and, closed with Close, takes a name no file has with LinkAs.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement() { Abandon(); }
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&& other) noexcept;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    enum class TempName { kBesideTarget, kPartFile };
    // Creates the temporary file (never through a symbolic link) with the
    // mode: beside the target, or as a part file (kPartPrefix and six random
    // characters in the target's directory: a name only qor makes, which
    // RemoveStalePartFiles may clear when a killed job left it). False, with
    // errno set, when it cannot be created.
    bool Begin(const std::string& target, mode_t mode = 0600, TempName name = TempName::kBesideTarget);
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // A buffered stream on the temporary file, made at the first call; it is
    // closed by Commit or Abandon, never by the caller.
    std::FILE* Stream();
    // Writes through the one write-all; a failure is kept for Commit.
    bool Write(const void* bytes, std::size_t n);
    // Flushes, syncs (with sync), closes and renames over the target. False
    // when a write or any of these steps failed: the temporary file is then
    // removed and the target stays as it was. The caller logs.
    bool Commit(bool sync = true);
    // Flushes, syncs (with sync) and closes the temporary file, which stays
    // for LinkAs (and is removed if the job is stopped). False when a write or
    // one of these steps failed; the caller logs and abandons it.
    bool Close(bool sync = true);
    // After Close: the closed file takes the name only when no file has it
    // (a hard link, which fails on a taken name as an exclusive creation
    // does), and its temporary name goes. False with errno EEXIST when the
    // name is taken (the file stays for another name), or another error.
    bool LinkAs(const std::string& name);
    // Removes the temporary file; the target stays as it was.
    void Abandon();
    // The system error of the first failure (0: none).
    int Error() const { return error_; }
    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }

private:
    void Fail(int error);
    void KeepTargetsAttributes();
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    int slot_ = -1;  // the temporary file's slot in the interrupt table
    bool ok_ = true;
    int error_ = 0;
};

// The start of a part file's name (FileReplacement::TempName::kPartFile).
inline constexpr std::string_view kPartPrefix = ".qor-part.";
// Removes, from the directory, part files that have not changed for a day:
// what a job killed outright (SIGKILL) left of a file it was writing.
void RemoveStalePartFiles(const std::string& directory);

// Gives the file from the name to only when no file has it, and takes its old
// name away: a hard link, which fails on a taken name as an exclusive creation
// does (where the file system has no hard links, an empty file made
// exclusively, with from renamed over it), then the old name removed. Signals
// that stop the job wait for the step. False, errno EEXIST, when to is taken.
bool MoveToFreeName(const char* from, const char* to);

// True when the name is a symbolic link (a file written in its place would
// replace the link, which some writers refuse).
bool NamesALink(const char* path);

// Whether the two names lead to one file: the same file when both exist,
// else the same path once made absolute and plain (".." and links resolved
// as far as they exist).
bool NameTheSameFile(const std::string& a, const std::string& b);
// Whether the name leads to the same file as any of the others (empty ones
// left out), as NameTheSameFile tells it for each. The name is made plain
// once; an other that does not exist ends, made plain, in its own last
// element, so where that differs from the name's it is told apart by one
// look at it instead of a look at every directory above it.
bool NameTheSameFileAsAny(const std::string& name, std::span<const std::string> others);

// Writes the bytes as the whole new content of the file through a
// FileReplacement, synced to the disk before the rename. false on failure,
// logged at level 10.
bool ReplaceFileContent(const char* path, const void* bytes, std::size_t n);
// From index start on, every character of the set, and every byte below 32 or
// above 127, becomes the replacement. Without a set: colon, double quote,
// semicolon, comma, '<', '>', '|', backslash, slash, '?' and blank, and '*'
// when star is 1. The characters before start (a directory part) stay.
// Returns the name.
char* CheckFileName(char* name, std::uint32_t start, const char* set, std::uint8_t star, char replacement);
// While a file of the name exists, numbers the name (separator and number; with
// keepExtension before the extension) counting up from start. Returns the last
// number used. Gives up, logged at level 10, with the name of number 9,999.
std::uint32_t SearchUniqueFileName(char* name, std::size_t size, std::uint32_t start, std::uint8_t keepExtension,
                                   char separator);
// Copies the file sourceName, all of it or at most count bytes, into the open
// descriptor of the file destinationName (one the caller made as it must be
// made). True when every byte was written, else false (logged at level 10).
bool CopyFileToDescriptor(const char* sourceName, int destination, const char* destinationName,
                          unsigned long count);

}  // namespace qor
