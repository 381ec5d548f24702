/*
 * Runs colour commands through a KyoSession and checks two results of each: the PCL written and
 * the colour fields left in the KYO state. Both matter, since later commands depend on that state;
 * SCOL, for one, writes nothing until a colour model is set.
 */
#include <gtest/gtest.h>

#include <string>

#include "prescribe/kyo_support.h"
#include "support/bytes_shown.h"

namespace qor {
namespace {

using test::E;
using test::Hex;

const std::string kExit = E + "*vT";
// Each i stores the components before it at that index, and one without a number counts as 0.
// Index 0 is therefore black and 7 white here, and the reverse in kCmy, which gives the black and
// white indexes expected after CID.
const std::string kRgb = E + "*vabci255abc1ia255bc2i255a255bc3iab255c4i255ab255c5ia255b255c6i255a255b255c7I";
const std::string kCmy = E + "*v255a255b255cia255b255c1i255ab255c2iab255c3i255a255bc4ia255bc5i255abc6iabc7I";

struct Colour {
    // An index of -1 means that none is known. ACLI 3 with 255, 255, 255 makes 3 the white index,
    // and a second ACLI 3 with 10, 20, 30 sets it back to -1.
    std::int32_t model, black, white, current;
    std::int32_t index0[3];
};

TEST(KyoColour, CommandsWriteThePclColourCommandsAndKeepTheColourState) {
    test::KyoSession kyo;
    struct Case {
        const char* commands;
        std::string output;
        Colour state;
    } cases[] = {
        {"SIMP 1;", E + "*r1U" + E + "%1BSP1;" + E + "%1A", {1, -1, -1, -1, {0, 0, 0}}},
        {"SIMP 3;", E + "*r3U" + E + "%1BSP0;" + E + "%1A", {3, 0, 7, 0, {0, 0, 0}}},
        {"SIMP 2;", "", {0, -1, -1, -1, {0, 0, 0}}},
        {"CID 0;", kRgb, {3, 0, 7, -1, {0, 0, 0}}},
        {"CID 1;", kCmy, {3, 7, 0, -1, {0, 0, 0}}},
        {"CID 0, 1;", kRgb + E + "*v6W" + std::string("\0\x01\x08\x08\x08\x08", 6), {3, 0, 7, -1, {0, 0, 0}}},
        {"CID 1, 3, 24, 8, 8, 264;", kCmy + E + "*v6W" + std::string("\x01\x03\x18\x08\x08\x08", 6),
         {3, 7, 0, -1, {0, 0, 0}}},
        {"CID 2, 1;", E + "*v6W" + std::string("\x02\x01\x08\x08\x08\x08", 6), {0, -1, -1, -1, {0, 0, 0}}},
        {"ACLI 3, 255, 255, 255;", E + "*v255a255b255c3I", {0, -1, 3, -1, {0, 0, 0}}},
        {"ACLI 3, 255, 255, 255; ACLI 3, 10, 20, 30;", E + "*v255a255b255c3I" + E + "*v10a20b30c3I",
         {0, -1, -1, -1, {0, 0, 0}}},
        {"ACLI 0, 300, 0, 0;", E + "*v0a0b0c0I", {0, 0, -1, -1, {0, 0, 0}}},
        {"ACLI 0, 1, 2, 3;", E + "*v1a2b3c0I", {0, -1, -1, -1, {1, 2, 3}}},
        {"CID 0; ACLI 0, 9, 9, 9;", kRgb + E + "*v9a9b9c0I", {3, -1, 7, -1, {9, 9, 9}}},
        {"ACLI 1, 2, 3;", "", {0, -1, -1, -1, {0, 0, 0}}},
        {"ACLI 1, 2, 3, 4, 5;", "", {0, -1, -1, -1, {0, 0, 0}}},
        {"SCOL 2;", "", {0, -1, -1, -1, {0, 0, 0}}},
        {"SIMP 3; SCOL 2;", E + "*r3U" + E + "%1BSP0;" + E + "%1A" + E + "*v2S", {3, 0, 7, 2, {0, 0, 0}}},
        {"SPAL 4; SPAL -1;", E + "&p4S", {0, -1, -1, -1, {0, 0, 0}}},
        {"CPAL A; CPAL S; CPAL D; CPAL C; CPAL a; CPAL X;", E + "&pC" + E + "&p1C" + E + "&p2C" + E + "&p6C",
         {0, -1, -1, -1, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        const std::string out = kyo.RunUntil("!R! " + std::string(c.commands) + " EXIT;", kExit);
        // Some outputs hold binary bytes, zeros among them, so both sides are compared and shown
        // as hex.
        EXPECT_EQ(Hex(out), Hex(c.output + kExit)) << c.commands;
        const KYO& k = kyo.Kyo();
        EXPECT_EQ(k.iColourModel, c.state.model) << c.commands;
        EXPECT_EQ(k.iBlackIndex, c.state.black) << c.commands;
        EXPECT_EQ(k.iWhiteIndex, c.state.white) << c.commands;
        EXPECT_EQ(k.iCurrentColourIndex, c.state.current) << c.commands;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(k.iIndex0Colour[i], c.state.index0[i]) << c.commands << i;
    }
    // The second value of CID is also kept in the state, where the cases above see it only as the
    // second byte behind *v6W.
    kyo.RunUntil("!R! CID 0, 3; EXIT;", kExit);
    EXPECT_EQ(kyo.Kyo().cImagePixelEncoding, 3);
}

}  // namespace
}  // namespace qor
