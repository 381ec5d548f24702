#include "io/port_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_helpers.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/interrupt_cleanup.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/io_fields.h"

namespace qor {

namespace {

// Numbers tried after a name that is taken; the unique-name helper stops at
// the same bound.
constexpr std::uint32_t kLastUniqueNumber = 9999;

std::uint32_t NextSerial() {
    static std::uint32_t serial = 0;
    return ++serial;
}

bool IsArchive(std::uint32_t type) { return type == INARCHIVE || type == OUTARCHIVE; }

char UniqueChar() {
    return Commands != nullptr && UniqueFileNameChar() ? UniqueFileNameChar() : '_';
}
char IllegalChar() {
    return Commands != nullptr && IllegalCharInFileName() ? IllegalCharInFileName() : '_';
}

// Creates the file new and exclusively (mode 0600, never through a symbolic
// link). When the name is taken, the separator and the next number are
// appended to base until a free name is found; counter keeps the last number
// used and name the name created. -1 with errno set on failure.
int CreateExclusive(Text255& name, const std::string& base, std::uint32_t& counter, int accessMode) {
    for (;;) {
        int fd = ::open(name.c_str(), accessMode | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
        if (counter >= kLastUniqueNumber) {
            LogF(10, "No free file name up to number %u: %s", counter, base.c_str());
            errno = EEXIST;
            return -1;
        }
        ++counter;
        Text<16> suffix;
        suffix.format("%c%u", UniqueChar(), counter);
        name = base.c_str();
        name += suffix;
        if (name.empty()) {  // too long: the bounded append emptied it (and logged)
            errno = ENAMETOOLONG;
            return -1;
        }
    }
}

// A new input archive or port starts with what the job has already read, so
// that it holds the whole input.
void WriteAlreadyReadInput(PortStruct* port) {
    if (Commands == nullptr || ParseStruct == nullptr) return;
    for (DataBuffer* d = IoParse().HeldJobChunks; d != nullptr; d = d->Next) {
        if (!WritePortFile(port, HeldChunkBytes(d), d->HeapLen)) return;
    }
    if (IoCommands().SearchHitBlock != nullptr &&
        !WritePortFile(port, IoCommands().SearchHitBlock, IoCommands().SearchHitBlockLen))
        return;
    std::uint32_t queued = IoCommands().Search_ReplaceStrgLen;
    if (queued > sizeof IoCommands().Search_ReplaceStrg) queued = sizeof IoCommands().Search_ReplaceStrg;
    if (!WritePortFile(port, IoCommands().Search_ReplaceStrg, queued)) return;
    // A port of a configuration-block job does not get the bytes behind the block.
    if (port->Type == INPORT && IoParse().JobLanguageCode == 10) return;
    if (IoCommands().Search_ReplaceRestBuffer != nullptr)
        WritePortFile(port, IoCommands().Search_ReplaceRestBuffer, IoCommands().Search_ReplaceRestBufferLen);
}

// An archive that missed bytes of the job: removed, or, when it was reopened
// to be appended to, cut back to what it held before.
void DropIncompleteArchive(PortStruct* port) {
    port->Pending.Abandon();
    const char* path = port->Path.c_str();
    if (port->ReopenedLength < 0) {
        const InterruptsDeferred deferred;
        if (::unlink(path) == 0) {
            LogF(10, "Archive %s: a write failed, the incomplete file is removed", path);
        } else {
            LogF(10, "Archive %s: a write failed, the incomplete file cannot be removed, errno %u", path,
                 static_cast<unsigned>(errno));
        }
        ForgetOnInterrupt(port->NameSlot);
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::ftruncate(fd, port->ReopenedLength) == 0) {
        LogF(10, "Archive %s: a write failed, cut back to the %lld bytes it held before", path,
             static_cast<long long>(port->ReopenedLength));
    } else {
        LogF(10, "Archive %s: a write failed, the file cannot be cut back, errno %u", path,
             static_cast<unsigned>(errno));
    }
    if (fd >= 0) ::close(fd);
}

// Keeps the archive's name with an empty file (made by make, which returns
// its descriptor or -1), noted at once in slot so a stop never leaves it.
template <typename Make>
bool KeepArchiveName(const Text255& path, std::int32_t& slot, Make make) {
    const InterruptsDeferred deferred;
    const int fd = path.empty() ? -1 : make();
    if (fd < 0) return false;
    ::close(fd);
    slot = RemoveOnInterrupt(path.c_str());
    return true;
}

// Starts writing an archive whose name the empty file at its path keeps (its
// slot): into a temporary file beside it. False, with the name given up, when
// the temporary file cannot be had.
bool StartArchiveBeside(const Text255& path, FileReplacement& pending, std::int32_t& slot) {
    if (pending.Begin(path.c_str()) && pending.Stream() != nullptr) return true;
    const int error = errno;
    pending.Abandon();
    {
        const InterruptsDeferred deferred;
        ::unlink(path.c_str());
        ForgetOnInterrupt(slot);
    }
    errno = error;
    return false;
}

// The archive's bytes take its name: the temporary file is renamed over the
// empty file that kept it. A write that failed, here or before, leaves the
// record marked and the name to DropIncompleteArchive.
void PublishArchive(PortStruct* port) {
    port->File = nullptr;
    if (port->WriteFailed != 0) {
        port->Pending.Abandon();
        return;
    }
    const InterruptsDeferred deferred;
    if (port->Pending.Commit(false)) {
        ForgetOnInterrupt(port->NameSlot);
    } else {
        LogF(10, "Close error %s errno %u", port->Path.c_str(), static_cast<unsigned>(port->Pending.Error()));
        port->WriteFailed = 1;
    }
}

// Closes the record's file: an archive being written takes its name, a
// reopened one is whole again as it stands.
void CloseFile(PortStruct* port) {
    if (port->Pending.IsOpen()) {
        PublishArchive(port);
        return;
    }
    if (port->File != nullptr) {
        if (std::fclose(port->File) != 0) {
            LogF(10, "Close error %s errno %u", port->Path.c_str(), static_cast<unsigned>(errno));
            port->WriteFailed = 1;
        }
        port->File = nullptr;
    }
    ForgetOnInterrupt(port->CutBackSlot);
}

// Copies all of the source to the destination. False on any short write.
bool CopyAll(int from, int to) {
    static constexpr std::size_t kBlock = 32768;
    std::uint8_t* buffer = static_cast<std::uint8_t*>(ts_malloc(kBlock));
    if (buffer == nullptr) {
        DebugInLogFile("Malloc Error CopyArchive", 10);
        return false;
    }
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(from, buffer, kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAllBytes(to, buffer, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    if (!ok) LogF(10, "Copy of archive failed errno %u", static_cast<unsigned>(errno));
    ts_free(buffer);
    return ok;
}

// The final name of an archive; base is the name before it was made unique.
void BuildFinalName(char* path, std::size_t size, const char* pattern, PortStruct* port, std::string* base) {
    LogF(101, "GetOutputFileNameFromArchiveDes(%s)", pattern);
    const char* name = GetFileNameOutOfFullPath(path);
    const std::uint32_t dirLength = static_cast<std::uint32_t>(name - path);
    path[dirLength] = '\0';

    Text510 expanded;
    expanded = pattern;
    ReplaceVariablesInFileName(expanded.data(), static_cast<std::uint32_t>(expanded.capacity()));
    strcat_s(path, size, expanded.c_str());
    // The pattern names a file in the archive's directory, never a subdirectory.
    CheckFileName(path, dirLength, nullptr, 1, IllegalChar());
    if (base != nullptr) *base = path;
    if (ParseStruct == nullptr || IoParse().OUTARCHIVEPOSTALOPTIMIZED == 0) {
        std::uint32_t start = port != nullptr ? port->UniqueCounter : 0;
        std::uint32_t last = SearchUniqueFileName(path, size, start, 0, UniqueChar());
        if (port != nullptr) port->UniqueCounter = last;
    }
    if (std::strlen(path) + 40 < 255) {
        LogF(101, "Exit GetOutputFileNameFromArchiveDes(%s)", path);
    } else {
        DebugInLogFile("Exit GetOutputFileNameFromArchiveDes()", 101);
    }
}

// Appends a closed archive to the collection of its final name, one job at a
// time under the collection's lock; a copy that fails or is stopped is taken
// out again, so the collection never keeps part of an archive.
bool AppendArchiveToCollection(PortStruct* port, const Text255& final) {
    int from = ::open(port->Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) {
        LogF(10, "  Open read error %s errno %u", port->Path.c_str(), static_cast<unsigned>(errno));
        return false;
    }
    const int to = ::open(final.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) {
        LogF(10, "MyCopyFile() Open write error errno %u  len:%i", static_cast<unsigned>(errno),
             static_cast<int>(final.size()));
        ::close(from);
        return false;
    }
    bool ok = false;
    switch (LockWholeFile(to, final.c_str())) {
        case LockOutcome::kLocked: {
            const off_t start = ::lseek(to, 0, SEEK_END);
            std::int32_t slot = start >= 0 ? CutBackOnInterrupt(to, start) : -1;
            ok = start >= 0 && CopyAll(from, to);
            if (!ok && start >= 0 && ::ftruncate(to, start) != 0)
                LogF(10, "Partial copy left in %s errno %u", final.c_str(), static_cast<unsigned>(errno));
            ForgetOnInterrupt(slot);
            break;
        }
        case LockOutcome::kTimedOut:  // not returned: the job ends when its wait runs out
        case LockOutcome::kFailed:
            WarnLockUnavailable(final.c_str(), errno, "the archive is not added to it and keeps its own name");
            break;
    }
    if (::close(to) != 0) ok = false;
    ::close(from);
    return ok;
}

// Gives a closed archive its final name in the same directory: a new name of
// its own is taken (the next number while one is taken) and the archive
// renamed onto it, so the final name never holds part of an archive.
bool MoveArchiveToFinalName(PortStruct* port, Text255& final, const std::string& base) {
    std::uint32_t counter = port->UniqueCounter;
    std::int32_t slot = -1;
    const bool kept = KeepArchiveName(final, slot, [&] { return CreateExclusive(final, base, counter, O_WRONLY); });
    port->UniqueCounter = counter;
    if (!kept) {
        LogF(10, "MyCopyFile() Open write error errno %u  len:%i", static_cast<unsigned>(errno),
             static_cast<int>(final.size()));
        return false;
    }
    const InterruptsDeferred deferred;
    const bool ok = ::rename(port->Path.c_str(), final.c_str()) == 0;
    if (!ok) {
        LogF(10, "Rename of %s failed errno %u", port->Path.c_str(), static_cast<unsigned>(errno));
        ::unlink(final.c_str());
    }
    ForgetOnInterrupt(slot);
    return ok;
}

}  // namespace

bool ReplaceVariablesInCommand(char* command, std::uint32_t size, bool convertEscapes) {
    SubstitutionOptions options;
    options.quoteMode = 1;
    options.programPath = true;
    if (char* last = std::strrchr(command, ';'); last != nullptr && StartsNoCase(last, ";OFF")) {
        *last = '\0';
        options.quoteMode = 2;
    }
    // Escapes become bytes before the values go in, so that a value's text
    // can never become a quote.
    if (convertEscapes && std::strstr(command, "UNICODE(") == nullptr) ConvertFromHexToAscii(0, command);
    return !ReplaceVariables(command, size, options).cut;
}

bool WritePortFile(PortStruct* port, const void* bytes, std::size_t length) {
    if (port == nullptr || port->File == nullptr) return false;
    if (length == 0 || bytes == nullptr) return true;
    if (std::fwrite(bytes, 1, length, port->File) == length) return true;
    LogF(10, "Write error %s errno %u", port->Path.c_str(), static_cast<unsigned>(errno));
    port->WriteFailed = 1;
    return false;
}

PortStruct* AddRecordToPortStruct(const char* name, std::uint32_t type) {
    if (name == nullptr || std::strlen(name) > 254 || Commands == nullptr) return nullptr;
    DebugInLogFile("Archive/Debug/Port/Call: opened/created:", 50);
    DebugInLogFile(name, 50);
    PortStruct* port = ts_create<PortStruct>();
    if (port == nullptr) {
        DebugInLogFile("Malloc Error AddRecordToPortStruct", 10);
        return nullptr;
    }
    port->Path = name;
    // ";NOW" belongs to command lines: the variables are replaced at once. A
    // name that comes out of a file path never changes here.
    if ((type & kCallPortTypes) != 0) {
        char* lastSemicolon = std::strrchr(port->Path.data(), ';');
        if (lastSemicolon != nullptr && StartsNoCase(lastSemicolon, ";NOW")) {
            *lastSemicolon = '\0';
            if (!ReplaceVariablesInCommand(port->Path.data(), static_cast<std::uint32_t>(port->Path.capacity()),
                                           false)) {
                LogF(10, "Call: command line too long once its variables are in, not run: %.180s", port->Path.c_str());
                ts_destroy(port);
                return nullptr;
            }
            port->VariablesReplaced = 1;
        }
    }
    port->Type = type;
    port->Serial = NextSerial();
    port->Next = IoCommands().PortList;
    IoCommands().PortList = port;
    return port;
}

PortStruct* OpenArchiveFile(const char* value, std::uint32_t type, std::uint8_t withoutDate) {
    if (value == nullptr || Commands == nullptr) return nullptr;
    std::string_view whole(value);
    std::size_t semicolon = whole.find(';');
    std::string directory(whole.substr(0, semicolon));
    std::string pattern =
        semicolon == std::string_view::npos ? std::string() : std::string(whole.substr(semicolon + 1));

    Text255 path;
    if (IsArchive(type)) {
        if (directory.empty() || directory.back() != '/') directory += '/';
        const Text255& jobName = type == INARCHIVE ? InputFileName() : OutputFileName();
        const char* fileName = jobName.empty() ? "1_1" : GetFileNameOutOfFullPath(jobName.c_str());
        path = directory.c_str();
        path += fileName;
    } else {
        path = directory.c_str();
    }

    ReplaceVariablesInFileName(path.data(), static_cast<std::uint32_t>(path.capacity()));
    // Doubled slashes become one (after the first character).
    std::string reduced(path.c_str());
    for (std::size_t i = 1; i + 1 < reduced.size();) {
        if (reduced[i] == '/' && reduced[i + 1] == '/') reduced.erase(i + 1, 1);
        else ++i;
    }
    path = reduced.c_str();

    if (IsArchive(type) && withoutDate == 0) AddTimeToString(path.data(), path.capacity(), 1, 0);
    const std::string base(path.c_str());
    std::uint32_t counter = 0;
    if (IsArchive(type) && !pattern.empty())
        counter = SearchUniqueFileName(path.data(), path.capacity(), 0, 0, UniqueChar());

    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if (p->Type == type && EqualNoCase(p->Path, path)) return p;
    }

    std::FILE* file = nullptr;
    FileReplacement pending;
    std::int32_t nameSlot = -1;
    if (IsArchive(type)) {
        // An archive is always a file of its own: a name that is taken gets
        // the next number, so two jobs never write into one archive. The name
        // is kept by an empty file while the archive is written beside it.
        if (KeepArchiveName(path, nameSlot, [&] { return CreateExclusive(path, base, counter, O_WRONLY); }) &&
            StartArchiveBeside(path, pending, nameSlot))
            file = pending.Stream();
    } else {
        file = LJ_EraseFile(path.c_str());
    }
    if (file == nullptr) {
        LogF(10, "creation failed: %s errno %u", path.c_str(), static_cast<unsigned>(errno));
        return nullptr;
    }

    PortStruct* port = AddRecordToPortStruct(path.c_str(), type);
    if (port == nullptr) {
        if (IsArchive(type)) {
            pending.Abandon();
            const InterruptsDeferred deferred;
            ::unlink(path.c_str());
            ForgetOnInterrupt(nameSlot);
        } else {
            std::fclose(file);
        }
        return nullptr;
    }
    port->Pending = std::move(pending);
    port->NameSlot = nameSlot;
    port->File = file;
    if (IsArchive(type)) AddChangeVariable(0, "#LAST_ARCHIVE_FILE#", path.c_str(), kKindVariable, 0);
    Text510 outName;
    outName = pattern.c_str();
    ConvertFromHexToAscii(0, outName.data());
    port->OutFileName = outName.c_str();

    if ((type & kInputPortTypes) != 0) WriteAlreadyReadInput(port);
    return port;
}

char* GetOutputFileNameFromArchiveDes(char* path, std::size_t size, const char* pattern, PortStruct* port) {
    if (path == nullptr || size == 0) return path;
    BuildFinalName(path, size, pattern != nullptr ? pattern : "", port, nullptr);
    return path;
}

void CloseRenameArchiveFile(PortStruct* port) {
    if (port == nullptr) return;
    LogF(101, "CloseRenameArchiveFile(%s)", port->Path.c_str());
    CloseFile(port);
    if (IsArchive(port->Type) && port->WriteFailed != 0) {
        // Neither under its first name nor under a final one may it claim to
        // hold the job.
        DropIncompleteArchive(port);
        return;
    }
    if (!IsArchive(port->Type) || port->OutFileName.empty()) return;

    Text255 final;
    final = port->Path.c_str();
    std::string base;
    BuildFinalName(final.data(), final.capacity(), port->OutFileName.c_str(), port, &base);
    const bool collect = ParseStruct != nullptr && IoParse().OUTARCHIVEPOSTALOPTIMIZED != 0;
    if (!final.empty() && collect && AppendArchiveToCollection(port, final)) {
        if (::unlink(port->Path.c_str()) != 0)
            LogF(10, "Could not remove %s errno %u", port->Path.c_str(), static_cast<unsigned>(errno));
        return;
    }
    if (!final.empty() && !collect && MoveArchiveToFinalName(port, final, base)) return;
    DebugInLogFile("Error system(cIniFileOutFileName):", 10);
    DebugInLogFile(port->Path.c_str(), 10);
    DebugInLogFile(final.c_str(), 10);
}

void CloseArchiveFileForNow(PortStruct* port) {
    if (port != nullptr) CloseFile(port);
}

void RecreatePortFile(PortStruct* port) {
    if (port == nullptr) return;
    CloseFile(port);
    // A new part starts whole, whatever the last one missed.
    port->WriteFailed = 0;
    port->ReopenedLength = -1;
    if (!IsArchive(port->Type)) {
        port->File = LJ_EraseFile(port->Path.c_str());
        return;
    }
    const bool kept = KeepArchiveName(port->Path, port->NameSlot, [&] {
        return ::open(port->Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (kept && StartArchiveBeside(port->Path, port->Pending, port->NameSlot)) {
        port->File = port->Pending.Stream();
    } else {
        LogF(10, "creation failed: %s errno %u", port->Path.c_str(), static_cast<unsigned>(errno));
    }
}

void CloseArchiveFiles(std::uint32_t type) {
    if (Commands == nullptr) return;
    PortStruct** link = &IoCommands().PortList;
    while (PortStruct* p = *link) {
        if (p->Type != type) {
            link = &p->Next;
            continue;
        }
        *link = p->Next;
        CloseRenameArchiveFile(p);
        ts_destroy(p);
    }
}

int ReopenPortFile(PortStruct* port) {
    if (port == nullptr) return 0;
    if (port->File != nullptr) return 1;
    int fd = ::open(port->Path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        port->File = ::fdopen(fd, "r+b");
        if (port->File == nullptr) ::close(fd);
    }
    if (port->File == nullptr || std::fseek(port->File, 0, SEEK_END) != 0) {
        // A program that moved the file away took it over; anything else is an error.
        LogF(errno == ENOENT ? 50 : 10, "Could not reopen %s errno %u", port->Path.c_str(),
             static_cast<unsigned>(errno));
        if (port->File != nullptr) std::fclose(port->File);
        port->File = nullptr;
        return 0;
    }
    // What the file holds now stays whole when an append fails or the job is
    // stopped (after an earlier failure it is incomplete already).
    if (port->WriteFailed == 0) {
        port->ReopenedLength = std::ftell(port->File);
        if (IsArchive(port->Type))
            port->CutBackSlot = CutBackOnInterrupt(::fileno(port->File), static_cast<off_t>(port->ReopenedLength));
    }
    return 1;
}

}  // namespace qor
