// Data Matrix encodation: the tilde escapes, the look-ahead that chooses
// among ASCII, C40, Text and Base 256, and the codewords of each.
#include "barcode/data_matrix.h"

#include <algorithm>

namespace qor {

namespace {

// ISO/IEC 16022, table 8: the basic set (space, digits, capitals) and the
// three shift sets of C40, for the bytes 0 to 127.
constexpr DmC40Values C40Base(int c) {
    // Each pair is the number of values used and the values themselves. A control byte takes two:
    // the shift selector 0, then its own code. The tests run in ascending order and lean on each
    // other: by the time c <= 47 is reached, space is gone, so only 33 to 47 are left.
    if (c < 32) return {2, {0, static_cast<std::uint8_t>(c), 0, 0}};
    if (c == ' ') return {1, {3, 0, 0, 0}};
    if (c >= '0' && c <= '9') return {1, {static_cast<std::uint8_t>(c - '0' + 4), 0, 0, 0}};
    if (c >= 'A' && c <= 'Z') return {1, {static_cast<std::uint8_t>(c - 'A' + 14), 0, 0, 0}};
    if (c <= 47) return {2, {1, static_cast<std::uint8_t>(c - 33), 0, 0}};
    // Only 58 to 64 arrive here, the digits having returned above, so the second values run from
    // 15 to 21 and follow on from the 0 to 14 of the line before.
    if (c <= 64) return {2, {1, static_cast<std::uint8_t>(c - 58 + 15), 0, 0}};
    if (c <= 95) return {2, {1, static_cast<std::uint8_t>(c - 91 + 22), 0, 0}};
    return {2, {2, static_cast<std::uint8_t>(c - 96), 0, 0}};
}

constexpr std::array<DmC40Values, 256> MakeC40Table() {
    std::array<DmC40Values, 256> table{};
    for (int c = 0; c < 128; ++c) table[c] = C40Base(c);
    for (int c = 128; c < 256; ++c) {
        const DmC40Values low = C40Base(c - 128);
        DmC40Values v{};
        // The low half takes one or two values, so a byte from 128 on takes three or four and at
        // most fills the four entries of values.
        v.count = static_cast<std::uint8_t>(2 + low.count);
        v.values[0] = 1;   // Shift 2
        v.values[1] = 30;  // Upper Shift
        for (int i = 0; i < low.count; ++i) v.values[2 + i] = low.values[i];
        table[c] = v;
    }
    return table;
}

constexpr std::array<DmC40Values, 256> kC40Table = MakeC40Table();

// Text is C40 with the letter case swapped; a byte from 128 on is written as
// Upper Shift and the byte less 128, whose case is swapped as well.
constexpr std::uint8_t SwapCase(std::uint8_t c) {
    const std::uint8_t low = c & 0x7F;
    if (low >= 'a' && low <= 'z') return static_cast<std::uint8_t>(c - 32);
    if (low >= 'A' && low <= 'Z') return static_cast<std::uint8_t>(c + 32);
    return c;
}

}  // namespace

const DmC40Values& DM_C40Codes(std::uint8_t byte) { return kC40Table[byte]; }

// Marks a position as holding a finished codeword instead of a data byte, with the codewords that
// must follow it. Grows the table when needed, replaces any earlier entry, and drops whatever
// exceeds the room in extra. The mark is set even when extra is empty.
void DM_SetData(DmSpecialTable& table, std::size_t position, std::span<const std::uint8_t> extra) {
    if (position >= table.size()) table.resize(position + 1);
    DmSpecialCodeword& entry = table[position];
    entry = {};
    const std::size_t n = std::min(extra.size(), entry.extra.size());
    std::copy_n(extra.begin(), n, entry.extra.begin());
    entry.count = static_cast<std::uint32_t>(n);
    entry.mark = 1;
}

// Clears the entry without erasing it, so that later entries keep lining up with their data bytes.
void DM_RemoveData(DmSpecialTable& table, std::size_t position) {
    if (position < table.size()) table[position] = {};
}

bool DM_IsMarked(const DmSpecialTable& table, std::size_t position) {
    return position < table.size() && table[position].mark != 0;
}

int MyisDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9' ? 1 : 0; }

// Adding a half and truncating rounds to nearest for values from zero up, which is what the
// look-ahead costs are; 0.5 becomes 1.
int DM_round(float value) { return static_cast<int>(value + 0.5f); }

// Resolves the escapes in one pass. Each output byte gets one table entry at the same index, and
// the encoders rely on that pairing. An escape that is too short, lacks its digits or stands where
// it is not accepted leaves its tilde as plain data.
std::vector<std::uint8_t> DM_applyTilde(std::span<const std::uint8_t> source, DmSpecialTable& table) {
    std::vector<std::uint8_t> out;
    out.reserve(source.size());
    table.clear();
    table.reserve(source.size());
    const std::size_t n = source.size();
    // Does no bounds check: callers first make sure through following that all count bytes exist.
    // The -1 for a non-digit cannot be mistaken for a number, since digits alone give zero or
    // more.
    auto digitsAt = [&](std::size_t from, std::size_t count) {
        long value = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (!MyisDigit(source[from + k])) return -1L;
            value = value * 10 + (source[from + k] - '0');
        }
        return value;
    };
    auto put = [&](std::uint8_t byte) {
        out.push_back(byte);
        table.emplace_back();
    };
    auto putMarked = [&](std::uint8_t codeword, std::span<const std::uint8_t> extra) {
        put(codeword);
        DM_SetData(table, out.size() - 1, extra);
    };

    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = source[i];
        if (c != '~' || i + 1 >= n) {
            put(c);
            continue;
        }
        const std::uint8_t next = source[i + 1];
        const std::size_t following = n - i - 1;  // bytes after the tilde
        const std::size_t position = out.size();
        // ~@ gives 0, ~A gives 1 and ~_ gives 31. The extra ++i skips the second byte of the
        // escape; the loop skips the tilde.
        if (next >= 64 && next <= 95) {
            put(static_cast<std::uint8_t>(next - 64));
            ++i;
        } else if (next == '~') {
            put('~');
            ++i;
        } else if (next == '1') {
            // position counts output bytes, not source bytes, so earlier escapes count as what
            // they became. Elsewhere ~1 is the ordinary data byte 29, without a mark.
            if (position == 0 || position == 1 || position == 4 || position == 5)
                putMarked(kDmFnc1, {});
            else
                put(29);
            ++i;
        } else if (next == '2' && following >= 4) {
            putMarked(kDmStructuredAppend, source.subspan(i + 2, 3));
            i += 4;
        } else if (position == 0 && next == '3') {
            putMarked(kDmReaderProgramming, {});
            ++i;
        } else if (position == 0 && next == '5') {
            putMarked(kDmMacro05, {});
            ++i;
        } else if (position == 0 && next == '6') {
            putMarked(kDmMacro06, {});
            ++i;
        } else if (next == '7' && following >= 7 && digitsAt(i + 2, 6) >= 0) {
            // Six digits give at most 999999, which fits the three-codeword form. Worked values:
            // 26 gives 27; 1000 gives 873 / 254 + 128 = 131 and 873 % 254 + 1 = 112; 999999 gives
            // 207, 63 and 129.
            const long v = digitsAt(i + 2, 6);
            std::array<std::uint8_t, 3> eci{};
            std::size_t count = 0;
            if (v < 127) {
                eci[count++] = static_cast<std::uint8_t>(v + 1);
            } else if (v < 16383) {
                eci[count++] = static_cast<std::uint8_t>((v - 127) / 254 + 128);
                eci[count++] = static_cast<std::uint8_t>((v - 127) % 254 + 1);
            } else {
                eci[count++] = static_cast<std::uint8_t>((v - 16383) / 64516 + 192);
                eci[count++] = static_cast<std::uint8_t>(((v - 16383) / 254) % 254 + 1);
                eci[count++] = static_cast<std::uint8_t>((v - 16383) % 254 + 1);
            }
            putMarked(kDmEci, std::span<const std::uint8_t>(eci.data(), count));
            i += 7;
        } else if (next == 'd' && following >= 4 && digitsAt(i + 2, 3) >= 0) {
            const long v = digitsAt(i + 2, 3);
            // ~d065 gives byte 65; numbers from 256 to 999 become 255. The result is not scanned
            // again, so ~d126 yields a tilde that starts no escape.
            put(static_cast<std::uint8_t>(v > 255 ? 255 : v));
            i += 4;
        } else {
            put('~');  // the next byte is read normally
        }
    }
    return out;
}

