// QR Code: input mode, version, bit stream, and the whole encoding of a
// symbol (the matrix stages are in qr_matrix.cpp, error correction in
// qr_error_correction.cpp).
#include "barcode/qr_code.h"

#include <cstring>

#include "barcode/qr_tables.h"
#include "base/log.h"

namespace qor {

namespace {

// Turns the bytes of a request into a finished module bitmap. QrEncodeData settles the input mode
// and level, then qr_encode estimates the bits, takes the smallest version that holds them, writes
// the codewords, adds the parity and runs the matrix stages. Each stage reads what the one before
// left in symbol.work, so their order is fixed and one QrSymbol cannot serve two encodings at the
// same time. QrEncodeData sets the size to 0 before anything can fail and success sets it last, so
// a refused request leaves a symbol that draws nothing.
constexpr std::string_view kAlnumSet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr std::uint8_t kPad[2] = {236, 17};

// Index 0 to 3 of the tables for a level 1 to 4.
std::uint32_t LevelIndex(std::uint8_t level) { return level >= 1 && level <= 4 ? level - 1u : 1u; }

// Width of the character-count field of a mode in a version.
std::uint32_t CountBits(std::uint8_t mode, std::uint32_t version) {
    // The field widens at versions 10 and 27: byte mode in version 10 takes row 2, column 1, which
    // is 16 bits. The mode must be 1 to 3, as it indexes the table unchecked.
    const std::uint32_t group = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    static constexpr std::uint32_t kWidths[3][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}};
    return kWidths[mode - 1][group];
}


}  // namespace

void qr_set_module(QrSymbol& symbol, std::uint32_t row, std::uint32_t column) {
    if (row < symbol.size && column < symbol.size) symbol.bitmap[row * symbol.size + column] = 1;
}

bool qr_get_module(const QrSymbol& symbol, std::uint32_t row, std::uint32_t column) {
    return row < symbol.size && column < symbol.size && symbol.bitmap[row * symbol.size + column] != 0;
}

std::uint32_t qr_char_index(std::string_view set, char c) {
    // An absent character gives 0, the same as '0', so the text must have passed
    // qr_is_alnum_string before its positions can be trusted to mean anything.
    const std::size_t at = set.find(c);
    return at == std::string_view::npos ? 0 : static_cast<std::uint32_t>(at);
}

