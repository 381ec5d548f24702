#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "base/base_fields.h"
#include "base/globals.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/config_hooks.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "emulations/cobrabox.h"
#include "emulations/emulation_readers.h"
#include "emulations/emulations.h"
#include "emulations/epson.h"
#include "emulations/pgl.h"
#include "emulations/philips.h"
#include "emulations/ppds_state.h"
#include "emulations/vgl.h"
#include "io/input_reader.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "job/convert.h"
#include "job/life_cycle.h"
#include "job/state_records.h"
#include "pcl/pcl_fields.h"
#include "prescribe/kyo.h"

#ifndef QOR_FUZZ_DIR
#error "QOR_FUZZ_DIR names the directory of the fuzz targets"
#endif

namespace qor::fuzz {

namespace {

struct Configurations {
    std::vector<std::string> names;
    std::map<std::string, std::string, std::less<>> bytes;
};

Configurations& Loaded() {
    static Configurations configurations;
    return configurations;
}

const std::string* ServeConfiguration(std::string_view name) {
    const auto found = Loaded().bytes.find(name);
    return found == Loaded().bytes.end() ? nullptr : &found->second;
}

std::string MakeScratchDir() {
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK | X_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/qor_fuzz_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Fail("no scratch directory", __FILE__, __LINE__);
    return pattern + "/";
}

// Reads a configuration of fuzz/ (a relative name) and serves it from memory.
void LoadConfiguration(const std::string& name) {
    Configurations& c = Loaded();
    const std::string path = std::string(QOR_FUZZ_DIR) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    QOR_FUZZ_CHECK(file && !text.str().empty(), "a fixed configuration cannot be read");
    // The fuzzer keeps a job's output in memory: the job stops reading once
    // it has written this much.
    std::string bytes = text.str();
    const std::string bound = "OUTFILE_MAXLEN=" + std::to_string(kOutputLimit) + "\n";
    const std::size_t global = bytes.find("[GLOBAL]");
    if (global == std::string::npos) {
        bytes = "[GLOBAL]\n" + bound + bytes;
    } else {
        const std::size_t lineEnd = bytes.find('\n', global);
        bytes.insert(lineEnd == std::string::npos ? bytes.size() : lineEnd + 1, bound);
    }
    c.names.push_back(path);
    c.bytes[path] = std::move(bytes);
    ServeIniFilesFrom(&ServeConfiguration);
}

}  // namespace

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "==qor fuzz== broken promise at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

const std::string& ScratchDir() {
    static const std::string dir = MakeScratchDir();
    // Gone with the process (a crash leaves it, with what the input made).
    // Registered after dir is built, the removal runs before dir is destroyed.
    [[maybe_unused]] static const bool removedAtExit = std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(ScratchDir(), error);
    }) == 0;
    return dir;
}

namespace {

// The scratch directory, open for the process: rewinding it and reading it
// again is two system calls, opening it by its name and closing it again was
// three, the name's walk the dearest (a fiftieth of a small target's time).
int ScratchDirDescriptor() {
    static const int fd = ::open(ScratchDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Removes the entries of one read of the scratch directory, rewound, into
// the stack: a file by its name in the directory kept open, a directory with
// what it holds. Without the allocations of a directory iterator, which
// under the sanitizers were a hundredth of a small target's time (most
// inputs leave nothing, a whole job its log files). The number of entries
// it tried to remove; -1 when the directory cannot be read.
int RemoveScratchEntries() {
    const int fd = ScratchDirDescriptor();
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return -1;
    alignas(dirent64) char entries[1024];
    const ssize_t n = ::getdents64(fd, entries, sizeof entries);
    if (n < 0) return -1;
    int tried = 0;
    for (ssize_t at = 0; at < n;) {
        dirent64 entry;
        std::memcpy(&entry, entries + at, std::min(sizeof entry, static_cast<std::size_t>(n - at)));
        if (entry.d_reclen == 0) return -1;
        const char* name = entries + at + offsetof(dirent64, d_name);
        at += entry.d_reclen;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        ++tried;
        if (entry.d_type != DT_DIR && ::unlinkat(fd, name, 0) == 0) continue;
        std::error_code error;
        std::filesystem::remove_all(ScratchDir() + name, error);
    }
    return tried;
}

}  // namespace

void ClearScratchDir() {
    // Read again until it is empty: a removal may change what one read
    // showed. An entry that cannot be removed stays; the passes are bounded.
    for (int pass = 0; pass < 8; ++pass) {
        const int tried = RemoveScratchEntries();
        if (tried == 0) return;
        if (tried < 0) break;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), error))
        std::filesystem::remove_all(entry.path(), error);
}

