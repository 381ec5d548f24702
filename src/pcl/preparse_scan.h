// The pre-parse scan: one walk over the job with a small PCL scanner that
// counts the pages, follows TrueType soft-font downloads into the font
// records and, in the held data, writes a page-break marker in front of every
// form feed that ends a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pcl/preparse_escape.h"
#include "pcl/preparse_fonts.h"

namespace qor {

class ChunkEditor;
struct DataBuffer;

// Bits of the need mask.
constexpr std::uint8_t kNeedSearch = 1;      // the job's data are searched
constexpr std::uint8_t kNeedPageInsert = 2;  // texts are inserted on a previous page or at the top of a page
constexpr std::uint8_t kNeedSoftFont = 4;    // soft fonts are converted or removed

// The page-break marker, wrapped in the underline commands when underlining
// is on (underline -1: off).
std::string PageBreakMarker(std::int32_t underline);

class PreparseScan {
public:
    PreparseScan(std::uint8_t needs, std::uint8_t freeEscapeChar, bool freeEscapeOn);

    // Scans every chunk of the list; with need bit 2 the markers are written
    // into the chunks.
    void ScanHeld(DataBuffer** head);
    // Scans a block read from the file (nothing is written).
    void ScanBlock(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t pages() const { return pages_; }
    // The font headers for a known font id, in the order of the job.
    const std::vector<FontDefinition>& definitions() const { return definitions_; }

private:
    struct HeaderValues {
        char Name[17] = {};
        std::uint8_t FontType = 0;
        std::int8_t WidthType = 0;
        std::int8_t StrokeWeight = 0;
        std::uint32_t Style = 0;
        std::uint32_t Typeface = 0;
        std::uint8_t Spacing = 0;
        std::uint32_t FirstCode = 0;
        std::uint32_t LastCode = 0;
        std::uint32_t SymbolSet = 0;
    };
    enum class Gather { None, Header, Character };

    void ScanBytes(const std::uint8_t* data, std::uint32_t length, ChunkEditor* editor);
    void OnParameter();
    void OnFormFeed(std::uint32_t index, ChunkEditor* editor);
    void StartHeader(std::int32_t count);
    void StartCharacter(std::int32_t count);
    void FinishGather();
    void TakeHeader();
    void MapCharacter();
    PreparseFontRecord* RecordFor(std::int32_t id);
    bool Tracking() const { return (needs_ & (kNeedSearch | kNeedSoftFont)) != 0; }

    std::uint8_t needs_;
    std::uint8_t freeEscapeChar_;
    bool freeEscapeOn_;

    PreparseEscCollector esc_;
    std::uint64_t escOffset_ = 0;    // held position of the ESC of the sequence being collected
    std::uint64_t skip_ = 0;         // data bytes still to pass
    std::uint32_t trailing_ = 0;     // bytes of a multi-byte character still to pass unexamined
    bool hpgl_ = false;
    std::int32_t method_ = 0;        // text parsing method
    std::int32_t underline_ = -1;

    FontIdRenumbering ids_;
    FontRecordIndex records_;
    std::vector<FontDefinition> definitions_;
    std::int32_t fontId_ = -1;
    std::int32_t rememberedId_ = 0;  // the font id kept while HP-GL/2 is on
    std::int32_t charCode_ = -1;

    HeaderValues header_;
    Gather gather_ = Gather::None;
    std::uint8_t gathered_[72] = {};
    std::uint32_t gatheredCount_ = 0;
    std::uint32_t gatherTarget_ = 0;
    std::int32_t gatherFontId_ = -1;
    std::int32_t gatherCharCode_ = -1;

    std::uint32_t pages_ = 0;
    std::uint64_t inputOffset_ = 0;  // input bytes scanned before the current block
    std::uint64_t heldOffset_ = 0;   // the same in the held data, markers included
    std::uint64_t inserted_ = 0;     // marker bytes written into the current block
};

}  // namespace qor
