/*
 * Tests the two ways a font text reaches cActualFont_FSET_String, which holds at most 59
 * characters here. ExchangeFontSetSequence merges sequences into the selection in force and
 * rewrites the attributes in one form. GetFontDetailsOutOfString copies the font sequences of an
 * init text as they stand and also sets the font number and pitch. Both work on the one KYO state,
 * so each case sets the selection it starts from or relies on the call before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_support.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::E;

// The length must be below the size of the array, not equal to it, so that the terminator copied
// by the + 1 still has room.
void SetSelection(KYO& k, const std::string& text) {
    ASSERT_LT(text.size(), sizeof k.cActualFont_FSET_String);
    std::memcpy(k.cActualFont_FSET_String, text.c_str(), text.size() + 1);
}

TEST(KyoSelectionText, SequencesMergeIntoTheCurrentSelection) {
    test::KyoSession kyo;
    // Attributes are changed inside the one ESC ( s sequence, while a symbol set, HMI or VMI
    // removes its predecessor and goes to the end. For the limit, ESC &k with 50 digits and H
    // makes 54 characters, and the 5 of ESC (10U bring it to exactly 59.
    struct Case {
        const char* what;
        std::string current, input, merged;
    } cases[] = {
        {"a weight changes the attributes in force",
         E + "(10U" + E + "(s1p12.00v0s0b4148T", E + "(s3B", E + "(10U" + E + "(s1p12.00v0s3b4148T"},
        {"16602 with a condensed style is 4148", "", E + "(s1p10v4s0b16602T", E + "(s1p10.00v4s0b4148T"},
        {"a secondary attribute sequence becomes a primary one", "", E + ")s0p10h0s0b4099T",
         E + "(s0p10.00h0s0b4099T"},
        {"a pitch does not change the size of a proportional font", E + "(s0p12.00h0s0b4099T",
         E + "(s1P" + E + "(s10H", E + "(s1p12.00v0s0b4099T"},
        {"a height does not change the size of a fixed font", "", E + "(s0p10h12V", E + "(s0p10.00H"},
        {"empty numbers read as 0", "", E + "(sp10hsb4099T", E + "(s0p10.00h0s0b4099T"},
        {"an unset value is never changed", "", E + "(s4148T", E + "(s4148T"},
        {"4148: style 3 is 4, a weight above 1 is 3", "", E + "(s1p12v3s2b24580T", E + "(s1p12.00v4s3b24580T"},
        {"4148: style above 5 is 5", "", E + "(s7s4148T", E + "(s5s4148T"},
        {"4148: style 2 is 1", "", E + "(s2s0b4148T", E + "(s1s0b4148T"},
        {"24623: the weight is 2 or -3", "", E + "(s-1s1b24623T", E + "(s0s2b24623T"},
        {"24623: a light weight", "", E + "(s2s-2b24623T", E + "(s1s-3b24623T"},
        {"24670", "", E + "(s2s1b24670T", E + "(s1s0b24670T"},
        {"another typeface keeps its values", "", E + "(s7s9b5T", E + "(s7s9b5T"},
        {"a number too large for 32 bits stops at the largest", "", E + "(s99999999999b", E + "(s2147483647B"},
        {"a symbol set replaces the one in force", E + "(10U" + E + "(s1p12.00v0s0b4148T", E + "(8U",
         E + "(s1p12.00v0s0b4148T" + E + "(8U"},
        {"an HMI replaces the HMI", E + "(10U" + E + "&k12.00H" + E + "&l8.00C", E + "&k10.00H",
         E + "(10U" + E + "&l8.00C" + E + "&k10.00H"},
        {"a VMI replaces the VMI", E + "&l8.00C", E + "&l6.00C", E + "&l6.00C"},
        {"other sequences are not kept", E + "(10U", E + "*t300R" + E + "E", E + "(10U"},
        {"several sequences in one text", "", E + "(10U" + E + "(s0p10h0s0b4099T",
         E + "(10U" + E + "(s0p10.00h0s0b4099T"},
        {"a text of 200 characters changes nothing", E + "(10U", E + "(8U" + std::string(196, ' '), E + "(10U"},
        {"what would pass 59 characters is not appended", E + "&k" + std::string(50, '1') + "H", E + "(s1p12v",
         E + "&k" + std::string(50, '1') + "H"},
        {"59 characters are", E + "&k" + std::string(50, '1') + "H", E + "(10U",
         E + "&k" + std::string(50, '1') + "H" + E + "(10U"},
    };
    for (const Case& c : cases) {
        SetSelection(kyo.Kyo(), c.current);
        ExchangeFontSetSequence(c.input);
        EXPECT_EQ(std::string(kyo.Kyo().cActualFont_FSET_String), c.merged) << c.what;
    }
}

// Unlike the exchange, this call replaces the selection and does not rewrite it: sp10h stays
// sp10h. The steps build on each other, so the pitch of 10 from the first text is what the
// proportional font leaves in place.
TEST(KyoSelectionText, TheInitTextGivesTheSelectionAndThePitch) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    GetFontDetailsOutOfString(KyoBuiltInInitText());
    EXPECT_EQ(std::string(k.cActualFont_FSET_String), E + "(10U" + E + "(sp10hsb4099T");
    EXPECT_EQ(k.iActualFontNumber, 0);
    EXPECT_EQ(k.fActualFontPitch, 10.0f);

    // A text without a selection changes nothing.
    k.iActualFontNumber = 6;
    GetFontDetailsOutOfString(E + "E" + E + "&l1O text");
    EXPECT_EQ(std::string(k.cActualFont_FSET_String), E + "(10U" + E + "(sp10hsb4099T");
    EXPECT_EQ(k.iActualFontNumber, 6);

    // A proportional font has no pitch to take: the value stays.
    GetFontDetailsOutOfString(E + "(s1p12v0s3b4148T text");
    EXPECT_EQ(std::string(k.cActualFont_FSET_String), E + "(s1p12v0s3b4148T");
    EXPECT_EQ(k.fActualFontPitch, 10.0f);

    // A sequence ends at its capital, or at a control byte (taken with it).
    GetFontDetailsOutOfString(E + "(0Q" + E + "(sp8h8.4vsbT" + E + "(s1p\r\nmore");
    EXPECT_EQ(std::string(k.cActualFont_FSET_String), E + "(0Q" + E + "(sp8h8.4vsbT" + E + "(s1p\r");
    EXPECT_EQ(k.fActualFontPitch, 8.0f);

    // What does not fit in 59 characters is left out.
    const std::string longOne = E + "(s0p10.00h0s0b4099" + std::string(31, '0') + "T";  // 51 characters
    GetFontDetailsOutOfString(longOne + E + "(10U" + E + "(8U");
    // The first two sequences make 51 + 5 = 56 characters; the 4 of ESC (8U would make 60, so it
    // is dropped.
    EXPECT_EQ(std::string(k.cActualFont_FSET_String), longOne + E + "(10U");
}

// An exchange is kept by its text and the selection it started from; one
// that logged is made (and logged) again each time.
TEST(KyoSelectionText, RepeatedExchangesGiveTheSameSelectionAndLogs) {
    test::StateRecords records;
    records.UseWorkingDirectory();
    ASSERT_TRUE(KyoStateMade());
    KYO& k = Kyo();
    const std::string weight = E + "(s3B";
    // The second round asks for the results of the first. Two selections take turns with the same
    // input, so a result kept by the input alone would come back with the wrong font.
    for (int round = 0; round < 2; ++round) {
        SetSelection(k, E + "(10U" + E + "(s1p12.00v0s0b4148T");
        ExchangeFontSetSequence(weight);
        EXPECT_EQ(std::string(k.cActualFont_FSET_String), E + "(10U" + E + "(s1p12.00v0s3b4148T") << round;
        SetSelection(k, E + "(s0p10.00h0s0b4099T");
        ExchangeFontSetSequence(weight);
        EXPECT_EQ(std::string(k.cActualFont_FSET_String), E + "(s0p10.00h0s3b4099T") << round;
    }
    const std::string full = E + "&k" + std::string(50, '1') + "H";
    for (int round = 0; round < 2; ++round) {
        SetSelection(k, full);
        // The attributes do not fit behind the 54 characters and are left out, but the merge goes
        // on: ESC (8U still fits, with 58.
        ExchangeFontSetSequence(E + "(s1p12v" + E + "(8U");
        EXPECT_EQ(std::string(k.cActualFont_FSET_String), full + E + "(8U") << round;
    }
    const std::string log = records.Log();
    std::size_t lines = 0;
    for (std::size_t at = log.find("too long, Pos 1"); at != std::string::npos; at = log.find("too long, Pos 1", at + 1))
        ++lines;
    // One line for each round; a kept result handed out without a new exchange would leave the
    // count at 1.
    EXPECT_EQ(lines, 2u) << log;
}

}  // namespace
}  // namespace qor
