// What the pre-parse scan and the soft-font remapping share about the job's
// soft fonts: the renumbering of a font id that the job defines a second
// time, and finding the font record of an id.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qor {

struct PreparseFontRecord;

// The font-id pairs (id as written, id used for it) of one walk over the job.
// A font header for an id that already has a pair gives the id the new number
// 1000 + k (k counting the renumberings of the walk from 0, raised while the
// number is already used), as the trigger engine does while it reads the job.
// The pairs are kept in a tracked array ended by -1, as the trigger engine
// keeps them, with an index beside it so a lookup costs no walk of the array.
class FontIdRenumbering {
public:
    FontIdRenumbering() = default;
    FontIdRenumbering(const FontIdRenumbering&) = delete;
    FontIdRenumbering& operator=(const FontIdRenumbering&) = delete;
    ~FontIdRenumbering();

    // The id used for a font id written in the job (ESC * c # D, ESC ( # X).
    std::int32_t Select(std::int32_t written);
    // A font header for the current id: records the id, or renumbers it when
    // it was defined before. Returns the id to use from now on.
    std::int32_t Define(std::int32_t current);
    // After a UEL: no id value seen.
    void ForgetLastSelection() { lastWritten_ = kNoneSeen; }

private:
    static constexpr std::int64_t kNoneSeen = INT64_MIN;

    std::int32_t Follow(std::int32_t id) const;
    void Append(std::int32_t first, std::int32_t second);

    std::uint32_t* pairs_ = nullptr;    // (first, second) pairs, then 0xFFFFFFFF
    std::uint32_t count_ = 0;           // pairs held
    std::uint32_t room_ = 0;            // pairs that fit with the end mark
    bool unavailable_ = false;          // the first allocation failed: no renumbering
    std::uint32_t renumbered_ = 0;      // k
    std::unordered_map<std::int32_t, std::uint32_t> byFirst_;  // first id -> pair index
    std::int64_t lastWritten_ = kNoneSeen;  // the id value last seen
    std::int32_t lastUsed_ = -1;        // the id it stood for
};

// The records of PreparseFontList by font id (the newest record of an id).
class FontRecordIndex {
public:
    void Rebuild();
    void Add(PreparseFontRecord* record);
    PreparseFontRecord* Find(std::int32_t id);

private:
    std::unordered_map<std::int32_t, PreparseFontRecord*> byId_;
    PreparseFontRecord* last_ = nullptr;
};

// A font header for a font id, at a position of the held job (counted in the
// bytes the held job has after the scan's edits): the remapping replays these
// so that it renumbers exactly as the scan did.
struct FontDefinition {
    std::uint64_t offset = 0;   // position of the ESC of ESC ) s # W
    std::int32_t before = 0;    // the font id at the header
    std::int32_t after = 0;     // the id used from then on
};

// Trailing blanks and zeros of a 16-character font name do not count: a font
// header pads the name, a configuration entry does not.
bool SameFontName(const char* a, const char* b);

// Frees the pre-parser's list of collected font records (mode 1: all).
void DeleteAllCollectedGlyphs(std::int32_t mode);

}  // namespace qor
