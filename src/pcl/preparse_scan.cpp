/*
 * Walks a PCL job as a resumable state machine: the open escape sequence, the data still to skip,
 * the gathered bytes and the HP-GL/2 and text-method state live in members, so each may begin in
 * one block and end in a later one. ScanHeld and ScanBlock both feed ScanBytes, the former with an
 * editor for page-break markers. Finished parameters go to OnParameter, which follows the current
 * font and character and starts the gathering of download bytes; FinishGather turns those into
 * header values or entries of the shared font records. Blocks must arrive in job order.
 */
#include "pcl/preparse_scan.h"

#include <cstring>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/tracked_memory.h"
#include "io/input_reader.h"
#include "io/input_source.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "pcl/glyph_to_iso.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparse_chunks.h"
#include "pcl/preparse_escape.h"
#include "pcl/preparser.h"

namespace qor {

namespace {

using namespace preparse_keys;

constexpr std::uint8_t kFormFeed = 12;

constexpr std::uint32_t kUnderline = EscapeKey('&', 'd', 'D');
constexpr std::uint32_t kUnderlineOff = EscapeKey('&', 'd', '@');

constexpr std::uint32_t kHeaderBytes = 72;
constexpr std::uint32_t kCharacterBytes = 32;

bool Tracing(std::int32_t level) { return Commands != nullptr && LogMode() >= level; }

std::int8_t Signed(std::uint8_t b) { return static_cast<std::int8_t>(b); }

}  // namespace

std::string PageBreakMarker(std::int32_t underline) {
    // Underlining stops over the marker and takes up again behind it.
    std::string text;
    PclWriter w(text);
    if (underline != -1) w.UnderlineOff();
    w.PushCursor().Cursor().ToX(20000);
    w.Raw("#PAGEBREAK#").PopCursor();
    if (underline != -1) w.Underline(static_cast<std::uint32_t>(underline));
    return text;
}

PreparseScan::PreparseScan(std::uint8_t needs, std::uint8_t freeEscapeChar, bool freeEscapeOn)
    : needs_(needs), freeEscapeChar_(freeEscapeChar), freeEscapeOn_(freeEscapeOn) {
    records_.Rebuild();
}

void PreparseScan::ScanHeld(DataBuffer** head) {
    ChunkEditor editor(head);
    while (DataBuffer* chunk = editor.chunk()) {
        ScanBytes(chunk->Data, chunk->HeapAktLen, &editor);
        editor.Finish();
        if (Tracing(102)) DebugInLogFile(" in outer loop, directio=0, switching to next chunk", 102);
    }
    if (Tracing(102)) DebugInLogFile(" chunk list exhausted && !mixedmode -> leaving outer loop", 102);
}

void PreparseScan::ScanBlock(const std::uint8_t* data, std::uint32_t length) { ScanBytes(data, length, nullptr); }

void PreparseScan::ScanBytes(const std::uint8_t* data, std::uint32_t length, ChunkEditor* editor) {
    // Bytes that plain text never needs to look at.
    bool interesting[256] = {};
    interesting[static_cast<std::uint8_t>(kEsc)] = true;
    if (freeEscapeOn_) interesting[freeEscapeChar_] = true;

    std::uint32_t i = 0;
    while (i < length) {
        // Command data are passed by count before anything else is tested, so an ESC or form feed
        // value inside a download starts no sequence and counts no page. With 100 bytes to skip
        // and 40 left in the block, 60 carry over to the next one.
        if (skip_ > 0) {
            const std::uint64_t n = skip_ < length - i ? skip_ : length - i;
            if (gather_ != Gather::None) {
                // Only the front of the data is kept: of a 200-byte font header the first 72 bytes
                // are copied and the other 128 just pass. The targets never exceed 72, the size of
                // gathered_.
                const std::uint64_t want = gatherTarget_ - gatheredCount_;
                const std::uint64_t take = want < n ? want : n;
                std::memcpy(gathered_ + gatheredCount_, data + i, take);
                gatheredCount_ += static_cast<std::uint32_t>(take);
            }
            skip_ -= n;
            i += static_cast<std::uint32_t>(n);
            if (gather_ != Gather::None && (gatheredCount_ == gatherTarget_ || skip_ == 0)) FinishGather();
            continue;
        }
        // Tested ahead of the ESC check, because a later byte of a multi-byte character may have
        // the value of ESC or form feed.
        if (trailing_ > 0) {
            --trailing_;
            ++i;
            continue;
        }
        const std::uint8_t c = data[i];
        if (c == kEsc || (freeEscapeOn_ && c == freeEscapeChar_)) {
            esc_.Start(c);
            // Markers already written into this block shift the position: with heldOffset_ 1000, i
            // 50 and 30 inserted bytes the sequence starts at 1080.
            escOffset_ = heldOffset_ + i + inserted_;
            ++i;
            continue;
        }
        if (esc_.active()) {
            const PreparseEscCollector::Step step = esc_.Feed(c);
            // An interrupting byte is not consumed here but falls through to the text tests, so a
            // form feed that breaks off a sequence still ends a page.
            if (step != PreparseEscCollector::Step::Interrupted) {
                if (step == PreparseEscCollector::Step::Parameter) {
                    OnParameter();
                } else if (step == PreparseEscCollector::Step::Reset) {
                    // A printer reset: no font, and one byte per character again.
                    method_ = 0;
                    if (Tracking()) {
                        fontId_ = -1;
                        charCode_ = -1;
                        rememberedId_ = 0;
                    }
                }
                ++i;
                continue;
            }
        }
        if (!hpgl_) {
            if (method_ > 20 && c >= 128) {
                trailing_ = PreparseTrailingBytes(c, method_);
                ++i;
                continue;
            }
            if (c == kFormFeed) OnFormFeed(i, editor);
        }
        ++i;
        // Plain text up to the next byte that matters.
        const bool pages = !hpgl_;
        // Both flags can be read once for the run, since hpgl_ and method_ change only through an
        // escape sequence, whose first byte stops the loop.
        const bool pairs = !hpgl_ && method_ > 20;
        while (i < length) {
            const std::uint8_t b = data[i];
            if (interesting[b] || (pages && b == kFormFeed) || (pairs && b >= 128)) break;
            ++i;
        }
    }
    inputOffset_ += length;
    heldOffset_ += length + inserted_;
    inserted_ = 0;
}

void PreparseScan::OnFormFeed(std::uint32_t index, ChunkEditor* editor) {
    ++pages_;
    if (Tracing(101)) LogF(101, "at offset %li", static_cast<long>(inputOffset_ + index));
    if ((needs_ & kNeedPageInsert) == 0 || editor == nullptr) return;
    const std::string marker = PageBreakMarker(underline_);
    // The marker goes in before the form feed and so still belongs to the page that ends; a failed
    // insertion must not move the held offsets.
    if (editor->Insert(index, marker)) inserted_ += marker.size();
    if (Tracing(102)) {
        DebugInLogFile("  after growListElemAndInsertAtIndex(): dump of preparse cache:", 102);
        dump_chunk_list(PreparseChunkList());
    }
}

void PreparseScan::OnParameter() {
    const std::uint32_t key = esc_.key();
    const std::int32_t v = esc_.value();
    // Font state is followed only for the search and soft-font needs, while hpgl_, method_ and the
    // data lengths are followed for every mask because the page count depends on them.
    const bool track = Tracking();
    bool data = false;
    switch (key) {
        case kCharacterCode:
            if (track) {
                charCode_ = v;
                if (Tracing(102))
                    LogF(102, "PreParsing(): got character code: %u (0x%04x)", static_cast<unsigned>(v),
                         static_cast<unsigned>(v));
            }
            break;
        case kDownloadFontId:
        case kPrimaryFontId:
        case kSecondaryFontId:
            if (track) fontId_ = ids_.Select(v);
            break;
        case kPrimaryTypeface:
        case kSecondaryTypeface:
            // A font chosen by typeface has no id, so downloads that follow are ignored until
            // fontId_ is set again.
            if (track) fontId_ = -1;
            break;
        case kHpglOn:
        case kHpglOnMinus:
            hpgl_ = true;
            if (track) {
                rememberedId_ = fontId_;
                fontId_ = -1;
            }
            break;
        case kHpglOff:
        case kHpglOffMinus:
            hpgl_ = false;
            if (track) fontId_ = rememberedId_;
            break;
        case kUelKey:
            if (track) {
                fontId_ = -1;
                ids_.ForgetLastSelection();
                charCode_ = -1;
                rememberedId_ = 0;
            }
            break;
        case kFontControl:
            if (track && fontId_ >= 0) {
                if (PreparseFontRecord* r = records_.Find(fontId_)) {
                    if (v == 4) r->Permanent = 0;
                    if (v == 5) r->Permanent = 1;
                    if (v == 2) fontId_ = -1;
                }
            }
            break;
        case kUnderline:
            if (track) underline_ = v;
            break;
        case kUnderlineOff:
            if (track) underline_ = -1;
            break;
        case kTextMethod:
            method_ = v;
            break;
        case kFontHeader:
            data = true;
            if (track) StartHeader(v);
            break;
        case kCharacter:
            data = true;
            if (track) StartCharacter(v);
            break;
        case EscapeKey('&', 'p', 'X'):  // transparent data
            data = true;
            break;
        default:
            data = PreparseCarriesData(key);
            break;
    }
    if (data) {
        skip_ = v > 0 ? static_cast<std::uint64_t>(v) : 0;
        esc_.End();
        if (skip_ == 0 && gather_ != Gather::None) FinishGather();
    }
}

void PreparseScan::StartHeader(std::int32_t count) {
    // A header under 72 bytes is not gathered, yet its id is still defined below, so the
    // renumbering stays in step with the job's headers.
    if (count < static_cast<std::int32_t>(kHeaderBytes)) {
        DebugInLogFile("couldn't check font header: preparse chunk buffer exhausted", 50);
    } else if (fontId_ >= 0) {
        gather_ = Gather::Header;
        gatheredCount_ = 0;
        gatherTarget_ = kHeaderBytes;
    }
    if (fontId_ >= 0) {
        const std::int32_t used = ids_.Define(fontId_);
        // Both ids are recorded before fontId_ moves on. If id 5 is defined again as the first
        // renumbering and 1000 is free, the entry holds 5 and 1000, and the characters that follow
        // go to 1000.
        definitions_.push_back({escOffset_, fontId_, used});
        fontId_ = used;
    }
}

void PreparseScan::StartCharacter(std::int32_t count) {
    if (fontId_ >= 0 && charCode_ >= 0) {
        // Keeps the index into CharacterMap within 0 to 255.
        if (charCode_ > 255) {
            charCode_ = -1;
            return;
        }
        if (count > 0) {
            gather_ = Gather::Character;
            gatheredCount_ = 0;
            gatherTarget_ = count < static_cast<std::int32_t>(kCharacterBytes) ? static_cast<std::uint32_t>(count)
                                                                                : kCharacterBytes;
            // Copied because charCode_ is cleared below, before the glyph bytes have been read;
            // each download needs a character code of its own.
            gatherFontId_ = fontId_;
            gatherCharCode_ = charCode_;
        }
    }
    charCode_ = -1;
}

void PreparseScan::FinishGather() {
    const Gather kind = gather_;
    gather_ = Gather::None;
    if (kind == Gather::Header) {
        if (gatheredCount_ == kHeaderBytes) TakeHeader();
    } else if (kind == Gather::Character) {
        MapCharacter();
    }
}

void PreparseScan::TakeHeader() {
    const std::uint8_t* h = gathered_;
    // Another format leaves header_ with the values of the last accepted header.
    if (h[2] != 15) return;
    HeaderValues v;
    v.FontType = h[3];
    // The two halves of the style lie apart, high byte at 4 and low byte at 23: 1 and 2 give 258.
    // The typeface has its low byte first, at 25.
    v.Style = static_cast<std::uint32_t>(h[4]) * 256 + h[23];
    v.Spacing = h[13];
    v.SymbolSet = static_cast<std::uint32_t>(h[14]) * 256 + h[15];
    v.WidthType = Signed(h[22]);
    v.StrokeWeight = Signed(h[24]);
    v.Typeface = static_cast<std::uint32_t>(h[26]) * 256 + h[25];
    v.FirstCode = static_cast<std::uint32_t>(h[36]) * 256 + h[37];
    v.LastCode = static_cast<std::uint32_t>(h[38]) * 256 + h[39];
    std::memcpy(v.Name, h + 48, 16);
    v.Name[16] = '\0';
    header_ = v;
}

// Records are made at the first usable character of a font, not at its header, and take the values
// header_ holds at that time. A record that exists is returned unchanged. New ones go to the head
// of PreparseFontList, so a walk meets the newest first.
PreparseFontRecord* PreparseScan::RecordFor(std::int32_t id) {
    if (PreparseFontRecord* r = records_.Find(id)) return r;
    auto* r = ts_create<PreparseFontRecord>();
    if (r == nullptr) {
        DebugInLogFile("Interner Malloc Error perparse  GlyphID", 10);
        return nullptr;
    }
    r->FontId = id;
    std::memcpy(r->Name, header_.Name, sizeof r->Name);
    r->FontType = header_.FontType;
    r->WidthType = header_.WidthType;
    r->StrokeWeight = header_.StrokeWeight;
    r->Style = header_.Style;
    r->Typeface = header_.Typeface;
    r->Spacing = header_.Spacing;
    r->FirstCode = header_.FirstCode;
    r->LastCode = header_.LastCode;
    r->SymbolSet = header_.SymbolSet;
    r->Next = PclParse().PreparseFontList;
    PclParse().PreparseFontList = r;
    records_.Add(r);
    return r;
}

void PreparseScan::MapCharacter() {
    const std::uint8_t* d = gathered_;
    const std::uint32_t n = gatheredCount_;
    if (n < 3 || d[0] != 15 || d[1] != 0) return;
    PreparseFontRecord* record = RecordFor(gatherFontId_);
    if (record == nullptr) return;
    // Format and continuation, the descriptor (its size in its first byte),
    // the 2-byte data size, then the glyph index.
    const std::uint32_t at = 2u + d[2] + 2u;
    // A descriptor size of 2 puts the index at bytes 6 and 7, which needs 8 gathered bytes; with
    // the limit of 32 bytes, sizes above 26 end here.
    if (at + 1 >= n) {
        if (Tracing(101)) DebugInLogFile("PreParsing(): character descriptor ends before its glyph index", 101);
        return;
    }
    const std::uint32_t glyph = static_cast<std::uint32_t>(d[at]) * 256 + d[at + 1];
    const auto code = static_cast<std::uint32_t>(gatherCharCode_);
    if (Tracing(102))
        LogF(102, "encountered glyph id: 0x%04X ('%c'), iLastCharacterNum=0x%04X ('%c'), current font id: %u", glyph,
             PreparseShown(glyph), code, PreparseShown(code), static_cast<unsigned>(gatherFontId_));
    // Glyph 0 and numbers past the table leave the map entry untouched and mark the whole record
    // through CouldNotMap.
    if (glyph >= 1 && glyph < kGlyphToIsoEntries) {
        record->CharacterMap[code] = GLYPG2ISO[glyph];
    } else {
        record->CouldNotMap = 1;
        if (Tracing(101)) DebugInLogFile("Couldn't store mapping, glyph ID too large", 101);
    }
}

}  // namespace qor
