/*
 * Runs command-line barcode readers and ghostscript and turns what they print into results a test
 * can compare. Each tool is looked up on PATH first; a missing one gives a result with ran false
 * and a message. A PCL symbol is rasterised into a PGM that both readers then read, while a
 * PostScript body is wrapped in a page set-up, written to a file and drawn by gs into a PNG.
 */
#include "support/barcode_decode.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/pcl_raster.h"
#include "support/run_process.h"

namespace qor::test {

namespace {

// Numbers in PostScript always with '.', whatever the locale.
std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    std::string s = text;
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

// Joins standard output and error into one text, which suits failure messages and line-by-line
// parsing but not exact bytes. When the tool is missing, ran stays false and exitCode stays -1.
DecodeResult Run(const std::string& tool, std::vector<std::string> args) {
    DecodeResult result;
    const std::string path = FindTool(tool);
    if (path.empty()) {
        result.output = tool + " is not installed";
        return result;
    }
    const ProcessResult r = RunProcess(path, args);
    result.ran = r.exitCode >= 0;
    result.exitCode = r.exitCode;
    result.output = r.out + r.err;
    return result;
}


}  // namespace

std::string FindTool(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The last entry has no ':' after it, so end becomes path.size() and start then passes it,
    // which ends the loop. With "a:b", start goes 0, 2, 4. Empty entries are skipped.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return "";
}

DecodeResult ReadZXing(const std::string& imagePath, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{"-1"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(imagePath);
    DecodeResult result = Run("ZXingReader", args);
    if (!result.ran) return result;
    // Each line: IMAGE FORMAT "TEXT", or IMAGE None.
    const std::string prefix = imagePath + " ";
    for (const std::string& line : Lines(result.output)) {
        // Messages from standard error are in the same text; only lines that begin with the image
        // path can be results.
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = line.substr(prefix.size());
        const std::size_t space = rest.find(' ');
        const std::string format = rest.substr(0, space);
        if (format == "None" || space == std::string::npos) continue;
        // The text runs from the first quote after the format to the last one on the line, so
        // quotes inside the data survive: Code39 "a"b" gives a"b. An empty pair of quotes still
        // counts as a symbol.
        const std::size_t open = rest.find('"', space);
        const std::size_t close = rest.rfind('"');
        if (open == std::string::npos || close <= open) continue;
        result.symbols.push_back({format, rest.substr(open + 1, close - open - 1)});
    }
    return result;
}

// Does not go through Run, which would mix messages into the data. However many symbols were
// found, their bytes arrive as a single entry without a format.
DecodeResult ReadZXingBytes(const std::string& imagePath, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{"-bytes"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(imagePath);
    const std::string path = FindTool("ZXingReader");
    DecodeResult result;
    if (path.empty()) {
        result.output = "ZXingReader is not installed";
        return result;
    }
    const ProcessResult r = RunProcess(path, args);
    result.ran = r.exitCode >= 0;
    result.exitCode = r.exitCode;
    result.output = r.err;
    if (!r.out.empty()) result.symbols.push_back({"", r.out});  // kept apart from messages: exact bytes
    return result;
}

DecodeResult ReadZbar(const std::string& imagePath, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{"-q", "--nodbus", "--raw"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(imagePath);
    const std::string path = FindTool("zbarimg");
    DecodeResult result;
    if (path.empty()) {
        result.output = "zbarimg is not installed";
        return result;
    }
    const ProcessResult r = RunProcess(path, args);
    result.ran = r.exitCode >= 0;
    result.exitCode = r.exitCode;
    result.output = r.out + r.err;
    // Symbols come from standard output alone, so a warning is not taken for one, and only after
    // exit code 0.
    if (r.exitCode == 0)
        for (const std::string& line : Lines(r.out)) result.symbols.push_back({"", line});
    return result;
}

SymbolReadings ReadPclSymbol(std::string_view pcl, const std::string& pgmPath, int borderPx,
                             const std::vector<std::string>& zxingArgs) {
    SymbolReadings readings;
    // If the picture cannot be written, neither reader is started and both results keep ran false.
    if (!WritePgm(pgmPath, RasterisePclFitted(pcl, borderPx))) {
        readings.zxing.output = readings.zbar.output = "cannot write " + pgmPath;
        return readings;
    }
    readings.zxing = ReadZXing(pgmPath, zxingArgs);
    readings.zbar = ReadZbar(pgmPath);
    return readings;
}

std::string WrapPostScript(std::string_view body, const PostScriptPage& page) {
    std::string ps = "%!PS\n";
    // The origin moves to the top left corner while units are still points; then 0.12 = 72 / 600
    // sets 600 units an inch and the minus sign turns y down. On a page 60 points high, a start of
    // (60, 60) lies 7.2 points from the left and at 60 - 7.2 = 52.8 points from the bottom.
    ps += "0 " + Number(page.heightPt) + " translate 0.12 -0.12 scale\n";
    ps += Number(page.startX) + " " + Number(page.startY) + " moveto\n";
    ps += body;
    ps += "\nshowpage\n";
    return ps;
}

DecodeResult RenderPostScript(std::string_view body, const PostScriptPage& page, const std::string& pngPath) {
    const std::string psPath = pngPath + ".ps";
    WriteFile(psPath, WrapPostScript(body, page));
    // The cast drops the fraction, so adding 0.5 rounds to the nearest whole point: 110.4 gives
    // 110, 110.5 gives 111.
    const auto points = [](double v) { return std::to_string(static_cast<int>(v + 0.5)); };
    return Run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                      "-r" + std::to_string(page.dpi), "-dDEVICEWIDTHPOINTS=" + points(page.widthPt),
                      "-dDEVICEHEIGHTPOINTS=" + points(page.heightPt), "-dFIXEDMEDIA",
                      "-sOutputFile=" + pngPath, psPath});
}

}  // namespace qor::test
