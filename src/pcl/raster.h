// Raster rows and the data of counted sequences: the data step that carries
// the filter over the bytes a sequence announces, the rescaling of raster
// rows, and CCITT strips turned into rows for printers without method 8.
#pragma once

#include <cstdint>

#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"

namespace qor {

// Hands a data byte to whatever gathers it (a row, a strip, colour or pattern
// data, a media name).
void GatherDataByte(std::uint8_t c);
// The data of a counted sequence are complete: rows and strips are finished,
// and what gathered the data lets go.
void DataBytesComplete();
// The data step, for every byte while DataByteCount is not 0: counts it down
// and hands the byte to whatever gathers it. Always inline: the byte loop runs
// it for each data byte it takes one at a time (a byte at a time while the
// rest passes unchanged), and the cross-file inliner drops it as the loop
// grows.
[[gnu::always_inline]] inline void DataByteStep(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    if (ps.MediaNameCount > 0 || ps.ColorCapture != nullptr || ps.PatternCapture != nullptr ||
        ps.FaxStrip != nullptr || ps.RowBuffer != nullptr)
        GatherDataByte(c);
    if (ps.DataByteCount > 0) --ps.DataByteCount;
    if (ps.DataByteCount != 0) return;
    if (ps.FaxStrip != nullptr || ps.RowBuffer != nullptr || ps.FaxPassThrough != 0 || ps.RasterRowLetter != 0) {
        DataBytesComplete();
        return;
    }
    // Nothing to finish: what DataBytesComplete leaves, without the call.
    ps.FaxSkipCount = 0;
    ps.ColorCapture = nullptr;
    ps.PatternCapture = nullptr;
}
// True while nothing gathers data bytes one at a time (no row, strip, colour
// data or pattern being gathered, no media name being recorded), so that data
// bytes may be written in runs.
bool RasterAllowsDataRuns();
// True while a rescaled row or a CCITT strip is being gathered and nothing
// else wants its data bytes one at a time.
bool RasterGathersDataRun();
// Takes up to n data bytes of such a row or strip at once (n below the data
// count); returns how many it took.
std::uint32_t GatherDataRun(const std::uint8_t* bytes, std::uint32_t n);
// Step of the plain-byte path: true when a data byte is kept from the text
// path because a raster row is being gathered, or dropped because it belongs
// to a CCITT strip (that count goes down by one).
bool RasterKeepsDataByte();

// A handler of a sequence whose parameter announces data: the sequence must
// be complete before the data, so a lower-case parameter letter (a combined
// sequence) ends it here when data follow.
EscEnd FinishDataSequence(std::uint8_t c, std::int32_t value);

// The start of raster graphics: the next delta row starts from an empty seed.
void ReleaseSeedRow();
// ESC * b # M's value taken as the compression method of the rows that follow.
void RecordCompressionMethod(std::int32_t value);
// The end of raster graphics (ESC * r # B, # C).
void RasterGraphicsEnd();
// Frees the raster work blocks still held (tear-down).
void FreeRasterWorkBlocks();

// Row processing of a gathered row transfer (the data without the letter).
void ProcessRasterRows(const std::uint8_t* data, std::uint32_t length);

}  // namespace qor
