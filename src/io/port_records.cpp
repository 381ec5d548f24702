#include "io/port_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <set>
#include <span>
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
#include "io/io_hooks.h"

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

// The next name of an archive's numbering: base, the separator and the next
// number (counter keeps it). False, with errno set, past the last number or
// when the name does not fit.
bool NextNumberedName(Text255& name, const std::string& base, std::uint32_t& counter) {
    if (counter >= kLastUniqueNumber) {
        LogF(10, "No free file name up to number %u: %s", counter, base.c_str());
        errno = EEXIST;
        return false;
    }
    ++counter;
    Text<16> suffix;
    suffix.format("%c%u", UniqueChar(), counter);
    name = base.c_str();
    name += suffix;
    if (name.empty()) {  // too long: the bounded append emptied it (and logged)
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// A name an archive may not plan to take: a file has it (a link too), or
// another archive of this job is to take it.
bool ArchiveNameTaken(const Text255& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) return true;
    for (const PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if (IsArchive(p->Type) && std::strcmp(p->Path.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// The name itself while it is free, else the first free name of its
// numbering. False, with errno set, when there is none.
bool FreeArchiveName(Text255& name, const std::string& base, std::uint32_t& counter) {
    while (ArchiveNameTaken(name)) {
        if (!NextNumberedName(name, base, counter)) return false;
    }
    return true;
}

// A job clears what killed jobs left in an archive directory, once per
// directory and process.
void RemoveStalePartFilesOnce(const Text255& path) {
    static std::set<std::string> swept;
    const std::string directory(path.c_str(), GetFileNameOutOfFullPath(path.c_str()) - path.c_str());
    if (swept.insert(directory).second) RemoveStalePartFiles(directory);
}

// Begins the archive's part file (a name only qor makes, removed if the job
// is stopped); null, with errno set, when it cannot be made.
std::FILE* BeginArchivePart(const Text255& path, FileReplacement& pending) {
    if (pending.Begin(path.c_str(), 0600, FileReplacement::TempName::kPartFile)) {
        if (std::FILE* file = pending.Stream()) return file;
    }
    const int error = errno;
    pending.Abandon();
    errno = error;
    return nullptr;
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
    const BytesInFront inFront = SearchStageInFront();
    if (!WritePortFile(port, inFront.queued.data(), inFront.queued.size())) return;
    // A port of a configuration-block job does not get the bytes behind the block.
    if (port->Type == INPORT && IoParse().JobLanguageCode == 10) return;
    if (inFront.rest.data() != nullptr) WritePortFile(port, inFront.rest.data(), inFront.rest.size());
}

// An archive that missed bytes of the job: its part file goes, so it never
// takes a name; one that has its name already keeps what it held before.
void DropIncompleteArchive(PortStruct* port) {
    port->Pending.Abandon();
    if (port->Named != 0) {
        LogF(10, "Archive %s: a write failed, it keeps what it held before", port->Path.c_str());
    } else {
        LogF(10, "Archive %s: a write failed, the incomplete file is removed", port->Path.c_str());
    }
}

// The archive took another name than the one planned (another job took that
// one meanwhile): the record and #LAST_ARCHIVE_FILE# follow it.
void ArchiveRenamed(PortStruct* port, const Text255& name) {
    LogF(50, "Archive %s: the name was taken meanwhile, the archive is %s", port->Path.c_str(), name.c_str());
    char last[255];
    GetVariable("#LAST_ARCHIVE_FILE#", last, sizeof last);
    if (std::strcmp(last, port->Path.c_str()) == 0)
        AddChangeVariable(0, "#LAST_ARCHIVE_FILE#", name.c_str(), kKindVariable, 0);
    port->Path = name.c_str();
}

// The archive's bytes are complete: its part file takes the archive's name
// when no file has it (else the next number), or replaces the archive it
// continues (reopened). A write that failed, here or before, leaves the
// record marked for DropIncompleteArchive.
void PublishArchive(PortStruct* port) {
    port->File = nullptr;
    if (port->WriteFailed != 0) {
        port->Pending.Abandon();
        return;
    }
    if (port->Named != 0) {
        if (!port->Pending.Commit(false)) {
            LogF(10, "Close error %s errno %u", port->Path.c_str(), static_cast<unsigned>(port->Pending.Error()));
            port->WriteFailed = 1;
        }
        return;
    }
    if (!port->Pending.Close(false)) {
        LogF(10, "Close error %s errno %u", port->Path.c_str(), static_cast<unsigned>(port->Pending.Error()));
        port->Pending.Abandon();
        port->WriteFailed = 1;
        return;
    }
    Text255 name;
    name = port->Path.c_str();
    while (!port->Pending.LinkAs(name.c_str())) {
        if (errno != EEXIST || !NextNumberedName(name, port->NameBase.c_str(), port->NameCounter)) {
            LogF(10, "creation failed: %s errno %u", name.c_str(), static_cast<unsigned>(errno));
            port->Pending.Abandon();
            port->WriteFailed = 1;
            return;
        }
    }
    port->Named = 1;
    if (std::strcmp(name.c_str(), port->Path.c_str()) != 0) ArchiveRenamed(port, name);
}

// Closes the record's file: an archive being written takes its name.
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
        case LockOutcome::kFailed:
            WarnLockUnavailable(final.c_str(), errno, "the archive is not added to it and keeps its own name");
            break;
    }
    if (::close(to) != 0) ok = false;
    ::close(from);
    return ok;
}

// Gives a closed archive its final name in the same directory: the archive
// takes the name only when no file has it (the next number while one has), so
// the final name never holds anything but a whole archive.
bool MoveArchiveToFinalName(PortStruct* port, Text255& final, const std::string& base) {
    std::uint32_t counter = port->UniqueCounter;
    bool moved = !final.empty();
    while (moved && !MoveToFreeName(port->Path.c_str(), final.c_str())) {
        moved = errno == EEXIST && NextNumberedName(final, base, counter);
    }
    port->UniqueCounter = counter;
    if (!moved)
        LogF(10, "Rename of %s to %s failed errno %u", port->Path.c_str(), final.c_str(), static_cast<unsigned>(errno));
    return moved;
}

// An archive closed for a program goes on in a new part file that begins as a
// copy of it and replaces it when complete, so the archive under its name is
// whole whatever happens to the job.
int ReopenArchive(PortStruct* port) {
    if (port->Named == 0) return 0;  // it never took a name: nothing to go on with
    const int from = ::open(port->Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) {
        // A program that moved the archive away took it over.
        LogF(errno == ENOENT ? 50 : 10, "Could not reopen %s errno %u", port->Path.c_str(),
             static_cast<unsigned>(errno));
        return 0;
    }
    bool ok = port->Pending.Begin(port->Path.c_str(), 0600, FileReplacement::TempName::kPartFile) &&
              CopyAll(from, port->Pending.Descriptor());
    const int error = errno;
    ::close(from);
    std::FILE* file = ok ? port->Pending.Stream() : nullptr;
    if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) {
        LogF(10, "Could not reopen %s errno %u", port->Path.c_str(), static_cast<unsigned>(ok ? errno : error));
        port->Pending.Abandon();
        return 0;
    }
    port->File = file;
    return 1;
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
    // A rename pattern makes the first name unique.
    const bool nameFree = !IsArchive(type) || pattern.empty() || FreeArchiveName(path, base, counter);

    for (PortStruct* p = IoCommands().PortList; nameFree && p != nullptr; p = p->Next) {
        if (p->Type == type && EqualNoCase(p->Path, path)) return p;
    }

    std::FILE* file = nullptr;
    FileReplacement pending;
    if (IsArchive(type)) {
        // An archive is always a file of its own: a name that is taken gets
        // the next number, so two jobs never write into one archive. It is
        // written into a part file and takes the name only when complete.
        if (nameFree && FreeArchiveName(path, base, counter)) {
            RemoveStalePartFilesOnce(path);
            file = BeginArchivePart(path, pending);
        }
    } else {
        file = LJ_EraseFile(path.c_str());
    }
    if (file == nullptr) {
        LogF(10, "creation failed: %s errno %u", path.c_str(), static_cast<unsigned>(errno));
        return nullptr;
    }

    PortStruct* port = AddRecordToPortStruct(path.c_str(), type);
    if (port == nullptr) {
        if (!IsArchive(type)) std::fclose(file);
        return nullptr;  // an archive's part file goes with pending
    }
    port->Pending = std::move(pending);
    port->NameBase = base.c_str();
    port->NameCounter = counter;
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
    if (!IsArchive(port->Type) || port->OutFileName.empty() || port->Named == 0) return;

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
    if (!IsArchive(port->Type)) {
        port->File = LJ_EraseFile(port->Path.c_str());
        return;
    }
    // The last part moved on to its final name; the new one takes the name
    // when it is complete.
    port->Named = 0;
    port->File = BeginArchivePart(port->Path, port->Pending);
    if (port->File == nullptr)
        LogF(10, "creation failed: %s errno %u", port->Path.c_str(), static_cast<unsigned>(errno));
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
    if (IsArchive(port->Type)) return ReopenArchive(port);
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
    return 1;
}

}  // namespace qor
