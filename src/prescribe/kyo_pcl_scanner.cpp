// The PCL-mode scanner: outside PRESCRIBE blocks the PCL bytes pass on, read
// as they go. The data are cut in front of every '!' so that a block start
// always arrives at the front of a buffer; the data of sequences that carry
// binary bytes are passed over unexamined; cursor, orientation, unit of
// measure, fonts and the text parsing method are followed; a PCL reset
// becomes the PRESCRIBE reset; form feeds call the auto macro and start the
// carbon copies; bytes 128 to 255 of a 7-bit national symbol set print
// through the configured upper symbol set; a JEIDA macro block is taken.
#include <cstring>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/text_helpers.h"
#include "io/io_state.h"
#include "io/pcl_lexer.h"
#include "pcl/escape_helpers.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_macros.h"

namespace qor {

namespace {

// The escape key and the character classes are those of every PCL reader
// (io/pcl_lexer.h); the parameter letters are those of the pre-parse scan.
constexpr std::uint32_t EscKey(char group, char parameter, char final) { return EscapeKey(group, parameter, final); }

// The ISO 7-bit national symbol sets whose upper bytes print through the
// configured upper symbol set: 0D, 0I, 0S, 0U, 1E, 1F, 1G, 2S.
bool NationalSet(std::int32_t id) {
    for (const std::int32_t v : {4, 9, 19, 21, 37, 38, 39, 83})
        if (id == v) return true;
    return false;
}

struct Scan {
    Scan(KyoCall& c, KYO& kyo) : call(c), k(kyo) {}
    KyoCall& call;
    KYO& k;
    std::string insert;   // read right behind the returned bytes
    std::string ccpy;     // a carbon-copy page end, read before the insert text
    char esc[256];  // read up to escLen only
    std::uint32_t escLen = 0;
    std::uint32_t escStart = 0;
    std::uint32_t key = 0;
    bool inEsc = false;
    bool hpgl = false;
    int line = 0;  // 0 normal, 1 after a UEL, 2 inside a PJL line
    std::int32_t parsing = 0;
    int upper = 0;
    std::string reselect;
    std::uint32_t stop = 0;
    bool stopped = false;

    void StopAt(std::uint32_t at) {
        stop = at;
        stopped = true;
    }
    std::int32_t Value(char letter) {
        esc[escLen] = '\0';  // escLen stays below the array's size
        return GetEscLongValueOutOfString(esc, static_cast<char>(letter | 0x20));
    }
    void Skip(std::int32_t value) { k.iSkipBytes = value > 0 ? value : 0; }

    void Orientation(std::uint32_t i, char letter) {
        if (k.cEraseAll != 0) return;
        std::int32_t o = Value('o');
        if (o < 1 || o > 3) o = 0;
        if (o == 3) o = 1;
        if (static_cast<std::uint32_t>(o) == k.iPclOrientation) return;
        k.iPclOrientation = static_cast<std::uint32_t>(o);
        // The top margin cleared, HP-GL/2 set up for the orientation, the top
        // margin again: its letter follows.
        insert.clear();
        PclWriter(insert).Page().TopMargin(kNoValue);
        insert += DoInitHPGL2();
        PclWriter(insert).Esc("&l").Number(k.iPclTopMargin);
        if (letter == 'o') {
            // The rest of the combined sequence continues the inserted one.
            call.Writable()[i] = 'O';
            insert += 'e';
        } else {
            insert += 'E';
        }
        StopAt(i + 1);
    }

