// What the rest of the program calls of the command language and triggers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "pcl/command_language_calls.h"

namespace qor {

// Start of a conversion: resets the command state and runs every emulation's Init.
void QOR_Init();
// End of a conversion: frees the held job and ends the emulations.
void QOR_Exit();
// Resets the job's command state; with all 1 also runs the emulations' Init.
std::int32_t QOR_InitDruckVars(std::int32_t all);
// Makes the next replay of a page in the R copy mode from the state its
// marker holds (the expander of the refeed chain's markers).
void MakeNextPageReplay(const std::uint8_t* state);
// Frees the two lists of texts queued for the next form feeds.
void FreeCommandInsertLists();
// Queues a text (as written: variables and hex escapes are resolved when it
// is taken) at the end of the list of texts inserted before (or after) a
// coming form feed; the job's private sequences ESC ) s -984 Z and -994 Z
// make them due. False when memory is short.
bool QueueFormFeedInsert(bool before, std::string_view text);

// The separate PJL job of an EI or EJ element.
void TestEICommand(const char* element);
// The pages of the EB or EE elements.
void QOR_TestBeginEndAddedPages(const char* element);
// Steps of the job front end's first call (triggers/command_detection.cpp):
// the scan of the held job for a command written between the doubled start
// and stop characters (mode 1 the first one, 2 every one; the bytes of each
// command found become zero), the final treatment of the job's command, and
// the command of the configuration or the command file (true when taken).
void QOR_SearchCommandInDataStream(std::uint8_t mode);
// The scan's look at the job while the front end holds it, so that the scan
// need not read a large job once more: the bytes of every block that joins
// the held job, in order, from the first block that holds the start
// character (the blocks held before it are read once then). Finish notes
// every place where the scan would begin to collect a command, for the scan
// to read only around them as long as the held job and what the scan
// depends on stay as they were.
class HeldCommandProbe {
public:
    HeldCommandProbe();
    ~HeldCommandProbe();
    HeldCommandProbe(const HeldCommandProbe&) = delete;
    HeldCommandProbe& operator=(const HeldCommandProbe&) = delete;
    // A block about to join the held job; sameAsFile: a view as the file
    // holds it (whether such views hold the start character is noted too).
    void Block(const std::uint8_t* bytes, std::uint32_t length, bool sameAsFile);
    // The job is held.
    void Finish();

private:
    struct Scanner;
    std::unique_ptr<Scanner> scanner_;  // none where the scan gains nothing from the probe
    int freeEscape_ = -1;
    bool preparseApplies_ = false;
    bool startSeen_ = false;
    bool ended_ = false;  // too many pairs to note
    std::uint64_t bytes_ = 0;
};
void QOR_FinalCommandTreatment();
bool QOR_TakeConfiguredCommand();
// Steps of the job-level elements: the T element, the
// mail-merge and report-lines macros, and the registration offsets the page
// commands set.
void QOR_HandleStapleElement();
void QOR_WriteFormAndReportMacros();
void QOR_ClearRegistrationOffsets();
// The separate PJL job start that the ET and ETJ elements put in front.
void InsertUELStartInfo();
// The position right after the first separator in text, or its end.
const char* GetNextArgument(const char* text, char separator);

// Where the job's command string came from. A command written in the job
// data is outside input: the page and job-level commands that name files
// treat what it names as such.
enum CommandSource : std::uint8_t {
    kCommandFromNowhere = 0,
    kCommandFromConfiguration = 1,  // QOR_COMMAND or the command file
    kCommandFromJobData = 2,        // between the start and stop characters in the job
};
CommandSource JobCommandSource();
inline bool JobCommandFromJobData() { return JobCommandSource() == kCommandFromJobData; }

}  // namespace qor
