/*
 * Hands small hand-made blocks of print data to the language test and checks the code it answers
 * and what it leaves behind: job variables, fields of the parse state and the block itself. Most
 * tests go through Detect, which copies the block into a buffer with a chosen amount of spare room
 * and gives back the bytes as they stand afterwards. State lives in global records, so a
 * StateRecords object has to stand before the first call, and a test that keeps one over several
 * calls does so to see what carries over. The download-line and window functions are called
 * directly on constant data.
 */
#include "io/language_detection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::StateRecords;

const std::string E = "\x1b";
// Nine bytes long; the test that puts a UEL in front of a block counts on this length for its
// spare room.
const std::string UEL = E + "%-12345X";

// The bytes of a block as text, control bytes in hex.
std::string Shown(const std::string& bytes) {
    // The loop takes unsigned char, so a byte such as 0xE2 prints as <e2> and not as a
    // sign-extended number; the four characters and the closing zero fit in hex.
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", c);
            s += hex;
        }
    }
    return s;
}

// The result is turned into a std::string before the local buffer goes. A variable that was never
// set reads as "", which the tests below use to show that nothing was stored.
std::string Var(const char* name) {
    char out[255];
    return GetVariable(name, out, sizeof out);
}

// Runs the test on a copy of the block as the reader hands over the input's
// first block; the block afterwards is returned through 'after'.
std::int32_t Detect(const std::string& block, std::int32_t pdfPrintable = 1, std::string* after = nullptr,
                  std::uint32_t spare = 0) {
    // The test may rewrite the block in place, so it works on a copy. Length goes in as the
    // block's size and comes back as the new size, while the last argument tells the full room,
    // block plus spare. With a spare of 0 the block can shrink or stay but not grow. The buffer
    // itself is one zero byte longer than the room that is told.
    std::vector<std::uint8_t> bytes(block.begin(), block.end());
    bytes.resize(block.size() + spare + 1);
    std::uint32_t length = static_cast<std::uint32_t>(block.size());
    const std::int32_t answer =
        TestLanguage(bytes.data(), &length, 0, "test", pdfPrintable, static_cast<std::uint32_t>(block.size() + spare));
    // Taken with the length the call left, not the one passed in, so that lines removed from the
    // block or a UEL put in front show in the comparison.
    if (after != nullptr) after->assign(reinterpret_cast<const char*>(bytes.data()), length);
    return answer;
}

// Exactly n bytes with no ESC and no line end, cut in mid-word if need be: it adds length to a
// block without adding a sequence or a PJL line.
std::string Text(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "plain words of a letter ";
    s.resize(n);
    return s;
}

