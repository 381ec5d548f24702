/*
 * Checks the PRESCRIBE commands that load, describe, copy, select and delete fonts. LDFC turns
 * character data into a PCL font header and character downloads, and SFA sends both again with new
 * metrics. SETF, SFNT and GENF work with selection texts, which are kept in font records. The
 * tests compare the bytes written and then look at the lists in the KYO state that later commands
 * rely on: the font records, the defined characters and the spacings. The kept-font tests cover
 * the file that carries font records beyond the state in memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "config/search_entity.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "prescribe/kyo_font_downloads.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_support.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";

// Reads a 16-bit field, high byte first. The casts keep a byte above 0x7F from being extended with
// its sign where char is signed.
std::uint32_t At16(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 8 | static_cast<std::uint8_t>(s[at + 1]);
}

// The bytes of a character download: the escape text, the descriptor and the
// bitmap, as worked out from the LDFC parameters.
std::string CharacterDownload(unsigned font, unsigned code, std::uint16_t left, std::uint16_t top, unsigned width,
                              unsigned rows, std::uint16_t deltaX, const std::string& bitmap) {
    // The W count covers the 16 descriptor bytes as well as the bitmap: a bitmap of 4 bytes is
    // announced as 20.
    std::string s = E + "*c" + std::to_string(font) + "D" + E + "*c" + std::to_string(code) + "E" + E + "(s" +
                    std::to_string(bitmap.size() + 16) + "W";
    // Six fixed bytes, then left offset, top offset, width, rows and advance as 16-bit values,
    // high byte first. The width is in dots, filled up to whole 16-bit words.
    const std::uint8_t d[16] = {4, 0, 14, 1, 0, 0,
                                static_cast<std::uint8_t>(left >> 8), static_cast<std::uint8_t>(left),
                                static_cast<std::uint8_t>(top >> 8), static_cast<std::uint8_t>(top),
                                static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                                static_cast<std::uint8_t>(rows >> 8), static_cast<std::uint8_t>(rows),
                                static_cast<std::uint8_t>(deltaX >> 8), static_cast<std::uint8_t>(deltaX)};
    s.append(reinterpret_cast<const char*>(d), 16);
    return s + bitmap + E + "*c5F";
}

std::string HeaderIntro(unsigned font) { return E + "*c" + std::to_string(font) + "D" + E + ")s98W"; }

// The measures behind the width are in 1/32 dot: 64 gives a top offset of 2, and 960 gives an
// advance of 30. The header is expected ahead of the character, since the printer must know the
// font before a character can join it.
TEST(KyoLdfc, TheFirstCharacterOfAFontSendsTheHeaderAndTheCharacter) {
    test::KyoSession kyo;
    // Two rows of 16 dots: the words 0x0415 and 0x0005.
    const std::string out = kyo.Run("!R! LDFC 1000, 65, 2, 16, 64, -32, 960, 0, 0, 300; AA55 ; EXIT;");
    const std::string intro = HeaderIntro(1000);
    ASSERT_EQ(out.substr(0, intro.size()), intro);
    const std::string h = out.substr(intro.size(), 98);
    EXPECT_EQ(At16(h, 0), 68u);
    EXPECT_EQ(h[2], 20);
    EXPECT_EQ(At16(h, 6), 2u) << "baseline: 64 / 32";
    EXPECT_EQ(At16(h, 8), 16u) << "cell width";
    EXPECT_EQ(At16(h, 10), 3u) << "cell height";
    // 341 is the symbol set 10U: 10 x 32 + 'U' - 64.
    EXPECT_EQ(At16(h, 14), 341u);
    EXPECT_EQ(At16(h, 18), 8u) << "height in quarter dots";
    EXPECT_EQ(At16(h, 20), 5u) << "x-height 8 * 2 / 3";
    // Unlike the other words of the header, the typeface stands low byte first: 1000 is E8 03.
    EXPECT_EQ(static_cast<std::uint8_t>(h[25]) | static_cast<std::uint8_t>(h[26]) << 8, 1000);
    EXPECT_EQ(At16(h, 32), 9u) << "text height 64 * 2 / 13";
    EXPECT_EQ(std::string(h.c_str() + 48), "Kyo ID 1000");
    EXPECT_EQ(At16(h, 64), 300u);
    // The text ends inside the 98 header bytes, 68 + 24 = 92, so strlen stops at its own
    // terminator.
    EXPECT_EQ(std::strlen(h.c_str() + 68), 24u) << "copyright notice";
    EXPECT_EQ(out.substr(intro.size() + 98),
              CharacterDownload(1000, 65, 1, 2, 16, 2, 30, std::string("\x04\x15\x00\x05", 4)) + kExit);
}

TEST(KyoLdfc, ASecondCharacterOfTheFontSendsNoHeader) {
    test::KyoSession kyo;
    const std::string out = kyo.Run("!R! LDFC 7,65,1,9,0,0,0,0,0,300;5;\nLDFC 7,66,1,17,0,0,0,0,0,600;55 ; EXIT;");
    EXPECT_EQ(out.find(HeaderIntro(7)), 0u);
    // The search starts at 1 to pass over the header at position 0; finding another would mean
    // that the second character had sent one too, although its resolution differs.
    EXPECT_EQ(out.find(HeaderIntro(7), 1), std::string::npos);
    // 9 dots make 2 bytes a row, 17 dots 4.
    EXPECT_NE(out.find(CharacterDownload(7, 65, 0, 0, 16, 1, 0, std::string("\x00\x05", 2))), std::string::npos);
    EXPECT_NE(out.find(CharacterDownload(7, 66, 0, 0, 32, 1, 0, std::string("\x00\x05\x00\x05", 4))),
              std::string::npos);
}

// A word is built from up to two leading characters and a final one. Each leading character gives
// 6 bits, its code less 0x40, and the final one its code less '0'. So AA5 is 1 << 10 | 1 << 4 | 5
// = 0x0415. Line ends are skipped wherever they stand, but a blank counts as data.
TEST(KyoLdfc, GroupsOfCharactersMakeTheWords) {
    test::KyoSession kyo;
    struct Case {
        const char* what;
        std::string data;
        std::string bitmap;
    } cases[] = {
        {"a final alone", "5", std::string("\x00\x05", 2)},
        {"one leading character", "A5", std::string("\x00\x15", 2)},
        {"two leading characters", "AA5", std::string("\x04\x15", 2)},
        {"a line end inside a group", "A\r\n5", std::string("\x00\x15", 2)},
        {"line ends between groups", "\r\n5", std::string("\x00\x05", 2)},
        {"a blank is a leading 63", "A 5", std::string("\x07\xF5", 2)},
        {"after three leading characters the fourth is the final alone", "AAAq", std::string("\x00\x41", 2)},
        {"the largest word", "\x7f\x7f?", std::string("\xFF\xFF", 2)},
    };
    for (const Case& c : cases) {
        const std::string out = kyo.Run("!R! LDFC 1,65,1,16,0,0,0,0,0,300;" + c.data + ";EXIT;");
        EXPECT_NE(out.find(CharacterDownload(1, 65, 0, 0, 16, 1, 0, c.bitmap)), std::string::npos) << c.what;
    }
}

// ';' is also a valid final character, 0x3B - 0x30 = 11, so the converter must look at what
// follows to tell the end of the data from a value. If it decided wrongly, it would either cut a
// bitmap short or swallow the next command.
TEST(KyoLdfc, ALoneSemicolonEndsTheDataOnlyBeforeACommandWord) {
    test::KyoSession kyo;
    const std::string tail = "\r\nEXIT; and text behind it";
    // Two rows: one word read, the rest zero; the ';' ends the command.
    std::string out = kyo.Run("!R! LDFC 1,65,2,16,0,0,0,0,0,300;5;" + tail);
    // The row that got no data is filled with zeros, so the bitmap still has the size its
    // descriptor gives.
    EXPECT_NE(out.find(CharacterDownload(1, 65, 0, 0, 16, 2, 0, std::string("\x00\x05\x00\x00", 4)) + kExit +
                       " and text behind it"),
              std::string::npos);
    // A ';' with no command word behind it is the value 11.
    out = kyo.Run("!R! LDFC 1,65,2,16,0,0,0,0,0,300;5; ; EXIT;" + std::string(30, 'x'));
    EXPECT_NE(out.find(CharacterDownload(1, 65, 0, 0, 16, 2, 0, std::string("\x00\x05\x00\x0b", 4))),
              std::string::npos);
}

TEST(KyoLdfc, DataBeyondTheBitmapAreSkippedToTheSemicolon) {
    test::KyoSession kyo;
    // One row of 16 dots is full after the first 5. The sixes must reach neither the bitmap nor
    // the output, and EXIT must still be found behind them.
    const std::string out = kyo.Run("!R! LDFC 1,65,1,16,0,0,0,0,0,300;5 66666; EXIT;");
    EXPECT_NE(out.find(CharacterDownload(1, 65, 0, 0, 16, 1, 0, std::string("\x00\x05", 2)) + kExit),
              std::string::npos);
}

// 40,000 bitmap bytes of 100 a row: a first block of 31,000 bytes and a
// continuation block of 9,000, whatever the buffers the reader is given.
TEST(KyoLdfc, ALargeCharacterGoesInStripsWhateverTheBuffers) {
    test::KyoSession kyo;
    std::string data;
    // A row of 800 dots takes 50 words, so a line end stands behind each row of data.
    for (int i = 0; i < 20000; ++i) data += (i % 50 == 49) ? "5\r\n" : "5";
    const std::string input = "!R! LDFC 3,66,400,800,0,0,0,0,0,300;" + data + "; EXIT;x";
    std::string bitmap;
    for (int i = 0; i < 20000; ++i) bitmap += std::string("\x00\x05", 2);
    // 31,000 bitmap bytes and the 16 of the descriptor.
    const std::string first = E + "*c3D" + E + "*c66E" + E + "(s31016W";
    const std::string out = kyo.Run(input);
    const std::size_t at = out.find(first);
    ASSERT_NE(at, std::string::npos);
    // The descriptor bytes are passed over here; only the bitmap and what follows it are compared.
    const std::string rest = out.substr(at + first.size() + 16);
    // The continuation block counts its own two leading bytes, 04 01, so 9,000 bytes are announced
    // as 9002. EXPECT_TRUE keeps a mismatch from printing both long strings.
    EXPECT_TRUE(rest == bitmap.substr(0, 31000) + E + "(s9002W\x04\x01" + bitmap.substr(31000) + E + "*c5F" + kExit + "x");
    // These capacities are far smaller than a block, so one block is spread over many calls and
    // the state must carry the place in the data from call to call.
    for (std::uint32_t capacity : {64u, 100u, 333u}) EXPECT_TRUE(kyo.Run(input, capacity, capacity) == out) << capacity;
}

TEST(KyoLdfc, TheOutputDoesNotDependOnWhereTheBuffersEnd) {
    test::KyoSession kyo;
    // The input has blanks, line ends inside and between groups, two LDFC commands and plain text
    // around the block, so that the cuts fall inside each of these.
    const std::string input = "a!R! LDFC 9,65,3,16,0,0,0,0,0,300;\r\n AA5 A\r\n5 \x7f\x7f? ;\r\nLDFC 9,66,2,16,0,0,0,0,0,300;5"
                              "; EXIT;b";
    const std::string whole = kyo.Run(input);
    for (std::uint32_t cut = 8; cut <= input.size(); ++cut) EXPECT_EQ(kyo.Run(input, cut), whole) << cut;
    for (std::uint32_t capacity : {40u, 64u}) EXPECT_EQ(kyo.Run(input, capacity, capacity), whole) << capacity;
}

// The font's header belongs to the character that was sent with it. Defining that character again
// drops its old record, so the header must either be written anew or pass to a character that
// remains.
TEST(KyoLdfc, RedefiningTheCharacterThatHoldsTheHeader) {
    test::KyoSession kyo;
    // Alone in its font: the header goes with it and a new one is written.
    std::string out = kyo.Run("!R! LDFC 4,65,1,16,0,0,0,0,0,300;5;LDFC 4,65,1,16,0,0,0,0,0,300;5; EXIT;");
    EXPECT_NE(out.find(HeaderIntro(4), 1), std::string::npos);
    // Another character of the font is left: no new header.
    out = kyo.Run("!R! LDFC 4,65,1,16,0,0,0,0,0,300;5;LDFC 4,66,1,16,0,0,0,0,0,300;5;"
                  "LDFC 4,65,1,16,0,0,0,0,0,300;5; EXIT;");
    EXPECT_EQ(out.find(HeaderIntro(4), 1), std::string::npos);
}

TEST(KyoFontRecords, AHeaderMakesTheSelectionOfItsFont) {
    test::KyoSession kyo;
    // The session is started without data, only to have a fresh state with an empty font list.
    kyo.Start("");
    std::uint8_t* h = CreateEmptyFontHeader();
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(AddFontToFontList(h, 1000), (E + "(10U" + E + "(s0p10.00h12.00v0s0b0T").c_str());
    h[13] = 1;   // proportional
    h[64] = 2;   // 600 dots per inch: half the size
    // The weight is a signed byte: 0xFD is -3.
    h[24] = 0xFD;  // stroke weight -3
    // The typeface, low byte first: 0x1034 is 4148.
    h[25] = 0x34;
    h[26] = 0x10;
    // A proportional font has no pitch in its selection, so the h part is gone, and 12.00 points
    // have become 6.00.
    EXPECT_STREQ(AddFontToFontList(h, 1000), (E + "(10U" + E + "(s1p6.00v0s-3b4148T").c_str());
    int records = 0;
    for (const KyoFontRecord* r = kyo.Kyo().pFontList; r != nullptr; r = r->next) ++records;
    EXPECT_EQ(records, 1) << "an id stands once";
    // Id 0 and a missing header are refused with a null pointer.
    EXPECT_EQ(AddFontToFontList(h, 0), nullptr);
    EXPECT_EQ(AddFontToFontList(nullptr, 5), nullptr);
    // The header stays with the caller, which frees it; the list holds records of its own.
    ts_free(h);
}

TEST(KyoFontRecords, DafDeletesThePrinterFontsAndDelfOneRecord) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! DAF; EXIT;"), E + "*c1F" + kExit);
    const std::string defined = "!R! LDFC 5,65,1,16,0,0,0,0,0,300;5;";
    // The text behind EXIT marks where the run stops, with the lists still there to look at.
    kyo.RunUntil(defined + "DELF 6; EXIT;<end>", "<end>");
    EXPECT_NE(kyo.Kyo().pFontList, nullptr) << "DELF of another id removes nothing";
    EXPECT_NE(kyo.Kyo().pDefinedCharList, nullptr);
    kyo.RunUntil(defined + "DELF 5; EXIT;<end>", "<end>");
    EXPECT_EQ(kyo.Kyo().pFontList, nullptr);
    EXPECT_EQ(kyo.Kyo().pDefinedCharList, nullptr) << "the font's characters go with it";
}

TEST(KyoSfa, WithoutDownloadedCharactersItSetsTheSpacing) {
    test::KyoSession kyo;
    // HMI counts in 1/120 inch, so 0.1 inch is 12.
    EXPECT_EQ(kyo.RunUntil("!R! SFA 0.1; EXIT;\rABCDE", "ABCDE"), E + "&k12.00H" + kExit + "\rABCDE");
    EXPECT_FLOAT_EQ(kyo.Kyo().fFixedHMI, 12.0f);
    // The pitch is kept in characters per inch: five characters of 1/10 inch.
    EXPECT_FLOAT_EQ(kyo.Kyo().fActualFontPitch, 10.0f);
    // The carriage return puts the cursor at the left, then five characters of 72 decipoints
    // follow.
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorX, 360.0f);
    ASSERT_NE(kyo.Kyo().pFontSpacingList, nullptr);
    EXPECT_EQ(kyo.Kyo().pFontSpacingList->fontNumber, 6u);

    kyo.RunUntil("!R! SFA 0.1; SFA 0.05, 0.25, P; EXIT;<end>", "<end>");
    const KyoFontSpacing* s = kyo.Kyo().pFontSpacingList;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->next, nullptr) << "the second SFA replaces the spacing of the number";
    // 0.05 inch is 6 in 1/120 inch, and half of that is 3.
    EXPECT_FLOAT_EQ(s->hmi, 3.0f) << "P halves the width";
    // VMI counts in 1/48 inch: 0.25 x 48 = 12.
    EXPECT_FLOAT_EQ(s->vmi, 12.0f) << "a quarter inch of line spacing";
}

TEST(KyoSfa, ADownloadedFontGetsANewHeaderAndItsCharactersAgain) {
    test::KyoSession kyo;
    kyo.Start("!R! LDFC 1000,65,1,16,0,0,0,0,0,300;5;LDFC 1000,66,1,16,0,0,0,0,0,300;A5;"
              "SFA 0.1, 0.2, P, 0, 341, 0.5, I, 3, 4148, 1; EXIT;");
    // SFA works on the current font, so font 1000 is made current before the block runs; otherwise
    // SFA would only set the spacing, as in the test above.
    kyo.Kyo().iActualFontNumber = 1000;
    const std::string out = kyo.Continue();
    const std::string intro = HeaderIntro(1000);
    // The header at 0 comes from the first LDFC; the one searched for here is written by SFA.
    const std::size_t at = out.find(intro, 1);
    ASSERT_NE(at, std::string::npos);
    const std::string h = out.substr(at + intro.size(), 98);
    // 0.1 inch x 300 dots x 4 = 120. The text height and the height below are worked out the same
    // way.
    EXPECT_EQ(At16(h, 16), 120u) << "pitch 0.1 inch in quarter dots";
    EXPECT_EQ(At16(h, 32), 240u) << "text height 0.2 inch in quarter dots";
    EXPECT_EQ(h[13], 1);
    EXPECT_EQ(At16(h, 14), 341u);
    EXPECT_EQ(At16(h, 18), 600u) << "height 0.5 inch";
    EXPECT_EQ(h[23], 1);
    EXPECT_EQ(h[24], 3);
    EXPECT_EQ(static_cast<std::uint8_t>(h[25]) | static_cast<std::uint8_t>(h[26]) << 8, 4148);
    EXPECT_EQ(h[3], 1);
    const std::string after = out.substr(at + intro.size() + 98);
    // 0.5 inch is 36 points. The selection stands between the new header and the characters.
    const std::string selection = E + "(10U" + E + "(s1p36.00v1s3b4148T";
    EXPECT_EQ(after.substr(0, selection.size()), selection);
    // Every character of the font again, the newest first after the header's owner.
    EXPECT_EQ(after.substr(selection.size()),
              CharacterDownload(1000, 65, 0, 0, 16, 1, 0, std::string("\x00\x05", 2)) +
                  CharacterDownload(1000, 66, 0, 0, 16, 1, 0, std::string("\x00\x15", 2)) + kExit);
}

TEST(KyoKeptFonts, TheFileLayoutIsFixedAndOtherSizesAreRefused) {
    KyoFontRecord a, b;
    a.fontNumber = 1000;
    std::strcpy(a.selection, "sel");
    a.pitch = 10.0f;
    a.next = &b;
    b.fontNumber = 5;
    b.directionFlag = 1;
    std::memset(b.direction, 'd', sizeof b.direction);  // unterminated: cut when read
    // The image follows the next pointers, one record of fixed size for each font, and writes
    // numbers byte by byte in a set order, so the file does not depend on the layout of the struct
    // in memory.
    const std::vector<std::uint8_t> image = KeptFontsImage(&a);
    ASSERT_EQ(image.size(), 2 * kKeptFontRecordSize);
    EXPECT_EQ(image[0], 0xE8);  // little-endian
    EXPECT_EQ(image[1], 0x03);
    std::vector<KyoFontRecord> read;
    const std::string bytes(image.begin(), image.end());
    ASSERT_TRUE(ParseKeptFonts(bytes, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].fontNumber, 1000);
    EXPECT_STREQ(read[0].selection, "sel");
    EXPECT_FLOAT_EQ(read[0].pitch, 10.0f);
    EXPECT_EQ(read[1].directionFlag, 1);
    EXPECT_EQ(std::strlen(read[1].direction), 99u);
    // A length that is not a whole number of records is refused, whether bytes are lacking or left
    // over. An empty file is valid and holds no fonts.
    EXPECT_FALSE(ParseKeptFonts(bytes.substr(1), read));
    EXPECT_FALSE(ParseKeptFonts(bytes + "x", read));
    EXPECT_TRUE(ParseKeptFonts("", read));
}

TEST(KyoKeptFonts, ThePrinterNameCannotLeaveTheDirectory) {
    test::KyoSession kyo;
    AddChangeVariable(0, "#PRINTERNAME#", "../x/y", kKindVariable, 0);
    // The slashes become underscores, so the name stays one path component; the dots may stay,
    // since without a slash they lead nowhere. An empty printer name gives NULL in its place.
    const std::string name = KeptFontsFileName();
    EXPECT_TRUE(name.ends_with("/PreFonts_.._x_y.def") || name == "PreFonts_.._x_y.def") << name;
    AddChangeVariable(0, "#PRINTERNAME#", "", kKindVariable, 0);
    EXPECT_EQ(KeptFontsFileName().ends_with("PreFonts_NULL.def"), true);
}

TEST(KyoKeptFonts, AFileTheJobWritesIsReadAtOnceThoughItWasMissingJustBefore) {
    test::KyoSession kyo;
    kyo.Kyo().cStoreFonts = 1;
    // The job looks for the file first (at its start): there is none.
    ReadFontsToKeepTheminMemory();
    ASSERT_EQ(kyo.Kyo().pFontList, nullptr);
    KyoFontRecord* record = ts_create<KyoFontRecord>();
    ASSERT_NE(record, nullptr);
    record->fontNumber = 7;
    kyo.Kyo().pFontList = record;
    StoreFontsToKeepTheminMemory();
    // Empties the list, so that the record found below can only have come from the file.
    DeleteOneFontID(7);
    ASSERT_EQ(kyo.Kyo().pFontList, nullptr);
    // The next read (a RES a moment later) finds what the job wrote.
    ReadFontsToKeepTheminMemory();
    ASSERT_NE(kyo.Kyo().pFontList, nullptr);
    EXPECT_EQ(kyo.Kyo().pFontList->fontNumber, 7);
    // Without this the file would be left behind for later tests to read.
    std::remove(KeptFontsFileName().c_str());
    ReleaseAllSharedFiles();
}

// SETF n, m gives the small number n to the font m. 40 is too large for a small id, and SETF 7
// names no font, so neither leaves a record.
TEST(KyoSetf, ANumberOrADefinedFontGetsASmallId) {
    test::KyoSession kyo;
    kyo.RunUntil("!R! SETF 5, 1; SETF 40, 1; SETF 7; EXIT;<end>", "<end>");
    const KyoFontRecord* r = kyo.Kyo().pFontList;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->next, nullptr) << "only SETF 5 defines a font";
    EXPECT_EQ(r->fontNumber, 5);
    // The three parts agree: 10 characters per inch are an HMI of 120 / 10 = 12, and a VMI of 8/48
    // inch is 6 lines per inch.
    EXPECT_EQ(std::string(r->selection), E + "(sp10.00hsb4099T" + E + "&k12.00H" + E + "&l8.00C");
    EXPECT_FLOAT_EQ(r->pitch, 10.0f);
    EXPECT_EQ(r->directionFlag, 0);

    // A copy of a defined font, and a copy of itself, which keeps it.
    kyo.RunUntil("!R! SETF 5, 1; SETF 6, 5; SETF 6, 6; EXIT;<end>", "<end>");
    r = kyo.Kyo().pFontList;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fontNumber, 6);
    EXPECT_EQ(std::string(r->selection), E + "(sp10.00hsb4099T" + E + "&k12.00H" + E + "&l8.00C");
    EXPECT_FLOAT_EQ(r->pitch, 10.0f);
    EXPECT_EQ(r->directionFlag, -1);
    EXPECT_EQ(r->next->fontNumber, 5);
}

// A proportional font takes the point size as its height. A fixed one needs a pitch, worked out
// from the size: 12 points give 10.0 for Courier and 11.7 for Letter Gothic. A name that is
// unknown, unquoted or too long writes nothing, and the commands behind it still run.
TEST(KyoSfnt, APrinterFontByName) {
    test::KyoSession kyo;
    struct Case {
        const char* what;
        std::string command, expected;
    } cases[] = {
        {"proportional", "SFNT 'Helvetica', 12;", E + "(s1p0s0b24580T" + E + "(s12.0V"},
        {"fixed", "SFNT \"Courier\", 12;", E + "(s0p0s0b4099T" + E + "(s10.0H"},
        {"a name beginning with L", "SFNT 'LetterGothic', 12;", E + "(s0p0s0b4102T" + E + "(s11.7H"},
        {"with a symbol set", "SFNT 'Helvetica', 12, 0, 341;", E + "(10U" + E + "(s1p0s0b24580T" + E + "(s12.0V"},
        {"no size", "SFNT 'Helvetica';", E + "(s1p0s0b24580T"},
        {"unknown", "SFNT 'Nofont', 12;", ""},
        {"no quote", "SFNT Helvetica, 12;", ""},
        {"too long", "SFNT '" + std::string(49, 'a') + "', 12;", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kyo.Run("!R! " + c.command + " EXIT;"), c.expected + kExit) << c.what;
}

// Font number 1 on a portrait page, 17 (a landscape font, which keeps the
// page turned) on a landscape one.
TEST(KyoSfnt, ABitmapNameFollowsThePrintDirection) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! SFNT 'CourierBM12-Roman'; EXIT;"),
              E + "(sp10.00hsb4099T" + E + "&k12.00H" + E + "&l8.00C" + kExit);
    kyo.Start("!R! SFNT 'CourierBM12-Roman'; EXIT;<end>");
    // The direction is set behind Start, so that the name is looked up on a page already turned.
    kyo.Kyo().iPrintDirection = 90;
    kyo.Continue(4096, 4096, "<end>");
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 90u);
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 0) << "the selection text alone is the current font";
}

TEST(KyoSfnt, AnIdAbove999DefinesTheFont) {
    test::KyoSession kyo;
    kyo.RunUntil("!R! SFNT 'Courier', 12, 1000; EXIT;<end>", "<end>");
    const KyoFontRecord* r = kyo.Kyo().pFontList;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fontNumber, 1000);
    EXPECT_EQ(std::string(r->selection), E + "(s0p0s0b4099T" + E + "(s10.0H");
    EXPECT_FLOAT_EQ(r->pitch, 10.0f);
    // No symbol set was given; -1 marks that, and the selection has no symbol set part.
    EXPECT_EQ(r->symbolSet, -1);
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 1000);
    EXPECT_FLOAT_EQ(kyo.Kyo().fActualFontPitch, 10.0f);
}

// UNIT P makes the size count in points, so 12 is written as 12.00v.
TEST(KyoGenf, AGeneratedFontIsSelectedAndDefined) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.RunUntil("!R! UNIT P; GENF 2000, 'DYNAMIC1', 12; EXIT;<end>", "<end>"),
              E + "(8U" + E + "(s1p12.00v4s0b4148T" + kExit + "<end>");
    const KyoFontRecord* r = kyo.Kyo().pFontList;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fontNumber, 2000);
    EXPECT_EQ(r->directionFlag, 0);
    // 277 is the symbol set 8U: 8 x 32 + 'U' - 64.
    EXPECT_EQ(r->symbolSet, 277);
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 2000);
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 0u);

    // Landscape: the record turns the page; no direction text is written.
    EXPECT_EQ(kyo.RunUntil("!R! UNIT P; GENF 2001, 'dynamic2', 10, 0, 0, 0, 1.5, 2, 3, 0, 0; EXIT;<end>", "<end>"),
              E + "(8U" + E + "(s1p15.00v0s0b4101T" + kExit + "<end>");
    r = kyo.Kyo().pFontList;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->directionFlag, 1);
    EXPECT_FLOAT_EQ(r->widthFactor, 1.5f);
    EXPECT_FLOAT_EQ(r->secondFactor, 2.0f);
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 90u);
}

}  // namespace
}  // namespace qor