// Estimates the codewords each mode would need from position on and returns the cheapest. The mode
// in force starts at 0 and the others at the cost of getting there, so a switch has to pay for
// itself. With no data left, the current mode wins.
DmMode DM_lookAheadTest(std::span<const std::uint8_t> data, DmMode mode, std::size_t position) {
    float ascii = 0, c40 = 1, text = 1, b256 = 1.25f;
    if (mode != DmMode::Ascii) {
        ascii = 1;
        c40 = 2;
        text = 2;
        b256 = 2.25f;
    }
    switch (mode) {
        case DmMode::Ascii: ascii = 0; break;
        case DmMode::C40: c40 = 0; break;
        case DmMode::Text: text = 0; break;
        case DmMode::Base256: b256 = 0; break;
    }
    auto c40Step = [](std::uint8_t c) {
        // Three values share two codewords, so one value costs about 0.66 and two cost 1.33.
        if (kC40Table[c].count == 1) return 0.66f;
        return c >= 128 ? 2.66f : 1.33f;
    };
    for (std::size_t i = position; i < data.size(); ++i) {
        const std::uint8_t c = data[i];
        // A byte outside '0' to '~', a space included, settles the test on ASCII as soon as it is
        // reached, whatever the costs so far.
        if (c < '0' || c > '~') return DmMode::Ascii;
        if (MyisDigit(c))
            ascii += 0.5f;
        else
            ascii = static_cast<float>(DM_round(ascii) + (c >= 128 ? 2 : 1));
        c40 += c40Step(c);
        text += c40Step(SwapCase(c));
        b256 += 1.0f;
        // No early decision before five bytes are counted, and then only on a lead of about one
        // codeword. For capitals from ASCII, five give ascii 5 against c40 4.3, which is not
        // enough; the sixth gives 6 against 4.96 and C40 is chosen.
        if (i >= position + 4) {
            if (ascii + 1 <= c40 && ascii + 1 <= text && ascii + 1 <= b256) return DmMode::Ascii;
            if (b256 + 1 <= ascii || (b256 + 1 < text && b256 + 1 < c40)) return DmMode::Base256;
            if (text + 1 < ascii && text + 1 < c40 && text + 1 < b256) return DmMode::Text;
            if (c40 + 1 < ascii && c40 + 1 < text && c40 + 1 < b256) return DmMode::C40;
        }
    }
    const float a = static_cast<float>(DM_round(ascii));
    const float c = static_cast<float>(DM_round(c40));
    const float t = static_cast<float>(DM_round(text));
    const float b = static_cast<float>(DM_round(b256));
    // The data ran out before a clear lead, so rounded costs decide and ties favour ASCII. Four
    // capitals from ASCII cost 4 against 3.64, rounded to 4, and stay; five cost 5 against 4 and
    // go to C40. A tie between C40 and Text below ASCII and Base 256 falls through to C40.
    if (a <= c && a <= t && a <= b) return DmMode::Ascii;
    if (t < a && t < c && t < b) return DmMode::Text;
    if (b < a && b < c && b < t) return DmMode::Base256;
    return DmMode::C40;
}