MemoryFile::MemoryFile() {
    fd_ = ::memfd_create("qor_fuzz", MFD_CLOEXEC);
    QOR_FUZZ_CHECK(fd_ >= 0, "memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string_view MemoryFile::View() { return ReadIntoViewed(Size()); }

void MemoryFile::Rewind() { QOR_FUZZ_CHECK(::lseek(fd_, 0, SEEK_SET) == 0, "lseek failed"); }

std::string_view MemoryFile::ViewWritten() {
    const off_t written = ::lseek(fd_, 0, SEEK_CUR);
    QOR_FUZZ_CHECK(written >= 0, "lseek failed");
    return ReadIntoViewed(static_cast<std::uint64_t>(written));
}

void MemoryFile::Put(std::span<const std::uint8_t> bytes) {
    // Written over from the start and then cut to its size: cutting it to
    // nothing first had the kernel free its pages and make them again at
    // every input. Written in place, so that the position is set once, at
    // the end, where the program's reads through a copy of the descriptor
    // (which shares it) left it.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        QOR_FUZZ_CHECK(w > 0, "write failed");
        done += static_cast<std::size_t>(w);
    }
    QOR_FUZZ_CHECK(::ftruncate(fd_, static_cast<off_t>(bytes.size())) == 0, "ftruncate failed");
    QOR_FUZZ_CHECK(::lseek(fd_, 0, SEEK_SET) == 0, "lseek failed");
}

std::uint64_t MemoryFile::Size() const {
    struct stat st {};
    QOR_FUZZ_CHECK(::fstat(fd_, &st) == 0, "fstat failed");
    return static_cast<std::uint64_t>(st.st_size);
}

std::string MemoryFile::Read() const {
    std::string bytes;
    ReadInto(bytes, Size());
    return bytes;
}

void MemoryFile::ReadInto(std::string& bytes, std::uint64_t size) const {
    bytes.resize(size);
    ReadAll(bytes.data(), size);
}

std::string_view MemoryFile::ReadIntoViewed(std::uint64_t size) {
    // The buffer only grows: a resize to a smaller size and back would clear
    // the bytes again for every input (a tenth of a small target's work),
    // just before the read writes over them.
    if (viewed_.size() < size) viewed_.resize(size);
    ReadAll(viewed_.data(), size);
    return {viewed_.data(), static_cast<std::size_t>(size)};
}

void MemoryFile::ReadAll(char* to, std::uint64_t size) const {
    std::uint64_t got = 0;
    while (got < size) {
        const ssize_t r = ::pread(fd_, to + got, static_cast<std::size_t>(size - got), static_cast<off_t>(got));
        QOR_FUZZ_CHECK(r > 0, "read failed");
        got += static_cast<std::uint64_t>(r);
    }
}

void ServeFile(const std::string& name, std::string bytes) {
    Loaded().bytes[name] = std::move(bytes);
    ServeIniFilesFrom(&ServeConfiguration);
}

std::size_t ConfigurationCount() { return Loaded().names.size(); }

const char* ConfigurationName(std::size_t index) { return Loaded().names.at(index).c_str(); }



namespace {

// What reading the settings changed in one place of the state: where and
// what, byte for byte.
struct Patch {
    std::vector<std::uint32_t> at;
    std::vector<std::uint8_t> bytes;

    bool operator==(const Patch&) const = default;
    void Apply(std::span<std::uint8_t> place) const {
        for (std::size_t i = 0; i < at.size(); ++i) place[at[i]] = bytes[i];
    }
};

// The places key readers write to: the two records and the emulations'
// states (whose key readers set their scales, moves and the like).
using Places = std::array<std::span<std::uint8_t>, 9>;
Places SettingsPlaces() {
    const auto bytesOf = [](auto& object) {
        return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&object), sizeof object);
    };
    return {std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(ParseStruct), ts_blocksize(ParseStruct)),
            std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(Commands), ts_blocksize(Commands)),
            bytesOf(Epson()),
            bytesOf(Philips()),
            bytesOf(Printronix_VGL()),
            bytesOf(Printronix_PGL()),
            bytesOf(PPDS()),
            bytesOf(Cobra()),
            bytesOf(Kyo())};
}

