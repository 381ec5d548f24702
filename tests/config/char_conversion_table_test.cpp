// The character conversion table of CHARCONVERTIONFILE.
#include "config/char_conversion_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "io/config_block_stage.h"
#include "io/io_fields.h"
#include "support/key_test_support.h"

namespace qor {

namespace {

using test::KeyReading;

// The entries as "input=output" with bytes above 126 or below 32 as hex.
std::string Entries() {
    std::string out;
    // A table that was never built reads as "(no table)", which keeps it apart from a table
    // without entries, which gives an empty string.
    if (ConfigParse().CharConvertion == nullptr) return "(no table)";
    // The length is passed along because an entry may hold a zero byte: the output 0x00 with
    // length 1 shows as "<00>" instead of ending the text.
    auto text = [](const std::uint8_t* b, std::uint32_t n) {
        std::string s;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (b[i] < 32 || b[i] > 126) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%02X>", b[i]);
                s += hex;
            } else {
                s += static_cast<char>(b[i]);
            }
        }
        return s;
    };
    // Follows the links of the list, so the expected strings check the order of the entries as
    // well as their content.
    for (const CharConvertionEntry* e = ConfigParse().CharConvertion->Entries; e != nullptr; e = e->Next)
        out += text(e->Input, e->InputLength) + "=" + text(e->Output, e->OutputLength) + ";";
    return out;
}

// The doubled backslashes put the four characters \x1B into the file, and the reader has to turn
// them into an ESC. The blanks and the CR behind the table's heading check that they do not hide
// the section.
std::string Table(const std::string& lines) {
    return "[GLOBAL]\nCC_ENABLEVALUE=5\nCC_SELECTIONSEQUENCE=\\x1B(#SET#\nCC_DESELECTIONSEQUENCE=\\x1B(8U\n"
           "[Convertion Table]  \r\n" + lines;
}

}  // namespace

// An entry's place depends on its bytes and on what was read before: AC comes after AB in the file
// but goes right behind A, which gives A, AC, AB. As a signed byte 0xE4 is -28, so it sorts before
// A (65). Five bytes are too many on either side, as ABCDE and 12345 show.
TEST(CharConvertionTable, OrderAndFirstOneWins) {
    struct Case {
        const char* lines;
        const char* expected;
    } cases[] = {
        {"A=1\nAB=2\nA=3\n", "A=1;AB=2;"},                        // a second A is dropped
        {"AB=2\nA=1\nAC=3\n", "A=1;AC=3;AB=2;"},                 // a longer input goes right behind the short one
        {"B=b\nA=a\n\\xE4=ae\n", "<E4>=ae;A=a;B=b;"},           // ordered as signed bytes: 0xE4 first
        {"A = B\n", "A= B;"},                                    // trailing blanks go, leading ones stay
        {"\\x41\\x42=\\x00\r\n", "AB=<00>;"},
        {"ABCDE=1\nA=12345\nno equal sign\n=x\nx=\nC=c\n", "C=c;"},  // too long, or a side missing
    };
    for (const Case& c : cases) {
        // A new reading for each case, because a table once built stays for its cycle and would
        // keep the next file out.
        KeyReading k;
        const std::string file = k.Dir().file("conv.txt");
        test::WriteFile(file, Table(c.lines));
        k.Global("CHARCONVERTIONFILE=" + file);
        EXPECT_EQ(Entries(), c.expected) << c.lines;
    }
}

// CC_ENABLEVALUE=9 stands under [Other] and must not count; the 5 under [GLOBAL] does. The
// variable #SET# is replaced inside the sequence, so ESC(#SET# becomes ESC(10U.
TEST(CharConvertionTable, GlobalValuesOfTheFile) {
    KeyReading k;
    AddChangeVariable(0, "#SET#", "10U", kKindVariable, 0);
    const std::string file = k.Dir().file("conv.txt");
    test::WriteFile(file, "; comment\n[Other]\nCC_ENABLEVALUE=9\n" + Table("A=B\n"));
    k.Global("CHARCONVERTIONFILE=" + file);
    ASSERT_NE(ConfigParse().CharConvertion, nullptr);
    const CharConvertionTable& t = *ConfigParse().CharConvertion;
    EXPECT_EQ(t.EnableValue, 5);
    EXPECT_EQ(t.State, 0);
    EXPECT_EQ(std::string(t.SelectionSequence), "\x1b(10U");
    EXPECT_EQ(std::string(t.DeselectionSequence), "\x1b(8U");
    EXPECT_EQ(Entries(), "A=B;");
}