bool qr_is_digit_char(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool qr_is_alnum_char(std::uint8_t c) {
    return c != 0 && kAlnumSet.find(static_cast<char>(c)) != std::string_view::npos;
}
bool qr_is_digit_string(std::span<const std::uint8_t> data) {
    for (std::uint8_t c : data)
        if (!qr_is_digit_char(c)) return false;
    return true;
}
bool qr_is_alnum_string(std::span<const std::uint8_t> data) {
    for (std::uint8_t c : data)
        if (!qr_is_alnum_char(c)) return false;
    return true;
}

std::uint8_t QrChooseInputMode(std::span<const std::uint8_t> data, std::uint32_t requested, std::uint8_t& mode) {
    if (requested == kQrKanjiMode) {
        DebugInLogFile("QR Code: Kanji input mode is not supported", 10);
        return kQrKanji;
    }
    // No data would give a symbol without a segment: refused.
    if (data.empty()) {
        DebugInLogFile("QR Code: no data", 10);
        return kQrNotInMode;
    }
    // A number outside 1 to 4, not just 0, ends in the automatic choice. Digits are tried first
    // because they pass the alphanumeric test too and pack tighter as numbers.
    if (requested == kQrNumeric || requested == kQrAlphanumeric || requested == kQrByte) {
        mode = static_cast<std::uint8_t>(requested);
    } else {
        mode = qr_is_digit_string(data) ? kQrNumeric : qr_is_alnum_string(data) ? kQrAlphanumeric : kQrByte;
    }
    if ((mode == kQrNumeric && !qr_is_digit_string(data)) || (mode == kQrAlphanumeric && !qr_is_alnum_string(data))) {
        DebugInLogFile("QR Code: data do not fit the input mode", 10);
        return kQrNotInMode;
    }
    return 0;
}

// An upper bound on indicator, count and data; the terminator is not included. Seventeen bytes
// give 4 + 16 + 136 = 156 bits, although versions 1 to 9 write 148 with their count field of 8
// bits. Eight digits give 4 + 14 + 20 + 7 = 45, the two left over taking 7 bits.
std::uint64_t qr_calc_bit_length(std::uint8_t mode, std::uint64_t length) {
    switch (mode) {
        case kQrNumeric: {
            static constexpr std::uint64_t kRest[3] = {0, 4, 7};
            return 4 + 14 + 10 * (length / 3) + kRest[length % 3];
        }
        case kQrAlphanumeric:
            return 4 + 13 + 11 * (length / 2) + 6 * (length % 2);
        default:
            return 4 + 16 + 8 * length;
    }
}

std::uint32_t QrDataCodewords(std::uint32_t version, std::uint8_t level) {
    // The version indexes the tables directly, so one outside 1 to 40 has to stop here.
    if (version < 1 || version > 40) return 0;
    return kQrTotalCodewords[version] - kQrEcCodewords[version][LevelIndex(level)];
}

// Compares in bits: an estimate of 156 needs a version with 20 data codewords, since 19 hold 152.
// The 64-bit product matches the estimate, which can be far larger than any symbol.
std::uint32_t QrChooseVersion(std::uint64_t estimate, std::uint8_t level) {
    for (std::uint32_t version = 1; version <= 40; ++version)
        if (8ull * QrDataCodewords(version, level) >= estimate) return version;
    return 0;
}

bool qr_append_bits(QrBitText& text, std::uint32_t value, std::uint32_t topBitMask) {
    // The mask's position sets the width, leading zeros included: 1u << 3 writes four bits, so 5
    // becomes 0101. Bits written before the text runs full stay in it.
    for (std::uint32_t mask = topBitMask; mask != 0; mask >>= 1) {
        if (text.length >= QrBitText::kCapacity) return false;
        text.bits[text.length++] = (value & mask) != 0 ? '1' : '0';
    }
    return true;
}

int qr_build_bit_stream(std::uint8_t* codewords, std::uint32_t version, std::uint32_t dataCount, std::uint8_t mode,
                        std::span<const std::uint8_t> data, QrBitText& bits) {
    bits.length = 0;
    static constexpr std::uint32_t kIndicator[4] = {0, 0b0001, 0b0010, 0b0100};
    bool ok = qr_append_bits(bits, kIndicator[mode], 1u << 3);
    ok = ok && qr_append_bits(bits, static_cast<std::uint32_t>(data.size()), 1u << (CountBits(mode, version) - 1));
    std::size_t i = 0;
    switch (mode) {
        case kQrNumeric:
            // Three digits make a number up to 999, which fits 10 bits; a rest of two fits 7 bits
            // and a rest of one 4. "12345" is written as 123 and then 45.
            for (; ok && i + 3 <= data.size(); i += 3)
                ok = qr_append_bits(bits, (data[i] - '0') * 100u + (data[i + 1] - '0') * 10u + (data[i + 2] - '0'),
                                    1u << 9);
            if (ok && data.size() - i == 2) ok = qr_append_bits(bits, (data[i] - '0') * 10u + (data[i + 1] - '0'), 1u << 6);
            if (ok && data.size() - i == 1) ok = qr_append_bits(bits, data[i] - '0', 1u << 3);
            break;
        case kQrAlphanumeric:
            // A pair is a number in base 45, at most 44 * 45 + 44 = 2024, so 11 bits hold it. "AC"
            // gives 10 * 45 + 12 = 462. A single last character takes 6 bits.
            for (; ok && i + 2 <= data.size(); i += 2)
                ok = qr_append_bits(bits,
                                    45 * qr_char_index(kAlnumSet, static_cast<char>(data[i])) +
                                        qr_char_index(kAlnumSet, static_cast<char>(data[i + 1])),
                                    1u << 10);
            if (ok && data.size() - i == 1) ok = qr_append_bits(bits, qr_char_index(kAlnumSet, static_cast<char>(data[i])), 1u << 5);
            break;
        default:
            for (; ok && i < data.size(); ++i) ok = qr_append_bits(bits, data[i], 1u << 7);
            break;
    }
    ok = ok && qr_append_bits(bits, 0, 1u << 3);  // terminator
    while (ok && bits.length % 8 != 0) ok = qr_append_bits(bits, 0, 1);
    if (!ok) return 0;
    // The version was chosen for the longest count fields, so at most the
    // terminator's codeword is left over; it holds no data and is dropped.
    std::size_t count = std::min<std::size_t>(bits.length / 8, dataCount);
    // Packs eight characters into a codeword, the first becoming the highest bit.
    for (std::size_t c = 0; c < count; ++c) {
        std::uint8_t value = 0;
        for (std::size_t b = 0; b < 8; ++b) value = static_cast<std::uint8_t>(value << 1 | (bits.bits[c * 8 + b] == '1'));
        codewords[c] = value;
    }
    // The pads alternate from 236 wherever the data end: with 14 codewords used of 19, the last
    // five are 236, 17, 236, 17, 236.
    for (std::size_t c = count; c < dataCount; ++c) codewords[c] = kPad[(c - count) % 2];
    return 1;
}

std::uint8_t qr_encode(QrSymbol& symbol, std::span<const std::uint8_t> data) {
    const std::uint8_t mode = symbol.inputMode;
    const std::uint64_t estimate = qr_calc_bit_length(mode, data.size());
    const std::uint32_t version = QrChooseVersion(estimate, symbol.level);
    if (version == 0) {
        LogF(10, "QR Code: %llu data bits do not fit version 40", static_cast<unsigned long long>(estimate));
        return kQrTooLong;
    }
    QrWork* work = &symbol.work;
    const std::uint32_t size = 17 + 4 * version;
    const std::uint32_t dataCount = QrDataCodewords(version, symbol.level);
    const std::uint32_t total = kQrTotalCodewords[version];
    std::uint8_t error = 0;
    // The parity is computed from work->data, so it runs only after the bit stream has succeeded.
    if (qr_build_bit_stream(work->data, version, dataCount, mode, data, work->bits) == 0 ||
        qr_add_error_correction(work->final, work->data, version, dataCount,
                                kQrBlocks[version][LevelIndex(symbol.level)]) == 0) {
        // Stands for a full bit text as well as for block counts the parity stage refuses;
        // version, size and bitmap are not written in this case.
        error = kQrNoMemory;
    } else {
        // Must come first: it clears the matrix and marks the function modules with values from
        // kQrFunction up, which is how placement and masking know to leave them alone.
        qr_put_function_patterns(work->matrix, size, version);
        qr_place_data(work->matrix, size, work->final, total);
        // The masks are scored while the format and version areas are still light. The format word
        // contains the mask number, so it can be written only after the choice.
        const std::uint32_t mask = qr_select_mask(work->matrix, size, work->lines);
        QrApplyMask(work->matrix, size, mask);
        qr_put_format_info(work->matrix, size, symbol.level, mask);
        qr_put_version_info(work->matrix, size, version);
        symbol.version = static_cast<std::uint8_t>(version);
        symbol.mask = static_cast<std::uint8_t>(mask);
        symbol.size = size;
        // Bit 0 is the colour; the higher bits that mark function modules are dropped. Rows are
        // packed at this symbol's size, so bytes past size * size may be left from a larger one.
        for (std::uint32_t k = 0; k < size * size; ++k) symbol.bitmap[k] = work->matrix[k] & 1;
    }
    return error;
}

std::uint8_t QrEncodeData(std::span<const std::uint8_t> data, std::uint32_t level, std::uint32_t inputMode,
                          QrSymbol& symbol) {
    symbol.size = 0;
    symbol.version = 0;
    std::uint8_t mode = 0;
    if (const std::uint8_t error = QrChooseInputMode(data, inputMode, mode); error != 0) return error;
    // The range is tested before narrowing to a byte; otherwise a level of 257 would turn into 1
    // instead of the default 2.
    symbol.level = static_cast<std::uint8_t>(level >= 1 && level <= 4 ? level : 2);
    symbol.inputMode = mode;
    return qr_encode(symbol, data);
}

}  // namespace qor
