// The barcode-font analysis: every distinct font selection of the job is
// recorded, looked up in a table of barcode and font products, and listed
// at the end of the job in a report page.
#include "barcode/barcode_analyze.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "barcode/barcode_fields.h"
#include "barcode/barcode_services.h"
#include "barcode/filter_calls.h"
#include "barcode/symbology_table.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "io/pjl_job_header.h"

namespace qor {

namespace bc = barcode_code;

namespace {

// The bits serve two masks: the compare mask of a product row and the mask of a selection that
// BarcodeAnalyzeMaskOf gives. In a row, 125 compares everything but the height (127 - 2), 124
// leaves out pitch and height, 126 only the pitch, 116 also the weight besides pitch and height,
// 60 compares spacing, style, weight and typeface, and 32 the typeface alone. A new value here
// changes the meaning of the numbers in the whole table.
constexpr std::uint32_t kPitchBit = 1;
constexpr std::uint32_t kHeightBit = 2;
constexpr std::uint32_t kStyleBit = 4;
constexpr std::uint32_t kWeightBit = 8;
constexpr std::uint32_t kSpacingBit = 16;
constexpr std::uint32_t kTypefaceBit = 32;
// In a product row this bit asks for the symbol set to be compared as well. In the mask of a
// recorded selection it means that the symbol set alone is recorded, see RecordSlot.
constexpr std::uint32_t kSymbolSetBit = 64;

// Known barcode and font products by their selections; the first row that
// matches under its compare mask names the product.
constexpr BarcodeProductRow kProducts[] = {
    {"0Y", 0, 8.1f, 0.0f, "", "", 0, 125, "HP Bar Codes & More Code-39"},
    {"0Y", 0, 4.6f, 0.0f, "", "", 0, 125, "HP Bar Codes & More Code-39"},
    {"0B", 0, 10.0f, 0.0f, "", "", 0, 125, "HP Bar Codes & More LineDraw"},
    {"0O", 0, 10.0f, 0.0f, "", "", 104, 125, "HP Bar Codes & More OCR-A"},
    {"1O", 0, 10.0f, 0.0f, "", "", 110, 125, "HP Bar Codes & More OCR-B"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10400, 124, "wuk6214 symbols"},
    {"", 1, 0.0f, 0.0f, "", "", 10452, 60, "wuk6214 euro symbols"},
    {"", 1, 0.0f, 0.0f, "", "", 10450, 60, "wuk6214 OCR-B scalable"},
    {"", 1, 0.0f, 0.0f, "", "", 10451, 60, "wuk6214 OCR-A scalable"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10000, 124, "wuk6214 Code-39"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10001, 124, "wuk6214 Code-39"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10004, 124, "wuk6214 Code-39"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10006, 116, "wuk6214 Code-39"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10007, 124, "wuk6214 Code-39"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10003, 124, "wuk6214 Code-39"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10005, 124, "wuk6214 Code-39"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10250, 124, "wuk6214 Code-93"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10251, 124, "wuk6214 Code-93"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10002, 124, "wuk6214 Codabar"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 15007, 124, "wuk6214 Codabar"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 13000, 124, "wuk6214 2of5 interleaved"},
    {"10Q", 1, 0.0f, 72.0f, "", "", 13100, 124, "wuk6214 German Post"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 13100, 124, "wuk6214 2of5 interl."},
    {"10Q", 1, 0.0f, 0.0f, "", "", 13001, 124, "wuk6214 2of5 interl."},
    {"10Q", 1, 0.0f, 0.0f, "", "", 13020, 116, "wuk6214 2of5 interl."},
    {"10Q", 1, 0.0f, 0.0f, "", "", 13011, 124, "wuk6214 2of5 interleaved"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 13010, 116, "wuk6214 2of5 interl."},
    {"10Q", 1, 0.0f, 16.5f, "", "3", 13020, 124, "wuk6214 German Post"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 12004, 124, "wuk6214 2of5 industrial"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 12005, 124, "wuk6214 2of5 industrial"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10500, 124, "wuk6214 2of5 matrix"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10501, 124, "wuk6214 2of5 matrix"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10100, 124, "wuk6214 EAN"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10101, 124, "wuk6214 EAN/UPC"},
    {"8Y", 1, 0.0f, 12.0f, "", "", 0, 126, "HP Bar Codes & More: EAN 10mil"},
    {"8Y", 1, 0.0f, 12.0f, "", "3", 0, 126, "HP Bar Codes & More: EAN 13mil"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10750, 124, "wuk6214 MSI"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 10751, 124, "wuk6214 MSI"},
    {"15Y", 1, 0.0f, 12.0f, "", "", 0, 126, "HP Bar Codes & More: USPS ZIP"},
    {"10Q", 1, 0.0f, 0.0f, "", "", 11000, 124, "wuk6214 Code 128"},
    {"", 1, 0.0f, 0.0f, "", "3", 10453, 60, "wuk6214 CMC 7"},
    {"", 1, 0.0f, 0.0f, "", "", 10453, 60, "wuk6214 MICR"},
    {"15Y", 1, 0.0f, 14.4f, "", "", 0, 126, "wuk6214 Singapore 4 state"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUpcA, 32, "OXT/QOR UPC-A"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUpcAAddOn2, 32, "OXT/QOR UPC-A + 2"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUpcAAddOn5, 32, "OXT/QOR UPC-A + 5"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUpcE, 32, "OXT/QOR UPC-E"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUpcEAddOn2, 32, "OXT/QOR UPC-E + 2"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUpcEAddOn5, 32, "OXT/QOR UPC-E + 5"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kEan8, 32, "OXT/QOR EAN/JAN-8"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kEan8AddOn2, 32, "OXT/QOR EAN/JAN-8 + 2"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kEan8AddOn5, 32, "OXT/QOR EAN/JAN-8 + 5"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kEan13, 32, "OXT/QOR EAN/JAN-13"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kEan13AddOn2, 32, "OXT/QOR EAN/JAN-13 + 2"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kEan13AddOn5, 32, "OXT/QOR EAN/JAN-13 + 5"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kInterleaved2of5, 32, "OXT/QOR 25 interleaved"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kInterleaved2of5Check, 32, "OXT/QOR 25 interleaved + CHK"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kLeitcode, 32, "OXT/QOR German Postal 25 Leitcode 13"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kIdentcode, 32, "OXT/QOR German Postal 25 Identcode 11"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kIndustrial2of5, 32, "OXT/QOR 25 industrial"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kIndustrial2of5Check, 32, "OXT/QOR 25 industrial + CHK"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kMatrix2of5, 32, "OXT/QOR 25 matrix"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kMatrix2of5Check, 32, "OXT/QOR 25 matrix + CHK"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode39, 32, "OXT/QOR 39"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode39Check, 32, "OXT/QOR 39 + CHK"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode39Blank, 32, "OXT/QOR 39 encode space b/a data"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode39CheckBlank, 32, "OXT/QOR 39 + CHK encode space b/a data"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode39Extended, 32, "OXT/QOR 39 extended"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode39ExtendedCheck, 32, "OXT/QOR 39 extended + CHK"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode39Danish, 32, "OXT/QOR Danish PTT 39"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode39French, 32, "OXT/QOR French Postal 39 A/R"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode128, 32, "OXT/QOR 128 auto"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode128A, 32, "OXT/QOR 128 A"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode128B, 32, "OXT/QOR 128 B"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode128C, 32, "OXT/QOR 128 C (obsolete)"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode128C2, 32, "OXT/QOR 128 C"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUccCode128, 32, "OXT/QOR UCC-128"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kEan128, 32, "OXT/QOR EAN 128"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kZip5, 32, "OXT/QOR ZIP+4 POSTNET 5"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kZip9, 32, "OXT/QOR ZIP+4 POSTNET 9"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kZip11, 32, "OXT/QOR ZIP+4 POSTNET 11"},
    {"", 0, 0.0f, 0.0f, "", "", 23591, 32, "OXT/QOR USPS ZEBRA (not implemented)"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUsps25Digits10, 32, "OXT/QOR USPS 25, 11 digits Tray Label"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUsps25Digits8, 32, "OXT/QOR USPS 25, 8 digits Sack Label"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode93, 32, "OXT/QOR 93"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode93Check, 32, "OXT/QOR 93 extended"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCodabar, 32, "OXT/QOR CODABAR"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCodabarAim, 32, "OXT/QOR CODABAR+CHKmod16"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kFcc37, 32, "OXT/QOR Australia 4 State 37-CUST"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kFcc52, 32, "OXT/QOR Australia 4 State 52-FF-MET"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kFcc67, 32, "OXT/QOR Australia 4 State 67-FF-MET"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kFcc37Repl, 32, "OXT/QOR Australia 4 State FCC-45 REPLY"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kMsi, 32, "OXT/QOR MSI"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kMsiCheck10, 32, "OXT/QOR MSI+CHK10"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kMsiCheck1010, 32, "OXT/QOR MSI+CHK10+CHK10"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kMsiCheck1110, 32, "OXT/QOR MSI+CHK11+CHK10"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kRoyalMail, 32, "OXT/QOR Royal Mail 4 State Customer code"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kKix, 32, "OXT/QOR Netherlands KIX postal"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kSingapore4State, 32, "OXT/QOR Singapore 4 State"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode11, 32, "OXT/QOR GS1 DataBar-14/RSS-14"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode11C, 32, "OXT/QOR GS1 DataBar-14/RSS-14 Truncated"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode11Check, 32, "OXT/QOR GS1 DataBar-14/RSS-14 Stacked"},
    {"", 0, 0.0f, 0.0f, "", "", 24814, 32, "OXT/QOR GS1 DataBar/RSS Limited"},
    {"", 0, 0.0f, 0.0f, "", "", 24815, 32, "OXT/QOR GS1 DataBar-14/RSS Expanded"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kOmr, 32, "OXT/QOR OMR"},
    {"", 1, 0.0f, 0.0f, "", "", 23590, 60, "OXT/QOR OCR B scal."},
    {"", 0, 0.0f, 0.0f, "", "", bc::kMaxicode, 32, "OXT/QOR Maxciode"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kDataMatrix, 32, "OXT/QOR DataMatrix"},
    {"", 0, 0.0f, 0.0f, "", "", 24830, 32, "OXT/QOR Aztec"},
    {"", 0, 0.0f, 0.0f, "", "", 24840, 32, "OXT/QOR Codablock F"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kPdf417, 32, "OXT/QOR PDF-417"},
    {"", 0, 0.0f, 0.0f, "", "", 24855, 32, "OXT/QOR Macro PDF417"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kQrCode, 32, "OXT/QOR QRCode Model 1"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kQrCode2, 32, "OXT/QOR QRCode Model 2"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kPharmaCentral, 32, "OXT/QOR German Pharma Number"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kFim, 32, "OXT/QOR US postal FIM code "},
    {"", 0, 0.0f, 0.0f, "", "", bc::kEanVelo, 32, "OXT/QOR EAN Velosity"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kUpc128, 32, "OXT/QOR EAN Shipping Container"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode11Alt, 32, "OXT/QOR Code 11"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode11CAlt, 32, "OXT/QOR Code 11 Modulo 10"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kCode11CheckAlt, 32, "OXT/QOR Code 11 Modulo 10 and 11"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kFcc37Rout, 32, "OXT/QOR Australia 4 State 37-Routing"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kFcc37Refi, 32, "OXT/QOR Australia 4 State 37-REDI"},
    {"", 0, 0.0f, 0.0f, "", "", bc::kFcc67Man, 32, "OXT/QOR Australia 4 State 67-FF-MAN"},
    {"13Y", 1, 0.0f, 0.0f, "", "", 28698, 124, "HP US OCR A"},
    {"13Y", 1, 0.0f, 0.0f, "", "", 28699, 124, "HP US OCR B"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28688, 124, "HP US UPC 1"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28689, 124, "HP US UPC 2"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28690, 124, "HP US UPC 3"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28691, 124, "HP US UPC 4"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28692, 124, "HP US UPC 5"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28693, 124, "HP US UPC 6"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28694, 124, "HP US UPC 7"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28695, 124, "HP US UPC 8"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28696, 124, "HP US UPC 9"},
    {"24Y", 1, 0.0f, 0.0f, "", "", 28697, 124, "HP US UPC 10"},
    {"3Y", 1, 0.0f, 0.0f, "", "", 28673, 124, "HP US 25"},
    {"3Y", 1, 0.0f, 0.0f, "", "", 28674, 124, "HP US 25"},
    {"11Y", 1, 0.0f, 0.0f, "", "", 28675, 124, "HP US OCR B"},
    {"9Y", 1, 0.0f, 0.0f, "", "", 28676, 124, "HP US 39 1"},
    {"9Y", 1, 0.0f, 0.0f, "", "", 28677, 124, "HP US 39 2"},
    {"9Y", 1, 0.0f, 0.0f, "", "", 28678, 124, "HP US 39 3"},
    {"9Y", 1, 0.0f, 0.0f, "", "", 28679, 124, "HP US 39 4"},
    {"9Y", 1, 0.0f, 0.0f, "", "", 28680, 124, "HP US 39 5"},
    {"9Y", 1, 0.0f, 0.0f, "", "", 28681, 124, "HP US 39 6"},
    {"9Y", 1, 0.0f, 0.0f, "", "", 28682, 124, "HP US 39 7"},
    {"9Y", 1, 0.0f, 0.0f, "", "", 28683, 124, "HP US 39 8"},
    {"10Y", 1, 0.0f, 0.0f, "", "", 28684, 124, "HP US OCT B"},
    {"12Y", 1, 0.0f, 0.0f, "", "", 28685, 124, "HP US 128 1"},
    {"12Y", 1, 0.0f, 0.0f, "", "", 28686, 124, "HP US 128 2"},
    {"12Y", 1, 0.0f, 0.0f, "", "", 28687, 124, "HP US 128 3"},
    {"2Y", 0, 8.33f, 0.0f, "", "", 0, 125, "HP US 128 bit 1"},
    {"2Y", 0, 4.35f, 0.0f, "", "", 0, 125, "HP US 128 bit 2"},
    {"0Q", 0, 8.0f, 0.0f, "", "", 0, 125, "HP US MICR"},
    {"0B", 0, 10.0f, 0.0f, "", "1", 0, 125, "HP US Tax"},
    {"0Y", 1, 0.0f, 0.0f, "", "", 0, 124, "Canon 39 1"},
    {"0Y", 1, 0.0f, 0.0f, "", "1", 0, 124, "Canon 39 2"},
    {"0Y", 1, 0.0f, 0.0f, "", "-3", 0, 124, "Canon 39 3"},
    {"0Y", 1, 0.0f, 0.0f, "", "-5", 0, 124, "Canon 39 4"},
    {"0Y", 1, 0.0f, 0.0f, "", "5", 0, 124, "Canon 39 5"},
    {"5Y", 1, 0.0f, 0.0f, "", "", 0, 124, "Canon codabar 1"},
    {"5Y", 1, 0.0f, 0.0f, "24", "", 0, 124, "Canon codabar 2"},
    {"5Y", 1, 0.0f, 0.0f, "4", "", 0, 124, "Canon codabar 3"},
};
static_assert(std::size(kProducts) == 163);

// Typefaces resident in the printer.
constexpr std::uint32_t kInternalTypefaces[] = {
    3,     5,     6,     4099,  4101,  4102,  4113,  4116,  4124,  4140,  4148,  4168,  4197,  4264,  4297,  4362,
    4859,  16584, 16587, 16602, 16686, 16901, 24579, 24580, 24591, 24607, 24623, 24703, 25093, 31402, 45099, 45101,
};

// The symbol-set text without ESC and group ("0Y"), empty when shorter.
std::string_view SymbolSetValue(const FontSelection& f) {
    // The two characters dropped are the escape byte and the parenthesis. The length is tested
    // first because substr throws when the start lies behind the end of the text.
    const std::string_view s = std::string_view(f.SymbolSet);
    return s.size() > 2 ? s.substr(2) : std::string_view{};
}

// True for an empty text too, which TextMatches relies on: an absent style or weight then counts
// as the number 0.
bool DigitsOnly(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Style and stroke-weight texts: equal, or the same number written in digits.
bool TextMatches(std::string_view selection, const char* row) {
    // "03" matches a row's "3", and "0" matches a row's empty text, since atoi gives 0 for both.
    // The digit test is needed because atoi stops at the first other character: without it "3.5"
    // would pass for "3". A signed value such as "-3" is no digit text, so it matches only when
    // both texts are the same.
    if (selection == row) return true;
    const std::string text(selection);
    return std::atoi(text.c_str()) == std::atoi(row) && DigitsOnly(selection);
}

void Write(const std::string& text) {
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// Fills the line with blanks up to the column. A line that has already reached it gets two blanks
// instead, so that neighbouring fields never run together: 30 characters become 40 for column 40,
// but 40 become 42, and the fields after it stand further right.
void PadTo(std::string& line, std::size_t column) {
    if (line.size() >= column) {
        line += "  ";
    } else {
        line.append(column - line.size(), ' ');
    }
}

// PclWriter appends to the string it is given, so a fresh one yields just the number, written by
// the same code that writes numbers into PCL sequences.
std::string Fixed2(float v) {
    std::string text;
    PclWriter(text).Number(num::Fixed(v, 2));
    return text;
}

// Records that hold a symbol set alone never match, as the rest of their font was not filled from
// a selection. The mask counts too: the same font selected through other parameters is a record of
// its own, because the mask decides which parts of the sequence the report prints.
bool SameFont(const BarcodeAnalyzeRecord& r, const FontSelection& f, std::uint32_t primary, std::uint32_t mask) {
    return r.SymbolSetOnly == 0 && r.Primary == primary && r.Mask == mask && barcodeanalyze_font_equals(r.Font, f);
}

// Takes the current selection of one slot into the list unless the mode leaves it out, it says too
// little or it is there already. Mode 1 takes every selection, 2 only those that are neither a
// barcode product nor resident in the printer, 3 only barcode products, and with another value
// nothing is recorded. The list pointer lives in the parse fields, so the records outlast this
// call.
void RecordSlot(int slot) {
    BarcodeParseFields& bc = BarcodeParse();
    const FontSelection& font = BarcodeFontSlot(slot);
    switch (bc.BARCODEANALYZE) {
        case 1:
            break;
        case 2:
            if (barcodeanalyze_is_known_font(font)) return;
            break;
        case 3:
            if (!barcodeanalyze_is_barcode_font(font)) return;
            break;
        default:
            return;
    }
    // In PCL a sequence ending in X selects a downloaded font by its ID and names no symbol set,
    // so such a selection could not be looked up by its properties.
    if (is_invalid_font(font) || std::string_view(font.SymbolSet).find('X') != std::string_view::npos) return;
    const std::uint32_t primary = slot == 1 ? 1 : 0;
    const std::uint32_t mask = BarcodeAnalyzeMaskOf(slot);
    BarcodeAnalyzeRecord* found = nullptr;
    // The search has to match the way the record is stored below: full selections are compared by
    // font, slot and mask, symbol-set records by text and slot. If the two branches drifted apart,
    // a selection repeated in the job would be added each time.
    if ((mask & kSymbolSetBit) == 0) {
        found = barcodeanalyze_find_font(bc.BarcodeAnalyzeList, font, primary, mask);
    } else {
        found = primary != 0 ? barcodeanalyze_find_symbolset_only_primary(bc.BarcodeAnalyzeList, std::string_view(font.SymbolSet))
                             : barcodeanalyze_find_symbolset_only_secondary(bc.BarcodeAnalyzeList, std::string_view(font.SymbolSet));
    }
    if (found != nullptr) return;
    BarcodeAnalyzeRecord* r = ts_create<BarcodeAnalyzeRecord>();
    // When no record can be made, the selection is missing from the report and the job goes on.
    if (r == nullptr) return;
    if ((mask & kSymbolSetBit) == 0) {
        copy_font_struct(r->Font, font);
    } else {
        // Only the symbol set is taken over. SymbolSetOnly then keeps the record out of the font
        // comparison and makes the report print no selection sequence for it. The branch above
        // does not set that field and counts on a new record starting with 0.
        r->Font.SymbolSet = std::string_view(font.SymbolSet);
        r->SymbolSetOnly = 1;
    }
    r->Primary = primary;
    r->Mask = mask;
    // New records go to the head, so the list runs from the newest selection to the oldest.
    r->Next = bc.BarcodeAnalyzeList;
    bc.BarcodeAnalyzeList = r;
}

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and nobody has
// to free it.
std::span<const BarcodeProductRow> BarcodeProductTable() { return kProducts; }

// Compares only the properties whose bits the row's mask holds and gives the row's product name,
// or null at the first difference. Values that the mask leaves out may be anything, so a row with
// mask 32 accepts any size, style and symbol set as long as the typeface agrees.
const char* barcodeanalyze_map_matches(const FontSelection& f, const BarcodeProductRow& row) {
    const std::uint32_t m = row.mask;
    // The symbol set is rebuilt as number and last letter, so leading zeros do not matter: "010Q"
    // behind the escape and the parenthesis becomes 10 and Q and equals the row's "10Q". A
    // selection without a symbol set is not compared on it, and the test for empty has to stand
    // before back(), which needs a character.
    if ((m & kSymbolSetBit) != 0 && !f.SymbolSet.empty()) {
        const std::string_view s = std::string_view(f.SymbolSet);
        const std::string number(s.size() > 2 ? s.substr(2) : std::string_view{});
        std::string text;
        PclWriter(text).Number(std::atoi(number.c_str())).Byte(s.back());
        if (text != row.symbolSet) return nullptr;
    }
    if ((m & kSpacingBit) != 0 && f.Spacing != row.spacing) return nullptr;
    // Pitch and height are compared exactly as floats, without a tolerance. A pitch of 8.1 finds
    // the row with 8.1f when it was read to the nearest float, while 8.11 does not.
    if ((m & kPitchBit) != 0 && f.Pitch != row.pitch) return nullptr;
    if ((m & kHeightBit) != 0 && f.Height != row.height) return nullptr;
    if ((m & kStyleBit) != 0 && !TextMatches(std::string_view(f.Style), row.style)) return nullptr;
    if ((m & kWeightBit) != 0 && !TextMatches(std::string_view(f.StrokeWeight), row.weight)) return nullptr;
    if ((m & kTypefaceBit) != 0 && f.Typeface != row.typeface) return nullptr;
    return row.product;
}

// Names fonts with symbol set 2Y, spacing 0 and typeface 0 for any pitch, where the table would
// want an exact one: 8.33 gives the normal name, 4.35 the wide one, and exactly 8 still counts as
// normal. Height, style and weight play no part.
const char* barcodeanalyze_map_special(const FontSelection& f) {
    if (SymbolSetValue(f) != "2Y" || f.Spacing != 0 || f.Typeface != 0) return nullptr;
    return f.Pitch >= 8.0f ? "HP US 128 Bitmap" : "HP US 128 Bitmap Wide";
}

// The special names go first, then the table from top to bottom. For 8Y with spacing 1, height 12,
// no style, weight "3" and typeface 0, the row "EAN 10mil" fails on the weight (3 against 0) and
// the next one gives "EAN 13mil". Null means that no product is known.
const char* barcodeanalyze_get_product(const FontSelection& f) {
    if (const char* special = barcodeanalyze_map_special(f)) return special;
    for (const BarcodeProductRow& row : kProducts)
        if (const char* name = barcodeanalyze_map_matches(f, row)) return name;
    return nullptr;
}

// Asks the table alone, without the special names that barcodeanalyze_get_product tries first. It
// decides in mode 3 what gets recorded.
bool barcodeanalyze_is_barcode_font(const FontSelection& f) {
    for (const BarcodeProductRow& row : kProducts)
        if (barcodeanalyze_map_matches(f, row) != nullptr) return true;
    return false;
}

// The typeface number decides by itself; symbol set, size and style are not looked at. 4099, for
// example, is resident, and the report page is printed in it.
bool barcodeanalyze_is_builtin_font(const FontSelection& f) {
    for (std::uint32_t t : kInternalTypefaces)
        if (f.Typeface == t) return true;
    return false;
}

bool barcodeanalyze_is_known_font(const FontSelection& f) {
    return barcodeanalyze_is_barcode_font(f) || barcodeanalyze_is_builtin_font(f);
}

// Stricter than the product comparison: the texts must be the same character by character, so
// weights "3" and "03" are two different fonts here and lead to two records, though both match the
// same product rows.
bool barcodeanalyze_font_equals(const FontSelection& a, const FontSelection& b) {
    return std::string_view(a.SymbolSet) == std::string_view(b.SymbolSet) && a.Spacing == b.Spacing && a.Pitch == b.Pitch &&
           a.Height == b.Height && std::string_view(a.Style) == std::string_view(b.Style) &&
           std::string_view(a.StrokeWeight) == std::string_view(b.StrokeWeight) && a.Typeface == b.Typeface;
}

void copy_font_struct(FontSelection& to, const FontSelection& from) { to = from; }

// Symbol set and typeface do not count: a selection that has nothing but these is invalid as well,
// and RecordSlot leaves it out in every mode.
bool is_invalid_font(const FontSelection& f) {
    return f.Spacing == 0 && f.Pitch == 0.0f && f.Height == 0.0f && f.Style.empty() && f.StrokeWeight.empty();
}

// Walks the list from its head and gives the first match, or null, also for an empty list.
// RecordSlot adds a font only after this found none.
BarcodeAnalyzeRecord* barcodeanalyze_find_font(BarcodeAnalyzeRecord* list, const FontSelection& f,
                                               std::uint32_t primary, std::uint32_t mask) {
    for (BarcodeAnalyzeRecord* r = list; r != nullptr; r = r->Next)
        if (SameFont(*r, f, primary, mask)) return r;
    return nullptr;
}

namespace {

// Full selections are passed over even when they carry the same symbol set, so a symbol set can
// stand in the report both beside a font and on a line of its own. The mask is not compared, since
// records of this kind are all made under the symbol-set bit.
BarcodeAnalyzeRecord* FindSymbolSetOnly(BarcodeAnalyzeRecord* list, std::string_view symbolSet, std::uint32_t primary) {
    for (BarcodeAnalyzeRecord* r = list; r != nullptr; r = r->Next)
        if (r->SymbolSetOnly == 1 && r->Primary == primary && std::string_view(r->Font.SymbolSet) == symbolSet) return r;
    return nullptr;
}

}  // namespace

// Primary and secondary are searched apart, so one symbol set used in both slots may have two
// records.
BarcodeAnalyzeRecord* barcodeanalyze_find_symbolset_only_primary(BarcodeAnalyzeRecord* list,
                                                                 std::string_view symbolSet) {
    return FindSymbolSetOnly(list, symbolSet, 1);
}

BarcodeAnalyzeRecord* barcodeanalyze_find_symbolset_only_secondary(BarcodeAnalyzeRecord* list,
                                                                   std::string_view symbolSet) {
    return FindSymbolSetOnly(list, symbolSet, 0);
}

// Writes the selection as one combined PCL sequence, with "Esc" for the escape byte and a
// parenthesis for the slot. The mask picks the parts: for 60, with spacing 1, style "0", weight
// "3" and typeface 4099, a primary font gives "Esc(s1p0s3b4099T". The symbol set is not included;
// the report has a column for it.
std::string fontstruct_to_descriptive_esc_seq(const BarcodeAnalyzeRecord& r) {
    const FontSelection& f = r.Font;
    const std::uint32_t m = r.Mask;
    // With none of these bits there is nothing to show, and the empty text tells
    // barcodeanalyze_renderline to skip the record. Without this return the last step would
    // capitalise the bare prefix to "Esc(S".
    if ((m & (kPitchBit | kHeightBit | kStyleBit | kWeightBit | kSpacingBit | kTypefaceBit)) == 0) return {};
    std::string text = r.Primary != 0 ? "Esc(s" : "Esc)s";
    if ((m & kSpacingBit) != 0) text += std::to_string(f.Spacing) + "p";
    if ((m & kPitchBit) != 0) text += Fixed2(f.Pitch) + "h";
    if ((m & kHeightBit) != 0) text += Fixed2(f.Height) + "v";
    if ((m & kStyleBit) != 0) text += f.Style.str() + "s";
    if ((m & kWeightBit) != 0) text += f.StrokeWeight.str() + "b";
    if ((m & kTypefaceBit) != 0) text += std::to_string(f.Typeface) + "T";
    // A PCL sequence ends at its first capital letter, so the last parameter is raised: a spacing
    // alone becomes "Esc(s1P". The typeface is always last and already has its capital.
    if (text.back() >= 'a' && text.back() <= 'z') text.back() = static_cast<char>(text.back() - 32);
    return text;
}

// Looks at both slots on each call, primary first; a selection that has not changed is found in
// the list and not added again. The check is made on the global ParseStruct, while the argument is
// only handed back.
ParseStructRec* barcodeanalyze_check_and_add_selection_seq(ParseStructRec* parse) {
    if (ParseStruct == nullptr) return parse;
    RecordSlot(1);
    RecordSlot(0);
    return parse;
}

// Starts the report page before the lines of barcodeanalyze_renderline. Nothing of the record is
// printed here; it is returned as it came.
BarcodeAnalyzeRecord* BC_Analyze_Headline(BarcodeAnalyzeRecord* record) {
    char notes[2048] = {};
    DoAddTovarinNoteAfterUEL(-2, notes, sizeof notes);
    std::string head;
    PclWriter w(head);
    // The UEL sequence leaves the language of the job for PJL, so the notes stand where the
    // printer reads PJL commands, and PCL has to be entered anew before the page set-up.
    w.Uel().Text(notes).Raw("@PJL ENTER LANGUAGE=PCL\n");
    w.Page().Tray(kNoValue).TopMargin(1);
    w.SymbolSet("10U").LineWrap(0);
    // 4099 is Courier in PCL. The columns are made with blanks, so they line up only in a typeface
    // of fixed pitch.
    w.Font().Spacing(kNoValue).PointSize(12).Style(kNoValue).Weight(kNoValue).Typeface(4099);
    head += "Summary of used escape sequences for font selection\r\n\r\n";
    // The headings start at columns 0, 40 and 52, the same that barcodeanalyze_renderline pads to;
    // change them together.
    head += "sequence                                symbol set  product\r\n\r\n";
    Write(head);
    MarkReportPageContent();
    return record;
}

// Writes the line of one record and gives 1, or 0 when there was nothing to write. It does not
// follow Next, so walking the list is up to the caller.
int barcodeanalyze_renderline(BarcodeAnalyzeRecord* record) {
    if (record == nullptr) return 0;
    const std::string_view symbolSet = std::string_view(record->Font.SymbolSet);
    std::string line;
    if (record->SymbolSetOnly == 1) {
        line.assign(40, ' ');
        // substr(1) drops the escape byte, for which the word stands: escape, "(0Y" is printed as
        // "Esc(0Y". On an empty symbol set it would throw, hence the test.
        if (!symbolSet.empty()) line += "Esc" + std::string(symbolSet.substr(1));
        Write(line + "\r\n");
        return 1;
    }
    line = fontstruct_to_descriptive_esc_seq(*record);
    if (line.empty()) return 0;
    // A sequence of 40 characters or more moves the later columns to the right instead of being
    // cut.
    PadTo(line, 40);
    if (!symbolSet.empty()) line += "Esc" + std::string(symbolSet.substr(1));
    PadTo(line, 52);
    // Resident typefaces are named first, so a font that is both resident and in the product table
    // is listed as internal. When neither knows it, the product column stays empty and the line is
    // still written.
    if (barcodeanalyze_is_builtin_font(record->Font)) {
        line += "Printer internal font (HP)";
    } else if (const char* product = barcodeanalyze_get_product(record->Font)) {
        line += product;
    }
    // Both characters are needed: by default a PCL line feed moves down without going back to the
    // left margin.
    Write(line + "\r\n");
    return 1;
}

}  // namespace qor