// Pairs of cases mark the borders: 30 bytes of plain text leave the language open and 100 make
// PCL, yet eight unknown escapes with 50 bytes of text, 106 bytes in all, leave it open again.
// PCLX must not pass for PCLXL nor PCL3GUI for PCL, so names are compared whole. After two ENTER
// LANGUAGE lines, SJLLIGHT and then POSTSCRIPT, the second one gives the answer.
TEST(TestLanguage, FirstBlocksAndTheirCodes) {
    const std::string pcl = E + "E" + E + "&l0O" + Text(60);
    std::string knownSequences;  // six known sequences without a reset
    for (const char* s : {"&l0O", "&l26A", "*t300R", "*r1A", "(10U", "&a0G"}) knownSequences += E + s;
    std::string manyEscapes;  // escapes that begin no known sequence
    for (int i = 0; i < 8; ++i) manyEscapes += E + "x12345";
    // Placed behind manyEscapes in its case, since plain text of some length would be PCL anyway
    // and hide whether the start mark was heeded.
    const std::string prescribe = "!R! RES; UNIT C; TEXT 'x'; PAGE; EXIT;";
    struct Case {
        std::string block;
        std::int32_t code;
        const char* language;  // #PRINTERLANGUAGE# afterwards ("" unchanged)
    } cases[] = {
        {UEL + "@PJL ENTER LANGUAGE = pcl\r\n" + pcl, kLangPcl, "PCL"},
        {UEL + "@PJL enter language=PCLXL\n) HP-PCL XL;2;0", kLangPclXl, "PCLXL"},
        {UEL + "@PJL ENTER LANGUAGE=PCLX\n" + pcl, kLangPjlUnknown, "UNKNOWN"},
        {UEL + "@PJL ENTER LANGUAGE=PCL3GUI\n" + pcl, kLangPcl3Gui, "PCL3GUI"},
        {UEL + "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS", kLangPostScript, "POSTSCRIPT"},
        {UEL + "@PJL ENTER LANGUAGE=SJLLIGHT\n@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS", kLangPostScript, "POSTSCRIPT"},
        {UEL + "@PJL ENTER LANGUAGE=QOR\n[GLOBAL]\nLOG_MODE=0\n", kLangConfiguration, "QOR"},
        {UEL + "@PJL ENTER LANGUAGE=FLASHSIMM\nxxxx", kLangFlashSimm, "FLASHSIMM"},
        {UEL + "@PJL ENTER LANGUAGE=HPGL2\nIN;", kLangHpgl2, "HPGL2"},
        {"@PJL ENTER LANGUAGE=PCLXL\n) HP", kLangPclXl, "PCLXL"},  // no UEL in front
        {UEL + "@PJL FSDOWNLOAD FORMAT:BINARY SIZE=2048 NAME=\"0:\\a\"\n" + std::string(40, 'b'), kLangPjlDownload,
         "FSDOWNLOAD"},
        {"%!PS-Adobe-3.0\n%%Title: x\n", kLangPostScript, "POSTSCRIPT"},
        {"%!spooler note\n%!PS-Adobe-3.0\n", kLangPostScript, "POSTSCRIPT"},
        {"%PDF-1.4\n%\xe2\xe3\n", kLangPdfTiffPrinted, ""},
        {std::string("II*\0\x08\0\0\0", 8), kLangPdfTiffPrinted, ""},
        {std::string("MM\0*\0\0\0\x08", 8), kLangPdfTiffPrinted, ""},
        {"TSD\x01\x02\x03\x04", kLangEnciphered, "ENCRYPTED STREAM"},
        {"TSECD\x01\x02", kLangCompressed, "COMPRESSED STREAM"},
        {pcl, kLangPcl, "PCL"},
        {E + "E" + UEL + "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS", kLangPostScript, "POSTSCRIPT"},
        {knownSequences + Text(45), kLangPcl, "PCL"},
        {Text(30), kLangNone, ""},
        {Text(100), kLangPcl, "PCL"},
        {manyEscapes + Text(50), kLangNone, ""},
        {std::string(2, 'x'), kLangNone, ""},
        {manyEscapes + prescribe + Text(50), kLangNone, ""},  // PRESCRIBE is not switched on
    };
    for (const Case& c : cases) {
        // New state for each case: the first code found is kept for the job, and the variable
        // would still show the language of the case before.
        StateRecords records;
        IoParse().FirstBlockReadOfJob = 1;
        EXPECT_EQ(Detect(c.block), c.code) << Shown(c.block.substr(0, 40));
        EXPECT_EQ(Var("#PRINTERLANGUAGE#"), c.language) << Shown(c.block.substr(0, 40));
    }
}

TEST(TestLanguage, SixSequencesOfTheKnownGroupsMakePcl) {
    // Six escapes of one group and letter without a reset: PCL exactly where
    // the group is "(", "&" with a letter of "abcdfklprstu", or "*" with one of
    // "bclrpostv"; otherwise more than four escapes leave the language open.
    const std::string ampersand = "abcdfklprstu";
    const std::string star = "bclrpostv";
    // One state serves all the blocks although the first PCL answer is kept in it, because the
    // returned code is judged anew for each block; only the stored one sticks.
    StateRecords records;
    for (const char group : {'&', '*', '(', '%'}) {
        for (int letter = 0; letter < 256; ++letter) {
            // An ESC in the letter's place would begin a sequence of its own, so the block would
            // no longer hold six sequences of one group and letter.
            if (letter == 0x1b) continue;
            const char c = static_cast<char>(letter);
            std::string block;
            for (int i = 0; i < 6; ++i) block += E + group + c + "12";
            block += Text(45);
            const bool known = group == '(' ||
                               (group == '&' && letter != 0 && ampersand.find(c) != std::string::npos) ||
                               (group == '*' && letter != 0 && star.find(c) != std::string::npos);
            EXPECT_EQ(Detect(block), known ? kLangPcl : kLangNone) << Shown(block.substr(0, 6));
        }
    }
}

