/*
 * Rewrites a held print job in place so that text, character codes and font selections agree with
 * the font records built for it. Run feeds each chunk to Walk, which passes or drops binary data,
 * collects escape sequences in esc_ and gives the other bytes to Text. OnParameter and its helpers
 * mostly just note what a sequence needs, in seqRemove_, seqDigits_ and seqAppend_; FinishSequence
 * makes the edit once the sequence has ended. Sequences, data counts and multi-byte characters may
 * cross a chunk border, so this state lives in the Remapper and not in Walk.
 */
#include "pcl/softfont_remap.h"

#include <cstring>
#include <string>
#include <utility>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "io/input_reader.h"
#include "io/input_source.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "pcl/font_rules_list.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparse_chunks.h"
#include "pcl/preparse_escape.h"
#include "pcl/preparser.h"

namespace qor {

namespace {

// A code's digits, zero-padded to the width (0: none).
std::string Digits(std::int64_t n, int width) {
    // A width keeps a rewritten code as long as the old one: 7 with width 2 gives "07", which fits
    // over "65".
    std::string text;
    PclWriter(text).Number(width > 0 ? PclNum(n).Width(width, true) : PclNum(n));
    return text;
}

using namespace preparse_keys;

// These keys serve as case labels in OnParameter beside those of preparse_keys, so no two may be
// equal. The middle 0 stands for a missing group character, as in ESC ( 3 @.
constexpr std::uint32_t kPrimaryDefault = EscapeKey('(', 0, '@');
constexpr std::uint32_t kSecondaryDefault = EscapeKey(')', 0, '@');
constexpr std::uint32_t kPrintDirection = EscapeKey('&', 'a', 'P');
constexpr std::uint32_t kPushPop = EscapeKey('&', 'f', 'S');
constexpr std::uint32_t kHorizontal = EscapeKey('&', 'a', 'H');
constexpr std::uint32_t kTransparent = EscapeKey('&', 'p', 'X');

constexpr std::uint32_t kUtf8Method = 83;
// A horizontal position of this value between a push and its pop makes Text leave characters alone
// until the pop.
constexpr std::int32_t kMarkerColumn = 20000;

// Tested before log text is formatted or the chunk list is dumped, since that would otherwise
// happen for each changed character.
bool Tracing(std::int32_t level) { return Commands != nullptr && LogMode() >= level; }

// The line "@PJL ENTER LANGUAGE = PCL" that ends a PJL header.
class PjlLanguageMatcher {
public:
    // Takes the next byte; true when it completes the line.
    bool Feed(std::uint8_t c) {
        // Once a CR has been seen, only an LF completes the line; another byte is passed over and
        // the state stays.
        if (afterCr_) {
            if (c != '\n') return false;
            DebugInLogFile("  have a state machine match [2]", 102);
            Reset();
            return true;
        }
        // All tokens are matched, and only blanks may come before the line end. For "PCLXL" the X
        // resets the match. The reset must come before Expect, because token_ is now 5 and would
        // index past the token table.
        if (token_ == kTokens) {
            if (c == ' ' || c == '\t') return false;
            if (c == '\r') {
                afterCr_ = true;
                return false;
            }
            if (c == '\n') {
                DebugInLogFile("  have a state machine match [1]", 102);
                Reset();
                return true;
            }
            Reset();
        }
        if (Expect(c)) return false;
        // A byte that breaks the match may itself begin a new one: in "@@PJL" the second @ fails
        // as "P", then counts as the first byte of the token.
        Reset();
        Expect(c);
        return false;
    }
    void Reset() {
        token_ = 0;
        position_ = 0;
        afterCr_ = false;
    }

private:
    static constexpr std::uint32_t kTokens = 5;

    // Takes c as the next byte of the current token. Blanks before a later token are accepted
    // without moving on, so both "LANGUAGE=PCL" and "LANGUAGE = PCL" match.
    bool Expect(std::uint8_t c) {
        static const char* const tokens[kTokens] = {"@PJL", "ENTER", "LANGUAGE", "=", "PCL"};
        const char* token = tokens[token_];
        if (position_ == 0 && token_ > 0 && (c == ' ' || c == '\t')) return true;
        const std::uint8_t want = static_cast<std::uint8_t>(token[position_]);
        // Only the tokens after the first ignore case: "enter" matches, "@pjl" does not.
        const std::uint8_t got = token_ > 0 && c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
        if (got != want) return false;
        if (token[++position_] == '\0') {
            ++token_;
            position_ = 0;
        }
        return true;
    }