struct KeptSettingsOf {
    bool usable = false;
    std::vector<Patch> patches;  // one for each of SettingsPlaces
};

struct KeptState {
    std::map<std::string, KeptSettingsOf, std::less<>> byConfiguration;
    // The configuration chosen last (its name as ConfigurationName gives it)
    // and its settings: most inputs need no look-up by name.
    const char* chosenName = nullptr;
    const KeptSettingsOf* chosen = nullptr;
    bool keep = true;
    bool used = false;
    bool digesting = false;
    std::uint64_t allocations = 0;
    std::uint64_t digest = 0xcbf29ce484222325u;
};

KeptState& Kept() {
    static KeptState kept;
    return kept;
}

Patch Difference(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    Patch patch;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        patch.at.push_back(static_cast<std::uint32_t>(i));
        patch.bytes.push_back(after[i]);
    }
    return patch;
}

bool CountAllocation(std::uint64_t) {
    ++Kept().allocations;
    return true;
}

// The configuration held, and read in at once: the converter's first reset
// then finds what the handler learned of it in the cycles before (a
// configuration without PRESCRIBE's section is not asked for its start-up
// values).
void StartHeldConfiguration() {
    PclParse().IniHandlerStarted = StartIniHandler("");
    char probe[8];
    GetIniSetting(0, Command_FileName.c_str(), "GLOBAL", "QOR_FUZZ_PROBE", probe, sizeof probe);
}

// The first step of reading the default sections: the trigger and search
// items and the variables they count with, which are blocks of the cycle and
// so collected in every cycle.
void CollectSearchEntities() {
    if (ConfigUp().getSearchEntities != nullptr) ConfigUp().getSearchEntities();
}

// One full reading in a cycle of its own: what it changed, and whether it
// could be kept (no block made, none given back).
struct Reading {
    bool keepable = false;
    const void* parseRecord = nullptr;
    const void* commandsRecord = nullptr;
    std::vector<Patch> patches;
};

Reading ReadOnce(const char* configuration) {
    Reading reading;
    // The cycle holds the file from its start: holding it makes blocks of
    // the handler's, outside the records, so they are made before the state
    // is compared.
    Cycle cycle(configuration);
    CollectSearchEntities();
    std::vector<std::vector<std::uint8_t>> before;
    for (const std::span<std::uint8_t> place : SettingsPlaces()) before.emplace_back(place.begin(), place.end());
    const std::uint64_t heap = TotalNeededHeap;
    Kept().allocations = 0;
    SetAllocationGate(&CountAllocation);
    ReadAllDefaultSectionsFromIniFile(0);
    SetAllocationGate(nullptr);
    reading.keepable = Kept().allocations == 0 && TotalNeededHeap == heap;
    reading.parseRecord = ParseStruct;
    reading.commandsRecord = Commands;
    const Places after = SettingsPlaces();
    for (std::size_t i = 0; i < after.size(); ++i) reading.patches.push_back(Difference(before[i], after[i]));
    return reading;
}

// Measures a configuration in cycles of its own, so before any input's cycle.
void MeasureKeptSettings(const std::string& configuration) {
    KeptSettingsOf kept;
    const Reading first = ReadOnce(configuration.c_str());
    // The first cycle's places are held by others while the second reads, so
    // that its records stand elsewhere: an allocator hands the block freed
    // last out again (the sanitizers' quarantine moves every block), and
    // after other inputs it may take a few blocks to reach it.
    std::vector<std::vector<std::uint8_t>> spacers;
    Reading second;
    for (int attempt = 0; attempt < 4; ++attempt) {
        spacers.emplace_back(sizeof(ParseStructRec));
        spacers.emplace_back(sizeof(CommandsRec));
        second = ReadOnce(configuration.c_str());
        if (first.parseRecord != second.parseRecord && first.commandsRecord != second.commandsRecord) break;
    }
    // Records at the same places could hide a changed pointer.
    kept.usable = first.keepable && second.keepable && first.parseRecord != second.parseRecord &&
                  first.commandsRecord != second.commandsRecord && first.patches == second.patches;
    kept.patches = first.patches;
    Kept().byConfiguration[configuration] = std::move(kept);
}

}  // namespace

