/*
 * Loads a 256-entry byte map from a text file and applies it in place to the blocks pulled through
 * the stage. Loading fills the stage's table and sets INSYMBOLSET in the parse record; without
 * both, TranslateInput changes nothing. The language test on a probed block may clear the switch,
 * and later blocks then pass unchanged.
 */
#include "io/input_symbol_set.h"

#include <cstdio>
#include <vector>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/language_detection.h"

namespace qor {

namespace {

constexpr std::size_t kMaxFileBytes = 10000;

bool Digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A decimal number at p; values above 255 read as 256 (the reading then ends).
unsigned ReadNumber(const std::uint8_t*& p) {
    unsigned v = 0;
    while (Digit(*p)) {
        // Past 255 the digits are still consumed but no longer added, so a long number cannot
        // overflow: 2560 stops at 256.
        if (v <= 255) v = v * 10 + (*p - '0');
        ++p;
    }
    return v > 255 ? 256 : v;
}

}  // namespace

ByteTable* InSymbolSetTable() { return JobInputStages().symbolSet.Table(); }

void LoadInSymbolSetTable(const char* value) {
    ByteTable* table = InSymbolSetTable();
    if (value == nullptr || value[0] == '\0' || table == nullptr) return;
    char path[250] = {};
    sprintf_s(path, sizeof path, "%s%s", WorkingDirectory.c_str(), value);
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return;

    // A file that cannot be opened leaves the earlier table and switch as they were; from here
    // both start afresh.
    IoParseFields& ps = IoParse();
    *table = ByteTable();
    ps.INSYMBOLSET = 0;
    // The spare byte keeps a zero behind the text, which ends the scans below without a length
    // check.
    std::vector<std::uint8_t> text(kMaxFileBytes + 1, 0);
    const std::size_t n = std::fread(text.data(), 1, kMaxFileBytes, file);
    std::fclose(file);
    text[n] = 0;

    const std::uint8_t* p = text.data();
    for (;;) {
        while (*p >= 1 && *p <= 32) ++p;
        if (!Digit(*p)) break;
        const unsigned in = ReadNumber(p);
        if (in > 255) break;
        while (*p == ' ') ++p;
        // Only spaces may part the two numbers: a tab or line break here ends the reading, and
        // earlier pairs stay.
        if (!Digit(*p)) break;
        const unsigned out = ReadNumber(p);
        if (out > 255) break;
        (*table)[in] = static_cast<std::uint8_t>(out);
        ps.INSYMBOLSET = 1;
    }
    LogF(100, "Input symbol set %s read", path);
}

void TranslateInput(std::span<std::uint8_t> bytes, bool probe, const ByteTable* table) {
    IoParseFields& ps = IoParse();
    if (!ps.INSYMBOLSET || bytes.empty() || table == nullptr) return;
    if (probe && ps.AccPagesResetPending == 1) {
        ps.AccPagesResetPending = 3;  // a probe: the test stores nothing
        auto length = static_cast<std::uint32_t>(bytes.size());
        const std::int32_t answer = TestLanguage(bytes.data(), &length, 0, "FirstReadBuffer", 1);
        ps.AccPagesResetPending = 1;
        // The test saw the bytes untranslated; kLangNone, too, keeps the symbol set on.
        if (answer != kLangNone && answer != kLangPcl && answer != kLangPjlUnknown && answer != kLangHpgl2) {
            ps.INSYMBOLSET = 0;
            return;
        }
    }
    for (std::uint8_t& b : bytes) b = (*table)[b];
}

template <class Before>
std::size_t SymbolSetStageOver<Before>::Produce(std::span<std::uint8_t> to) {
    std::size_t n = 0;
    if constexpr (std::is_same_v<Before, InputStage>) n = this->PullBefore(to);
    else n = PullRoadStage<Before>(to);
    TranslateInput(to.first(n), probe_, table_.get());
    return n;
}

template class SymbolSetStageOver<InputCopyStage>;
template class SymbolSetStageOver<InputStage>;

}  // namespace qor