    std::uint32_t token_ = 0;
    std::uint32_t position_ = 0;
    bool afterCr_ = false;
};

// Good for one Run over one job: the state is never set back as a whole. The definitions are held
// by reference and must outlive the object.
class Remapper {
public:
    explicit Remapper(const std::vector<FontDefinition>& definitions) : definitions_(definitions) {}
    void Run();

private:
    void Walk(const std::uint8_t* data, std::uint32_t length);
    void StartSequence(std::uint8_t c, std::uint32_t index);
    void FinishSequence(std::uint32_t end);
    void OnParameter();
    void OnCharacterCode(std::int32_t v);
    void OnFontSelection(std::int32_t v, char group);
    void OnFontHeader(std::int32_t count);
    void AfterMethodInsertion(char group);
    void Text(std::uint8_t c, std::uint32_t index);
    void TransparentPadding(std::uint32_t index, std::uint64_t count);
    bool TextMayChange() const;
    PreparseFontRecord* CurrentRecord();
    void ReplayDefinitionsBefore(std::uint64_t offset);

    const std::vector<FontDefinition>& definitions_;
    // Moves forward only, so definitions_ must be in ascending order of offset.
    std::size_t nextDefinition_ = 0;
    FontIdRenumbering ids_;
    FontRecordIndex records_;
    const fontspec* list_ = nullptr;

    ChunkEditor* editor_ = nullptr;
    // Counts bytes as they were before editing, as do the indices in Walk, so walked_ plus an
    // index can be compared with the offsets of the definitions.
    std::uint64_t walked_ = 0;       // bytes of the chunks finished
    std::uint64_t total_ = 0;        // bytes of the held job
    PreparseEscCollector esc_;
    std::uint64_t seqOffset_ = 0;
    std::uint32_t seqStart_ = 0;     // the sequence's start in the current chunk (0: it began earlier)
    // Finished chunks that hold the beginning of the open sequence, each with the number of its
    // last bytes that belong to it. A sequence starting at 996 in a chunk of 1000 bytes gives 4.
    std::vector<std::pair<DataBuffer*, std::uint32_t>> seqEarlierParts_;
    bool seqRemove_ = false;
    // An index into the bytes of esc_, not into the chunk, as the sequence may be spread over
    // several chunks.
    std::uint32_t seqDigitsAt_ = 0;
    std::string seqDigits_;          // digits that replace those at seqDigitsAt_
    std::string seqAppend_;          // inserted after the sequence
    std::uint64_t skip_ = 0;         // data bytes to pass
    std::uint64_t drop_ = 0;         // data bytes to remove
    // Kept until the byte after the sequence is seen, because that byte decides between skipping
    // the data and padding.
    std::int64_t transparent_ = 0;   // ESC & p # X count waiting for its first byte
    std::uint32_t trailing_ = 0;

