// Printer-language detection: the language test of a block of job data, the
// PJL download test, and the removal of a foreign print ticket from a PJL
// header.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

// The PJL orientation names; the index is the value of #VAR_ORIENTATION#.
constexpr std::array<std::string_view, 4> OriMode = {"PORTRAIT", "LANDSCAPE", "REVERSEPORTRAIT", "REVERSELANDSCAPE"};
// The PJL paper names and the PCL page-size codes that go with them.
constexpr std::array<std::string_view, 5> PageMode = {"A4", "A3", "A5", "LETTER", "LEGAL"};
constexpr std::array<std::int32_t, 5> PageModeValue = {26, 27, 25, 2, 3};

// Whether the job's language (the first recognised in the cycle) is PostScript.
bool JobIsPostScript();

// Tests the language of the block at data (length bytes; the test may rewrite
// the block and its length). afterUel: the caller has consumed a UEL.
// pdfPrintable selects code 14 (not 0) or 9 for PDF and TIFF. capacity, when
// given, is the room of the buffer: on the input's first block a job that
// starts with "@PJL" then gets the UEL that belongs in front of it, when the
// 9 bytes fit. While AccPagesResetPending is 3 the call is a probe: it
// changes neither the block nor any variable or field.
std::int32_t TestLanguage(std::uint8_t* data, std::uint32_t* length, std::uint8_t afterUel, const char* caller,
                          std::int32_t pdfPrintable, std::uint32_t capacity = 0);
// The byte count of a PJL download command at position (behind "@PJL" and
// blanks); 0 when it is none, -1 when it gives no usable count.
std::int32_t TestPJLDownloads(const std::uint8_t* data, std::uint32_t position, std::uint32_t length,
                              const char* caller);

// Whether the input's first job, of this language, is converted by the filter
// (else the input passes through unchanged): 0, 1, 2 and 5; 3 with
// BARCODESPOSTSCRIPT on; 14 when PARSE_PDF_TIFF is ON in GLOBAL of the
// configuration file in use.
bool JobLanguageConverted(std::int32_t language);
// Whether a later job, tested at its UEL, is converted: 0, 1 and 2, and 3
// with BARCODESPOSTSCRIPT on. Anything above 3 (a switch to a language the
// test does not know included) is not: the rest of the input passes as it is.
bool LaterJobLanguageConverted(std::int32_t language);

// The bytes behind a UEL that the language test of the job after it is given:
// the PJL lines right behind the UEL (each to its line feed, up to the first
// line that does not begin with "@PJL" or that an ESC ends) and
// kLanguageWindowBeyondHeader bytes more, at most length. A header belongs to
// one UEL only, so testing every job of an input costs time linear in the
// input, however many UELs it holds.
constexpr std::uint32_t kLanguageWindowBeyondHeader = 4096;
std::uint32_t LanguageWindowAfterUel(const std::uint8_t* data, std::uint32_t length);

// Replaces the XML job ticket of a PJL header ("@PJL XCPT" lines) by the
// plain PJL lines JOB NAME, SET USERNAME and SET QTY; length is in-out and
// never grows. True when the block was rewritten.
bool TryToRemove_XeroxXCPT(std::uint8_t* data, std::uint32_t* length);
// Looks on the line at position, which must begin with the prefix followed by
// blanks or tabs and the tag, for the text between the '>' that closes the
// tag and the next '<' of the line. 1 with its start and length (never
// empty), else 0.
std::int32_t try_extract_xml_xerox_text(const std::uint8_t* data, std::uint32_t length, std::uint32_t position,
                                        const char* tag, std::uint32_t tagLength, std::uint32_t* textStart,
                                        std::uint32_t* textLength, const char* prefix, std::uint32_t prefixLength);

}  // namespace qor