TEST(TestLanguage, PdfAndTiffArePrintedOnlyWhenTheCallerAsks) {
    StateRecords records;
    EXPECT_EQ(Detect("%PDF-1.7\n...", 1), kLangPdfTiffPrinted);
    EXPECT_EQ(Detect("%PDF-1.7\n...", 0), kLangPdfTiff);
    // The length is given because the text holds a zero byte; built from the bare literal, the
    // string would end after "II*".
    EXPECT_EQ(Detect(std::string("II*\0abcd", 8), 0), kLangPdfTiff);
}

TEST(TestLanguage, PrescribeStartMarkCountsAsPclWhileTheEmulationIsOn) {
    StateRecords records;
    // The PRESCRIBE state has to exist before Kyo() is used to set the command character.
    ASSERT_TRUE(KyoStateMade());
    PrescribeParse().PRESCRIBE = 1;
    Kyo().cCommandChar = 'R';
    // The same eight unknown escapes leave the language open in the table above, so a PCL answer
    // here can come from the start mark alone.
    std::string manyEscapes;
    for (int i = 0; i < 8; ++i) manyEscapes += E + "x12345";
    // The mark is found behind a partial match ("!!R!").
    EXPECT_EQ(Detect(manyEscapes + "!!R! RES; EXIT;" + Text(50)), kLangPcl);
    // More than four escapes counted: the variable keeps its value.
    EXPECT_EQ(Var("#PRINTERLANGUAGE#"), "");
    // With Q as the command character "!R!" is no start mark any more. The answer falls back to
    // none although the call before found PCL in the same state.
    Kyo().cCommandChar = 'Q';
    EXPECT_EQ(Detect(manyEscapes + "!!R! RES; EXIT;" + Text(50)), kLangNone);
}

TEST(TestLanguage, TheFirstCodeIsKeptAndDownloadsSwitchToPassThrough) {
    {
        StateRecords records;
        // A start value below 16384, so that the larger read buffer set along with pass-through
        // can be seen.
        IoParse().MAX_READBUFFER = 4096;
        EXPECT_EQ(Detect(UEL + "@PJL ENTER LANGUAGE=HPGL2\nIN;"), kLangHpgl2);
        EXPECT_EQ(IoParse().JobLanguageCode, kLangHpgl2);
        EXPECT_EQ(IoParse().MAX_READBUFFER, 16384u);
        EXPECT_EQ(ConfigCommands().DataMode, kDataModePassThrough);
    }
    {
        StateRecords records;
        // The 7 stands for pages left from before; the 0 read after the PCL block shows that the
        // count was reset and not merely never set.
        AddChangeIntVariable("#ACCTOTALPAGES#", 7);
        EXPECT_EQ(Detect(Text(30)), kLangNone);
        EXPECT_EQ(IoParse().JobLanguageCode, kLangNone);  // 0 stores nothing
        // Since the open answer stored nothing, this second block can still settle the job's code.
        // The PostScript block after it is answered as such but no longer changes the stored code.
        EXPECT_EQ(Detect(E + "E" + Text(50)), kLangPcl);
        EXPECT_EQ(IoParse().JobLanguageCode, kLangPcl);
        EXPECT_EQ(Var("#ACCTOTALPAGES#"), "0");
        EXPECT_EQ(IoParse().AccPagesResetPending, 0);
        EXPECT_EQ(Detect("%!PS-Adobe"), kLangPostScript);
        EXPECT_EQ(IoParse().JobLanguageCode, kLangPcl);  // a later answer only reports
    }
}

TEST(TestLanguage, AProbeChangesNothing) {
    StateRecords records;
    IoParse().FirstBlockReadOfJob = 1;
    // The one field set here and in no other test of TestLanguage. Elsewhere the same HPGL2 line
    // stores its code and switches to pass-through, and a leading @PJL in a first block gets its
    // UEL; here each of these must stay away.
    IoParse().AccPagesResetPending = 3;
    const std::string block = "@PJL SET USERNAME=\"bob\"\n@PJL SET PAPER=A3\n@PJL ENTER LANGUAGE=HPGL2\nIN;";
    std::string after;
    // The 20 spare bytes are more than the nine a UEL needs, so an unchanged block is not due to a
    // lack of room.
    EXPECT_EQ(Detect(block, 1, &after, 20), kLangHpgl2);
    EXPECT_EQ(after, block);  // no UEL put in front
    EXPECT_EQ(IoParse().JobLanguageCode, kLangNone);
    EXPECT_EQ(ConfigCommands().DataMode, kDataModeNormal);
    EXPECT_EQ(Var("#PRINTERLANGUAGE#"), "");
    EXPECT_EQ(Var("#USERNAME#"), "");
    EXPECT_EQ(GetIntVariable("#VAR_PAGESIZE#"), -1);
    EXPECT_EQ(IoParse().AccPagesResetPending, 3);
}

