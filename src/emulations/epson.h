// The Epson ESC/P emulation: text, control codes and ESC commands turned
// into PCL 5, double-size text into HP-GL/2 labels, bit images into PCL
// raster. One command or one text run is converted per call; what follows it
// waits in the rest buffer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "emulations/emulation_frame.h"
#include "emulations/emulation_state.h"

namespace qor {

struct EpsonState {
    // Rest buffer (Rest), output queue (PendingOut: raster lines and output
    // that did not fit the caller's buffer), first-call flag.
    EmulationFrameState frame;
    // Where the queue's bytes start in its block: the part handed out stays
    // in front of them (SettleEpsonQueue moves them to the block's start).
    std::uint32_t PendingOutFront = 0;
    std::uint8_t Script = 0;                  // 0 normal, 1 superscript, 2 subscript
    std::uint32_t BitImageDensity = 0;        // dots per inch of the bit image being collected; 0 none
    std::uint32_t DotsPerColumn = 8;          // 8, 9 or 24
    std::uint8_t* BitImage = nullptr;         // the bit image being collected (null: its data are skipped)
    std::uint32_t BitImageSize = 0;
    std::uint32_t BitImageCollected = 0;
    std::uint32_t DotReplication = 11;        // raster rows per dot row
    std::uint32_t Unit = 60;                  // in 1/3600 inch
    std::uint32_t LineFeedBase = 216;         // ESC J moves n / base inch
    std::uint32_t CharacterTables[4] = {3, 3, 0, 0};
    std::uint8_t DoubleFlags = 0;             // bit 0 double height, bit 1 double width
    std::uint8_t FullFontSelection = 1;       // weight changes write the whole selection
    std::uint32_t Style = 0;                  // 0 upright, 1 italic
    std::uint32_t StrokeWeight = 0;           // 0 or 3
    float SavedPitch = 0.0f;                  // before one-line double width; 0 not active
    std::uint32_t SavedWeight = 0;
    float Pitch = 10.0f;                      // characters per inch
    float LineSpacing = 6.0f;                 // lines per inch
    float EPSON_XSCALE = 100.0f;              // per cent
    float EPSON_YSCALE = 100.0f;
    std::uint8_t InitString[256] = {};        // EPSON_INIT and the start-up pitch, sent first
    std::uint32_t InitLength = 0;
    // Where the Epson printer's head stands across the line, and its left
    // margin, in decipoints from the page's left edge: HT needs them to find
    // the next stop. The PCL cursor stands there too, but behind a bit image
    // that did not start at the left edge (its raster ends with an absolute
    // move to its width).
    float HorizontalPosition = 0.0f;
    float LeftMargin = 0.0f;
    // The horizontal tab stops the job set with ESC D, in decipoints from the
    // left margin, ascending. Until it sets them HT passes on to the PCL
    // printer, whose own stops are every 8 columns, as the Epson printer's.
    bool TabStopsSet = false;
    std::uint8_t TabStopCount = 0;
    float TabStops[32] = {};
    // The last font selection written and the six fields it was made of (as
    // bits): commands write it again and again while none of them changes.
    std::string KeptSelection;
    std::array<std::uint32_t, 6> KeptSelectionOf{};
    // The commands a command stands for (ESC !), read next, and a command's
    // output too large for the caller's buffer: kept here until the frame
    // has put them in front of the rest and in its queue.
    std::string PutBack;
    std::string LargeOutput;
};

// The emulation's state (emulations/emulation_state.h), made anew by
// InitEpson.
extern EmulationStateOwner<EpsonState> EpsonStateOwner;
inline EpsonState& Epson() { return EpsonStateOwner.Get(); }

inline constexpr std::uint8_t kDoubleHeight = 1;
inline constexpr std::uint8_t kDoubleWidth = 2;

// What one command did.
enum class EpsonItemKind : std::uint8_t {
    kDone,         // used bytes taken; the output (maybe none) goes out
    kDropOut,      // the emulation switched off: the data pass unconverted from the command on
    kPassBehind,   // switched off: the data behind the used bytes pass unconverted
};

struct EpsonItem {
    EpsonItemKind kind = EpsonItemKind::kDone;
    std::uint32_t used = 0;
    std::string output;
    std::string putBack;  // commands that go in front of the rest buffer (ESC !)
};

// Whether the byte starts a command: LF, FF, CR, SO, SI, DC2, DC4 and ESC,
// and HT once the job has set its own tab stops.
bool EpsonStartsCommand(std::uint8_t byte);
// The length of the text run at the start of the data (its first byte starts
// no command): up to the first byte behind it that does. plain tells whether
// every byte of it is a character (no control byte).
std::uint32_t EpsonTextRun(std::span<const std::uint8_t> data, bool& plain);
// The font selection of the current state, appended.
void MakeCPIFontSelection(std::string& out);
void StartCondensedPrinting();
void CancelCondensedPrinting();
// EPSON_INIT as ESC @ reads it again: hex escapes turned into bytes.
std::string EpsonInitStringAgain();

// The settings of the EPSON section (in the file in use), read on the first
// call after Init.
void ReadEpsonSettings();

// The command at the start of the data (a control byte, or ESC with at least
// one byte behind it); capacity is the caller's.
EpsonItem ConvertEpsonCommand(std::span<const std::uint8_t> data, std::uint32_t capacity);

// epson_tabs.cpp: the cursor's horizontal position and the tab stops.
// The width of one character of the pitch in force, in decipoints.
float EpsonCharacterWidth();
// A text run written as it stands moves the cursor as the PCL printer does;
// plain as EpsonTextRun gives it.
void AdvanceOverText(std::span<const std::uint8_t> text, bool plain);
// The cursor moves to x (decipoints from the page's left edge).
void EpsonCursorAt(float x);
// ESC l n: the left margin at column n; the cursor does not stay left of it.
void SetEpsonLeftMargin(std::uint8_t columns);
// ESC D n1 ... NUL: the stops in columns of the pitch in force; values is the
// list without its NUL.
void SetEpsonTabStops(std::span<const std::uint8_t> values);
// ESC @: the stops the job set are forgotten.
void ResetEpsonTabs();
// HT once the job has set its stops: an absolute move to the next stop right
// of the cursor, appended; nothing when there is none.
void EpsonHorizontalTab(std::string& out);

// Bit images: starts the collection of a line of columns; its data follow.
void StartEpsonBitImage(std::uint32_t density, std::uint32_t dotsPerColumn, std::uint32_t replication,
                        std::uint32_t columns);
// Takes the line's missing bytes from the front of the data; the count taken.
// A complete line is rendered into the output queue.
std::uint32_t CollectEpsonBitImage(std::span<const std::uint8_t> data);
void Epson_CallEpsonGraphic();
// Moves the output queue's bytes to the start of its block, before anything
// is added to it.
void SettleEpsonQueue();
void FreeEpsonBitImage();

}  // namespace qor