void PrepareProcess(std::initializer_list<const char*> configurations) {
    for (const char* name : configurations) LoadConfiguration(name);
    // Date variables and time stamps read the clock: an input converts the
    // same whenever it runs (the replay converts some twice and compares).
    SetClock([] { return WallTime{1700000000, 0}; });
    ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    ScratchDir();
}

const char* ChooseConfiguration(std::uint8_t selector) {
    QOR_FUZZ_CHECK(ConfigurationCount() > 0, "no configurations loaded");
    const char* name = ConfigurationName(selector % ConfigurationCount());
    KeptState& kept = Kept();
    if (name == kept.chosenName) return name;
    // Measured by the first input that chooses it, so that the reading's
    // edges count in the coverage as before.
    if (!kept.byConfiguration.contains(std::string_view(name))) {
        MeasureKeptSettings(name);
        if (!kept.byConfiguration[name].usable)
            std::fprintf(stderr, "==qor fuzz== %s is read in every cycle: its reading cannot be kept\n", name);
        ClearScratchDir();
    }
    kept.chosenName = name;
    kept.chosen = &kept.byConfiguration.find(std::string_view(name))->second;
    return name;
}

void KeepSettings(bool on) {
    Kept().keep = on;
    KeepLearnedIniFiles(on);
}

bool TakeKeptSettingsUsed() { return std::exchange(Kept().used, false); }

void DigestOutputs(bool on) { Kept().digesting = on; }

bool OutputsDigested() { return Kept().digesting; }

void NoteOutput(std::span<const std::uint8_t> bytes) {
    if (!Kept().digesting) return;
    std::uint64_t h = Kept().digest;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
    Kept().digest = h;
}

std::uint64_t TakeOutputDigest() { return std::exchange(Kept().digest, 0xcbf29ce484222325u); }

Cycle::Cycle(const char* configuration) : configuration_(configuration) {
    // The start of a job (BeginJob) but for the reports of the configuration:
    // the fixed configurations never change, so their lines are checked once
    // a process, not at every input (that check took a tenth of an emulation
    // target's time).
    StartEmulationsOfJob();
    static const bool reportsForgotten = (ForgetConfigurationReports(), true);
    (void)reportsForgotten;
    InitGlobalProgrammeVariables();
    InitMainAllStructs();
    WorkingDirectory.clear();
    qor_FileName.clear();
    InitCommandValues(-1);
    WorkingDirectory = ScratchDir().c_str();
    InitWorkingDirectory = WorkingDirectory.c_str();
    Command_FileName = configuration != nullptr ? configuration : "";
    LogMode() = -2;
    // Held from the start, so that PRESCRIBE's start-up values, read when the
    // converter starts, take the held file instead of reading and parsing it
    // with a handler of their own at every input; the values are the file's
    // either way.
    if (configuration != nullptr) StartHeldConfiguration();
    InitConverter(-1);
}

void Cycle::Input(const MemoryFile& file) {
    BaseParse().InputHandle = ::dup(file.Descriptor());
    QOR_FUZZ_CHECK(BaseParse().InputHandle >= 0, "dup failed");
}

void Cycle::Output(const MemoryFile& file) {
    BaseParse().OutputHandle = ::dup(file.Descriptor());
    QOR_FUZZ_CHECK(BaseParse().OutputHandle >= 0, "dup failed");
}

void Cycle::ReadSettings() {
    // The file is held since the cycle began, as the job's set-up holds it:
    // the reads of the job (an emulation's start-up values at each reset)
    // take the held file, instead of reading and checking the configuration
    // again, each with a handler of its own.
    const KeptSettingsOf* kept = nullptr;
    if (configuration_ != nullptr && configuration_ == Kept().chosenName) {
        kept = Kept().chosen;
    } else if (configuration_ != nullptr) {
        const auto found = Kept().byConfiguration.find(std::string_view(configuration_));
        if (found != Kept().byConfiguration.end()) kept = &found->second;
    }
    if (Kept().keep && kept != nullptr && kept->usable) {
        CollectSearchEntities();
        const Places places = SettingsPlaces();
        for (std::size_t i = 0; i < places.size(); ++i) kept->patches[i].Apply(places[i]);
        Kept().used = true;
        return;
    }
    ReadAllDefaultSectionsFromIniFile(1);
}