// Writes up to count bytes, clipped to the data, and returns the number of codewords added. That
// can be fewer than the bytes, through digit pairs, or more, through the upper shift and the
// extras of marked entries.
std::size_t DM_encodeAscii(std::span<const std::uint8_t> data, std::size_t position, std::size_t count,
                           const DmSpecialTable& table, std::vector<std::uint8_t>& codewords) {
    const std::size_t start = codewords.size();
    const std::size_t end = std::min(data.size(), position + count);
    for (std::size_t i = position; i < end; ++i) {
        const std::uint8_t c = data[i];
        if (DM_IsMarked(table, i)) {
            // A marked byte is already a codeword and goes out as it is, without the + 1 that
            // plain data gets.
            codewords.push_back(c);
            const DmSpecialCodeword& entry = table[i];
            for (std::uint32_t k = 0; k < entry.count; ++k) codewords.push_back(entry.extra[k]);
        } else if (i + 1 < end && MyisDigit(c) && MyisDigit(data[i + 1]) && !DM_IsMarked(table, i + 1)) {
            codewords.push_back(static_cast<std::uint8_t>(kDmDigitPairBase + (c - '0') * 10 + (data[i + 1] - '0')));
            ++i;
        } else if (c < 128) {
            codewords.push_back(static_cast<std::uint8_t>(c + 1));
        } else {
            codewords.push_back(kDmUpperShift);
            // This is the byte less 128, plus the usual 1: 200 is written as 73 after the shift.
            codewords.push_back(static_cast<std::uint8_t>(c - 127));
        }
    }
    return codewords.size() - start;
}