    // The renumbered id under which the record is found; -1 when the current font is unknown, and
    // then text stays as it is.
    std::int32_t font_ = -1;
    std::int32_t hpglFont_ = 0;
    // The current font's id when its record bears this name, otherwise -1. Text and character
    // codes of that font are not remapped.
    std::int32_t calibri_ = -1;
    bool removal_ = false;
    // The method to go back to after a font change. utf8_ instead follows what the rewritten job
    // has switched to: Text may turn it on while method_ stays, and AfterMethodInsertion then
    // restores method_.
    std::int32_t method_ = 0;
    bool utf8_ = false;
    std::uint32_t direction_ = 0;
    bool pushed_ = false;
    bool marker_ = false;
    bool pjlHeader_ = false;
    PjlLanguageMatcher pjl_;
    // Set when a selected font needs no remapping; text and character codes then stay until
    // OnFontSelection clears it.
    bool noRemap_ = false;
    bool hpgl_ = false;
};

PreparseFontRecord* Remapper::CurrentRecord() { return font_ >= 0 ? records_.Find(font_) : nullptr; }

// Stops short of a definition at exactly this offset, which OnFontHeader has to find still
// waiting.
void Remapper::ReplayDefinitionsBefore(std::uint64_t offset) {
    while (nextDefinition_ < definitions_.size() && definitions_[nextDefinition_].offset < offset)
        ids_.Define(definitions_[nextDefinition_++].before);
}

void Remapper::Run() {
    PclParseFields& ps = PclParse();
    DebugInLogFile("char_remapping(): entry", 101);
    DataBuffer* first = PreparseChunkList();
    if (first == nullptr || first->HeapAktLen == 0) return;
    list_ = ps.RemoveDownloadFontList;
    records_.Rebuild();
    // A job that opens with PJL has no UEL in front to set this flag, so it is set here. The
    // length test keeps the comparison inside the chunk.
    pjlHeader_ = first->HeapAktLen > 3 && std::memcmp(first->Data, "@PJL", 4) == 0;
    for (const DataBuffer* d = first; d != nullptr; d = d->Next) total_ += d->HeapAktLen;

    ChunkEditor editor(PreparseChunkListHead());
    editor_ = &editor;
    while (DataBuffer* chunk = editor.chunk()) {
        const std::uint32_t length = chunk->HeapAktLen;
        Walk(chunk->Data, length);
        DataBuffer* done = editor.Finish();
        // The sequence goes on in the next chunk, so its part here is noted for a later cut. The
        // length is the one read before editing; seqStart_ then becomes 0 because the rest begins
        // at the next chunk's first byte.
        if (esc_.active()) seqEarlierParts_.emplace_back(done, length - seqStart_);
        seqStart_ = 0;
        walked_ += length;
    }
    editor_ = nullptr;
    DebugInLogFile("char_remapping(): exit", 101);
}

void Remapper::Walk(const std::uint8_t* data, std::uint32_t length) {
    const bool freeEscapeOn = FreeEscapeSwitch() == 1;
    const auto freeEscape = static_cast<std::uint8_t>(FreeEscapeChar());
    std::uint32_t i = 0;
    while (i < length) {
        // Counted data come before any look at the byte, since binary data may contain the value
        // of ESC. With 300 bytes to drop and 100 left in the chunk, 100 go now and 200 wait for
        // the next chunk.
        if (drop_ > 0) {
            const std::uint64_t n = drop_ < length - i ? drop_ : length - i;
            editor_->Replace(i, i + static_cast<std::uint32_t>(n), {});
            drop_ -= n;
            i += static_cast<std::uint32_t>(n);
            if (Tracing(102)) {
                DebugInLogFile("  after remove_bytes_from_chunk(): dump of preparse cache:", 102);
                dump_chunk_list(PreparseChunkList());
            }
            continue;
        }
        if (skip_ > 0) {
            const std::uint64_t n = skip_ < length - i ? skip_ : length - i;
            skip_ -= n;
            i += static_cast<std::uint32_t>(n);
            continue;
        }
        const std::uint8_t c = data[i];
        // Waits until the sequence is complete. A control byte first means real binary data, which
        // is skipped whole; otherwise padding is inserted before this byte, and i stays so that
        // the byte is handled below as ordinary text.
        if (transparent_ != 0 && !esc_.active()) {
            const std::int64_t n = transparent_;
            transparent_ = 0;
            if (n > 0) {
                if (c < 32) {
                    skip_ = static_cast<std::uint64_t>(n);
                    continue;
                }
                TransparentPadding(i, static_cast<std::uint64_t>(n));
            }
        }
        // The later bytes of a multi-byte character pass unread, so one with the value of ESC does
        // not open a sequence.
        if (trailing_ > 0) {
            --trailing_;
            ++i;
            continue;
        }
        if (c == kEsc || (freeEscapeOn && c == freeEscape)) {
            // The old sequence must be finished first, because StartSequence clears its pending
            // edits and overwrites its start.
            if (esc_.active()) FinishSequence(i);
            StartSequence(c, i);
            ++i;
            continue;
        }
        if (esc_.active()) {
            const PreparseEscCollector::Step step = esc_.Feed(c);
            if (step == PreparseEscCollector::Step::Interrupted) {
                // The interrupting byte is not part of the sequence: the end excludes it, and
                // control falls through to Text with the same byte.
                FinishSequence(i);
            } else {
                if (step == PreparseEscCollector::Step::Parameter) {
                    OnParameter();
                } else if (step == PreparseEscCollector::Step::Reset) {
                    font_ = -1;
                    hpglFont_ = 0;
                    // The printer is back at one byte per character.
                    method_ = 0;
                    utf8_ = false;
                    pjlHeader_ = false;
                }
                ++i;
                // Asked only after OnParameter, which may have ended the collection itself because
                // data follow. A combined sequence stays active and comes back here for its next
                // parameter.
                if (!esc_.active()) FinishSequence(i);
                continue;
            }
        }
        Text(c, i);
        ++i;
        if (!TextMayChange()) {
            // Up to the next sequence nothing here can change.
            while (i < length && data[i] != kEsc && !(freeEscapeOn && data[i] == freeEscape)) ++i;
        }
    }
}

// Must be true wherever Text could edit a byte or has state to keep, or Walk would jump over it.
// Being true too often only costs time, as with a font that has no record.
bool Remapper::TextMayChange() const {
    if (transparent_ != 0 || pjlHeader_) return true;
    if (hpgl_) return false;
    // Under a two-byte method an ESC may be the second byte of a character.
    if (method_ >= 21) return true;
    return !noRemap_ && font_ >= 0 && font_ != calibri_;
}

void Remapper::StartSequence(std::uint8_t c, std::uint32_t index) {
    esc_.Start(c);
    seqStart_ = index;
    seqOffset_ = walked_ + index;
    seqEarlierParts_.clear();
    seqRemove_ = false;
    seqDigits_.clear();
    seqAppend_.clear();
    // Brings the renumbering up to this point in the job before a parameter of the sequence looks
    // up an id.
    ReplayDefinitionsBefore(seqOffset_);
}

void Remapper::FinishSequence(std::uint32_t end) {
    // A removal or new digits replace the whole sequence; an appended text alone is inserted
    // behind it and leaves its bytes untouched.
    const bool rewrite = seqRemove_ || !seqDigits_.empty();
    if (!rewrite && seqAppend_.empty()) {
        seqEarlierParts_.clear();
        return;
    }
    if (!rewrite) {
        editor_->Insert(end, seqAppend_);
    } else {
        std::string bytes;
        // The sequence is rebuilt in full from esc_, so that the current chunk receives also the
        // part that is cut from earlier chunks. The new digits overwrite as many old ones, and the
        // length stays the same.
        if (!seqRemove_) {
            bytes.assign(reinterpret_cast<const char*>(esc_.bytes()), esc_.count());
            bytes.replace(seqDigitsAt_, seqDigits_.size(), seqDigits_);
        }
        bytes += seqAppend_;
        // The part in this chunk first: when it cannot be changed, the parts
        // in the chunks before stay too.
        if (editor_->Replace(seqStart_, end, bytes)) {
            for (const auto& [chunk, n] : seqEarlierParts_) ChunkEditor::CutFinishedTail(chunk, n);
        } else if (seqRemove_) {
            skip_ = drop_;  // the command stays, so its data stay with it
            drop_ = 0;
        }
        if (seqRemove_ && Tracing(102)) {
            DebugInLogFile("  after remove_bytes_from_chunk(): dump of preparse cache:", 102);
            dump_chunk_list(PreparseChunkList());
        }
    }
    seqEarlierParts_.clear();
    seqRemove_ = false;
    seqDigits_.clear();
    seqAppend_.clear();
}

// Follows a font choice that gets no replacement: puts back the job's own method, undoing a switch
// to UTF-8 that Text may have inserted for the font before.
void Remapper::AfterMethodInsertion(char group) {
    PclWriter w(seqAppend_);
    w.TextParsingMethod(static_cast<std::uint32_t>(method_));
    // UTF-8 text in the Unicode symbol set of the group's font.
    if (method_ == static_cast<std::int32_t>(kUtf8Method)) w.Esc(std::string_view(&group, 1)).Raw("18N");
    // The printer now reads text by the job's own method again.
    utf8_ = method_ == static_cast<std::int32_t>(kUtf8Method);
    noRemap_ = true;
}

void Remapper::OnParameter() {
    const std::uint32_t key = esc_.key();
    const std::int32_t v = esc_.value();
    // Any other sequence shows that the PJL header is over, even if its ENTER LANGUAGE line was
    // not recognized.
    if (key != kUelKey) pjlHeader_ = false;
    const bool list = list_ != nullptr;
    switch (key) {
        case kFontControl:
            if (v == 2) font_ = -1;
            break;
        case kDownloadFontId:
            // The job's own id is translated to the renumbered one, since the records are stored
            // under that.
            font_ = ids_.Select(v);
            if (list) {
                PreparseFontRecord* record = CurrentRecord();
                // Characters downloaded from here on belong to this font: they
                // go when the font went.
                removal_ = record != nullptr && record->Removed != 0;
                calibri_ = record != nullptr && SameFontName(record->Name, "Calibri") ? font_ : -1;
            }
            break;
        case kCharacterCode:
            OnCharacterCode(v);
            break;
        case kFontHeader:
            OnFontHeader(v);
            break;
        case kCharacter:
            // The data go or stay together with their command. Ending the collection afterwards
            // keeps the binary bytes from being read as further parameters.
            if (list && removal_) {
                seqRemove_ = true;
                drop_ = v > 0 ? static_cast<std::uint64_t>(v) : 0;
            } else {
                skip_ = v > 0 ? static_cast<std::uint64_t>(v) : 0;
            }
            esc_.End();
            break;
        case kPrimaryFontId:
            OnFontSelection(v, '(');
            break;
        case kSecondaryFontId:
            OnFontSelection(v, ')');
            break;
        case kPrimaryTypeface:
        case kSecondaryTypeface:
            // A typeface choice names no downloaded id, so no record applies to the text that
            // follows.
            font_ = -1;
            AfterMethodInsertion(key == kPrimaryTypeface ? '(' : ')');
            break;
        case kPrimaryDefault:
        case kSecondaryDefault:
            font_ = -1;
            break;
        case kUelKey:
            font_ = -1;
            ids_.ForgetLastSelection();
            hpglFont_ = 0;
            pjlHeader_ = true;
            pjl_.Reset();
            break;
        case kHpglOn:
        case kHpglOnMinus:
            // Text leaves the bytes of this mode alone. The font is put aside and comes back when
            // the mode ends.
            hpgl_ = true;
            hpglFont_ = font_;
            font_ = -1;
            break;
        case kHpglOff:
        case kHpglOffMinus:
            hpgl_ = false;
            font_ = hpglFont_;
            break;
        case kTextMethod:
            method_ = v;
            utf8_ = v == static_cast<std::int32_t>(kUtf8Method);
            break;
        case kPrintDirection:
            // Other angles are ignored, so direction_ stays one of four values and
            // TransparentPadding can turn it by 180.
            if (v == 0 || v == 90 || v == 180 || v == 270) direction_ = static_cast<std::uint32_t>(v);
            break;
        case kPushPop:
            if (v == 0) pushed_ = true;
            if (v == 1) pushed_ = marker_ = false;
            break;
        case kHorizontal:
            if (pushed_ && v == kMarkerColumn) marker_ = true;
            break;
        case kTransparent:
            transparent_ = v;
            break;
        default:
            // For other commands with data the value is the byte count. Without the skip, Walk
            // would take those bytes for text and sequences.
            if (PreparseCarriesData(key)) {
                skip_ = v > 0 ? static_cast<std::uint64_t>(v) : 0;
                esc_.End();
            }
            break;
    }
}

void Remapper::OnFontHeader(std::int32_t count) {
    // The scan renumbered a font id defined a second time at this header;
    // the same happens here, so the records are found under their ids.
    if (nextDefinition_ < definitions_.size() && definitions_[nextDefinition_].offset == seqOffset_) {
        // The definition is replayed with the id before renumbering, and the current font then
        // takes the id after it.
        const FontDefinition& d = definitions_[nextDefinition_++];
        ids_.Define(d.before);
        font_ = d.after;
    }
    const std::uint64_t data = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    // Binary header data follow in all cases below, so the collection ends before they branch.
    esc_.End();
    PreparseFontRecord* record = list_ != nullptr ? CurrentRecord() : nullptr;
    if (record == nullptr) {
        // A font without a record (no TrueType characters, or nothing to map)
        // is not one an entry removes.
        removal_ = false;
        skip_ = data;
        return;
    }
    // The verdict goes into the record because OnFontSelection and Text need it later, while
    // removal_ covers the characters downloaded next. It is set both ways, so a font defined again
    // does not inherit the old verdict.
    if (get_applying_fontspec(record, list_) != nullptr) {
        record->Removed = 1;
        removal_ = true;
        seqRemove_ = true;
        drop_ = data;
    } else {
        record->Removed = 0;
        removal_ = false;
        skip_ = data;
    }
}

void Remapper::OnCharacterCode(std::int32_t v) {
    if (!noRemap_ && v != 65535) {
        PreparseFontRecord* record = CurrentRecord();
        // The map has entries for 0 to 255 only, so the range test must come before the lookup.
        if (record == nullptr || record->CouldNotMap != 0 || font_ == calibri_ || v < 0 || v > 255) return;
        const std::uint32_t n = record->CharacterMap[v];
        const auto old = static_cast<std::uint32_t>(v);
        // A map entry of 0 means that the code has no new place.
        if (n == 0 || n == old) return;
        if (Tracing(102))
            LogF(102, "  <Esc>*cE: esc seq remapping 0x%04X -> 0x%04X ('%c' -> '%c')", old, n, PreparseShown(old),
                 PreparseShown(n));
        // The digits written before the letter.
        const std::uint8_t* bytes = esc_.bytes();
        // Digits are counted back from the letter, and replace overwrites only the last ones, so
        // leading zeros survive: "0065" becomes "0066" for a move from 65 to 66.
        const std::uint32_t letter = esc_.count() - 1;
        std::uint32_t start = letter;
        while (start > esc_.valueStart() && bytes[start - 1] >= '0' && bytes[start - 1] <= '9') --start;
        const std::uint32_t digits = letter - start;
        auto replace = [&](std::uint32_t count, const std::string& text, const char* what) {
            seqDigitsAt_ = letter - count;
            seqDigits_ = text;
            if (Tracing(102)) DebugInLogFile(what, 102);
        };
        // Digits are overwritten only where the new code fits the old length: 65 to 66 gives "66",
        // 65 to 7 gives "07". A move from 65 to 200 needs a third digit and takes the last branch,
        // with a sequence of its own.
        if (old >= 10 && old <= 99 && n >= 10 && n <= 99 && digits >= 2) {
            replace(2, Digits(n, 0), "  <Esc>*cE: esc seq remapping (case: 9<old,new<100)");
        } else if (old >= 10 && old <= 99 && n <= 9 && digits >= 2) {
            replace(2, Digits(n, 2), "  <Esc>*cE: esc seq remapping (case: old>9 && val <10)");
        } else if (old <= 9 && n <= 9 && digits >= 1) {
            replace(1, Digits(n, 0), "  <Esc>*cE: esc seq remapping (case: old<10 && val <10)");
        } else if (old >= 100 && old <= 999 && n >= 100 && n <= 999 && digits >= 3) {
            replace(3, Digits(n, 0),
                    "  <Esc>*cE: esc seq remapping (case: old>=100 && old<=999 && val>=100 && val<=999)");
        } else {
            // A sequence of its own after this one overrides the code; its
            // letter is upper case so that it ends there.
            PclWriter(seqAppend_).CharacterCode(n);
            if (Tracing(102))
                DebugInLogFile("  <Esc>*cE: esc seq remapping with insertion of overriding escape seq", 102);
        }
        return;
    }
    // Reached only under noRemap_ or for 65535. The codes of a removed font go along with its
    // characters.
    if (list_ != nullptr && removal_) seqRemove_ = true;
}

void Remapper::OnFontSelection(std::int32_t v, char group) {
    font_ = ids_.Select(v);
    if (list_ == nullptr) {
        noRemap_ = false;
        return;
    }
    PreparseFontRecord* record = CurrentRecord();
    // Only a font whose header was removed needs a substitute; one still in the job is selected by
    // its own sequence.
    const fontspec* entry = record != nullptr && record->Removed != 0 ? get_applying_fontspec(record, list_) : nullptr;
    if (entry == nullptr) {
        AfterMethodInsertion(group);
        return;
    }
    std::string replacement = entry->Replacement;
    // The second character of the replacement is its group, so one rule serves both the primary
    // and the secondary font.
    if (replacement.size() >= 2) replacement[1] = group;
    seqRemove_ = true;
    PclWriter(seqAppend_).TextParsingMethod(83).Esc(std::string_view(&group, 1)).Raw("18N").Raw(replacement);
    // The job now counts as being in UTF-8, so Text inserts no switch of its own and a later
    // AfterMethodInsertion writes this method again.
    method_ = static_cast<std::int32_t>(kUtf8Method);
    utf8_ = true;
    noRemap_ = false;
}

void Remapper::TransparentPadding(std::uint32_t index, std::uint64_t count) {
    // The n bytes that ESC & p # X makes transparent become n spaces, a turn
    // of the print direction walks back over them, and the job's bytes follow
    // as ordinary text. More than the rest of the job cannot be transparent.
    const std::uint64_t rest = total_ - (walked_ + index);
    // Also bounds the two runs of spaces built below, as the count comes straight from the job.
    if (count > rest) count = rest;
    std::string padding(static_cast<std::size_t>(count), ' ');
    // With 3 bytes and direction 270: three spaces serve as the transparent data, (270 + 180) %
    // 360 = 90 turns the other way, three more spaces lead back, and 270 is restored.
    PclWriter(padding).PrintDirection((direction_ + 180) % 360);
    padding.append(static_cast<std::size_t>(count), ' ');
    PclWriter(padding).PrintDirection(direction_);
    editor_->Insert(index, padding);
}

void Remapper::Text(std::uint8_t c, std::uint32_t index) {
    if (hpgl_) return;
    // Under these methods a high byte begins a multi-byte character, which is kept whole; Walk
    // passes its remaining bytes by trailing_.
    if (method_ >= 21 && c >= 128) {
        trailing_ = PreparseTrailingBytes(c, method_);
        return;
    }
    if (pjlHeader_) {
        if (pjl_.Feed(c)) pjlHeader_ = false;
        return;
    }
    if (c < 32 || noRemap_ || (pushed_ && marker_) || font_ < 0 || font_ == calibri_) return;
    PreparseFontRecord* record = CurrentRecord();
    if (record == nullptr) return;
    // A font whose characters could not all be moved keeps its codes, so its
    // text keeps them too, unless the font left the job.
    if (record->CouldNotMap != 0 && record->Removed == 0) return;
    const std::uint32_t u = record->CharacterMap[c];
    if (u == 0) return;
    std::uint8_t utf8[7];
    std::uint32_t length = 0;
    encode_utf8(utf8, &length, u);
    if (length == 0) return;
    const std::string_view encoded(reinterpret_cast<const char*>(utf8), length);
    // A code below 128 is the same single byte with or without UTF-8, so no switch of method is
    // needed.
    if (length == 1) {
        if (Tracing(102))
            LogF(102, "  remapping a character in buffer to UTF-8 single byte 0x%02x->0x%02x ('%c'->'%c'), font id: %u",
                 c, u, PreparseShown(c), PreparseShown(u), static_cast<unsigned>(font_));
        editor_->Replace(index, index + 1, encoded);
        return;
    }
    if (utf8_) {
        if (Tracing(102))
            LogF(102, "  remapping a character to UTF-8 (already in UTF-8): 0x%02x->0x%04x(in UTF16BE), font id: %u", c,
                 u, static_cast<unsigned>(font_));
        editor_->Replace(index, index + 1, encoded);
    } else {
        if (Tracing(102))
            LogF(102,
                 "  remapping a character to UTF-8 (not in UTF-8 mode -> switching text parsing method to UTF-8): "
                 "0x%02x->0x%04x(in UTF16BE), font id: %u",
                 c, u, static_cast<unsigned>(font_));
        // The switch goes in front of the first character that needs it; the ones after it find
        // utf8_ set and are written without it.
        std::string text;
        PclWriter(text).TextParsingMethod(83);
        if (u > 255) {
            if (Tracing(102))
                DebugInLogFile(
                    "    target unicode code point is >= 0x100, switching text parsing method and code page (insert "
                    "'Esc(18N')",
                    102);
            PclWriter(text).SymbolSet("18N");
        } else if (Tracing(102)) {
            DebugInLogFile(
                "    target unicode code point is < 0x100, just switching text parsing method (won't insert 'Esc(18N')",
                102);
        }
        text += encoded;
        // utf8_ changes only if the edit was made; otherwise the next character would be written
        // as UTF-8 with no switch before it.
        if (editor_->Replace(index, index + 1, text)) utf8_ = true;
    }
    if (Tracing(102)) {
        DebugInLogFile("  after replace_byteatindex_with_nullterminated_sequence(): dump of preparse cache:", 102);
        dump_chunk_list(PreparseChunkList());
    }
}

}  // namespace

// Each call builds a new Remapper, so nothing carries over from one job to the next except what
// the font records hold.
void char_remapping(const std::vector<FontDefinition>& definitions) {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    Remapper(definitions).Run();
}

}  // namespace qor