    // A parameter letter: the complete key and what it does.
    void Letter(std::uint32_t i, char letter) {
        const char up = static_cast<char>(letter & ~0x20);
        const std::uint32_t full = EscKeyWithFinal(key, up);
        switch (full) {
            // The sequences followed by binary data of the announced length.
            case EscKey('(', 'f', 'W'): case EscKey('(', 's', 'W'): case EscKey(')', 's', 'W'):
            case EscKey('*', 'b', 'W'): case EscKey('*', 'c', 'W'): case EscKey('*', 'g', 'W'):
            case EscKey('*', 'i', 'W'): case EscKey('*', 'l', 'W'): case EscKey('*', 'o', 'W'):
            case EscKey('*', 'v', 'W'): case EscKey('&', 'a', 'W'): case EscKey('&', 'b', 'W'):
            case EscKey('&', 'n', 'W'): case EscKey('*', 'b', 'V'): case EscKey('&', 'p', 'X'): {
                const std::int32_t v = Value(up);
                Skip(v);
                if (full == EscKey('&', 'p', 'X') && v == 1 &&
                    std::string_view(esc, escLen).find("&p 1X") != std::string_view::npos)
                    ++upper;
                break;
            }
            case EscKey('&', 'a', 'H'): k.fCursorX = static_cast<float>(Value('h')); break;
            case EscKey('&', 'a', 'V'): k.fCursorY = static_cast<float>(Value('v')); break;
            case EscKey('&', 'l', 'E'): {
                const std::int32_t v = Value('e');
                k.iPclTopMargin = v > 0 ? static_cast<std::uint32_t>(v) : 0;
                break;
            }
            case EscKey('&', 'l', 'O'): Orientation(i, letter); break;
            case EscKey('&', 'u', 'D'): {
                // A resolution of 0 or below would divide by zero in the dot unit.
                const std::int32_t v = Value('d');
                if (v > 0) k.iDotResolution = static_cast<std::uint32_t>(v);
                break;
            }
            case EscKey('&', 'f', 'X'): k.cContentMarkOff = Value('x') == 0 ? 1 : 0; break;
            case EscKey('&', 't', 'P'): parsing = Value('p'); break;
            case EscKey('%', 0, 'A'): case EscKey('%', '-', 'A'): hpgl = false; break;
            case EscKey('%', 0, 'B'): case EscKey('%', '-', 'B'): hpgl = true; break;
            case EscKey('%', '-', 'X'): line = 1; break;
            case EscKey('(', 's', 'P'):
                k.cSpacingAfterExit = 0;
                ExchangeFontSetSequence(std::string_view(esc, escLen));
                break;
            case EscKey('(', 's', 'B'): case EscKey('(', 's', 'S'):
                ExchangeFontSetSequence(std::string_view(esc, escLen));
                break;
            case EscKey('(', 's', 'T'):
                k.iActualFontNumber = 0;
                if (upper > 0) --upper;
                ExchangeFontSetSequence(std::string_view(esc, escLen));
                break;
            case EscKey('(', 's', 'H'): case EscKey('(', 's', 'V'):
                if (k.cSpacingAfterExit == 1) {
                    // After EXIT the spacing is chosen first.
                    insert.clear();
                    PclWriter(insert).Font().Spacing(full == EscKey('(', 's', 'H') ? kNoValue : PclNum(1));
                    StopAt(escStart);
                    inEsc = false;
                    return;
                }
                ExchangeFontSetSequence(std::string_view(esc, escLen));
                break;
            default:
                if (key == kEscKeySymbolSetPrimary && ((up >= 'A' && up <= 'W') || up == 'Y' || up == 'Z')) {
                    if (upper > 0) --upper;
                    ExchangeFontSetSequence(std::string_view(esc, escLen));
                }
                break;
        }
        if (letter == up || k.iSkipBytes > 0) inEsc = false;
    }

    void EscapeByte(std::uint32_t i, std::uint8_t c) {
        if (escLen >= 255) {
            inEsc = false;
            return;
        }
        esc[escLen++] = static_cast<char>(c);
        if (escLen == 2) {
            if (kEscGroupChars(c)) {
                key = c;
                return;
            }
            inEsc = false;
            if (c == 'E' || c == 'e') {
                insert = std::string("!") + k.cCommandChar + "! RES; EXIT;";
                k.cResFromPcl = 1;
                k.cPageHasContent = 0;
                hpgl = false;
                StopAt(i + 1);
            }
            return;
        }
        const char group = esc[1];
        if (escLen == 3) {
            if (kPreparseParameterLetters(c)) {
                key = EscKeyAppend(key, c);
            } else if (group == '(' || group == ')') {
                key = EscKeyAppend(key, 0);
                if (c >= 'A' && c <= 'Z') Letter(i, static_cast<char>(c));
            } else if (group == '%') {
                if (c >= '0' && c <= '9') key = EscKeyAppend(key, 0);
                else {
                    if (c == 'B' || c == 'b') hpgl = true;
                    else if (c == 'A' || c == 'a') hpgl = false;
                    inEsc = false;
                }
            } else {
                inEsc = false;
            }
            return;
        }
        if (kEscValueChars(c)) return;
        if (c >= 0x40 && c <= 0x7A && !(c >= 0x5B && c <= 0x60)) {
            Letter(i, static_cast<char>(c));
            return;
        }
        inEsc = false;
    }

