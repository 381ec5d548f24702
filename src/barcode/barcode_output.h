// The output list of a barcode request and the drawing primitives that
// write into it: PCL cursor moves and filled rectangles, or PostScript path
// operators. Distances are millimetres; PCL gets decipoints, PostScript
// millimetres times the request's scale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/pcl_writer.h"

namespace qor {

struct BCDefStruct;
struct DataBuffer;

// Appends bytes to the request's output list (atHead 1: a new chunk in
// front). Nothing happens for no bytes or while an error is set; memory
// short: error 1 and the list is emptied.
void AddToHeap(BCDefStruct& c, std::string_view bytes, std::uint8_t atHead = 0);
// Frees every chunk of an output list.
void FreeBarcodeOutputList(DataBuffer* list);
// Memory short: logged, error 1, and the output list emptied.
void BarcodeOutOfMemory(BCDefStruct& c);
// While one lives, the PCL of bars and moves is gathered and added to the
// output list in one piece (before any other output, and when it ends): a
// linear symbol is a hundred small pieces, each of which would otherwise
// walk the list. The list's bytes are the same.
class GatheredPieces {
public:
    explicit GatheredPieces(BCDefStruct& c);
    ~GatheredPieces();
    GatheredPieces(const GatheredPieces&) = delete;
    GatheredPieces& operator=(const GatheredPieces&) = delete;

private:
    BCDefStruct& c_;
};

// "%.3f" of a value, with '.' whatever the locale (and no "-0.000").
std::string FormatFixed(double value, int decimals = 3);
// The same number for the PCL writer.
inline PclNum Decimals(double value, int decimals = 3) { return num::Fixed(value == 0.0 ? 0.0 : value, decimals); }

// Writes one piece of PCL through `write(PclFixedWriter&)` and adds it to the
// output list.
template <class Write>
void AddPcl(BCDefStruct& c, Write write, std::uint8_t atHead = 0) {
    PclShortText piece;
    write(piece.writer());
    AddToHeap(c, piece.view(), atHead);
}

// PostScript relative move (vertical, horizontal).
void PS_XYRelSet(BCDefStruct& c, float vertical, float horizontal);
// Relative moves: down (positive) or up; right (positive) or left.
void MoveRelY(BCDefStruct& c, float distance);
void MoveRelX(BCDefStruct& c, float distance);
// One bar whose top left corner is the current position; the position stays.
void DrawLineFunction(BCDefStruct& c, float width, float height);
// The PCL that MoveRelX ('H') or MoveRelY ('V') and DrawLineFunction write,
// appended to a text: for a drawing that gathers a symbol before adding it.
void AppendPclMove(std::string& out, float distance, char axis);
void AppendPclBar(std::string& out, float width, float height, bool white);
// Starts the drawing of a symbol.
void InitBarcode(BCDefStruct& c);
// Saves and restores the current position (nested).
void PushCursor(BCDefStruct& c);
void PopCursor(BCDefStruct& c);
// 0 when the text holds only digits (or nothing), else error 4 (logged when
// logError is 1).
std::uint8_t TestBarcodeNumeric(BCDefStruct& c, const char* text, std::uint8_t logError);

}  // namespace qor
