// Whole runs of the built qor with positioned-text items: jobs that set their
// text in soft fonts they download themselves, whose character codes the
// "driver" assigned freely, so that the words the pages show are not in the
// job's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
// The page-break marker as the pre-parser writes it into the held job.
const std::string kPageEnd = E + "&fS" + E + "&a20000H" + E + ")s-1985Z" + E + "&f1S" + "\f";

// A soft font that shows the characters of `shows`: the code 65 + i draws
// shows[i]. TrueType glyph index g draws the character g + 29 (the standard
// order of the first glyphs: 3 the blank, 36 'A').
struct SoftFont {
    int id;
    std::string shows;

    std::string Download() const {
        std::string header(72, '\0');
        header[1] = 72;
        header[2] = 15;
        header[3] = 2;
        header[37] = 32;
        header[39] = static_cast<char>(255);
        header.replace(48, 16, "DriverFont      ");
        std::string job = E + "*c" + std::to_string(id) + "D" + E + ")s72W" + header;
        for (std::size_t i = 0; i < shows.size(); ++i) {
            const int glyph = static_cast<unsigned char>(shows[i]) - 29;
            const std::string character{'\x0f', '\x00', '\x02', '\x0f', '\x00', '\x04',
                                        static_cast<char>(glyph >> 8), static_cast<char>(glyph & 0xFF), 'g', 'd'};
            job += E + "*c" + std::to_string(65 + i) + "E" + E + "(s10W" + character;
        }
        return job;
    }
    // The bytes that show the text in this font (selected first).
    std::string Text(const std::string& text) const {
        std::string bytes = E + "(" + std::to_string(id) + "X";
        for (char c : text) bytes += static_cast<char>(65 + shows.find(c));
        return bytes;
    }
};

const SoftFont kFont5{5, "INVOCE 0123456789TALPG"};
const SoftFont kFont6{6, "OTALPGE 0123456789INVC"};

const std::string kGlobal = "[GLOBAL]\nPREPARSING=ON\nQOR_SEARCHCOMMANDINDATASTREAM=OFF\n";

struct Conversion {
    ProcessResult process;
    std::string output;
    std::string log;
};

// workingDirectory false: without one, an output written with printing off stays.
Conversion Convert(const std::string& job, const std::string& ini, bool workingDirectory = true) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), ini);
    Conversion r;
    std::vector<std::string> args{"in.prn", "out.prn", "-C" + dir.file("qor.ini")};
    if (workingDirectory) args.push_back("-D" + dir.path() + "/");
    r.process = RunQor(args, dir.path());
    r.output = ReadFile(dir.file("out.prn"));
    r.log = ReadFile(dir.file("log_file.txt"));
    return r;
}

// The job as printed: the filter takes the page-break markers out.
std::string Printed(std::string job) {
    const std::string marker = E + ")s-1985Z";
    for (std::size_t at = job.find(marker); at != std::string::npos; at = job.find(marker, at))
        job.erase(at, marker.size());
    return job;
}

// Page one holds the invoice number, page two the total, in two fonts.
std::string Invoice() {
    return kFont5.Download() + kFont6.Download() + kFont5.Text("INVOICE 4711") + E + "&a300H" + kPageEnd +
           kFont6.Text("TO") + E + "&a120h40V" + kFont5.Text("TAL 99") + kPageEnd;
}

TEST(PositionedTextE2E, ATriggerItemIsFoundAcrossFontsAndPages) {
    const Conversion r = Convert(Invoice(), kGlobal + "LOG_MODE=50\n[T]\nTRIGGER_TEXT_NEW=total\n");
    EXPECT_EQ(r.process.exitCode, 0);
    EXPECT_NE(r.log.find("One Trigger_Windows_New item 'TOTAL' found"), std::string::npos);
    EXPECT_TRUE(r.output == Printed(Invoice()));
    // A WINDOWS item keeps its case: nothing shows "total".
    const Conversion windows = Convert(Invoice(), kGlobal + "LOG_MODE=50\n[T]\nTRIGGER_WINDOWS_NEW=total\n");
    EXPECT_EQ(windows.log.find("One Trigger_Windows_New item"), std::string::npos);
}