    void FormFeed(std::uint32_t i) {
        bool feedInInsert = false;
        if (k.cPageHasContent == 1 || k.iAmcrValue <= -2) {
            if (k.iAmcrValue >= 0) {
                // The auto macro's overlay on the page, then the form feed.
                PclWriter(insert).Macro().CursorStack(kNoValue).MacroId(18762).MacroControl(pcl_macro::kCall).CursorStack(1);
                insert += '\f';
                k.iAmcrValue = -(k.iAmcrValue + 10);
                call.Writable()[i] = ' ';
                feedInInsert = true;
            } else {
                if (k.iAmcrValue <= -2) {
                    const std::int32_t n = -k.iAmcrValue - 10;
                    if (n == 1) RemoveAMCR_File();
                    else k.iAmcrValue = n > 1 ? n - 1 : 0;
                }
                PclWriter(insert).Cursor().ToY(120);
            }
            k.cPageHasContent = 0;
        }
        // Carbon copies end the page themselves; with the auto macro's form
        // feed still to come they wait for that one, so the page ends once
        // and carries the overlay.
        if (!feedInInsert && k.pCcpyList != nullptr && k.cCcpyState == 1) {
            call.Writable()[i] = 0;
            ccpy = std::string("!") + k.cCommandChar + "! PAGE; EXIT;";
        }
        StopAt(i + 1);
    }

    void PrintableByte(std::uint32_t i, std::uint8_t c) {
        if (line == 1 && c == '@') {
            line = 2;
            return;
        }
        if (line == 2) return;
        if (k.fActualFontPitch > 0.0f) k.fCursorX += 720.0f / k.fActualFontPitch;
        if (c > 32) {
            k.cPageHasContent = 1;
            line = 0;
        }
        if (upper == 1 && c >= 128) {
            // The byte printed as it is in the upper symbol set (the count
            // written with a blank before it), then the set again.
            std::string text = k.cUpperSymbolSet;
            PclWriter w(text);
            w.Sequence("&p").Raw(" 1").Letter('X');
            w.Byte(static_cast<char>(c)).Raw(reselect);
            call.Writable()[i] = static_cast<std::uint8_t>(text[0]);
            insert = text.substr(1);
            StopAt(i + 1);
        }
    }

