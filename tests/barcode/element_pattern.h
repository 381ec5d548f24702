// Linear symbols compared element by element with zint's module dump: both
// are read as runs of bars and spaces, the PCL through the test rasteriser.
// A two-width symbology shows each run as '0' (narrow) or '1' (wide), a
// module-width one (Code 93) as its width in modules less one, the digits of
// the engine's element strings. The space after the last bar is not shown.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "support/barcode_decode.h"
#include "support/pcl_raster.h"
#include "support/run_process.h"

namespace qor::test {

// Run lengths, in units, as element digits.
inline std::string ElementDigits(const std::vector<int>& runs, bool twoWidths) {
    std::string out;
    for (int n : runs) out += static_cast<char>('0' + (twoWidths ? (n > 1 ? 1 : 0) : n - 1));
    return out;
}

// The runs of a bit row ('1' bar) from its first bar to its last.
inline std::vector<int> Runs(std::string_view bits) {
    const std::size_t first = bits.find('1');
    const std::size_t last = bits.rfind('1');
    std::vector<int> runs;
    if (first == std::string_view::npos) return runs;
    for (std::size_t i = first; i <= last;) {
        std::size_t j = i;
        while (j <= last && bits[j] == bits[i]) ++j;
        runs.push_back(static_cast<int>(j - i));
        i = j;
    }
    return runs;
}

// The modules of a hex dump line of zint's ("A2 D3 ..."), high bit first;
// the padding of the last digit stays.
inline std::string DumpBits(std::string_view hex) {
    std::string bits;
    for (char ch : hex) {
        int v = -1;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        if (v < 0) continue;
        for (int b = 3; b >= 0; --b) bits += ((v >> b) & 1) != 0 ? '1' : '0';
    }
    return bits;
}

// The modules of an element string of module widths less one, bar first.
inline std::string WidthModules(std::string_view elements) {
    std::string bits;
    bool bar = true;
    for (char e : elements) {
        bits.append(static_cast<std::size_t>(e - '0' + 1), bar ? '1' : '0');
        bar = !bar;
    }
    return bits;
}

// zint -b TYPE [options] -d DATA --dump: the elements of its one row; empty
// when zint is missing or fails.
inline std::string ZintElements(const std::string& type, const std::vector<std::string>& options,
                                const std::string& data, bool twoWidths) {
    const std::string zint = FindTool("zint");
    if (zint.empty()) return "";
    std::vector<std::string> args{"-b", type};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-d", data, "--dump"});
    const ProcessResult r = RunProcess(zint, args);
    if (r.exitCode != 0) return "";
    return ElementDigits(Runs(DumpBits(r.out)), twoWidths);
}

// The elements of a PCL symbol, read along the middle row of its picture.
// Code 93 needs the module (narrowPx dots); two widths are told apart by
// the narrowest run, so a font's own geometry reads as well.
inline std::string PclElements(std::string_view pcl, int narrowPx, bool twoWidths) {
    const GreyImage image = RasterisePclFitted(pcl, 4);
    std::string bits;
    const int y = image.height / 2;
    for (int x = 0; x < image.width; ++x) bits += image.At(x, y) < 128 ? '1' : '0';
    std::vector<int> runs = Runs(bits);
    int narrowest = 1 << 30;
    for (int n : runs) narrowest = std::min(narrowest, n);
    for (int& n : runs) {
        n = twoWidths ? (n * 2 > narrowest * 3 ? 2 : 1)
                      : static_cast<int>(std::lround(static_cast<double>(n) / narrowPx));
    }
    return ElementDigits(runs, twoWidths);
}

}  // namespace qor::test