Cycle::~Cycle() {
    ExitConverter(1);
    const std::int32_t logMode = LogMode();
    InitCommandValues(1);
    InitCommandValues(0);
    LogMode() = logMode;
    CloseOutputFile();
    if (InputHandle() >= 0) ::close(InputHandle());
    InputHandle() = kNoHandle;
    QOR_FUZZ_CHECK(TotalNeededHeap == StateRecordsSize(), "tracked memory not given back at the end of the cycle");
    ExitMainAllStructs();
    ExitGlobalProgrammeVariables();
    ForgetOutputFailure();
    WorkingDirectory.clear();
    InitWorkingDirectory.clear();
    Command_FileName.clear();
}

void ReadThroughEmulations(std::span<const std::uint8_t> data) {
    constexpr std::uint32_t kCapacity = 4096;
    // Far more than any job of a few kilobytes converts into: a reader that
    // goes on beyond it would never end.
    constexpr std::uint64_t kOutputLimit = 256u << 20;
    if (data.empty()) return;
    static MemoryFile input;
    input.Put(data.subspan(1));
    {
        Cycle cycle(ChooseConfiguration(data[0]));
        cycle.Input(input);
        cycle.ReadSettings();
        IoParse().MAX_READBUFFER = kCapacity;
        SetFirstBlockReadOfJob(0);
        std::vector<std::uint8_t> buffer(kCapacity + 1);
        std::uint64_t total = 0;
        for (;;) {
            buffer[kCapacity] = 0xEE;
            std::uint32_t length = 0;
            if (!RunEmulationReaders(buffer.data(), kCapacity, length)) break;
            QOR_FUZZ_CHECK(buffer[kCapacity] == 0xEE, "an emulation wrote beyond the buffer");
            QOR_FUZZ_CHECK(length <= kCapacity, "an emulation returned more than the buffer holds");
            NoteOutput({buffer.data(), length});
            if (length == 0) break;
            total += length;
            QOR_FUZZ_CHECK(total <= kOutputLimit, "the emulations' output does not end");
        }
    }
    ClearScratchDir();
}

void LoadConversionConfigurations() {
    std::vector<std::string> names;
    const std::string dir = std::string(QOR_FUZZ_DIR) + "/config";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("qor_fuzz", 0) == 0 && entry.path().extension() == ".ini") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    // QOR_FUZZ_ONLY=<part of a name> fuzzes the configurations so named alone.
    if (const char* only = std::getenv("QOR_FUZZ_ONLY"); only != nullptr && *only != '\0')
        std::erase_if(names, [only](const std::string& n) { return n.find(only) == std::string::npos; });
    QOR_FUZZ_CHECK(!names.empty(), "no configuration to convert with");
    for (const std::string& name : names) LoadConfiguration("config/" + name);
    // Console messages (unknown sequences) would only slow the fuzzer down.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 1);
        ::close(null);
    }
    PrepareProcess();
}

std::uint64_t ConvertJob(std::span<const std::uint8_t> job, std::string* output) {
    static MemoryFile input;
    static MemoryFile result;
    static const std::string workingDirectory = "-D" + ScratchDir();
    input.Put(job);
    std::string program = "qor";
    std::string in = input.Path();
    std::string out = result.Path();
    std::string config = std::string("-C") + ConfigurationName(job.size() % ConfigurationCount());
    std::string dir = workingDirectory;
    char* argv[] = {program.data(), in.data(), out.data(), config.data(), dir.data(), nullptr};
    QorMain(5, argv);
    // libFuzzer runs an input again, and may look for leaks, whenever it
    // leaves more blocks than it found: blocks the job keeps until the next
    // job begins (about one input in eight) would count as the input's.
    LetGoOfJob();
    const std::uint64_t size = result.Size();
    if (output != nullptr) *output = result.Read();
    result.Clear();
    ClearScratchDir();
    return size;
}

std::string TextOf(std::span<const std::uint8_t> bytes, std::size_t limit) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        if (text.size() == limit) break;
        if (b != 0) text += static_cast<char>(b);
    }
    return text;
}

}  // namespace qor::fuzz

// A job allocates and frees a few hundred kilobytes. With the default
// quarantine of 256 MB every input got fresh pages (a page fault and a
// clearing for each), which made the targets three times slower; 16 MB still
// keeps what an input frees poisoned for many inputs after it. Each block's
// allocation and release keep 8 frames of their stacks instead of 30
// (unwinding and storing them took a quarter of the allocator's time); a
// report's own stack stays whole.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=8"; }
