// The MaxiCode symbol: a request's text split into its fields and encoded,
// and the codewords laid out on the module grid.
#include <string>

#include "barcode/maxicode.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

MaxiEncoding Maxi_encodeRequest(std::string_view text, std::uint32_t length, std::uint32_t outputMode) {
    MaxiEncoding result;
    // The text ends at its first zero byte, and must be as long as the request says.
    const std::size_t end = text.find('\0');
    const std::string_view data = text.substr(0, end);
    if (data.size() != length) {
        result.errorCode = kMaxiErrorLength;
        return result;
    }
    std::string upper(data);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);

    // Fields: two skipped, mode, postal code, country, service class, message.
    std::array<std::size_t, 6> commas{};
    std::size_t from = 0;
    int found = 0;
    for (; found < 6; ++found) {
        const std::size_t at = upper.find(',', from);
        if (at == std::string::npos) break;
        commas[found] = at;
        from = at + 1;
    }
    if (found < 2) {
        result.errorCode = kMaxiErrorComma;
        return result;
    }
    auto field = [&](int k) {  // field k + 1 (k from 2), between comma k - 1 and comma k
        const std::size_t start = commas[k - 1] + 1;
        const std::size_t stop = k < found ? commas[k] : upper.size();
        return std::string_view(upper).substr(start, stop - start);
    };
    {
        std::string_view m = field(2);
        while (!m.empty() && m.front() == ' ') m.remove_prefix(1);
        int mode = 0;
        for (std::size_t k = 0; k < m.size() && IsDigit(m[k]) && mode < 1000; ++k) mode = mode * 10 + (m[k] - '0');
        if (mode != 2 && mode != 3) {
            result.errorCode = kMaxiErrorMode;
            return result;
        }
        if (found < 6) {
            result.errorCode = kMaxiErrorComma;
            return result;
        }
        MaxiWorkArea& w = result.work;
        w.outputMode = outputMode;
        std::string modeText;
        PclWriter(modeText).Number(mode);
        Maxi_do_mode_string(w, modeText.c_str());
    }
    MaxiWorkArea& w = result.work;
    auto failed = [&](std::uint8_t code) {
        if (w.error.empty()) return false;
        result.errorCode = code;
        return true;
    };
    Maxi_do_pc(w, field(3));
    if (failed(kMaxiErrorPostalCode)) return result;
    Maxi_do_cc(w, Trim(field(4)));
    if (failed(kMaxiErrorCountryOrService)) return result;
    Maxi_do_sc(w, Trim(field(5)));
    if (failed(kMaxiErrorCountryOrService)) return result;
    std::string_view message = std::string_view(upper).substr(commas[5] + 1);
    while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
    if (message.substr(0, 3) != "[)>") {
        result.errorCode = kMaxiErrorHeader;
        return result;
    }
    Maxi_do_sm(w, message);
    if (failed(kMaxiErrorEscapes)) return result;
    Maxi_do_primary_message(w);
    if (failed(kMaxiErrorPrimary)) return result;
    Maxi_do_secondary_message(w);
    if (failed(kMaxiErrorSecondary)) return result;
    Maxi_merge_primary_secondary(w);
    return result;
}

// ISO/IEC 16023: the dark modules of the six orientation patterns and the
// two filler modules at the upper right (row * 30 + column).
constexpr std::array<std::uint16_t, 13> kMaxiFixedDark = {28, 29, 280, 281, 311, 457, 488, 500, 530, 670, 700, 677, 707};

MaxiModuleMatrix Maxi_moduleMatrix(const MaxiWorkArea& w) {
    MaxiModuleMatrix m;
    for (std::size_t bit = 0; bit < kMaxiModuleOfBit.size(); ++bit) {
        // Set without a branch: the bits follow no pattern the processor
        // could learn.
        const std::uint8_t cw = w.symbol[bit / 6];
        m.modules[kMaxiModuleOfBit[bit]] |= static_cast<std::uint8_t>((cw >> (5 - bit % 6)) & 1);
    }
    for (std::uint16_t module : kMaxiFixedDark) m.modules[module] = 1;
    return m;
}

}  // namespace qor