// A section whose positioned-text item the pages show is read as
// configuration: here it gives the job a command that selects tray 3.
TEST(PositionedTextE2E, ASectionWhoseTextThePagesShowIsMadeActive) {
    const std::string section = "QOR_COMMAND=C1A3;\n";
    const Conversion shown = Convert(Invoice(), kGlobal + "[T]\nTRIGGER_TEXT_NEW=total\n" + section);
    EXPECT_EQ(shown.process.exitCode, 0);
    EXPECT_NE(shown.output.find(E + "&l3A"), std::string::npos);
    const Conversion absent = Convert(Invoice(), kGlobal + "[T]\nTRIGGER_TEXT_NEW=subtotal\n" + section);
    EXPECT_EQ(absent.process.exitCode, 0);
    EXPECT_TRUE(absent.output == Printed(Invoice()));
}

TEST(PositionedTextE2E, AStoredWordIsUsedByALaterHit) {
    const Conversion r = Convert(Invoice(), kGlobal +
                                         "[NUMBER]\nSEARCH_TEXT_NEW=invoice\nSTORENEXTWORDTOVARIABLE=#INVNO#\n"
                                         "[TOTAL]\nSEARCH_TEXT_NEW=total\nADD_BINARY=\\x1B(s3T(#INVNO#)\n");
    EXPECT_EQ(r.process.exitCode, 0);
    // The bytes go right behind the last letter of the hit.
    std::string expected = Printed(Invoice());
    const std::string total = kFont5.Text("TAL 99");
    expected.insert(expected.find(total) + 4 + 3, E + "(s3T(4711)");
    EXPECT_TRUE(r.output == expected);
}

TEST(PositionedTextE2E, ATextGoesOnTheEndOfTheNextPage) {
    const Conversion r = Convert(Invoice(), kGlobal + "[NUMBER]\nSEARCH_TEXT_NEW=invoice\n"
                                               "INSERTONRELATIVEPAGENUM=1;(copy)\n");
    EXPECT_EQ(r.process.exitCode, 0);
    // The hit is on page one; the text takes the place of page two's marker.
    std::string expected = Invoice();
    const std::string marker = E + ")s-1985Z";
    expected.replace(expected.find(marker, expected.find(marker) + 1), marker.size(), "(copy)");
    EXPECT_TRUE(r.output == Printed(expected));
}

TEST(PositionedTextE2E, TheListingOfTheShownTextStaysOutOfTheJobOnStandardOutput) {
    const std::string ini = kGlobal + "SHOW_NEW_TEXT=ON\n[S]\nSEARCH_TEXT_NEW=total\n";
    TempDir dir;
    WriteFile(dir.file("in.prn"), Invoice());
    WriteFile(dir.file("qor.ini"), ini);
    const ProcessResult toStdout = RunQor({"in.prn", "STDOUT", "-C" + dir.file("qor.ini")}, dir.path());
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_TRUE(toStdout.out == Printed(Invoice()));
    EXPECT_NE(toStdout.err.find("INVOICE 4711"), std::string::npos);
    EXPECT_NE(toStdout.err.find("TOTAL 99"), std::string::npos);
    // Written into a file, the job leaves standard output to the listing.
    const ProcessResult toFile = RunQor({"in.prn", "out.prn", "-C" + dir.file("qor.ini")}, dir.path());
    EXPECT_TRUE(ReadFile(dir.file("out.prn")) == Printed(Invoice()));
    EXPECT_NE(toFile.out.find("INVOICE 4711"), std::string::npos);
}

TEST(PositionedTextE2E, WithPrintingOffTheListingIsTheOutput) {
    const Conversion r = Convert(Invoice(), kGlobal + "SHOW_NEW_TEXT=ON\nNOPRINTING=ON\nPRINTONLYASCII=ON\n"
                                               "[S]\nSEARCH_TEXT_NEW=total\n",
                                false);
    EXPECT_EQ(r.process.exitCode, 0);
    const std::string first = "INVOICE 4711\f";
    EXPECT_EQ(r.output.substr(0, first.size()), first);
    EXPECT_NE(r.output.find("SECOND OUTPUT: Same as first method, but with position sequences:"), std::string::npos);
    EXPECT_NE(r.output.find("INVOICE 4711" + E + "&a300H"), std::string::npos);
    EXPECT_NE(r.output.find("THIRD OUTPUT: All text which can be found with the BINARY or(!) WINDOWS method:"),
              std::string::npos);
}

}  // namespace
}  // namespace qor::test
