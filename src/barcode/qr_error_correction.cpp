// QR Code error correction: Reed-Solomon over GF(256) with the field
// polynomial 285, the codewords split into blocks and interleaved.
#include <cstring>

#include "barcode/qr_code.h"
#include "barcode/qr_tables.h"

namespace qor {

namespace {

// Computes the parity of each block of data codewords and weaves data and parity into the order in
// which they are placed in the matrix. qr_add_error_correction drives the rest: it fills the field
// tables, builds from them the generator for this parity length, and divides each block by it. The
// tables must exist before the generator, and the generator before a remainder, because each step
// multiplies through the logarithms in the same QrRsState.
constexpr std::uint32_t kFieldPolynomial = 285;
constexpr std::size_t kMaxBlocks = 81;
constexpr std::size_t kMaxBlockEc = 68;  // above the standard's 30, for safety against a wrong table

std::uint8_t Multiply(const QrRsState& rs, std::uint8_t a, std::uint8_t b) {
    // Zero has no logarithm, so it is handled apart; other products add exponents modulo 255.
    if (a == 0 || b == 0) return 0;
    return rs.antilog[(rs.log[a] + rs.log[b]) % rs.fieldSize];
}

}  // namespace

void qr_init_galois_field(QrRsState& rs, std::uint32_t polynomial) {
    rs.polynomial = polynomial;
    rs.degree = 8;
    rs.fieldSize = 255;
    std::uint32_t value = 1;
    for (std::uint32_t i = 0; i < rs.fieldSize; ++i) {
        rs.antilog[i] = static_cast<std::uint8_t>(value);
        rs.log[value] = static_cast<std::uint8_t>(i);
        value <<= 1;
        // Brings the value back below 256, so it stays a valid index: 128 doubles to 256, and 256
        // ^ 285 = 29.
        if (value & 0x100) value ^= polynomial;
    }
    rs.antilog[rs.fieldSize] = rs.antilog[0];
}

void qr_init_generator_poly(QrRsState& rs, std::uint32_t degree, std::uint32_t firstRoot) {
    if (degree > 255) degree = 255;
    rs.generatorDegree = degree;
    // Coefficients highest order first with the leading 1: g[0] = 1.
    std::uint8_t g[256] = {1};
    // The inner loop runs downward so that g[j - 1] still holds its value from before this root.
    // Degree 2 from root 0 has the roots 1 and 2 and gives 1, 3, 2.
    for (std::uint32_t i = 0; i < degree; ++i) {
        const std::uint8_t root = rs.antilog[(firstRoot + i) % rs.fieldSize];
        // Multiply by (x - root); minus is plus in GF(2^m).
        for (std::uint32_t j = i + 1; j > 0; --j) g[j] = static_cast<std::uint8_t>(g[j] ^ Multiply(rs, g[j - 1], root));
    }
    // Drops the leading 1, so generator[0] belongs to the power just below it.
    for (std::uint32_t j = 0; j < degree; ++j) rs.generator[j] = g[j + 1];
}

void qr_rs_remainder(const QrRsState& rs, std::size_t count, const std::uint8_t* data, std::uint8_t* remainder) {
    const std::uint32_t k = rs.generatorDegree;
    std::memset(remainder, 0, k);
    for (std::size_t i = 0; i < count; ++i) {
        // One step of long division, with the remainder as a shift register; the degree must be at
        // least 1. With the generator 3, 2, the data 1, 0 leave 3, 2 and then 7, 6.
        const std::uint8_t factor = static_cast<std::uint8_t>(data[i] ^ remainder[0]);
        std::memmove(remainder, remainder + 1, k - 1);
        remainder[k - 1] = 0;
        for (std::uint32_t j = 0; j < k; ++j) remainder[j] ^= Multiply(rs, rs.generator[j], factor);
    }
}

int qr_add_error_correction(std::uint8_t* final, const std::uint8_t* data, std::uint32_t version,
                            std::uint32_t dataCount, std::uint32_t blockCount) {
    if (version < 1 || version > 40 || blockCount == 0 || blockCount > kMaxBlocks) return 0;
    const std::uint32_t total = kQrTotalCodewords[version];
    const std::uint32_t ecPerBlock = (total - dataCount) / blockCount;
    if (ecPerBlock == 0 || ecPerBlock > kMaxBlockEc) return 0;
    const std::uint32_t shortLength = dataCount / blockCount;
    // The blocks with one codeword more come last: 62 codewords in 4 blocks give lengths 15, 15,
    // 16, 16.
    const std::uint32_t longBlocks = dataCount % blockCount;
    QrRsState rs;
    qr_init_galois_field(rs, kFieldPolynomial);
    qr_init_generator_poly(rs, ecPerBlock, 0);
    std::uint8_t ec[kMaxBlocks][kMaxBlockEc];
    std::uint32_t starts[kMaxBlocks];
    std::uint32_t lengths[kMaxBlocks];
    std::uint32_t at = 0;
    for (std::uint32_t b = 0; b < blockCount; ++b) {
        starts[b] = at;
        lengths[b] = shortLength + (b >= blockCount - longBlocks ? 1 : 0);
        qr_rs_remainder(rs, lengths[b], data + at, ec[b]);
        at += lengths[b];
    }
    std::uint32_t out = 0;
    // Runs one column past the short length, where only the longer blocks still have a codeword.
    for (std::uint32_t column = 0; column <= shortLength; ++column)
        for (std::uint32_t b = 0; b < blockCount; ++b)
            if (column < lengths[b]) final[out++] = data[starts[b] + column];
    for (std::uint32_t column = 0; column < ecPerBlock; ++column)
        for (std::uint32_t b = 0; b < blockCount; ++b) final[out++] = ec[b][column];
    // Fails when the parity codewords do not divide evenly among the blocks, as the output then
    // falls short of the version's total.
    return out == total ? 1 : 0;
}

}  // namespace qor
