// The table of subsystems: each row names a subsystem with its Init and Exit
// operations and the keys of a section it reads, and an emulation's switch,
// data reader and block start. The job floor registers the table
// (job/subsystem_table.cpp); the configuration reader walks it for the keys
// of a section, the life cycle and the command language for the Init and Exit
// operations, the job front end for the data readers and the language test
// for the block starts. Each walk keeps its own order, as the orders differ:
// Init operations and data readers in table order, Exit operations by their
// moment and then in table order, keys by their place in a section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qor {

// The places of a section's keys, in the order they are read. Each place
// belongs to one subsystem; the letter is the step of the section reader
// whose gate decides whether the place counts.
enum class KeyPlace : std::uint8_t {
    // before the section is looked for: "GLOBAL" only, not for standard input
    kPreciseMode,
    // a: always (PROCESSSEARCHKEYS only in "PASSTHROUGH", SETTRIGGER only
    // while the trigger list is not empty)
    kWorkingDirectory,
    kMacroIdsAndAscii,
    kProcessSearchKeys,
    kSetTrigger,
    // b: "GLOBAL" only
    kBarcodeAnalyze,
    kGl2UnknownToLabel,
    kBarcodeErrorHandler,
    kGl2LabelTerminator,
    kForeignHeadersCipherReadBuffer,
    kFileNameCharacters,
    // c: always
    kLogMode,
    // d: with a working directory
    kDebugCopies,
    kSoftFonts,
    kVariablesEnvironmentHeap,
    // e: always
    kJobKillCompression,
    // f: no module emulation
    kAccounting,
    // g: always
    kFreeEscape,
    kBarcodeSwitches,
    kBarcodeDrawing,
    kHexOutput,
    // h: job language not PostScript
    kHexConversion,
    kMacroEraseTrayMaps,
    // i: always
    kJobLanguage,
    // j: job language not PostScript
    kReportLines,
    // k: always
    kAddToIncomingJob,
    kCommandLanguage,
    // l: always
    kOmr,
    // m: always
    kMacroDownload,
    kPageCount,
    kPjlAndResets,
    kDoNotPrint,
    kUnicode,
    kInputSymbolSet,
    kTriggerPositions,
    // n: job language not PostScript
    kFaxCompression,
    kPhilips,
    kEpson,
    kVgl,
    kPgl,
    kPpds,
    kPrescribe,
    kCobraBox,
    // o: always
    kScaling,
    // p: no module emulation (e-mail also: job language not PostScript)
    kPageOrder,
    kPreparsing,
    kMail,
    kArchivesAndCalls,
    // q: always
    kPrintQuality,
    kOutputLimits,
    kGraphicWrap,
    // r: PASSTHROUGH, read by the section reader itself, may end the section here
    // s: always
    kSkipUntilEnd,
    // t: no module emulation
    kInsertFiles,
    // u: job language not PostScript
    kDBaseLookup,
    // v: always
    kOverwriteInOutFile,
    // w: the section end, read by the section reader itself
};

// One key reader: the keys of its place, read from the section of
// Command_FileName.
struct KeyReader {
    KeyPlace place;
    void (*read)(const char* section);
};

// When a subsystem's Exit operation runs in the tear-down of a conversion.
enum class ExitMoment : std::uint8_t {
    kNone,
    kBeforeCommandLanguage,  // ahead of the command language's exit
    kWithCommandLanguage,    // inside the command language's exit
    kEndWhenSwitchedOn,      // at the end of the tear-down, only while switched on
};

// The input of the first reader of a pass (emulations/emulation_source.h).
class EmulationSource;
// What the stage drives an emulation's frame with (emulations/emulation_frame.h).
struct EmulationMember;
// An emulation's data reader: its source (null for a reader behind the first
// of the pass), the buffer, its capacity and the length of the data the
// reader before it in the chain left there; the new length, 0 when the input
// is spent.
using EmulationReader = std::uint32_t (*)(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                          std::uint32_t length);

// The longest block start of an emulation.
inline constexpr std::size_t kBlockStartSize = 8;

// Keys a subsystem takes from sections of a configuration, for the check of
// a configuration file's lines (ini_handler): section null for the keys of
// every section read as configuration (those its key readers take, and those
// it looks up there at other moments), else the name of a section the program
// fixes ([GLOBAL] for a key counting only there, an emulation's own section).
// A name ending in '*' stands for every key that begins with the text before
// it (a key whose name the reader builds, such as PGLFONT12).
struct SectionKeyNames {
    const char* section;
    std::span<const std::string_view> names;
};

struct SubsystemRow {
    const char* name;
    void (*Init)();                  // the chain of Init operations, in table order (null: none)
    void (*Exit)();                  // null: none
    ExitMoment exitMoment;
    bool (*SwitchedOn)();            // an emulation's switch; null: none
    void (*SwitchOff)();             // null: none
    EmulationReader GetNext;         // the chain of data readers, in table order (null: none)
    // The mark that starts the emulation's blocks inside PCL data, written into
    // mark while the emulation is on; its length, 0 for none (null: the
    // emulation has no blocks of its own).
    std::size_t (*BlockStart)(std::span<char, kBlockStartSize> mark);
    std::span<const KeyReader> keys;
    // While the front end holds the job, a reader runs only while no restart
    // is requested, unless this is set (the Epson emulation).
    bool readsWhileRestartPending = false;
    // Releases a state made for one conversion (its Init makes it), at the
    // very end of the tear-down; null: the state lives for the process.
    void (*Release)() = nullptr;
    // Every key the subsystem takes from a section (tests/job/section_keys_test
    // checks the list against what the readers look up).
    std::span<const SectionKeyNames> keyNames = {};
    // The emulation's descriptor: the stage drives its frame with it, in
    // place of calling GetNext (null: GetNext is called).
    const EmulationMember* member = nullptr;
};

// Registered by the job floor at the start of every cycle.
void RegisterSubsystemTable(std::span<const SubsystemRow> rows);
std::span<const SubsystemRow> RegisteredSubsystemRows();
// Counts the registrations: what is made from the table is made again when
// it changes.
inline std::uint64_t g_subsystemTableGeneration = 0;
inline std::uint64_t SubsystemTableGeneration() { return g_subsystemTableGeneration; }

// Runs every Init operation, in table order.
void RunSubsystemInits();
// Runs the Exit operations of one moment, in table order.
void RunSubsystemExits(ExitMoment moment);
// Releases the states made for the conversion, in table order; after the
// Exit operations of every moment.
void RunSubsystemReleases();
// True when the block holds the block start of an emulation that is on.
bool HoldsEmulationBlockStart(std::string_view block);
// Switches every emulation off (a PJL download or a job that is not
// converted passes the data unchanged).
void TurnOffAllEmulations();
// Reads the keys of one place of a section.
void ReadKeysAtPlace(KeyPlace place, const char* section);

// The keys the table's subsystems take, without regard to case. A section of
// fixed name is one that a subsystem names in its key names ([GLOBAL],
// [PASSTHROUGH], an emulation's own section), as against one named after a
// printer, a user, a driver or a trigger.
bool SectionOfFixedName(std::string_view section);
// Whether a subsystem takes the key from the section: a key of every section
// read as configuration, or one named for that section.
bool KeyTakenFromSection(std::string_view section, std::string_view key);
// Whether a subsystem takes the key from any section.
bool KnownConfigurationKey(std::string_view key);

}  // namespace qor