TEST(TestLanguage, AFirstBlockStartingWithPjlGetsItsUelWhenThereIsRoom) {
    StateRecords records;
    IoParse().FirstBlockReadOfJob = 1;
    const std::string block = "@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + Text(10);
    std::string after;
    // Nine spare bytes are just the UEL's length and eight are one too few. The language is found
    // either way; only the block differs.
    EXPECT_EQ(Detect(block, 1, &after, 9), kLangPcl);
    EXPECT_EQ(after, UEL + block);
    EXPECT_EQ(Detect(block, 1, &after, 8), kLangPcl);  // no room: left as it is
    EXPECT_EQ(after, block);
}

TEST(TestLanguage, HeaderSettingsBecomeJobVariables) {
    StateRecords records;
    const std::string header = UEL +
                               "@PJL JOB NAME=\"report\"\r\n"
                               "@PJL SET ORIENTATION = LANDSCAPE\r\n"
                               "@PJL SET RESOLUTION=600\r\n"
                               "@PJL SET PAPER=A3\r\n"
                               "@PJL SET DUPLEX=ON\r\n"
                               "@PJL SET QTY=3\r\n"
                               "@PJL SET JOBATTR=\"JobAcct1=alice\"\r\n"
                               "@PJL SET JOBATTR=\"JobAcct2=PC7\"\r\n"
                               "@PJL ENTER LANGUAGE=PCL\r\n" +
                               E + "E" + Text(20);
    EXPECT_EQ(Detect(header), kLangPcl);
    EXPECT_EQ(Var("#VAR_ORIENTATION#"), "1");
    EXPECT_EQ(Var("#VAR_RESOLUTION#"), "600");
    EXPECT_EQ(Var("#VAR_PAGESIZE#"), "27");
    EXPECT_EQ(Var("#VAR_SIMPLEXDUPLEX#"), "1");
    EXPECT_EQ(IoParse().QOR_QtyFactor, 3u);
    EXPECT_EQ(Var("#USERNAME#"), "alice");
    EXPECT_TRUE(VariableIsFromOutside("#USERNAME#"));
    // JobAcct2 carries the bare name PC7, and two backslashes are put in front of it.
    EXPECT_EQ(Var("#PCNAME#"), "\\\\PC7");
    EXPECT_TRUE(VariableIsFromOutside("#PCNAME#"));

    // A later QTY does not change the factor once set; DUPLEX=OFF gives 0; a
    // PC name that starts with a backslash keeps it.
    EXPECT_EQ(Detect(UEL + "@PJL SET QTY=5\n@PJL SET DUPLEX=OFF\n@PJL SET JOBATTR=\"JobAcct2=\\\\host\"\n" + E + "E" + Text(5)),
              kLangPcl);
    EXPECT_EQ(IoParse().QOR_QtyFactor, 3u);
    // Unlike the quantity, the duplex setting follows the later header: the 1 stored above becomes
    // 0.
    EXPECT_EQ(Var("#VAR_SIMPLEXDUPLEX#"), "0");
    EXPECT_EQ(Var("#PCNAME#"), "\\\\host");
}

TEST(TestLanguage, PaperAndOrientationTables) {
    // One state for all lines is enough, as successive values of the same variable differ (26, 25,
    // 2, 3 for the paper): a line that was not understood would leave the former value and fail.
    StateRecords records;
    struct Case {
        const char* line;
        const char* variable;
        const char* value;
    } cases[] = {
        {"@PJL SET PAPER=A4\n", "#VAR_PAGESIZE#", "26"},         {"@PJL SET PAPER=a5\n", "#VAR_PAGESIZE#", "25"},
        {"@PJL SET PAPER=LETTER\n", "#VAR_PAGESIZE#", "2"},      {"@PJL SET PAPER=LEGAL\n", "#VAR_PAGESIZE#", "3"},
        {"@PJL SET ORIENTATION=PORTRAIT\n", "#VAR_ORIENTATION#", "0"},
        {"@PJL SET ORIENTATION=REVERSELANDSCAPE\n", "#VAR_ORIENTATION#", "3"},
        {"@PJL SET ORIENTATION=REVERSEPORTRAIT\n", "#VAR_ORIENTATION#", "2"},
    };
    for (const Case& c : cases) {
        Detect(UEL + c.line + E + "E" + Text(5));
        EXPECT_EQ(Var(c.variable), c.value) << c.line;
    }
}