TEST(CharConvertionTable, BuiltOncePerCycleAndOnlyWithAnEnableValue) {
    KeyReading k;
    const std::string off = k.Dir().file("off.txt");
    const std::string first = k.Dir().file("first.txt");
    const std::string second = k.Dir().file("second.txt");
    test::WriteFile(off, "[GLOBAL]\nCC_ENABLEVALUE=0\n[Convertion Table]\nX=Y\n");
    test::WriteFile(first, Table("A=1\n"));
    test::WriteFile(second, Table("B=2\n"));
    k.Ini("[A]\nCHARCONVERTIONFILE=" + off + "\n[B]\nCHARCONVERTIONFILE=" + first + "\n[C]\nCHARCONVERTIONFILE=" +
          second + "\n");
    k.Read({"A"});
    EXPECT_EQ(Entries(), "(no table)");
    // Both sections name a usable file; the table of B is built first, so the one named by C adds
    // nothing.
    k.Read({"B", "C"});
    EXPECT_EQ(Entries(), "A=1;");
}

TEST(CharConvertionTable, LinesTooLongForAnEntryAreSkippedWithALogLine) {
    KeyReading k;
    const std::string file = k.Dir().file("conv.txt");
    // The middle line has 300 + 2 = 302 characters. It stands between two short ones, so that B=2
    // shows that reading goes on behind it.
    test::WriteFile(file, Table("A=1\n" + std::string(300, 'x') + "=1\nB=2\n"));
    k.Global("CHARCONVERTIONFILE=" + file);
    EXPECT_EQ(Entries(), "A=1;B=2;");  // the long line leaves no pieces behind
    EXPECT_NE(k.Log().find("Char convertion line longer than 254 characters skipped"), std::string::npos);
}

// The conversion file is read without the INI handler: a configuration block
// of the job that the handler holds keeps every key after the file's.
TEST(CharConvertionTable, ReadingTheFileKeepsTheBlockOfTheJob) {
    KeyReading k;
    const std::string file = k.Dir().file("conv.txt");
    test::WriteFile(file, Table("A=1\n"));
    // Trusted, so that the block may name the file.
    Command_FileName = k.Ini("[GLOBAL]\nTRUST_JOB_CONFIGURATION=ON\n").c_str();
    std::string data = "\x1b%-12345X[GLOBAL]\r\nCHARCONVERTIONFILE=" + file +
                       "\r\nKILLJOB=ON\r\nQOR_MAX_HEAP=5000\r\n\x1b%-12345X";
    // The data length is also given as the buffer size, since the string has no further room. The
    // last argument 1 marks a block met in the job, which is why the trust switch above is needed.
    ReadIniFiletoMemory(reinterpret_cast<std::uint8_t*>(data.data()), static_cast<std::uint32_t>(data.size()),
                        static_cast<std::uint32_t>(data.size()), 1);
    EXPECT_EQ(Entries(), "A=1;");
    EXPECT_EQ(BaseParse().QOR_MAX_HEAP, 5000u);  // read after CHARCONVERTIONFILE, in the same group
    EXPECT_EQ(IoCommands().KILLJOB, 1);
}

TEST(CharConvertionTable, AJobValueInTheFileNameCannotLeaveTheDirectory) {
    KeyReading k;
    AddChangeVariableMarked(0, "#DOC#", "../conv", kKindVariable, 0, true);
    // This is the only conversion file written, so the entry A=1 shows that "../conv" reached the
    // file name as "__conv" and stayed in the directory.
    test::WriteFile(k.Dir().file("__conv.txt"), Table("A=1\n"));
    k.Global("CHARCONVERTIONFILE=" + k.Dir().file("#DOC#.txt"));
    EXPECT_EQ(Entries(), "A=1;");
}

TEST(CharConvertionTable, TheTableIsFreedAtTheEndOfTheCycle) {
    // Taken before the reading exists and compared after the inner scope has destroyed it, so
    // whatever the cycle allocated must be released by then.
    const std::uint64_t before = TotalNeededHeap;
    {
        KeyReading k;
        const std::string file = k.Dir().file("conv.txt");
        test::WriteFile(file, Table("A=1\nB=2\n"));
        k.Global("CHARCONVERTIONFILE=" + file);
        // Without a table the comparison of the totals would prove nothing about freeing one.
        ASSERT_NE(ConfigParse().CharConvertion, nullptr);
    }
    EXPECT_EQ(TotalNeededHeap, before);
}

}  // namespace qor
