// Room that barcode requests reuse one after another: the output primitives'
// pieces and PostScript text, the symbols the linear encoders fill, the gathering drawer's room
// and its spelled pieces, the QR Code work area, the readable line's font commands and its PCL. Every request's context
// points at it (BCDefStruct::Work). What one request leaves here never
// changes another's output: symbols are cleared before they are filled, and
// the caches hold only texts keyed by everything they depend on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "barcode/linear_symbol.h"
#include "barcode/maxicode.h"
#include "barcode/module_drawer.h"
#include "barcode/output_pieces.h"
#include "barcode/qr_code.h"
#include "base/bounded_text.h"

namespace qor {

// The longest font command of the readable line.
constexpr std::size_t kFontCommandChars = 149;

// The last font commands of the readable line by the values they depend on:
// the command is worked out two or three times a symbol, and the symbols of a
// job mostly repeat their sizes.
struct FontCommandMemo {
    struct Entry {
        bool used = false;
        std::uint64_t key = 0;
        Text<kFontCommandChars + 1> command;
    };
    Entry entries[8];
    std::size_t next = 0;
};

// Data Matrix steps spelled by kind and distance (barcode/data_matrix_output.cpp).
struct DataMatrixPieces {
    static constexpr std::size_t kPiece = 32;
    std::vector<std::array<char, kPiece>> texts;
    std::vector<std::uint8_t> lengths;
    std::string spelled;
};

struct BarcodeWorkspace {
    // The output primitives' gathered pieces and spelled bars and moves.
    OutputPieces output;
    // A linear encoder's symbol, and the add-on of an EAN/UPC symbol.
    LinearSymbol symbol;
    LinearSymbol addOn;
    // The gathering drawer (barcode/module_drawer.h).
    GatherRoom room;
    SegmentCache segments;
    PclPieceCache pieces;
    std::string spelled;
    // The PostScript of one bar or move (barcode/barcode_output.cpp).
    std::string postScript;
    // The PCL of the readable line (barcode/readable_text.cpp).
    std::string lineText;
    DataMatrixPieces dataMatrix;
    MaxiPclWork maxiCode;
    QrSymbol qrSymbol;
    FontCommandMemo fontCommands;
};

}  // namespace qor
