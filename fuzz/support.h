// What the fuzz targets share: the check that stops a run, the directory they
// work in, files held in memory, the fixed configurations (read once, then
// served from memory by their names) and one cycle of the state records as
// the entry point makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor::fuzz {

// Ends the run with a report, as a crash: libFuzzer keeps the input, the
// replay driver fails.
[[noreturn]] void Fail(const char* what, const char* file, int line);
#define QOR_FUZZ_CHECK(condition, what)                                       \
    do {                                                                      \
        if (!(condition)) ::qor::fuzz::Fail(what, __FILE__, __LINE__);        \
    } while (false)

// What every target does once, in its LLVMFuzzerInitialize: its fixed
// configurations read (below), the clock stopped, the scratch directory made, and
// memory given in small pages (a job maps a 2 MB slab of grouped memory, which
// large pages would clear whole for every input).
void PrepareProcess(std::initializer_list<const char*> configurations = {});

// The directory the targets work in, the jobs' working directory (made once,
// in /dev/shm when it can be written, else in TMPDIR or /tmp); ends with '/'.
const std::string& ScratchDir();
// Removes whatever the last input left in it.
void ClearScratchDir();

// A file that lives in memory only, reached by a name as any file is.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the contents, the position back at the start.
    void Put(std::span<const std::uint8_t> bytes);
    void Clear() { Put({}); }
    std::string Read() const;
    // The contents, read into a buffer the file keeps (no mapping: unmapping
    // one flushed the processor's address cache for every input), valid until
    // the next View.
    std::string_view View();
    // For an output that the program writes from the start on and neither
    // reads back nor sizes: the position back at the start, the contents
    // kept, so that the next job writes over the pages of the last instead of
    // the kernel freeing them here and making them again (a tenth of a small
    // target's time); ViewWritten is then what that job wrote.
    void Rewind();
    std::string_view ViewWritten();
    std::uint64_t Size() const;
    int Descriptor() const { return fd_; }
    // A name that opens this file ("/proc/self/fd/N").
    const std::string& Path() const { return path_; }

private:
    void ReadInto(std::string& bytes, std::uint64_t size) const;
    // The first size bytes, read into the buffer View keeps (which keeps its
    // largest size: the bytes behind size are an earlier input's, never shown).
    std::string_view ReadIntoViewed(std::uint64_t size);
    void ReadAll(char* to, std::uint64_t size) const;

    int fd_ = -1;
    std::string path_;
    std::string viewed_;
};

// The fixed configurations of a target (PrepareProcess): each file of fuzz/
// named is read once and from then on read from memory whenever the program
// asks for its name, with the output of a job bounded (OUTFILE_MAXLEN in its
// [GLOBAL] section, kOutputLimit). The first byte of an input chooses one
// (ChooseConfiguration).
inline constexpr std::uint64_t kOutputLimit = 4u << 20;
std::size_t ConfigurationCount();
// Serves the bytes as the file of the name (replacing what it served before).
void ServeFile(const std::string& name, std::string bytes);
// The name under which the program reads the configuration (its path).
const char* ConfigurationName(std::size_t index);
// The configuration for the selector, its settings measured for keeping
// (KeepSettings) when it is chosen first; call it before the input's Cycle.
const char* ChooseConfiguration(std::uint8_t selector);

// One cycle of the two state records, made and torn down as the entry point
// does, with the working directory the scratch directory, the configuration
// in use (or none) and nothing logged; the lines of the configuration are
// checked once a process, as they never change. A configuration is held open
// from the start (so the converter's start-up reads take the held file). The
// tear-down checks that every tracked block but the records was given back.
class Cycle {
public:
    explicit Cycle(const char* configuration);
    ~Cycle();
    Cycle(const Cycle&) = delete;
    Cycle& operator=(const Cycle&) = delete;

    // The job's input and output.
    void Input(const MemoryFile& file);
    void Output(const MemoryFile& file);
    // Reads the configuration's default sections from the file held, as the
    // job's set-up does (the rest of the set-up, the job variables and their
    // dates, is left out: it costs more than a small input's conversion). The reading is
    // done once per configuration and process (KeptSettings): each later
    // cycle gets the bytes it changed in the records, and the held file is
    // read again when the job first asks for it.
    void ReadSettings();

private:
    const char* configuration_;
};

// What reading a configuration's default sections changes in the two records
// depends on the configuration alone where the reading makes no block and
// the bytes it changes are the same whatever the addresses of the records
// and their blocks: two cycles read it and must agree. Such a configuration
// is read once; one that fails the test is read in every cycle.
// Off: every cycle reads its configuration, and the INI handler learns it
// afresh instead of keeping what it learned of it in the cycles before (the
// replay's comparison).
void KeepSettings(bool on);
// Whether a cycle since the last call took its settings kept.
bool TakeKeptSettingsUsed();

// A digest of what the input made (the targets that read settings note the
// output they check), so that two ways of converting it can be compared:
// FNV-1a of the bytes noted since the last call. Off unless asked for: the
// fuzzer has no use for it.
void DigestOutputs(bool on);
bool OutputsDigested();
void NoteOutput(std::span<const std::uint8_t> bytes);
std::uint64_t TakeOutputDigest();

// ---- the emulations ----
// The input of an emulation target: its first byte chooses the configuration,
// the rest, held in memory, is read through the data readers of the
// emulations that the configuration switches on, as the job front end reads a
// job that it does not hold: blocks of 4,096 bytes, the output of each call
// checked (within the buffer, nothing written beyond it) and dropped, until
// the chain gives no more.
void ReadThroughEmulations(std::span<const std::uint8_t> input);

// ---- whole conversions (fuzz_conversion, fuzz_same_job) ----
// The configurations of config/qor_fuzz*.ini, in the order of their names
// (only those whose names hold QOR_FUZZ_ONLY when that is set); the clock
// stands still and console messages are dropped.
void LoadConversionConfigurations();
// Converts the job through the entry point with the configuration its size
// chooses and the scratch directory as the working directory, which is
// cleared afterwards; the size of the output, which goes to *output when
// given.
std::uint64_t ConvertJob(std::span<const std::uint8_t> job, std::string* output);

// Input bytes as a text (without zero bytes, at most limit bytes).
std::string TextOf(std::span<const std::uint8_t> bytes, std::size_t limit);

}  // namespace qor::fuzz
