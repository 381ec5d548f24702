// Independent barcode readers for tests: ZXingReader (zxing-cpp-tools) and
// zbarimg (zbar-tools) read a picture of a symbol back, and ghostscript
// draws the PostScript form of a symbol. A test that needs a tool skips when
// it is missing (QOR_SKIP_WITHOUT_TOOL); ./test.sh installs them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace qor::test {

// The full path of a program on PATH, or "" when there is none.
std::string FindTool(const std::string& name);

#define QOR_SKIP_WITHOUT_TOOL(name)                                                                \
    do {                                                                                           \
        if (::qor::test::FindTool(name).empty()) GTEST_SKIP() << (name) << " is not installed"; \
    } while (0)

struct DecodedSymbol {
    std::string format;  // the reader's name for it: "Code39", "QRCode", ...; empty from zbarimg --raw
    std::string text;    // as the reader prints it (ZXingReader -1 shows control bytes as <GS>, <U+FC>)
};

struct DecodeResult {
    bool ran = false;    // the tool was found and ended normally (not by a signal)
    int exitCode = -1;
    std::vector<DecodedSymbol> symbols;  // none when nothing was read
    std::string output;  // standard output and error, for failure messages
};

// ZXingReader -1 [extra arguments] IMAGE (PNG or binary PGM). It exits 0 when
// it finds nothing, so the symbols come from its output. On a large picture
// of a linear symbol it can abort: pass "-noscale", or give it a picture just
// larger than the symbol (RasterisePclFitted).
DecodeResult ReadZXing(const std::string& imagePath, const std::vector<std::string>& extraArgs = {});

// ZXingReader -bytes: the raw bytes of every symbol found, one after the
// other; exact for binary data, where -1 and zbarimg change the bytes.
DecodeResult ReadZXingBytes(const std::string& imagePath, const std::vector<std::string>& extraArgs = {});

// zbarimg -q --nodbus --raw [extra arguments] IMAGE: one symbol a line (exit 0
// all found, 4 none). Codabar keeps its start and stop characters; UPC is read
// as EAN-13; QR bytes are turned into UTF-8.
DecodeResult ReadZbar(const std::string& imagePath, const std::vector<std::string>& extraArgs = {});

// The common case: draws the PCL of one symbol into a picture just larger than
// its ink with a white border of borderPx (ten modules or more make a quiet
// zone), writes it as a PGM at pgmPath, and reads it with both readers.
struct SymbolReadings {
    DecodeResult zxing;  // ReadZXing, with zxingArgs
    DecodeResult zbar;   // ReadZbar
};
SymbolReadings ReadPclSymbol(std::string_view pcl, const std::string& pgmPath, int borderPx = 80,
                             const std::vector<std::string>& zxingArgs = {});

// zint -b TYPE -d DATA --dump [extra arguments]: the module rows of zint's
// symbol, '1' dark and '0' light, leftmost module first (four-state codes give
// three rows: ascenders, trackers, descenders). Each row is as long as its hex
// digits, so it may end in light modules that are not the symbol's. Empty
// when zint is missing or refuses the data.
std::vector<std::string> ZintRows(const std::string& type, const std::string& data,
                                  const std::vector<std::string>& extraArgs = {});

// A page for the PostScript form of a symbol. The body is drawn in a space
// of 600 units an inch with y down, from the current point (startX, startY).
struct PostScriptPage {
    double widthPt = 200;   // page size in points
    double heightPt = 100;
    double startX = 60;     // start point, in 1/600 inch from the top left corner
    double startY = 60;
    int dpi = 600;
};

// The PostScript text that gs is given: the body wrapped in the page set-up.
std::string WrapPostScript(std::string_view body, const PostScriptPage& page);

// Draws the wrapped body with gs into a grey PNG. ran is false when gs is
// missing; a PostScript error gives a non-zero exitCode, with gs's messages in
// output.
DecodeResult RenderPostScript(std::string_view body, const PostScriptPage& page, const std::string& pngPath);

}  // namespace qor::test