    // A JEIDA macro block at the front of the buffer: its header is taken
    // and its data follow in block mode. False when the header is not whole.
    bool JeidaHeader() {
        constexpr std::uint32_t kHeader = 237;
        if (call.length < kHeader) return false;
        const std::uint8_t* d = call.data;
        const std::uint32_t size = (static_cast<std::uint32_t>(d[8]) << 24) | (static_cast<std::uint32_t>(d[9]) << 16) |
                                   (static_cast<std::uint32_t>(d[10]) << 8) | d[11];
        char name[17] = {};
        for (std::uint32_t j = 0; j < 16 && d[220 + j] != 0; ++j) name[j] = static_cast<char>(d[220 + j]);
        k.pJeidaFile = OpenWriteJeidaMAcro(name);
        if (k.pJeidaFile != nullptr) WriteJeidaMark(k.pJeidaFile, static_cast<char>(d[236]));
        // A size below the header's own would run the count over.
        k.iJeidaBytesLeft = size > kHeader ? size - kHeader : 0;
        // A header without data ends the transfer at once.
        if (k.iJeidaBytesLeft == 0) CloseKyoMacroFile(k.pJeidaFile);
        else k.cPrescribeMode = 1;
        return true;
    }
};

// The bytes the scan looks at before anything else: a block start, the
// escape byte, the line controls and the first byte of a JEIDA mark.
constexpr ByteClass kScanMarks(std::string_view("!\x1B\f\n\r\xAE", 6));

bool IsJeidaMark(const std::uint8_t* d, std::uint32_t i, std::uint32_t length) {
    return d[i] == 0xAE && i + 3 < length && d[i + 1] == 0x00 && d[i + 2] == 0xA0 && d[i + 3] == 0x02;
}

}  // namespace

std::uint32_t KyoScanPcl(KyoCall& call) {
    KYO& k = Kyo();
    // Read in place: the few bytes the scan changes (each right before it
    // stops) go to the call's work copy, and only the bytes it keeps are
    // written from there.
    const std::uint8_t* d = call.data;
    const std::uint32_t length = call.length;
    Scan s(call, k);
    if (NationalSet(k.iActualSymbolSet) && k.cUpperSymbolSet[0] != '\0') {
        PclWriter(s.reselect).SymbolSet(k.iActualSymbolSet / 32, static_cast<char>(k.iActualSymbolSet % 32 + 64));
        s.upper = 1;
    }
    // Bytes still owed to a sequence's binary data are never a block start,
    // wherever the buffer before ended.
    const bool owed = k.iSkipBytes > 0;
    if (!owed && length > 2 && d[0] == '!' && d[2] == '!' && UpperForNoCase(static_cast<char>(d[1])) == UpperForNoCase(k.cCommandChar)) {
        if (k.iPrintDirection != k.iPclOrientation * 90 + static_cast<std::uint32_t>(k.iPageOrientation))
            k.iPclOrientation = k.iPrintDirection / 90;
        if (k.cJobState == 2) {
            KyoFirstBlockStartText(call);
            k.cJobState = 0;
        }
        k.cPrescribeMode = 1;
        call.pos = 3;
        while (call.Left() > 0 && (d[call.pos] == ' ' || d[call.pos] == ';')) ++call.pos;
        return call.pos;
    }
    if (!owed && d[0] == '!' && length <= 2) {
        // Too short to hold a block start, and no more input behind it.
        call.Put(call.Rest());
        return length;
    }
    std::uint32_t pos = 0;
    if (!owed && d[0] == '!') pos = 1;  // the cut point of the call before
    const int freeEscape = FreeEscapeByte();
    // The escape byte twice when no free escape byte is set: one test a byte.
    const int otherEscape = freeEscape >= 0 ? freeEscape : 0x1B;
    for (std::uint32_t i = pos; i < length && !s.stopped; ++i) {
        const std::uint8_t c = d[i];
        // Most bytes are none of these and owe nothing: one look-up passes them.
        if (kScanMarks(c) || c == otherEscape || k.iSkipBytes > 0) {
            if (c == '!' && k.iSkipBytes == 0 && !s.hpgl) {
                s.StopAt(s.inEsc && s.escStart > 0 ? s.escStart : i);
                break;
            }
            if (k.iSkipBytes > 0) {
                --k.iSkipBytes;
                continue;
            }
            if (c == 0x1B || c == otherEscape) {
                s.inEsc = true;
                s.esc[0] = static_cast<char>(c);
                s.escLen = 1;
                s.escStart = i;
                s.key = 27;
                s.line = 0;
                continue;
            }
            if (c == '\f') {
                k.cFormFeedSeen = 1;
            } else if (c == '\n') {
                if (s.line == 2) s.line = 1;
                else k.fCursorY += k.fLineSpacing;
            } else if (c == '\r' && s.line != 2) {
                k.fCursorX = k.fLeftMargin;
            }
            if (IsJeidaMark(d, i, length)) {
                if (i > 0) {
                    s.StopAt(i);
                    break;
                }
                if (s.JeidaHeader()) return 237;
            }
        }
        if (s.inEsc) {
            s.EscapeByte(i, c);
            continue;
        }
        if (s.hpgl) continue;
        if (s.parsing > 20 && c >= 128) {
            k.iSkipBytes = 1;  // the second byte of a two-byte character
        } else if (c == '\f') {
            s.FormFeed(i);
        } else if (c >= 32) {
            s.PrintableByte(i, c);
        }
    }
    // A sequence the buffer ends inside of comes again whole, at the front of
    // the next buffer.
    if (!s.stopped && s.inEsc && s.escStart > 0 && !call.inputSpent) s.StopAt(s.escStart);
    const std::uint32_t kept = s.stopped ? s.stop : length;
    call.Put(std::string_view(reinterpret_cast<const char*>(call.data), kept));
    // What follows the kept bytes stays where it is as the frame's rest, and
    // the inserted text, returned with the output, goes in front of it once
    // it is kept: the frame keeps it so when the call wrote output and the
    // emulation is still on. Otherwise all of it goes in front of the rest
    // buffer now.
    const bool inserts = !s.insert.empty() || !s.ccpy.empty();
    if (kept > 0 && (!inserts || (!call.out.Bytes().empty() && PrescribeParse().PRESCRIBE == 1))) {
        if (inserts) KyoReadNext(call, std::move(s.insert), std::move(s.ccpy));
        return kept;
    }
    KyoUnread(std::string_view(reinterpret_cast<const char*>(call.data) + kept, length - kept));
    KyoUnread(s.insert);
    KyoUnread(s.ccpy);
    return length;
}

}  // namespace qor
