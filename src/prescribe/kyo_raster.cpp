// PRESCRIBE raster graphics: STR and SRO set the raster up, RVRD, RVCD and
// RVCL start a raster whose rows the reader then reads in a sub-state of its
// own, one PCL transfer command a row, up to ENDR; GRRD data are skipped.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/text_helpers.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_graphics.h"

namespace qor {

namespace {

// Turns the raster commands into PCL raster sequences and carries the state they need from call to
// call in the shared KYO object. STR and SRO store resolution, presentation and size, and the RVxx
// commands write the raster start and leave a row kind in cSubState. The row readers then take a
// count and its data, write one transfer per row, and clear cSubState at ENDR. A row whose end is
// not at hand is put off from its first byte, or, in KyoRasterRows, may be split with the
// remainder counted in iRvclRowRest.
constexpr std::uint8_t kRvrdRows = 2;
constexpr std::uint8_t kRvcdRows = 30;
constexpr std::uint8_t kRvclRows = 31;
constexpr std::uint32_t kMostOutput = 16384;
constexpr std::int32_t kMostRvrdRow = 499;

// ESC * r presentation f [width s height t] [first-row width s] 1A, ESC * b M.
std::string RasterStart(std::int32_t firstRowWidth) {
    const KYO& k = Kyo();
    std::string text;
    PclWriter w(text);
    auto start = w.Raster();
    start.Presentation(k.iRasterPresentation);
    if (k.iRasterWidth != 0 && k.iRasterHeight != 0)
        start.SourceWidth(static_cast<unsigned>(k.iRasterWidth)).SourceHeight(static_cast<unsigned>(k.iRasterHeight));
    // KyoRvcl passes a width here only while the stored width or height is 0, so the two widths
    // are not both written.
    if (firstRowWidth > 0) start.SourceWidth(static_cast<unsigned>(firstRowWidth));
    start.StartRaster(1);
    w.RasterCompression(kNoValue);
    return text;
}

void EndRaster(KyoCall& call) {
    KYO& k = Kyo();
    call.PutPcl([](PclWriter& w) { w.EndRaster(); });
    k.cSubState = 0;
    k.iRasterWidth = k.iRasterHeight = 0;
}

// The length test comes first so that the view stays inside the buffer. What follows the word is
// not looked at.
bool WordAt(const KyoCall& call, std::uint32_t at, std::string_view word) {
    return at + word.size() <= call.length &&
           StartsNoCase(std::string_view(reinterpret_cast<const char*>(call.data) + at, word.size()), word);
}

// Skips to the end of the row (its ';') from the position.
void SkipRowEnd(KyoCall& call) { KyoConsumeCommand(call); }

// The row count at the position, read as atoi does; false when no digit is
// there.
bool RowCount(KyoCall& call, std::int32_t& count) {
    KyoArgs args{call};
    args.Blanks();
    // A written 0 and a missing number give the same value, so only a moved position tells them
    // apart. The blanks are passed before the position is noted.
    const std::uint32_t before = call.pos;
    count = args.Int();
    return call.pos > before;
}

// A packed RVRD row: groups of characters that make 16-bit values. False when
// the data at hand end before count bytes are made.
bool PackedRow(KyoCall& call, std::int32_t count, std::string& bytes) {
    // Each group adds two bytes, so an odd count ends one byte over: a count of 3 leaves 4 bytes.
    while (static_cast<std::int32_t>(bytes.size()) < count) {
        std::uint32_t value = 0;
        int sixes = 0;
        bool ended = false;
        while (!ended) {
            if (call.Left() == 0) return false;
            std::uint8_t c = call.data[call.pos++];
            // 127 less 64 is 63, so each of these characters stands for six one bits.
            if (c >= 32 && c <= 47) c = 127;
            if (c >= 64 && c <= 127) {
                value = (value << 6) + (c - 64u);
                ended = ++sixes == 3;
            } else if (c >= 48 && c <= 63) {
                // A four-bit character closes the group: "C0" gives 3 * 16 + 0 = 48, the bytes 00
                // and 30 hex. A ';' (59) counts as the value 11 here, so only the byte count ends
                // a packed row.
                value = (value << 4) + (c - 48u);
                ended = true;
            }
        }
        // High byte first. Three six-bit characters make 18 bits, of which the top two are
        // dropped.
        bytes += static_cast<char>((value >> 8) & 0xFF);
        bytes += static_cast<char>(value & 0xFF);
    }
    return true;
}

}  // namespace

void KyoStr(KyoCall& call) {
    call.pos += 3;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    // Another value writes nothing and leaves the stored resolution as it was.
    if (n == 75 || n == 100 || n == 150 || n == 200 || n == 300 || n == 600) {
        Kyo().iRasterResolution = n;
        call.PutPcl([&](PclWriter& w) { w.RasterResolution(n); });
    }
    KyoConsumeCommand(call);
}

void KyoSro(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 3;
    KyoArgs args{call};
    const std::int32_t m = args.Int();
    std::string text;
    if (m == 0 || m == 1) {
        k.iRasterPresentation = m == 0 ? 3 : 0;
        // A valid mode drops the earlier size, so a width or height left out of this command stays
        // 0 and RasterStart writes neither.
        k.iRasterWidth = k.iRasterHeight = 0;
        PclWriter(text).Raster().Presentation(m == 0 ? PclNum(3) : kNoValue);
    }
    if (args.Take(',')) {
        const std::int32_t w = args.Int();
        if (w >= 1 && w <= 4199) {
            k.iRasterWidth = w;
            PclWriter(text).Raster().SourceWidth(w);
        }
        if (args.Take(',')) {
            const std::int32_t h = args.Int();
            if (h >= 1 && h <= 4199) {
                k.iRasterHeight = h;
                PclWriter(text).Raster().SourceHeight(h);
            }
        }
    }
    call.Put(text);
    KyoConsumeCommand(call);
}

void KyoRvrd(KyoCall& call) {
    call.pos += 4;
    KyoConsumeCommand(call);
    call.Put(RasterStart(0));
    Kyo().cSubState = kRvrdRows;
}

void KyoRvcd(KyoCall& call) {
    call.pos += 4;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    KyoConsumeCommand(call);
    // The command is already consumed here, so a bad mode is passed over without starting a raster
    // or changing the sub-state.
    if (n < 0 || n > 2) return;
    call.Put(RasterStart(0));
    Kyo().cSubState = kRvcdRows;
}

void KyoRvcl(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    KyoConsumeCommand(call);
    if (n < 0 || n > 2) return;
    std::int32_t firstRowWidth = 0;
    if ((k.iRasterWidth == 0 || k.iRasterHeight == 0) && n == 0 && k.cImagePixelEncoding == 3) {
        // Three bytes a pixel of direct colour: the first row's count gives the width.
        const std::uint32_t at = call.pos;
        std::int32_t count = 0;
        // A first row of 300 bytes gives a width of 100 pixels. A count below 3 gives 0, and no
        // width is written.
        if (RowCount(call, count) && count > 0) firstRowWidth = count / 3;
        // The count was only looked at; the row reader must find the row whole.
        call.pos = at;
    }
    call.Put(RasterStart(firstRowWidth));
    k.cSubState = kRvclRows;
}

void KyoGrrd(KyoCall& call) {
    call.pos += 4;
    KyoConsumeCommand(call);
    Kyo().cSkipGraphicsData = 1;
}

void KyoSkipGraphicsData(KyoCall& call) {
    KYO& k = Kyo();
    // The bound leaves room for all five characters of ";ENDG", and a match moves the position
    // right behind them.
    for (std::uint32_t i = call.pos; i + 5 <= call.length; ++i) {
        if (call.data[i] == ';' && WordAt(call, i + 1, "ENDG")) {
            call.pos = i + 5;
            k.cSkipGraphicsData = 0;
            return;
        }
    }
    // The last bytes may begin ";ENDG": they come again with the next data.
    if (call.inputSpent || call.length < 6) call.pos = call.length;
    else call.pos = call.length - 5;
}

void KyoRvrdRow(KyoCall& call) {
    KYO& k = Kyo();
    while (call.Left() > 0 && (call.data[call.pos] == ';' || call.data[call.pos] < 33)) ++call.pos;
    const std::uint32_t start = call.pos;
    // With fewer than four bytes ENDR or EXIT could not be told from a row.
    if (call.Left() < 4 && KyoComeAgainWhole(call, start)) return;
    const char blockStart[4] = {'!', k.cCommandChar, '!', '\0'};
    if (WordAt(call, start, "ENDR")) {
        EndRaster(call);
        SkipRowEnd(call);
        return;
    }
    // Neither word is consumed: the raster ends and the position stays in front of it, for the
    // reader to handle next.
    if (WordAt(call, start, "EXIT") || WordAt(call, start, blockStart)) {
        EndRaster(call);
        return;
    }
    if (call.Left() == 0) return;
    std::int32_t count = 0;
    // The result is not tested, so a row without a digit is handled like a count of 0.
    RowCount(call, count);
    if (count == 0) {
        // A row of one blank byte.
        call.PutPcl([](PclWriter& w) { w.RasterRow(std::string_view("\0", 1)); });
        SkipRowEnd(call);
        return;
    }
    if (count > kMostRvrdRow || count < 0) {
        DebugInLogFile("Kyo Emulation iAnzahlDatenBits > 499", 10);
        SkipRowEnd(call);
        return;
    }
    while (call.Left() > 0 && call.data[call.pos] >= 32 && call.data[call.pos] != ',' && call.data[call.pos] != ';')
        ++call.pos;
    std::string bytes;
    if (call.Left() > 0 && call.data[call.pos] == ',') {
        KyoArgs args{call};
        bool ended = false;
        while (static_cast<std::int32_t>(bytes.size()) < count && args.Take(','))
            bytes += static_cast<char>(args.Int());
        // A full count is not enough at the end of the data, as the last number may go on: ",12,3"
        // may become ",12,34". A byte must follow it.
        ended = call.Left() > 0 && (call.data[call.pos] == ';' || static_cast<std::int32_t>(bytes.size()) == count);
        if (!ended && KyoComeAgainWhole(call, start)) return;
        // Missing values become zero bytes: a count of 4 with ",255,1;" gives 255, 1, 0, 0.
        bytes.resize(static_cast<std::size_t>(count), '\0');
    } else if (call.Left() > 0 && call.data[call.pos] == ';') {
        ++call.pos;
        while (call.Left() > 0 && call.data[call.pos] < 33) ++call.pos;
        if (!PackedRow(call, count, bytes) && KyoComeAgainWhole(call, start)) return;
    } else {
        if (call.Left() == 0 && KyoComeAgainWhole(call, start)) return;
        SkipRowEnd(call);
        return;
    }
    call.PutPcl([&](PclWriter& w) { w.RasterRow(bytes); });
    while (call.Left() > 0 && call.data[call.pos] < 33) ++call.pos;
    if (call.Left() > 0 && call.data[call.pos] == ';') ++call.pos;
    else SkipRowEnd(call);
}

namespace {

// Copies the rest of a split row; it ends the call.
void RowRest(KyoCall& call) {
    KYO& k = Kyo();
    // Limited by the row, the input and the output room. With 5000 bytes owed and 2000 at hand,
    // 3000 stay owed for the next call.
    const std::uint32_t n =
        std::min({static_cast<std::uint32_t>(k.iRvclRowRest), call.Left(), call.out.Room()});
    call.Put(std::string_view(reinterpret_cast<const char*>(call.data) + call.pos, n));
    call.pos += n;
    k.iRvclRowRest -= static_cast<std::int32_t>(n);
    if (k.iRvclRowRest == 0) SkipRowEnd(call);
}

}  // namespace

void KyoRasterRows(KyoCall& call) {
    KYO& k = Kyo();
    // The owed bytes are binary and belong to a transfer already announced, so they go out before
    // anything is read as a count or a word.
    if (k.iRvclRowRest > 0) {
        RowRest(call);
        return;
    }
    const bool splitsRows = k.cSubState == kRvclRows;
    const std::uint32_t limit = std::min(call.length, kMostOutput);
    auto output = [&] { return static_cast<std::uint32_t>(call.out.Bytes().size()); };
    for (;;) {
        // The output test lets the first row of a call through however small the limit is, so each
        // call can make progress.
        if (output() > 0 && output() + 20 > limit) return;
        while (call.pos + 4 < call.length && call.data[call.pos] < 33) ++call.pos;
        const std::uint32_t start = call.pos;
        if (call.Left() < 4 && KyoComeAgainWhole(call, start)) return;
        if (WordAt(call, start, "ENDR")) {
            call.PutPcl([](PclWriter& w) { w.EndRaster(); });
            k.cSubState = 0;
            return;
        }
        if (call.Left() == 0) return;
        std::int32_t count = 0;
        if (!RowCount(call, count) || count < 0) {
            DebugInLogFile("Kyo raster row without a byte count", 10);
            SkipRowEnd(call);
            continue;
        }
        const auto size = static_cast<std::uint32_t>(count);
        std::uint32_t comma = call.pos;
        while (comma < call.length && call.data[comma] != ',') ++comma;
        if (comma == call.length && KyoComeAgainWhole(call, start)) return;
        // Without a comma the data start is held at the buffer's end, and the bytes at hand come
        // to 0.
        const std::uint32_t data = std::min(comma + 1, call.length);
        const std::uint32_t atHand = call.length - data;
        // The 15 bytes are kept for the row command. With a limit of 16384 and 16000 bytes
        // written, a row of 400 needs 16415 and does not fit. The sum is made in 64 bits so that a
        // huge count cannot wrap.
        if (static_cast<std::uint64_t>(output()) + size + 15 > limit || size > atHand) {
            // An RVCL row that does not fit this call is split at once. Any
            // other row waits for the front of the next call; one that no
            // call could hold is split too, so that it is never lost.
            const bool splitNow = splitsRows && size <= atHand;
            if (!splitNow) {
                if (KyoComeAgainWhole(call, start)) return;
                if (output() > 0) {
                    call.pos = start;
                    return;
                }
            }
            // The comparison keeps the unsigned subtraction from wrapping. In the same example the
            // room is 369, so an RVCL row of 400 sends 369 bytes and owes 31.
            const std::uint32_t room = limit > output() + 15 ? limit - output() - 15 : 0;
            const std::uint32_t first = std::min({room, atHand, size});
            if (first == 0 && output() > 0) {
                call.pos = start;
                return;
            }
            // The command announces the whole row, not just the first part, so the owed bytes must
            // follow with nothing written between.
            call.PutPcl([&](PclWriter& w) { w.RasterRowFollows(size); });
            call.Put(std::string_view(reinterpret_cast<const char*>(call.data) + data, first));
            call.pos = data + first;
            k.iRvclRowRest = static_cast<std::int32_t>(size - first);
            if (k.iRvclRowRest == 0) SkipRowEnd(call);
            return;
        }
        if (size == 0) call.PutPcl([](PclWriter& w) { w.RasterRowFollows(kNoValue); });
        else {
            call.PutPcl([&](PclWriter& w) { w.RasterRowFollows(size); });
            call.Put(std::string_view(reinterpret_cast<const char*>(call.data) + data, size));
        }
        // The data are passed by their count, so a ';' among them does not end the row.
        call.pos = data + size;
        SkipRowEnd(call);
    }
}

}  // namespace qor
