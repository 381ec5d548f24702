// PRESCRIBE colour: the colour model (SIMP, CID), palette entries (ACLI),
// the current colour (SCOL) and the PCL palettes (SPAL, CPAL).
#include <string>

#include "base/log.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_work.h"

namespace qor {

void KyoSimp(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    if (n == 1 || n == 3) {
        // One plane with pen 1, or three planes with pen 0 (black in the
        // palette that three planes give).
        call.PutPcl([&](PclWriter& w) {
            w.SimpleColour(n).EnterHpgl2().Raw(n == 1 ? "SP1;" : "SP0;").EnterPcl();
        });
        k.iColourModel = n;
        k.iBlackIndex = n == 1 ? -1 : 0;
        k.iWhiteIndex = n == 1 ? -1 : 7;
        k.iCurrentColourIndex = n == 1 ? -1 : 0;
        k.iIndex0Colour[0] = k.iIndex0Colour[1] = k.iIndex0Colour[2] = 0;
    }
    KyoConsumeCommand(call);
}

namespace {

std::string EightEntries(std::int32_t space) {
    std::string text;
    auto palette = PclWriter(text).Colour();
    for (int i = 0; i < 8; ++i) {
        auto level = [&](int bit) { return ((i & bit) != 0) == (space == 0) ? PclNum(255) : kNoValue; };
        palette.Component1(level(1)).Component2(level(2)).Component3(level(4));
        palette.AssignColour(i == 0 ? kNoValue : PclNum(i));
    }
    return text;
}

}  // namespace

void KyoCid(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 3;
    KyoArgs args{call};
    const std::int32_t space = args.Int();
    std::string& text = KyoWorkspace().cid;
    text.clear();
    if (space == 0 || space == 1) {
        // Eight entries: RGB from black up, or CMY from white up.
        // Index i has the primaries of its bits (1 red, 2 green, 4 blue) at
        // 255, or in CMY the others. Each space's text is made once.
        static const std::string kPalettes[2] = {EightEntries(0), EightEntries(1)};
        text = kPalettes[space];
        k.iColourModel = 3;
        k.iBlackIndex = space == 0 ? 0 : 7;
        k.iWhiteIndex = space == 0 ? 7 : 0;
        k.iIndex0Colour[0] = k.iIndex0Colour[1] = k.iIndex0Colour[2] = 0;
    } else {
        DebugInLogFile("KYO CID Command argument not supported", 10);
    }
    if (args.Take(',')) {
        const std::int32_t encoding = args.Int();
        k.cImagePixelEncoding = static_cast<std::uint8_t>(encoding);
        std::int32_t bits[4] = {8, 8, 8, 8};  // per index, then the three primaries
        for (std::int32_t& b : bits) {
            if (!args.Take(',')) break;
            b = args.Int();
        }
        const char configure[6] = {static_cast<char>(space),   static_cast<char>(encoding),
                                   static_cast<char>(bits[0]), static_cast<char>(bits[1]),
                                   static_cast<char>(bits[2]), static_cast<char>(bits[3])};
        // The configure-image-data block of six bytes.
        PclWriter(text).Colour().Param(sizeof configure, 'W');
        text.append(configure, sizeof configure);
    }
    call.Put(text);
    KyoConsumeCommand(call);
}

void KyoAcli(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    KyoArgs args{call};
    std::int32_t v[4] = {};
    bool complete = true;
    for (int i = 0; i < 4 && complete; ++i) {
        if (i > 0 && !args.Take(',')) complete = false;
        else v[i] = args.Int();
    }
    if (complete && args.Next() == ';') {
        for (std::int32_t& value : v)
            if (value < 0 || value > 255) value = 0;
        const std::int32_t index = v[0];
        call.PutPcl([&](PclWriter& w) {
            w.Colour().Component1(v[1]).Component2(v[2]).Component3(v[3]).AssignColour(index);
        });
        const bool white = v[1] == 255 && v[2] == 255 && v[3] == 255;
        const bool black = v[1] == 0 && v[2] == 0 && v[3] == 0;
        if (white) k.iWhiteIndex = index;
        else if (k.iWhiteIndex == index) k.iWhiteIndex = -1;
        if (black) k.iBlackIndex = index;
        else if (k.iBlackIndex == index) k.iBlackIndex = -1;
        if (index == 0) {
            k.iIndex0Colour[0] = v[1];
            k.iIndex0Colour[1] = v[2];
            k.iIndex0Colour[2] = v[3];
        }
    }
    KyoConsumeCommand(call);
}

void KyoScol(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    if (k.iColourModel == 3) {
        call.PutPcl([&](PclWriter& w) { w.Colour().Foreground(n); });
        k.iCurrentColourIndex = n;
    }
    KyoConsumeCommand(call);
}

void KyoSpal(KyoCall& call) {
    call.pos += 4;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    if (n >= 0) {
        call.PutPcl([&](PclWriter& w) { w.Palette().SelectPalette(n); });
    }
    KyoConsumeCommand(call);
}

void KyoCpal(KyoCall& call) {
    call.pos += 4;
    KyoArgs args{call};
    switch (args.Next()) {
        // Every palette deleted, the stack pushed or popped, the palette copied.
        case 'A': call.PutPcl([](PclWriter& w) { w.Palette().PaletteControl(kNoValue); }); break;
        case 'S': call.PutPcl([](PclWriter& w) { w.Palette().PaletteControl(1); }); break;
        case 'D': call.PutPcl([](PclWriter& w) { w.Palette().PaletteControl(2); }); break;
        case 'C': call.PutPcl([](PclWriter& w) { w.Palette().PaletteControl(6); }); break;
        default: break;
    }
    KyoConsumeCommand(call);
}

}  // namespace qor
