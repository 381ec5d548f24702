// Printer-language detection: the language test of a block of job data.
#pragma once

#include <cstdint>

namespace qor {

// Language codes.
constexpr std::int32_t kLangNone = 0;
constexpr std::int32_t kLangPcl = 1;
constexpr std::int32_t kLangPcl3Gui = 2;
constexpr std::int32_t kLangPostScript = 3;
constexpr std::int32_t kLangPclXl = 4;
constexpr std::int32_t kLangPjlUnknown = 5;
constexpr std::int32_t kLangPjlDownload = 6;
constexpr std::int32_t kLangFlashSimm = 7;
constexpr std::int32_t kLangHpgl2 = 8;
constexpr std::int32_t kLangPdfTiff = 9;
constexpr std::int32_t kLangConfiguration = 10;
constexpr std::int32_t kLangEnciphered = 11;
constexpr std::int32_t kLangCompressed = 13;
constexpr std::int32_t kLangPdfTiffPrinted = 14;

// Tests the language of the block at data (length bytes; the test may rewrite
// the block and its length). afterUel: the caller has consumed a UEL.
// pdfPrintable selects code 14 (not 0) or 9 for PDF and TIFF.
std::int32_t TestLanguage(std::uint8_t* data, std::uint32_t* length, std::uint8_t afterUel, const char* caller,
                          std::int32_t pdfPrintable);
// The byte count of a PJL download command at position (behind "@PJL" and
// blanks); 0 when it is none, -1 when it gives no usable count.
std::int32_t TestPJLDownloads(const std::uint8_t* data, std::uint32_t position, std::uint32_t length,
                              const char* caller);

}  // namespace qor