// Encodes the shortest stretch of bytes whose values fill whole triples, then returns so that the
// caller can look ahead again. latch says whether this call has to enter the mode. A marked byte,
// or data that ends inside a triple, undoes the stretch instead.
DmC40Run DM_encodeC40(std::span<const std::uint8_t> data, std::size_t position, const DmSpecialTable& table,
                      bool text, bool latch, std::vector<std::uint8_t>& codewords) {
    DmC40Run run;
    const std::size_t runStart = position;
    const std::size_t latchAt = codewords.size();
    if (latch) codewords.push_back(text ? kDmLatchText : kDmLatchC40);
    const std::size_t valuesAt = codewords.size();

    // Takes the run back to its start and goes on in ASCII: the latch goes
    // too when this run wrote it, otherwise the unlatch is written.
    auto takeBack = [&]() {
        if (latch) {
            codewords.resize(latchAt);
            run.latchRemoved = true;
        } else {
            codewords.resize(valuesAt);
            codewords.push_back(kDmUnlatch);
        }
        run.position = runStart;
        run.leftMode = true;
    };

    std::array<std::uint8_t, 3> triple{};
    int filled = 0;
    std::size_t i = position;
    while (i < data.size()) {
        if (DM_IsMarked(table, i)) {
            takeBack();
            return run;
        }
        const DmC40Values& v = kC40Table[text ? SwapCase(data[i]) : data[i]];
        for (int k = 0; k < v.count; ++k) {
            triple[filled++] = v.values[k];
            if (filled == 3) {
                // "ABC" has the values 14, 15 and 16: 22400 + 600 + 16 + 1 = 23017, written as 89
                // and 233. The largest triple gives 64000, so the sum fits two codewords.
                const unsigned value = 1600u * triple[0] + 40u * triple[1] + triple[2] + 1u;
                codewords.push_back(static_cast<std::uint8_t>(value >> 8));
                codewords.push_back(static_cast<std::uint8_t>(value & 0xFF));
                filled = 0;
            }
        }
        ++i;
        // Stopping only when a byte ends on a full triple keeps its values from being divided
        // between modes. One byte may bring up to four values, so this can take several triples.
        if (filled == 0) break;
    }
    run.position = i;
    // Bytes left over mean the loop stopped on a full triple; below this line the data is used up.
    if (i < data.size()) return run;

    run.endOfData = true;
    if (filled == 0) {
        codewords.push_back(kDmUnlatch);
        return run;
    }
    // The triple is unfinished: its bytes are written again in ASCII after
    // the unlatch, so that every byte decodes whole.
    run.unfinished = filled;
    // takeBack reports the run's start as the position, which is corrected once the ASCII rewrite
    // has consumed the rest. filled is saved beforehand because the caller passes it on as
    // unfinished.
    takeBack();
    run.endOfData = true;
    run.asciiTail = DM_encodeAscii(data, runStart, data.size() - runStart, table, codewords);
    run.position = data.size();
    return run;
}

