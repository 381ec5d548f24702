// A cycle's state records for tests of the text path and the Unicode output:
// the output captured, a working (and start-up) directory with the log, the
// job variables the text path counts in, and small builders of the files it
// reads (glyph databases, glyph files).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "pcl/text_path.h"
#include "support/output_capture.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor::test {

const std::string E = "\x1b";

class TextCycle {
public:
    TextCycle() {
        dir_ = &records_.UseWorkingDirectory();
        BaseCommands().LogMode = 102;
        IoCommands().NOPRINTING = 0;
        AddChangeVariable(0, "#QOR_FORMS_PATH#", (dir_->path() + "/").c_str(), kKindVariable, 0);
        for (const char* name : {"#VAR_UNICODE_CHAR_COUNTER#", "#VAR_UNICODE_CHARMISS_COUNTER#",
                                 "#VAR_UNICODE_DOLLAR_COUNTER#", "#PAGECOUNT#"})
            AddChangeIntVariable(name, 0);
        AddChangeVariable(0, "#VAR_UNICODE_USED#", "FALSE", kKindVariable, 0);
    }

    const TempDir& Dir() const { return *dir_; }
    std::string Log() const { return records_.Log(); }

    // The output written since the last call.
    std::string Take() {
        std::string all = out_.Text();
        std::string fresh = all.substr(taken_);
        taken_ = all.size();
        return fresh;
    }

    // Bytes as the byte loop hands them over: after each byte a running data
    // count goes down by one.
    static void Feed(const std::string& bytes) {
        for (char ch : bytes) {
            TextPathByte(static_cast<std::uint8_t>(ch));
            if (PclParse().DataByteCount != 0) --PclParse().DataByteCount;
        }
    }

    static std::string Var(const char* name) {
        char value[256] = {};
        GetVariable(name, value, sizeof value);
        return value;
    }

    // The active font: primary slot, typeface, a usable symbol set.
    static void PrimaryFont(std::int32_t typeface, const char* style = "", const char* weight = "") {
        PclParse().PrimaryFontActive = 1;
        FontSelection& f = PclParse().Fonts[1];
        f.Typeface = typeface;
        f.SymbolSet = (E + "(18N").c_str();
        f.Style = style;
        f.StrokeWeight = weight;
    }

private:
    StateRecords records_;
    const TempDir* dir_ = nullptr;
    OutputCapture out_;
    std::size_t taken_ = 0;
};

// A glyph database: one 4-byte entry per code point.
class GlyphDatabase {
public:
    GlyphDatabase() : bytes_(262144, '\0') {
        Set(1, 14, 1);
        Set(2, 14, 2);
    }
    void Set(std::uint32_t u, std::int16_t file, std::uint8_t code) {
        std::memcpy(&bytes_[4 * u], &file, 2);
        bytes_[4 * u + 2] = static_cast<char>(code);
    }
    // Written under dir/unicode/<typeface>/Unicode2Font_<variant>.db, in the
    // host's byte order or swapped.
    void Write(const TempDir& dir, std::uint32_t typeface, std::uint32_t variant, bool swapped = false) const {
        Write(dir.path(), typeface, variant, swapped);
    }
    void Write(const std::string& root, std::uint32_t typeface, std::uint32_t variant, bool swapped = false) const {
        std::string b = bytes_;
        if (swapped)
            for (std::size_t i = 0; i < b.size(); i += 4) std::swap(b[i], b[i + 1]);
        const std::string folder = root + "/unicode/" + std::to_string(typeface);
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/Unicode2Font_" + std::to_string(variant) + ".db", b);
    }

private:
    std::string bytes_;
};

// A glyph file: the index of 640 entries, the font header behind it, then the
// character downloads.
struct GlyphFile {
    std::string header;
    std::map<std::uint32_t, std::string> chars;
    // Entries to write as given (code -> {length, offset}), for damaged files.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> rawEntries;

    std::string Build() const {
        std::string index(3200, '\0');
        auto entry = [&](std::uint32_t c, std::uint32_t length, std::uint32_t offset) {
            index[5 * c] = static_cast<char>(length & 0xFF);
            index[5 * c + 1] = static_cast<char>(length >> 8);
            index[5 * c + 2] = static_cast<char>(offset & 0xFF);
            index[5 * c + 3] = static_cast<char>((offset >> 8) & 0xFF);
            index[5 * c + 4] = static_cast<char>(offset >> 16);
        };
        std::string data = header;
        entry(0, static_cast<std::uint32_t>(header.size()), 3200);
        for (const auto& [code, bytes] : chars) {
            entry(code, static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(3200 + data.size()));
            data += bytes;
        }
        for (const auto& [code, lo] : rawEntries) entry(code, lo.first, lo.second);
        return index + data;
    }
    void Write(const TempDir& dir, std::uint32_t typeface, std::uint32_t file, std::uint32_t variant) const {
        Write(dir.path(), typeface, file, variant);
    }
    void Write(const std::string& root, std::uint32_t typeface, std::uint32_t file, std::uint32_t variant) const {
        const std::string folder = root + "/unicode/" + std::to_string(typeface);
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/" + std::to_string(file) + "_" + std::to_string(variant) + ".uni", Build());
    }
};

// A PCL character download of code whose TrueType glyph data are given.
inline std::string CharDownload(std::uint32_t code, const std::string& glyph) {
    const std::string descriptor = std::string("\x0f\x00\x04\x0f", 4);
    const std::string body = descriptor + glyph;
    return E + "*c" + std::to_string(code) + "E" + E + "(s" + std::to_string(body.size()) + "W" + body;
}

// TrueType glyph data of a simple glyph (one contour).
inline std::string SimpleGlyph(char tag) { return std::string("\x00\x00\x00\x00\x00\x00\x00\x01", 8) + tag + tag; }

// TrueType glyph data of a composite glyph made of the glyph indexes given
// (each component: flags with ARG_1_AND_2_ARE_WORDS, and MORE_COMPONENTS but
// on the last).
inline std::string CompositeGlyph(const std::vector<std::uint16_t>& glyphs) {
    std::string g("\x00\x00\x00\x00\x00\x00\xff\xff", 8);
    g += std::string(8, '\0');  // bounding box
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::uint16_t flags = i + 1 < glyphs.size() ? 0x0021 : 0x0001;
        g += static_cast<char>(flags >> 8);
        g += static_cast<char>(flags & 0xFF);
        g += static_cast<char>(glyphs[i] >> 8);
        g += static_cast<char>(glyphs[i] & 0xFF);
        g += std::string(4, '\0');  // two 16-bit arguments
    }
    return g;
}

// A conversion table of the cycle, switched on, with entries input -> output.
inline void MakeConversionTable(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto* table = ts_create<CharConvertionTable>();
    ASSERT_NE(table, nullptr);
    table->EnableValue = 1;
    table->State = 1;
    for (const auto& [in, out] : entries) {
        auto* e = ts_create<CharConvertionEntry>();
        ASSERT_NE(e, nullptr);
        e->InputLength = static_cast<std::uint32_t>(in.size());
        e->OutputLength = static_cast<std::uint32_t>(out.size());
        std::memcpy(e->Input, in.data(), in.size());
        std::memcpy(e->Output, out.data(), out.size());
        AddCharConvertionEntry(table, e);
    }
    ConfigParse().CharConvertion = table;
}

}  // namespace qor::test