// What decides is the mark on the stored name. A name that came from a job is marked as from
// outside and may be replaced by a later job's; one set without the mark stays, whether the job
// names its user by USERNAME or by JobAcct1.
TEST(TestLanguage, TheJobsUserNameGivesWayToTheSpoolersName) {
    const std::string job = UEL + "@PJL SET USERNAME=\"mallory\"\n" + E + "E";
    {
        StateRecords records;  // no -P3: the job's name is taken, marked
        Detect(job);
        EXPECT_EQ(Var("#USERNAME#"), "mallory");
        EXPECT_TRUE(VariableIsFromOutside("#USERNAME#"));
        Detect(UEL + "@PJL SET HOSTLOGINNAME=\"eve\"\n" + E + "E");  // a later job's name replaces it
        EXPECT_EQ(Var("#USERNAME#"), "eve");
    }
    {
        StateRecords records;  // -P3alice
        AddChangeVariableMarked(0, "#USERNAME#", "alice", kKindVariable, 0, false);
        Detect(job);
        Detect(UEL + "@PJL SET JOBATTR=\"JobAcct1=mallory\"\n" + E + "E");
        EXPECT_EQ(Var("#USERNAME#"), "alice");
        EXPECT_FALSE(VariableIsFromOutside("#USERNAME#"));
    }
}

// Three kinds of answer: the byte count for a download line, 0 for a line that is no download, and
// -1 for a download whose size or line end cannot be found. A count beyond 32 bits stops at
// 2147483647 and does not wrap.
TEST(TestPJLDownloads, ByteCountsOfDownloadLines) {
    StateRecords records;
    struct Case {
        std::string line;
        std::int32_t answer;
    } cases[] = {
        {"FSDOWNLOAD FORMAT:BINARY SIZE=2048 NAME=\"0:\\x\"\n", 2048},
        {"fsappend format:binary size = 10 name=\"0:\\x\"\r\n", 10},
        {"UPGRADE SIZE=99\n", 99},
        {"FSDOWNLOAD NAME=\"0:\\x\"\n", -1},          // no size
        {"FSDOWNLOAD SIZE=\n", -1},                   // nothing after it
        {"FSDOWNLOAD SIZE=12", -1},                   // no line end
        {"FSDOWNLOAD " + std::string(260, 'x') + " SIZE=5\n", -1},  // line end too far
        {"FSDOWNLOAD SIZE=99999999999\n", 2147483647},  // saturated
        {"FSDIRLIST NAME=\"0:\\\"\n", 0},
        {"SET QTY=2\n", 0},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.line.data());
        EXPECT_EQ(TestPJLDownloads(data, 0, static_cast<std::uint32_t>(c.line.size()), "test"), c.answer) << c.line;
    }
    // The line's text starts at offset 6, behind "@PJL" and two spaces, while the length passed is
    // that of the whole buffer and not of the rest.
    const std::string line = "@PJL  FSDOWNLOAD SIZE=7\n";
    EXPECT_EQ(TestPJLDownloads(reinterpret_cast<const std::uint8_t*>(line.data()), 6,
                               static_cast<std::uint32_t>(line.size()), "test"),
              7);
}

