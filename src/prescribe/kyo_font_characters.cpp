// LDFC characters: their parameters, the font header a font's first
// character sends, the bitmap read from the groups of characters that follow
// the command, and the PCL character download written in pieces over the
// reader's calls (sub-states 4, 5, 9, 6; 7 sends a font's characters again
// after SFA gave it a new header).
#include <algorithm>
#include <cstring>
#include <string>

#include "base/base_fields.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_font_downloads.h"

namespace qor {

namespace {

// Sends downloaded characters to the printer as a resumable state machine: the step reached is
// kept in Kyo().cSubState, so work can stop when input or output room runs out and go on in a
// later call. KyoLdfc reads the parameters, links the new character at the head of
// pDefinedCharList and sets the data sub-state; KyoFontDataStep then runs FontDataPiece until a
// piece can do no more. The character's row, column, stripEnd and bytesSent are the resume points
// and must move together with the bytes read or written. Its bitmap stays in memory after sending,
// so a resend passes through the same sub-states without input.
constexpr std::uint32_t kMostDots = 3999;
constexpr std::uint32_t kStripLimit = 32700;  // a bitmap above it goes in strips
// Rounded down to whole rows before use: at 76 bytes per row it gives 407 rows, 30932 bytes.
constexpr std::uint32_t kStripBytes = 31000;

// A character goes 4, 5, then 9 and 5 again for each further strip, then 6. From there the
// sub-state is 0 for a new character, or 7 and back to 4 while a font is sent again.
enum : std::uint8_t { kData = 4, kBytes = 5, kCharEnd = 6, kResendNext = 7, kNextStrip = 9 };

void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

std::string_view Bytes(const std::uint8_t* p, std::size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// The LDFC column of the font header.
void FillLdfcHeader(std::uint8_t* h, const KyoDefinedChar& c) {
    // Both bytes together hold param5 / 32, high byte first, since 8192 is 32 * 256: 9600 gives 1
    // and 44, which is 300.
    h[6] = static_cast<std::uint8_t>(c.param5 / 8192);
    h[7] = static_cast<std::uint8_t>(c.param5 / 32);
    Put16(h + 8, c.width);
    Put16(h + 10, c.height + 1);
    // Font height is in quarter dots, and the x-height below is two thirds of it. A height of 50
    // gives 200, from which AddFontToFontList computes size 12 (200 * 0.06) at 300 dots per inch.
    Put16(h + 18, 4 * c.height);
    Put16(h + 20, 8 * c.height / 3);
    // The font id goes into the typeface bytes. AddFontToFontList builds the selection text from
    // them, so the font is later selected by a typeface number equal to the id's low 16 bits.
    h[25] = static_cast<std::uint8_t>(c.fontId);
    h[26] = static_cast<std::uint8_t>(c.fontId >> 8);
    Put16(h + 32, 64 * c.height / 13);
    Put16(h + 34, c.width);
    std::string name = "Kyo ID ";
    PclWriter(name).Number(c.fontId);
    const std::size_t len = std::min<std::size_t>(name.size(), 16);
    std::memcpy(h + 48, name.data(), len);
    // The name field is 16 bytes and needs no end mark when full. A shorter name must be ended, or
    // the tail of the default name already in the header would show behind it.
    if (len < 16) h[48 + len] = 0;
    // The defaults are 300. AddFontToFontList recognises 600 by the first of these bytes, which is
    // 2 for 600 (0x0258) and 1 for 300.
    if (c.resolution == 600) {
        Put16(h + 64, 600);
        Put16(h + 66, 600);
    }
}

bool HasCharacterOfFont(std::uint32_t fontId) {
    for (const KyoDefinedChar* c = Kyo().pDefinedCharList; c != nullptr; c = c->next)
        if (c->fontId == fontId) return true;
    return false;
}

// The character the data sub-states work on.
KyoDefinedChar* CurrentChar() {
    KYO& k = Kyo();
    // A resend takes precedence over a new character. Without one the head of the list is used,
    // which is why KyoLdfc must link its character there.
    return k.pResendChar != nullptr ? k.pResendChar : k.pDefinedCharList;
}

// One group of the bitmap text. Word: value and the end of the group. Short:
// the data end inside it. Semicolon: a lone ';' stands at `end`.
struct Group {
    enum Kind { Word, Short, Semicolon } kind;
    std::uint32_t value;
    std::uint32_t end;
};

// Decodes one 16-bit word from up to three lead bytes and a closing byte of 48 to 63. Leads carry
// six bits each and the closing byte four: "A5" is 1 * 16 + 5 = 21, "AB3" is 1 * 1024 + 2 * 16 + 3
// = 1059. Line ends inside a group are skipped. Nothing is consumed here; the caller moves its
// position to `end`, so a Short group can be read again from its start.
Group ReadGroup(const std::uint8_t* d, std::uint32_t i, std::uint32_t n) {
    while (i < n && (d[i] == '\r' || d[i] == '\n')) ++i;
    if (i < n && d[i] == ';') return {Group::Semicolon, 0, i};
    std::uint32_t lead[3] = {};
    int leads = 0;
    while (i < n) {
        const std::uint8_t c = d[i++];
        if (c == '\r' || c == '\n') continue;
        // After three leads the fourth byte closes the group whatever it is, and its value alone
        // counts; the leads are dropped.
        if (leads == 3) return {Group::Word, static_cast<std::uint32_t>(c - 48) & 0xFFFF, i};
        if (c >= 48 && c <= 63) {
            std::uint32_t v = c - 48u;
            if (leads == 1) v += lead[0] * 16;
            if (leads == 2) v += lead[0] * 1024 + lead[1] * 16;
            return {Group::Word, v & 0xFFFF, i};
        }
        lead[leads++] = (c >= 64 && c <= 127) ? c - 64u : 63u;
    }
    return {Group::Short, 0, i};
}

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A lone ';' ends the data when a command word follows it.
bool SemicolonEndsData(const std::uint8_t* d, std::uint32_t at, std::uint32_t n) {
    // The loop looks at most 16 bytes ahead and then reads two more, up to at + 18, so this test
    // keeps it inside the data.
    if (n - at <= 20) return false;
    for (std::uint32_t i = at + 1; i <= at + 16; ++i) {
        // Control bytes between the ';' and the next word are passed over. The first other byte
        // decides: ";\r\nFONT" ends the data, while ";5A" or a blank after the ';' does not.
        if (d[i] <= 31) continue;
        return IsLetter(d[i]) && IsLetter(d[i + 1]) && IsLetter(d[i + 2]);
    }
    return false;
}

// Clears what is left of the bitmap, so that data cut short prints as blank rows, and marks the
// character complete by setting row to height.
void FinishRows(KyoDefinedChar& c) {
    const std::uint32_t at = c.row * c.bytesPerRow + c.column;
    if (at < c.bitmapSize) std::memset(c.bitmap + at, 0, c.bitmapSize - at);
    c.row = c.height;
    c.column = 0;
}

// The descriptor and the escape text that start the character's download;
// false when the output has no room for them now.
bool StartCharacter(KyoCall& call, KyoDefinedChar& c) {
    // An offset from the start of the bitmap, not a strip length. Setting it here, with bytesSent
    // below, also rewinds a character that is sent again.
    c.stripEnd = c.bitmapSize;
    if (c.bitmapSize > kStripLimit) {
        c.stripEnd = (kStripBytes / c.bytesPerRow) * c.bytesPerRow;
        LogF(50, "LDFC character %u too much pixel data %u, Strips are generated", c.code, c.stripEnd + 16);
    }
    std::string text;
    // The announced byte count covers the 16 descriptor bytes and the first strip; kBytes must
    // then deliver exactly that many bitmap bytes.
    PclWriter(text).AssignFontId(c.fontId).CharacterCode(c.code).CharacterFollows(c.stripEnd + 16);
    std::uint8_t d[16] = {4, 0, 14, 1, 0, 0};
    const std::int32_t left = -c.param6 - c.param8;
    // Division rounding down, where C++ would round towards zero: -33 gives -2 and -32 gives -1.
    const std::int32_t leftFloor = left >= 0 ? left / 32 : -((-left + 31) / 32);
    Put16(d + 6, static_cast<std::uint32_t>(leftFloor) & 0xFFFF);
    Put16(d + 8, static_cast<std::uint32_t>(c.param5 / 32) & 0xFFFF);
    Put16(d + 10, c.bytesPerRow * 8);
    // The row count equals the height by now, because a character gets here only when its bitmap
    // is complete.
    Put16(d + 12, c.row);
    Put16(d + 14, (static_cast<std::uint32_t>(c.param7) >> 5) & 0xFFFF);
    text.append(Bytes(d, sizeof d));
    // Text and descriptor go out whole or not at all. The caller stays in kData, and the next call
    // finds the bitmap complete and tries again without reading input.
    if (text.size() > call.out.Room()) return false;
    call.Put(text);
    c.bytesSent = 0;
    return true;
}

enum class Read { Done, Wait, Stop };

// Reads the character's bitmap from the data.
Read ReadBitmap(KyoCall& call, KyoDefinedChar& c) {
    KYO& k = Kyo();
    // A null bitmap marks the first entry. Later calls for the same character skip the set-up and
    // go on at the stored row and column.
    if (c.bitmap == nullptr) {
        call.pos += SkipBlank(call.Rest());
        c.bytesPerRow = (c.width + 7) / 8;
        // Rows have an even length because each group fills two bytes: a width of 20 needs 3 bytes
        // and gets 4.
        if (c.bytesPerRow % 2 == 1) ++c.bytesPerRow;
        c.bitmapSize = c.height * c.bytesPerRow;
        if (c.bitmapSize == 0) return Read::Stop;
        if (MaxHeap() != 0 && c.bitmapSize > MaxHeap()) {
            LogF(10, "LDFC character %u of %u bytes above QOR_MAX_HEAP", c.code, c.bitmapSize);
            return Read::Stop;
        }
        c.bitmap = static_cast<std::uint8_t*>(ts_malloc(c.bitmapSize));
        if (c.bitmap == nullptr) return Read::Stop;
        c.row = c.column = 0;
    }
    while (c.row < c.height) {
        const Group g = ReadGroup(call.data, call.pos, call.length);
        if (g.kind == Group::Short) {
            if (!call.inputSpent) {
                // The group goes on in the next buffer; line ends before it are read.
                std::uint32_t i = call.pos;
                while (i < call.length && (call.data[i] == '\r' || call.data[i] == '\n')) ++i;
                // Waiting needs a position past the start of the buffer, or line ends to step
                // over. Otherwise the data counts as ended and the remaining rows are cleared.
                if (i > call.pos || call.pos > 0) {
                    call.pos = i;
                    return Read::Wait;
                }
            }
            DebugInLogFile("LDFC data end with the input", 10);
            call.pos = call.length;
            FinishRows(c);
            break;
        }
        std::uint32_t value = g.value;
        if (g.kind == Group::Semicolon) {
            // Whether a command follows is known only with enough data behind
            // the ';': a ';' near the end of a buffer waits for the next one.
            if (call.length - g.end <= 20 && !call.inputSpent && call.pos > 0) return Read::Wait;
            if (SemicolonEndsData(call.data, g.end, call.length)) {
                call.pos = g.end;
                FinishRows(c);
                break;
            }
            // The ';' is data here and closes a group without leads: 59 - 48 = 11.
            value = 11;
        }
        // For a lone ';' `end` is the place of the ';' itself, so one more byte has to be stepped
        // over.
        call.pos = g.kind == Group::Semicolon ? g.end + 1 : g.end;
        Put16(c.bitmap + c.row * c.bytesPerRow + c.column, value);
        c.column += 2;
        if (c.column >= c.bytesPerRow) {
            c.column = 0;
            ++c.row;
        }
    }
    k.cSubState = 0;
    call.pos += SkipBlank(call.Rest());
    // Surplus data is dropped up to the next ';', so that it is not read as commands. The ';'
    // itself is left unread.
    if (call.Left() > 0 && call.data[call.pos] != ';') {
        DebugInLogFile("LDFC Pixelargument too long", 10);
        while (call.Left() > 0 && call.data[call.pos] != ';') ++call.pos;
    }
    return Read::Done;
}

// One piece of the data sub-states; false when the call can do no more.
bool FontDataPiece(KyoCall& call) {
    KYO& k = Kyo();
    KyoDefinedChar* c = CurrentChar();
    switch (k.cSubState) {
        case kData: {
            if (c == nullptr) {
                k.cSubState = 0;
                return false;
            }
            // True at once for a resend and after a wait for output room; both go straight to
            // StartCharacter.
            const bool complete = c->bitmap != nullptr && c->row >= c->height;
            if (!complete) {
                if (k.pResendChar != nullptr) {
                    // A character whose bitmap never came is not sent again.
                    k.cSubState = kResendNext;
                    return true;
                }
                const Read r = ReadBitmap(call, *c);
                if (r == Read::Wait) return false;
                if (r == Read::Stop) {
                    k.cSubState = 0;
                    return false;
                }
            }
            if (!StartCharacter(call, *c)) {
                k.cSubState = kData;
                return false;
            }
            k.cSubState = kBytes;
            return true;
        }
        case kBytes: {
            if (c == nullptr || c->bitmap == nullptr) {
                k.cSubState = 0;
                return false;
            }
            // Sends as much as the output holds. bytesSent counts from the start of the bitmap
            // across all strips, so the next call or strip goes on where this one stopped.
            const std::uint32_t n = std::min(c->stripEnd - c->bytesSent, call.out.Room());
            if (n == 0 && c->bytesSent < c->stripEnd) return false;
            call.Put(Bytes(c->bitmap + c->bytesSent, n));
            c->bytesSent += n;
            if (c->bytesSent < c->stripEnd) return false;
            if (c->stripEnd >= c->bitmapSize) {
                c->bytesSent = 0;
                k.cSubState = kCharEnd;
            } else {
                k.cSubState = kNextStrip;
            }
            return true;
        }
        case kNextStrip: {
            if (c == nullptr) {
                k.cSubState = 0;
                return false;
            }
            // What remains is split by the same rule as the first strip. A bitmap of 76000 bytes
            // with 76 per row goes out as 30932, 30932 and 14136.
            std::uint32_t n = c->bitmapSize - c->stripEnd;
            if (n > kStripLimit) n = (kStripBytes / c->bytesPerRow) * c->bytesPerRow;
            std::string text;
            // A continuation block: its format 4 and continuation flag 1.
            PclWriter(text).CharacterFollows(n + 2).Byte(4).Byte(1);
            if (text.size() > call.out.Room()) return false;
            call.Put(text);
            c->stripEnd += n;
            k.cSubState = kBytes;
            return true;
        }
        case kCharEnd:
            // The sequence is five bytes long (escape, "*c5F") and must not be split. It makes the
            // font permanent, so deleting the temporary fonts leaves it in the printer.
            if (call.out.Room() < 5) return false;
            call.PutPcl([](PclWriter& w) { w.FontControl(5); });
            k.cSubState = k.pResendChar != nullptr ? kResendNext : 0;
            return true;
        case kResendNext: {
            KyoDefinedChar* next = nullptr;
            if (k.pResendChar == nullptr) {
                next = k.pDefinedCharList;
            } else {
                next = k.pResendChar->next;
                // All fonts share one list, so characters of other fonts are stepped over.
                while (next != nullptr && next->fontId != static_cast<std::uint32_t>(k.iActualFontNumber))
                    next = next->next;
            }
            k.pResendChar = next;
            k.cSubState = next != nullptr ? kData : 0;
            return next != nullptr;
        }
        default:
            return false;
    }
}

}  // namespace

std::vector<std::string_view> KyoCommandFields(const KyoCall& call, std::uint32_t wordLength) {
    // The result holds at least one field, possibly empty, so callers may use the first without a
    // check. The fields are views into the call's data, not copies.
    std::vector<std::string_view> fields;
    std::string_view rest = call.Rest();
    rest.remove_prefix(std::min<std::size_t>(wordLength, rest.size()));
    const std::size_t end = rest.find_first_of(";\n");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    for (;;) {
        const std::size_t comma = rest.find(',');
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return fields;
}

std::int32_t KyoFieldInt(std::string_view field) {
    char number[32] = {};
    // A field is not zero-terminated, so up to 31 characters are copied into a zeroed buffer for
    // ts_atoi.
    std::memcpy(number, field.data(), std::min(field.size(), sizeof number - 1));
    return ts_atoi(number);
}

bool KyoFontDataStep(KyoCall& call) {
    const std::uint8_t s = Kyo().cSubState;
    if (s != kData && s != kBytes && s != kCharEnd && s != kResendNext && s != kNextStrip) return false;
    const std::uint32_t start = call.pos;
    while (FontDataPiece(call)) {
    }
    // Nothing done (the last character of a font was sent): the reader reads
    // the next command in this call.
    return call.pos != start || !call.out.Bytes().empty() || Kyo().cSubState != 0;
}

void KyoLdfc(KyoCall& call) {
    KYO& k = Kyo();
    KyoDefinedChar* c = ts_create<KyoDefinedChar>();
    if (c == nullptr) {
        KyoConsumeCommand(call);
        return;
    }
    const std::vector<std::string_view> f = KyoCommandFields(call, 4);
    auto value = [&](std::size_t i) { return i < f.size() ? KyoFieldInt(f[i]) : 0; };
    c->fontId = static_cast<std::uint32_t>(value(0));
    c->code = static_cast<std::uint32_t>(value(1));
    // An older character with the same code goes first, with its bitmap and header. This must
    // precede the HasCharacterOfFont test: reloading a font's only character then sends the header
    // again.
    DeleteOneDefinedFontCharacter(c->fontId, c->code);
    // A negative number becomes a huge unsigned one and is cut to 3999 too. The limit keeps a
    // bitmap at or below 3999 * 500 bytes.
    c->height = std::min(static_cast<std::uint32_t>(value(2)), kMostDots);
    c->width = std::min(static_cast<std::uint32_t>(value(3)), kMostDots);
    c->param5 = value(4);
    c->param6 = value(5);
    c->param7 = value(6);
    c->param8 = value(7);
    c->param9 = static_cast<std::uint8_t>(value(8));
    const std::int32_t resolution = value(9);
    c->resolution = resolution == 600 ? 600 : 300;
    KyoConsumeCommand(call);
    call.pos += SkipBlank(call.Rest());
    k.cSubState = kData;
    // Asked before the new character is linked, or it would find itself and no font would get its
    // header.
    if (!HasCharacterOfFont(c->fontId)) {
        std::uint8_t* header = CreateEmptyFontHeader();
        if (header == nullptr) {
            DebugInLogFile("Malloc in KYOLDFC", 10);
        } else {
            FillLdfcHeader(header, *c);
            std::string text;
            PclWriter(text).AssignFontId(c->fontId).FontHeaderFollows(kKyoFontHeaderSize);
            text.append(Bytes(header, kKyoFontHeaderSize));
            call.Put(text);
            // The character now owns the header and frees it when destroyed; AddFontToFontList
            // only reads from it.
            c->header = header;
            AddFontToFontList(header, c->fontId);
        }
    }
    c->next = k.pDefinedCharList;
    k.pDefinedCharList = c;
}

}  // namespace qor
