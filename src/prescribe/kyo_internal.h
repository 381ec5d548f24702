// What the files of the PRESCRIBE emulation share: the state of one call of
// the reader, the small readers of command text, the units, the start-up
// settings, the PCL-mode scanner, and the operations of the command groups
// they call.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bounded_text.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"

namespace qor {

// One call of the reader: the data, the position of the next byte, and the
// converted output (the Outbuffer).
struct KyoCall {
    const std::uint8_t* data;  // read only; Writable() before a change
    std::uint32_t length;
    std::uint32_t pos = 0;
    EmulationOutput& out;
    bool inputSpent;  // the data did not fill the buffer: no more input follows
    // The command being read, once its ';' is found: from commandStart up to
    // commandEnd, the ';', stands no LF and no other ';'.
    std::uint32_t commandStart = 1;
    std::uint32_t commandEnd = 0;

    // The data as a work copy the reader may change (made at the first ask,
    // with a zero byte behind it; nothing in it outlives the call).
    std::uint8_t* Writable();
    std::uint32_t Left() const { return pos < length ? length - pos : 0; }
    std::string_view Rest() const { return {reinterpret_cast<const char*>(data) + pos, Left()}; }
    // Appends output; false when the Outbuffer is full.
    bool Put(std::string_view text);
    // Writes PCL through write(PclWriter&) and puts it whole.
    template <class Write>
    bool PutPcl(Write write) {
        std::string text;
        PclWriter w(text);
        write(w);
        return Put(text);
    }
};

// Eight bytes as one word, for the loops that test a run of bytes at once.
inline std::uint64_t KyoWord(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
constexpr std::uint64_t kKyoOnes = 0x0101010101010101ull;
// Not zero when a byte of the word is below n (n at most 128).
constexpr std::uint64_t KyoAnyBelow(std::uint64_t word, std::uint8_t n) {
    return (word - kKyoOnes * n) & ~word & (kKyoOnes * 0x80);
}
// Not zero when a byte of the word is c.
constexpr std::uint64_t KyoAnyEqual(std::uint64_t word, std::uint8_t c) { return KyoAnyBelow(word ^ (kKyoOnes * c), 1); }

// Number of leading bytes of value 32 or below.
std::uint32_t SkipBlank(std::string_view text);
// Number of bytes before the first ',' or ';'.
std::uint32_t SkipToKommaOrSemiKol(std::string_view text);

// The call's bytes from pos on (empty past the end).
inline std::string_view KyoFrom(const KyoCall& call, std::uint32_t pos) {
    return pos < call.length ? std::string_view(reinterpret_cast<const char*>(call.data) + pos, call.length - pos)
                             : std::string_view();
}
// The position of the first parameter: behind the word and its blanks.
inline std::uint32_t KyoFirstParameter(const KyoCall& call, std::uint32_t wordLength) {
    const std::uint32_t pos = call.pos + wordLength;
    return pos + SkipBlank(KyoFrom(call, pos));
}
// The byte at the read position; 0 at the end of the data.
inline char KyoAt(const KyoCall& call) { return call.Left() > 0 ? static_cast<char>(call.data[call.pos]) : '\0'; }
// Moves to the next ',' or ';': past a ',' (true) or onto the ';' (false).
inline bool KyoNextItem(KyoCall& call) {
    call.pos += SkipToKommaOrSemiKol(call.Rest());
    if (KyoAt(call) != ',') return false;
    ++call.pos;
    return true;
}
// Bytes from start to the end of the command: up to the first LF or ';',
// plus the LF, plus a ';' right after it.
std::uint32_t KyoSkipToSemicolon(const std::uint8_t* buffer, std::uint32_t start, std::uint32_t length);
// A number of command text: leading bytes of 32 or below as signed
// characters (so also 128 to 255) are passed.
float ts_atof_kyo(std::string_view text);
float ts_fabs(float value);
// A value with the given decimals, with '.' whatever the locale.
// Consumes the command at the position up to and including its ';'.
void KyoConsumeCommand(KyoCall& call);

// Units (kyo_units.cpp).
float fConvertValueToDeziDots(float value, char unit);
float fConvertDeziDotsToValue(float value, char unit);
float MyZoom(float value, std::uint8_t axis);
void KyoUnit(KyoCall& call);
void KyoUom(KyoCall& call);

// Start-up settings (kyo_startup.cpp).
// The first call of a job; false when the settings switched the emulation off.
bool KyoFirstCallSettings(KyoCall& call);
// The text of PRE_INIT_AT_FIRST_!R! at the first block start of the job.
void KyoFirstBlockStartText(KyoCall& call);
void ReadInifileStartupValues(KyoCall* output, std::uint8_t mode);
void DoInitalizeDataStream(KyoCall& call);
void TestForPaperSize(std::string_view text);
void TestForPJL_Resolution(std::string_view text);
// The built-in init text, hex escapes converted.
std::string KyoBuiltInInitText();
// PRE_INIT with its hex escapes converted; false when it is empty or unset.
bool KyoConfiguredInitText(Text<510>& text);

// The PCL-mode scanner (kyo_pcl_scanner.cpp): returns how many bytes of the
// data it used. Those it kept went to the output; the others stay for the
// frame to keep as the rest, or went in front of the rest buffer themselves
// (the whole data used then). Text it inserts is read right behind the kept
// bytes: returned with the output (KyoReadNext), or put in front of the rest
// buffer.
std::uint32_t KyoScanPcl(KyoCall& call);
// Returns text with the call's output, for the frame to put in front of the
// rest once it has kept it: the insert first, then the carbon-copy page end
// in front of it.
void KyoReadNext(KyoCall& call, std::string insert, std::string ccpy);
// Block mode: one step (kyo_reader.cpp).
void KyoBlockStep(KyoCall& call);
// Gives bytes back to PRESCRIBE's reader at once, in front of its rest, to
// be read next (the emulation stage's Unread on its slot).
void KyoUnread(std::string_view bytes);

// Operations of the command groups that the reader, the PCL-mode scanner
// and the start-up settings call.
void ExchangeFontSetSequence(std::string_view selection);
void GetFontDetailsOutOfString(std::string_view text);
// The HP-GL/2 set-up; the text is kept until the next call.
const std::string& DoInitHPGL2();
void ReadAMCRValueFromFile();
void RemoveAMCR_File();
std::FILE* OpenWriteJeidaMAcro(std::string_view name);
// Writes "CMNT JeidaChar <mark>;" as the first line of a stored macro file.
void WriteJeidaMark(std::FILE* file, char mark);
void ReadFontsToKeepTheminMemory();
void ReadFRPOSettings(KyoCall* output);

}  // namespace qor