TEST(TestLanguage, AnXmlTicketBecomesThreePjlLines) {
    StateRecords records;
    // The values stand in the order copies, user, file name, but the lines made from them come as
    // job name, user name, quantity. The quote in the user name turns into an underscore, as it
    // would otherwise end the quoted PJL value early.
    const std::string ticket =
        "@PJL XCPT <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "@PJL XCPT <xpif version=\"1.0\" cpss-version=\"2.07\">\n"
        "@PJL XCPT   <job-template>\n"
        "@PJL XCPT \t<copies syntax=\"integer\">3</copies>\n"
        "@PJL XCPT   </job-template>\n"
        "@PJL XCPT   <job-operation>\n"
        "@PJL XCPT     <requesting-user-name syntax=\"name\">an\"na</requesting-user-name>\n"
        "@PJL XCPT     <file-name syntax=\"name\">report.pdf</file-name>\n"
        "@PJL XCPT   </job-operation>\n"
        "@PJL XCPT </xpif>\r\n";
    const std::string before = UEL + "@PJL JOB\n" + ticket;
    const std::string after = "@PJL ENTER LANGUAGE=PCL\n" + E + "E" + Text(10);
    std::string out;
    EXPECT_EQ(Detect(before + after, 1, &out), kLangPcl);
    EXPECT_EQ(out, UEL + "@PJL JOB\n" +
                       "@PJL JOB NAME=\"report.pdf\"\n"
                       "@PJL SET USERNAME=\"an_na\"\n"
                       "@PJL SET QTY=3\n" +
                       after);

    // Without its closing line the ticket stays; with ERASEXMLHEADER off too.
    const std::string open = UEL + "@PJL XCPT <?xml version=\"1.0\"?>\n@PJL XCPT <copies>2</copies>\n" + after;
    EXPECT_EQ(Detect(open, 1, &out), kLangPcl);
    EXPECT_EQ(out, open);
    // Switched off last, since the setting stays in this state and the calls above need it on.
    IoParse().ERASEXMLHEADER = 0;
    EXPECT_EQ(Detect(before + after, 1, &out), kLangPcl);
    EXPECT_EQ(out, before + after);
}

// A value that is too long is dropped whole, not cut: neither the 17-digit count nor the 64-letter
// name leaves a line. The ticket itself is still removed, so nothing stands between the UEL and
// the ENTER LANGUAGE line.
TEST(TestLanguage, TicketValuesTooLongAreLeftOut) {
    StateRecords records;
    const std::string ticket = "@PJL XCPT <?xml version=\"1.0\"?>\n"
                               "@PJL XCPT <copies>12345678901234567</copies>\n"
                               "@PJL XCPT <copies>2</copies>\n"
                               "@PJL XCPT <requesting-user-name>" + std::string(64, 'u') +
                               "</requesting-user-name>\n"
                               "@PJL XCPT </xpif>\n";
    std::string out;
    const std::string after = "@PJL ENTER LANGUAGE=PCL\n" + E + "E";
    EXPECT_EQ(Detect(UEL + ticket + after, 1, &out), kLangPcl);
    EXPECT_EQ(out, UEL + after);  // the first copies line counts, though too long
}

// Behind a UEL the test is given the PJL lines of that UEL's header and a
// fixed number of bytes more; the header of a further UEL is not its own.
TEST(LanguageWindowAfterUel, TheHeaderLinesAndAFixedNumberOfBytesMore) {
    const std::uint32_t more = kLanguageWindowBeyondHeader;
    const std::string header = "@PJL JOB\r\n@PJL SET QTY=2\n@PJL ENTER LANGUAGE=PCL\r\n";
    // Longer than the window, so that the fixed number and not the end of the block sets the
    // limit. The short job is the opposite case: its 102 bytes behind the header must stay within
    // kLanguageWindowBeyondHeader for the expected value to hold.
    const std::string pcl = E + "E" + Text(2 * more);
    const struct {
        const char* what;
        std::string block;
        std::uint32_t window;
    } cases[] = {
        {"a header and a long job", header + pcl, static_cast<std::uint32_t>(header.size()) + more},
        {"no header", pcl, more},
        {"a short job", header + E + "E" + Text(100), static_cast<std::uint32_t>(header.size() + 102)},
        {"a line an ESC ends", "@PJL SET QTY=2" + pcl, 14 + more},
        {"a line to the end of the block", "@PJL COMMENT " + Text(3 * more), 13 + 3 * more},
        {"another UEL right behind", UEL + header + pcl, more},
        {"an empty block", "", 0},
    };
    // A line that runs to the end of the block counts as header in full, 13 bytes and the text,
    // with nothing left to add; one that an ESC cuts off counts its 14 bytes, and the fixed number
    // starts at the ESC.
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.block.data());
        EXPECT_EQ(LanguageWindowAfterUel(data, static_cast<std::uint32_t>(c.block.size())), c.window) << c.what;
    }
}

}  // namespace
}  // namespace qor