// Takes at least one byte, so the caller always advances. With lookAhead it stops where another
// mode becomes better; without it, it takes everything to the end. codewords must hold the symbol
// from its first codeword, as the randomising depends on the position.
std::size_t DM_encodeBase256(std::span<const std::uint8_t> data, std::size_t position,
                             std::vector<std::uint8_t>& codewords, bool lookAhead) {
    std::size_t end = position;
    while (end < data.size()) {
        ++end;
        if (lookAhead && (end >= data.size() || DM_lookAheadTest(data, DmMode::Base256, end) != DmMode::Base256))
            break;
    }
    const std::size_t length = end - position;
    codewords.push_back(kDmLatchBase256);
    auto putRandomised = [&](std::uint8_t value) {
        // size() + 1 is the 1-based position of the codeword about to be added, read before the
        // push. The latch is written plainly; the length and the data are randomised.
        codewords.push_back(DM_random255(value, codewords.size() + 1));
    };
    if (length < 250) {
        putRandomised(static_cast<std::uint8_t>(length));
    } else {
        // A length of 600 is written as 251 and 100, read back as (251 - 249) * 250 + 100.
        putRandomised(static_cast<std::uint8_t>(length / 250 + 249));
        putRandomised(static_cast<std::uint8_t>(length % 250));
    }
    for (std::size_t i = position; i < end; ++i) putRandomised(data[i]);
    return end;
}

// Drives the encoders from pos, one small step at a time, choosing the mode again between steps.
// The marks in table must belong to the same data.
DmEncoding DM_encodeAuto(std::span<const std::uint8_t> data, const DmSpecialTable& table) {
    DmEncoding result;
    std::vector<std::uint8_t>& cw = result.codewords;
    DmMode mode = DmMode::Ascii;
    bool entered = false;  // the latch of the current C40 or Text mode is still to be written
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (mode == DmMode::Ascii) {
            // Two unmarked digits fit one ASCII codeword, so they are taken before the look-ahead
            // can leave the mode.
            if (pos + 1 < data.size() && MyisDigit(data[pos]) && MyisDigit(data[pos + 1]) &&
                !DM_IsMarked(table, pos) && !DM_IsMarked(table, pos + 1)) {
                DM_encodeAscii(data, pos, 2, table, cw);
                pos += 2;
                continue;
            }
            const DmMode next = DM_lookAheadTest(data, DmMode::Ascii, pos);
            if (next != DmMode::Ascii) {
                mode = next;
                entered = true;
                continue;
            }
            DM_encodeAscii(data, pos, 1, table, cw);
            ++pos;
        } else if (mode == DmMode::C40 || mode == DmMode::Text) {
            const DmC40Run run = DM_encodeC40(data, pos, table, mode == DmMode::Text, entered, cw);
            entered = false;
            pos = run.position;
            if (run.endOfData) {
                // With the latch taken back, the tail is plain ASCII as though the mode had never
                // been entered, so the result's final mode and tail fields are left untouched.
                if (!run.latchRemoved) {
                    result.finalMode = mode;
                    result.unfinished = run.unfinished;
                    result.asciiTail = run.asciiTail;
                }
                return result;
            }
            if (run.leftMode) {
                mode = DmMode::Ascii;
                continue;
            }
            const DmMode next = DM_lookAheadTest(data, mode, pos);
            if (next != mode) {
                // The way from C40 or Text to any other mode leads through ASCII: the unlatch goes
                // out here, and the next encoder writes its own latch.
                cw.push_back(kDmUnlatch);
                mode = next;
                entered = true;
            }
        } else {
            // No unlatch is needed afterwards, because the length field already says where the
            // Base 256 bytes end.
            pos = DM_encodeBase256(data, pos, cw, true);
            if (pos >= data.size()) break;
            mode = DM_lookAheadTest(data, DmMode::Base256, pos);
            entered = true;
        }
    }
    // C40 and Text return from inside the loop when the data ends, so ASCII or Base 256 arrives
    // here, and both are reported as ASCII. Empty data also lands here, with no codewords.
    result.finalMode = mode == DmMode::Base256 ? DmMode::Ascii : mode;
    return result;
}

}  // namespace qor
