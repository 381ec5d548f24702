// Building blocks of the pre-parse tests: a job held as chunks, and the
// commands of a small TrueType soft font.
#pragma once

#include <cstdint>
#include <string>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "io/input_source.h"
#include "io/io_fields.h"
#include "job/life_cycle.h"
#include "pcl/preparse_chunks.h"
#include "pcl/preparser.h"

namespace qor::test {

inline const std::string E = "\x1b";
inline const std::string kMarker = E + "&fS" + E + "&a20000H#PAGEBREAK#" + E + "&f1S";

// Holds the bytes as the chunk list, in chunks of the given size.
inline void HoldJob(const std::string& bytes, std::uint32_t chunkSize = PREPARSE_CHUNK_SIZE) {
    FreeDataBufferChain(PreparseChunkList());
    SetPreparseChunkList(nullptr);
    DataBuffer** tail = PreparseChunkListHead();
    std::size_t at = 0;
    do {
        const std::size_t n = bytes.size() - at < chunkSize ? bytes.size() - at : chunkSize;
        DataBuffer* d = NewPreparseChunk(static_cast<std::uint32_t>(n));
        if (n > 0) bytes.copy(reinterpret_cast<char*>(d->Data), n, at);
        d->HeapAktLen = static_cast<std::uint32_t>(n);
        *tail = d;
        tail = &d->Next;
        at += n;
    } while (at < bytes.size());
}

// The held bytes, in order.
inline std::string HeldJob() {
    std::string out;
    for (const DataBuffer* d = PreparseChunkList(); d != nullptr; d = d->Next)
        out.append(reinterpret_cast<const char*>(d->Data), d->HeapAktLen);
    return out;
}

inline void ReleaseHeldJob() {
    FreeDataBufferChain(PreparseChunkList());
    SetPreparseChunkList(nullptr);
}

inline std::string Num(long v) { return std::to_string(v); }

// A PCL 5 font header of format 15 (TrueType), 72 bytes.
struct HeaderFields {
    std::string name = "TestFont";
    std::uint16_t typeface = 16602;
    std::uint8_t styleMsb = 0;
    std::uint8_t styleLsb = 0;
    std::int8_t strokeWeight = 0;
    std::int8_t widthType = 0;
    std::uint8_t fontType = 2;
    std::uint8_t spacing = 1;
    std::uint16_t symbolSet = 19 * 32 + 'U' - 64;  // 19U
    std::uint16_t firstCode = 32;
    std::uint16_t lastCode = 255;
};

inline std::string FontHeader(const HeaderFields& f = {}) {
    std::string h(72, '\0');
    h[0] = 0;
    h[1] = 72;
    h[2] = 15;
    h[3] = static_cast<char>(f.fontType);
    h[4] = static_cast<char>(f.styleMsb);
    h[13] = static_cast<char>(f.spacing);
    h[14] = static_cast<char>(f.symbolSet >> 8);
    h[15] = static_cast<char>(f.symbolSet & 0xFF);
    h[22] = static_cast<char>(f.widthType);
    h[23] = static_cast<char>(f.styleLsb);
    h[24] = static_cast<char>(f.strokeWeight);
    h[25] = static_cast<char>(f.typeface & 0xFF);
    h[26] = static_cast<char>(f.typeface >> 8);
    h[36] = static_cast<char>(f.firstCode >> 8);
    h[37] = static_cast<char>(f.firstCode & 0xFF);
    h[38] = static_cast<char>(f.lastCode >> 8);
    h[39] = static_cast<char>(f.lastCode & 0xFF);
    std::string name = f.name;
    name.resize(16, ' ');
    h.replace(48, 16, name);
    return h;
}

// ESC * c <id> D and the font header.
inline std::string DefineFont(int id, const HeaderFields& f = {}) {
    return E + "*c" + Num(id) + "D" + E + ")s72W" + FontHeader(f);
}

// ESC * c <code> E and a TrueType character (format 15) whose glyph index
// is the one given.
inline std::string DownloadCharacter(int code, std::uint16_t glyph) {
    std::string d;
    d += static_cast<char>(15);  // format
    d += static_cast<char>(0);   // continuation
    d += static_cast<char>(2);   // descriptor size
    d += static_cast<char>(15);  // class
    d += static_cast<char>(0);   // character data size
    d += static_cast<char>(4);
    d += static_cast<char>(glyph >> 8);
    d += static_cast<char>(glyph & 0xFF);
    d += "gd";                   // glyph data
    return E + "*c" + Num(code) + "E" + E + "(s" + Num(static_cast<long>(d.size())) + "W" + d;
}

}  // namespace qor::test
