// The model of the job's colour state (palettes, colour indexes, HP-GL/2 pen
// colours, configuration data, the palette stack) and of its user-defined
// patterns, kept so that a new output piece can be given the same state.
#pragma once

#include <cstdint>
#include <string>

namespace qor {

// One colour index of a palette (PCL index or HP-GL/2 pen).
struct ColorIndex {
    std::int32_t Index = 0;
    std::int32_t Components[3] = {-1, -1, -1};
    ColorIndex* Next = nullptr;
};

// The data of one ESC * o # W or ESC * v # W sequence.
struct ColorTreatment {
    static constexpr std::int32_t kMaxLength = 10;
    std::int32_t Length = 0;
    std::int32_t Received = -1;  // the parameter letter counts first and is not stored
    std::uint8_t KeepAll = 0;    // 1 image configuration, 0 driver configuration
    std::uint8_t Data[kMaxLength] = {};
    ColorTreatment* Next = nullptr;
};

struct ColorPalette {
    std::int32_t Id = 0;
    std::int32_t Foreground = -1;
    std::int32_t StackMark = -1;  // set by a macro call on the copies it pushes
    std::int32_t Serial = 0;
    ColorTreatment* DriverConfigs = nullptr;  // newest first
    ColorTreatment* ImageConfigs = nullptr;
    ColorIndex* Indexes = nullptr;
    ColorIndex* Pens = nullptr;
    ColorPalette* Next = nullptr;
};

// One recorded user pattern; its Length data bytes follow the record in the
// same block.
struct GreyPattern {
    std::uint32_t Length = 0;
    std::int32_t Received = -1;
    std::uint32_t PatternId = 0;
    GreyPattern* Next = nullptr;
    std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(this + 1); }
    const std::uint8_t* Data() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
};

// A new palette linked before next; next when memory is short.
ColorPalette* GenerateColorPalette(std::int32_t id, ColorPalette* next);
// A new colour index linked before next; next when memory is short.
ColorIndex* GenerateColorIndex(std::int32_t index, ColorIndex* next);
// Records a colour in the active palette (list 0: PCL indexes, 1: pens).
void SetAddColorIndex(std::int32_t list, std::int32_t index, std::int32_t r, std::int32_t g, std::int32_t b);
// Moves the palette with that id to the head of the list; returns the head.
ColorPalette* SelectColorPalette(std::int32_t id);
// A copy of source linked before next (mode 1: without the configuration
// lists); next when memory is short.
ColorPalette* PushColorPalette(const ColorPalette* source, ColorPalette* next, std::int32_t mode);
// Mode 0 frees the list (none), 1 frees its first palette (the next), 2
// empties the first (returned), 3 clears the pens of every palette (the list).
ColorPalette* ReleaseColorpalettes(std::int32_t mode, ColorPalette* list);
// Adds a pending configuration record (kind 1 image, otherwise driver); 1
// when added.
std::int32_t AddColortreatment(std::int32_t length, std::int32_t kind);
// Adds a six-byte image configuration and attaches the pending image list to
// the active palette.
void AddDirectColortreatment(const std::uint8_t (&bytes)[6]);
void DeleteColorTreatment(ColorTreatment* list);
void DeleteColorIndex(ColorIndex* list);
// Frees the recorded patterns of that id, or all for -1.
void ReleaseGreyPattern(std::int32_t patternId);
// Frees the colour model (mode 1: the patterns too).
void ResetAllColorSetting(std::int32_t mode);

// The colour state as PCL that sets it up again.
void AppendCompleteColorDefinitions(std::string& out);
// Every recorded pattern as ESC * c # g # W with its data, for a new output piece.
void AppendRecordedPatterns(std::string& out);

// The data step's share: the open capture takes the byte.
void ColourDataByte(std::uint8_t b);
// The data of the sequence have ended: open captures are closed.
void ColourDataEnd();

}  // namespace qor
