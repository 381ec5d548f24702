// Runs every example of examples/README.md with the built qor, from the
// repository root as the README says, with the README's /tmp/qor-wd/ and
// /tmp/out.pcl replaced by a temporary directory, and checks what each
// example is there to show.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string Root = QOR_SOURCE_DIR;
const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";

// The names the README uses; the test puts its own directory in their place.
const std::string ReadmeWd = "/tmp/qor-wd/";
const std::string ReadmeOut = "/tmp/out.pcl";

std::string Job(const std::string& name) { return ReadFile(Root + "/examples/jobs/" + name); }

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The page numbers of the "Page N of 4" texts, in the order they stand in the
// output.
std::vector<int> PageOrder(const std::string& output) {
    std::vector<int> pages;
    for (std::size_t at = output.find("Page "); at != std::string::npos; at = output.find("Page ", at + 1)) {
        if (at + 11 <= output.size() && output.compare(at + 6, 5, " of 4") == 0) pages.push_back(output[at + 5] - '0');
    }
    return pages;
}

// What a PCL stream prints, page by page: the text outside escape sequences
// (and the data they carry), PJL lines and HP-GL/2, without CR and LF; a page
// ends at a form feed outside them. An ESC that begins no well-formed
// sequence prints as "<broken sequence>", so a sequence cut in two shows
// (its tail would print as text).
std::vector<std::string> PrintedPages(const std::string& pcl) {
    std::vector<std::string> pages(1);
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto value = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; };
    bool hpgl = false;
    std::size_t i = 0;
    while (i < pcl.size()) {
        const char c = pcl[i];
        if (c != E[0]) {
            if (hpgl) {
                // HP-GL/2 runs up to ESC % # A.
            } else if (c == '\f') {
                pages.emplace_back();
            } else if (c != '\r' && c != '\n') {
                pages.back() += c;
            }
            ++i;
            continue;
        }
        const char group = i + 1 < pcl.size() ? pcl[i + 1] : '\0';
        if (std::string("E=9YZ").find(group) != std::string::npos && group != '\0') {
            i += 2;
            continue;
        }
        if (group == '\0' || std::string("%&()*").find(group) == std::string::npos) {
            pages.back() += "<broken sequence>";
            ++i;
            continue;
        }
        std::size_t j = i + 2;
        if (group != '%' && j < pcl.size() && lower(pcl[j])) ++j;  // the parameter character
        bool broken = false;
        for (;;) {
            const std::size_t digits = j;
            while (j < pcl.size() && value(pcl[j])) ++j;
            if (j >= pcl.size() || !(lower(pcl[j]) || upper(pcl[j]) || pcl[j] == '@')) {
                broken = true;
                break;
            }
            const char letter = pcl[j++];
            const long count = std::atol(pcl.substr(digits, j - 1 - digits).c_str());
            if (group == '%' && (letter == 'B' || letter == 'b')) hpgl = true;
            if (group == '%' && letter == 'A') hpgl = false;
            if (group == '%' && letter == 'X') {
                // A UEL: the PJL lines behind it print nothing.
                while (pcl.compare(j, 4, "@PJL") == 0) {
                    const std::size_t lf = pcl.find('\n', j);
                    j = lf == std::string::npos ? pcl.size() : lf + 1;
                }
            }
            if ((letter == 'W' || letter == 'w') && group != '%') j += static_cast<std::size_t>(count);
            if (!lower(letter)) break;
        }
        if (broken) pages.back() += "<broken sequence>";
        i = broken ? i + 1 : j;
    }
    return pages;
}

// The output without the time-stamp comment the program writes behind each
// UEL, which differs from one second to the next.
std::string WithoutTimeStamps(std::string output) {
    const std::string at = "@PJL COMMENT \"at ";
    for (std::size_t p = output.find(at); p != std::string::npos; p = output.find(at, p)) {
        output.erase(p, output.find('\n', p) + 1 - p);
    }
    return output;
}

// The value of the first PJL JOB line's START.
int PjlStart(const std::string& output) {
    const std::size_t at = output.find("START=");
    if (at == std::string::npos || output.find("@PJL JOB") > at) return -1;
    return std::atoi(output.c_str() + at + 6);
}

// The raster rows of a PCL stream, decoded: ESC * b # M sets the method (0,
// 1 and 2 are decoded), ESC * b # W carries a row, ESC * b # Y skips rows
// (counted as empty rows). Parameters may be combined (ESC * b 2 m 10 W).
std::vector<std::string> RasterRows(const std::string& pcl) {
    std::vector<std::string> rows;
    int method = 0;
    std::size_t at = 0;
    while ((at = pcl.find(E + "*b", at)) != std::string::npos) {
        at += 3;
        for (;;) {
            std::size_t end = at;
            while (end < pcl.size() && (std::isdigit(static_cast<unsigned char>(pcl[end])) || pcl[end] == '.' ||
                                        pcl[end] == '+' || pcl[end] == '-'))
                ++end;
            if (end >= pcl.size()) return rows;
            const long value = std::atol(pcl.substr(at, end - at).c_str());
            const char letter = pcl[end];
            at = end + 1;
            const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
            if (upper == 'M') method = static_cast<int>(value);
            if (upper == 'Y')
                for (long i = 0; i < value; ++i) rows.emplace_back();
            if (upper == 'W') {
                const std::string data = pcl.substr(at, static_cast<std::size_t>(value));
                at += data.size();
                std::string row;
                if (method == 0) row = data;
                for (std::size_t i = 0; method == 1 && i + 1 < data.size(); i += 2)
                    row.append(static_cast<unsigned char>(data[i]) + 1u, data[i + 1]);
                for (std::size_t i = 0; method == 2 && i < data.size();) {
                    const int n = static_cast<signed char>(data[i++]);
                    if (n >= 0) {
                        row += data.substr(i, static_cast<std::size_t>(n) + 1);
                        i += static_cast<std::size_t>(n) + 1;
                    } else if (n != -128 && i < data.size()) {
                        row.append(static_cast<std::size_t>(1 - n), data[i++]);
                    }
                }
                EXPECT_LE(method, 2) << "a row in a method this reader does not decode";
                rows.push_back(row);
            }
            if (std::isupper(static_cast<unsigned char>(letter))) break;
        }
    }
    return rows;
}

// The pixel number (from 0) of the last black pixel of a row, -1 for none.
int LastBlackPixel(const std::string& row) {
    for (int i = static_cast<int>(row.size()) - 1; i >= 0; --i) {
        const auto byte = static_cast<unsigned char>(row[static_cast<std::size_t>(i)]);
        for (int bit = 0; bit < 8; ++bit)
            if (byte & (1u << bit)) return i * 8 + 7 - bit;
    }
    return -1;
}


std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t semicolon = line.find(';'); semicolon != std::string::npos; semicolon = line.find(';', start)) {
        fields.push_back(line.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// What one example run left behind.
struct ExampleRun {
    std::string input;    // the job's bytes
    std::string output;   // the output file, or standard output
    std::string wd;       // the working directory, with its '/'
};

struct Example {
    std::string name;
    std::string job;                    // under examples/jobs/
    bool standardStreams;               // STDIN STDOUT with the job on standard input
    std::string ini;                    // empty: no -C
    std::vector<std::string> switches;  // as in the README
    std::function<void(const ExampleRun&)> check;
};

// The command line as the README shows it.
std::string ReadmeCommand(const Example& e) {
    std::string command = "./qor ";
    command += e.standardStreams ? "STDIN STDOUT" : "examples/jobs/" + e.job + " " + ReadmeOut;
    if (!e.ini.empty()) command += " -C" + e.ini;
    for (const std::string& s : e.switches) command += " " + s;
    if (e.standardStreams) command += " < examples/jobs/" + e.job + " > " + ReadmeOut;
    return command;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

const std::vector<Example>& Examples() {
    static const std::vector<Example> examples = {
        {"pass-through", "letter.pcl", false, "examples/passthrough.ini", {},
         [](const ExampleRun& r) { EXPECT_TRUE(r.output == r.input) << r.output.size() << " of " << r.input.size(); }},

        {"standard streams", "letter.pcl", true, "", {},
         [](const ExampleRun& r) {
             // Converted like the same job read from a file and written to one.
             TempDir dir;
             const ProcessResult file = RunQor({"examples/jobs/letter.pcl", dir.file("out.pcl")}, Root);
             ASSERT_EQ(file.exitCode, 0);
             EXPECT_FALSE(r.output.empty());
             EXPECT_TRUE(WithoutTimeStamps(r.output) == WithoutTimeStamps(ReadFile(dir.file("out.pcl"))));
         }},

        {"archive split at every page", "letter.pcl", false, "examples/archive-split.ini", {"-D" + ReadmeWd},
         [](const ExampleRun& r) {
             // One part for each of the 4 pages, in page order, each ending
             // with its form feed; what follows the last form feed (the
             // job's end) prints no page.
             std::vector<std::string> parts = ListDir(r.wd + "archive");
             std::sort(parts.begin(), parts.end());
             ASSERT_GE(parts.size(), 4u);
             EXPECT_LE(parts.size(), 5u);
             for (std::size_t i = 0; i < parts.size(); ++i) {
                 const std::string part = ReadFile(r.wd + "archive/" + parts[i]);
                 if (i < 4) {
                     EXPECT_EQ(PageOrder(part), std::vector<int>{static_cast<int>(i) + 1}) << parts[i];
                     EXPECT_EQ(Count(part, "\f"), 1u) << parts[i];
                     EXPECT_EQ(part.back(), '\f') << parts[i];
                 } else {
                     EXPECT_EQ(Count(part, "\f"), 0u) << parts[i];
                     EXPECT_TRUE(PageOrder(part).empty()) << parts[i];
                 }
             }
             // The output file itself is not cut.
             EXPECT_EQ(PageOrder(r.output), (std::vector<int>{1, 2, 3, 4}));
         }},

        {"raster at half size", "raster.pcl", false, "examples/raster-half.ini", {},
         [](const ExampleRun& r) {
             // Every second row is dropped.
             const std::size_t rows = RasterRows(r.input).size();
             ASSERT_EQ(rows, 64u);
             EXPECT_EQ(RasterRows(r.output).size(), rows / 2);
         }},

        {"character conversion table", "umlauts.pcl", false, "examples/umlauts.ini", {"-D" + ReadmeWd},
         [](const ExampleRun& r) {
             // Between the switches the table's letters; the switches become
             // the table's selection and deselection; before and after them
             // the text is untouched.
             const std::string converted = E + "(0N" + E + "&a3R" + E +
                                           "&a5CWith the table:   Gr\xFC\xDF" "e aus M\xFCnchen, \xC4pfel und \xF6l." +
                                           E + "(8U";
             EXPECT_NE(r.output.find(converted), std::string::npos);
             EXPECT_NE(r.output.find("Before the table: Gr}~e aus M}nchen."), std::string::npos);
             EXPECT_NE(r.output.find("After the table:  Gr}~e aus M}nchen."), std::string::npos);
             EXPECT_EQ(r.output.find(E + "(s88Z"), std::string::npos);
             EXPECT_EQ(r.output.find(E + ")s88Z"), std::string::npos);
         }},

        {"variables", "report.pcl", false, "examples/variables.ini", {"-D" + ReadmeWd, "-P3alice"},
         [](const ExampleRun& r) {
             // The job, then the footer made of #CUSTOMER# and #USERNAME#, the
             // missing form feed and a reset; the archive named by the same
             // variables holds the output.
             EXPECT_TRUE(r.output == r.input + E + "&a60R" + E + "&a5CPrinted for ACME by alice\f" + E + "E");
             EXPECT_EQ(ListDir(r.wd + "archive"), std::vector<std::string>{"ACME_alice.pcl"});
             EXPECT_TRUE(ReadFile(r.wd + "archive/ACME_alice.pcl") == r.output);
         }},

        {"reverse printing", "letter.pcl", false, "examples/reverse.ini", {},
         [](const ExampleRun& r) {
             // The printer starts at the job's last page; the earlier pages
             // follow the job, last to first, each printing what it printed
             // in the job (no sequence of it broken into text).
             EXPECT_EQ(PjlStart(r.output), 4);
             EXPECT_EQ(PageOrder(r.output), (std::vector<int>{1, 2, 3, 4, 3, 2, 1}));
             const std::vector<std::string> p = PrintedPages(r.input);
             ASSERT_EQ(p.size(), 5u);
             EXPECT_EQ(PrintedPages(r.output), (std::vector<std::string>{p[0], p[1], p[2], p[3], p[2], p[1], p[0], ""}));
         }},

        {"booklet", "letter.pcl", false, "examples/booklet.ini", {},
         [](const ExampleRun& r) {
             // The printer starts behind the job's 4 pages, at the booklet's
             // two sides: pages 4 and 1, then 2 and 3, each side ending in one
             // form feed, the second page of a side moved by BOOKLET_XMOVE.
             EXPECT_EQ(PjlStart(r.output), 5);
             EXPECT_EQ(PageOrder(r.output), (std::vector<int>{1, 2, 3, 4, 4, 1, 2, 3}));
             const std::size_t sides = r.output.find("Page 4 of 4", r.output.find("Page 4 of 4") + 1);
             ASSERT_NE(sides, std::string::npos);
             EXPECT_EQ(Count(r.output.substr(sides), "\f"), 2u);
             EXPECT_EQ(Count(r.output.substr(sides), E + "&l-2100z0U"), 1u);
             EXPECT_EQ(Count(r.output.substr(sides), E + "&l2100z0U"), 1u);
             // Each side prints what its two pages printed in the job.
             const std::vector<std::string> p = PrintedPages(r.input);
             ASSERT_EQ(p.size(), 5u);
             EXPECT_EQ(PrintedPages(r.output), (std::vector<std::string>{p[0], p[1], p[2], p[3], p[3] + p[0], p[1] + p[2], ""}));
         }},

        {"even page count", "statement.pcl", false, "examples/even-pages.ini", {},
         [](const ExampleRun& r) {
             // The statement's three pages each end with a form feed: the
             // count is odd, so one form feed, a blank fourth page, is added
             // at the end; nothing else changes (the job has no PJL to
             // rewrite).
             ASSERT_EQ(Count(r.input, "\f"), 3u);
             ASSERT_EQ(r.input.back(), '\f');
             EXPECT_EQ(Count(r.output, "\f"), 4u);
             EXPECT_TRUE(r.output == r.input + "\f");
         }},

        {"barcodes from a barcode typeface", "label.pcl", false, "", {},
         [](const ExampleRun& r) {
             // The parcel number in the barcode typeface is gone as text and
             // stands as bars; the Courier line that repeats it is unchanged.
             ASSERT_NE(r.input.find("24670TQOR-1234"), std::string::npos);
             EXPECT_EQ(r.output.find("24670T"), std::string::npos);
             EXPECT_EQ(Count(r.output, "QOR-1234"), 1u);
             EXPECT_NE(r.output.find("Parcel number QOR-1234"), std::string::npos);
             EXPECT_NE(r.output.find(E + "*c4.8h240vP"), std::string::npos);
             EXPECT_NE(r.output.find(E + "*c9.6h240vP"), std::string::npos);
             if (FindTool("ZXingReader").empty()) return;
             TempDir dir;
             const SymbolReadings read = ReadPclSymbol(r.output, dir.file("label.pgm"));
             ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output;
             EXPECT_EQ(read.zxing.symbols.front().text, "QOR-1234");
         }},

        {"search and replace", "report.pcl", false, "examples/search-replace.ini", {},
         [](const ExampleRun& r) {
             EXPECT_EQ(Count(r.input, "Order"), 18u);
             EXPECT_TRUE(r.output == Replace(r.input, "Order", "Purchase order"));
         }},

        {"a command for the job", "statement.pcl", false, "examples/command.ini", {},
         [](const ExampleRun& r) {
             // The pages twice; each page's text comes after the tray of its
             // copy, the last tray selection in front of it.
             std::vector<std::string> pages;
             for (std::size_t at = r.output.find("Statement, page "); at != std::string::npos;
                  at = r.output.find("Statement, page ", at + 1)) {
                 const std::size_t three = r.output.rfind(E + "&l3A", at);
                 const std::size_t one = r.output.rfind(E + "&l1A", at);
                 const bool trayThree = three != std::string::npos && (one == std::string::npos || three > one);
                 ASSERT_TRUE(three != std::string::npos || one != std::string::npos);
                 pages.push_back(r.output.substr(at + 16, 1) + (trayThree ? "/3" : "/1"));
             }
             EXPECT_EQ(pages, (std::vector<std::string>{"1/3", "2/3", "3/3", "1/1", "2/1", "3/1"}));
         }},

        {"PRESCRIBE", "invoice.prn", false, "examples/prescribe.ini", {},
         [](const ExampleRun& r) {
             EXPECT_EQ(r.output.find("!R!"), std::string::npos);
             EXPECT_NE(r.output.find("Invoice 4711"), std::string::npos);
             EXPECT_NE(r.output.find(E + "%1B"), std::string::npos) << "the box in HP-GL/2";
             QOR_SKIP_WITHOUT_TOOL("zbarimg");
             // The bars, from the cursor push in front of the barcode on. (The
             // ZXingReader of Debian 12 stops on an assertion with bars this
             // tall; zbarimg reads them.)
             const std::size_t so = r.output.find('\x0e');
             ASSERT_NE(so, std::string::npos);
             const std::size_t push = r.output.rfind(E + "&fS", so);
             ASSERT_NE(push, std::string::npos);
             TempDir dir;
             const SymbolReadings read = ReadPclSymbol(r.output.substr(push), dir.file("invoice.pgm"));
             ASSERT_FALSE(read.zbar.symbols.empty()) << read.zbar.output;
             EXPECT_EQ(read.zbar.symbols.front().text, "QOR-4711");
         }},

        {"accounting", "letter.pcl", false, "examples/accounting.ini",
         {"-D" + ReadmeWd, "-P1laser1", "-P3alice", "-P4letter.doc"},
         [](const ExampleRun& r) {
             // One record: user, document, printer, the job's 4 pages, date, time.
             const std::vector<std::string> lines = Lines(ReadFile(r.wd + "accounting.txt"));
             ASSERT_EQ(lines.size(), 1u);
             const std::vector<std::string> fields = Fields(lines[0]);
             ASSERT_EQ(fields.size(), 6u) << lines[0];
             EXPECT_EQ(fields[0], "alice");
             EXPECT_EQ(fields[1], "letter.doc");
             EXPECT_EQ(fields[2], "laser1");
             EXPECT_EQ(fields[3], "4");
             EXPECT_EQ(Count(fields[4], "."), 2u) << fields[4];
             EXPECT_EQ(Count(fields[5], ":"), 2u) << fields[5];
         }},

        {"debug copies and log", "letter.pcl", false, "", {"-D" + ReadmeWd, "-O", "-G100"},
         [](const ExampleRun& r) {
             EXPECT_TRUE(ReadFile(r.wd + "in_data.prn") == r.input);
             EXPECT_TRUE(ReadFile(r.wd + "out_data.prn") == r.output);
             const std::string log = ReadFile(r.wd + "log_file.txt");
             const std::size_t start = log.find("  Start Time\n");
             EXPECT_NE(start, std::string::npos) << log;
             EXPECT_NE(log.find("  Stop Time\n", start), std::string::npos) << log;
             EXPECT_EQ(log.find("TotalNeededHeap At End"), std::string::npos);
         }},
    };
    return examples;
}

// Runs an example as the README gives it, in a directory of its own.
ExampleRun RunExample(const Example& e, const TempDir& dir) {
    const std::string wd = dir.file("wd/");
    ::mkdir(wd.c_str(), 0700);
    ::mkdir((wd + "archive").c_str(), 0700);
    ExampleRun run{Job(e.job), "", wd};
    std::vector<std::string> args;
    if (e.standardStreams) {
        args = {"STDIN", "STDOUT"};
    } else {
        args = {"examples/jobs/" + e.job, dir.file("out.pcl")};
    }
    if (!e.ini.empty()) args.push_back("-C" + e.ini);
    for (const std::string& s : e.switches) args.push_back(Replace(s, ReadmeWd, wd));
    const ProcessResult r = RunQor(args, Root, e.standardStreams ? run.input : "");
    EXPECT_EQ(r.exitCode, 0) << e.name << ": " << r.err;
    run.output = e.standardStreams ? r.out : ReadFile(dir.file("out.pcl"));
    return run;
}

TEST(ExamplesE2E, EveryReadmeExampleShowsItsFeature) {
    const std::string readme = ReadFile(Root + "/examples/README.md");
    ASSERT_FALSE(readme.empty());
    for (const Example& e : Examples()) {
        SCOPED_TRACE(e.name);
        EXPECT_NE(readme.find(ReadmeCommand(e)), std::string::npos) << "not in the README: " << ReadmeCommand(e);
        ASSERT_FALSE(Job(e.job).empty()) << e.job;
        TempDir dir;
        const ExampleRun run = RunExample(e, dir);
        e.check(run);
    }
}

TEST(ExamplesE2E, ReadmeNamesNoOtherCommand) {
    // Every command line of the README that runs qor (an indented line
    // beginning "./qor ") is one of the cases above, so none goes untried.
    std::vector<std::string> known;
    for (const Example& e : Examples()) known.push_back(ReadmeCommand(e));
    std::size_t commands = 0;
    const std::string indent = "    ./qor ";
    for (const std::string& line : Lines(ReadFile(Root + "/examples/README.md"))) {
        if (line.compare(0, indent.size(), indent) != 0) continue;
        ++commands;
        const std::string command = line.substr(4);
        EXPECT_TRUE(std::find(known.begin(), known.end(), command) != known.end()) << command;
    }
    EXPECT_EQ(commands, known.size());
}

TEST(ExamplesE2E, CommittedJobsAreTheGeneratorsOutput) {
    TempDir dir;
    const ProcessResult r = RunProcess("/usr/bin/python3", {Root + "/examples/make_jobs.py", dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> made = ListDir(dir.path());
    EXPECT_EQ(made, ListDir(Root + "/examples/jobs"));
    for (const std::string& name : made) {
        const std::string job = ReadFile(dir.file(name));
        EXPECT_TRUE(job == Job(name)) << name;
        EXPECT_LE(job.size(), 4096u) << name;
    }
}

// PCL_X_SCALING=50 leaves the raster rows half as wide. At step 2 a count
// cycle takes 99 pixels into 50 (the first group 3 into 2, then 48 pairs),
// so the 128 pixels of raster.pcl's rows become 50 + 15 (pixels 100 to 128:
// 3 into 2, then 13 pairs) = 65: every row ends by pixel 64 (counted from
// 0). Pixel 100 + j is position j + 1 of the second cycle, so the pair merged
// at position 2m (pixels 99 + 2m and 100 + 2m) is pixel 50 + m. In the bands
// whose squares end black (input rows 8 to 15, 24 to 31, ...; with every
// second row dropped, output rows 4 to 7, 12 to 15, ...) the last pixel,
// 127 | 128, is black: 64. In the others the last black square ends at pixel
// 120, merged with 119 at m = 10: 60.
TEST(ExamplesE2E, RasterRowsAreHalvedInWidthToo) {
    const auto found = std::find_if(Examples().begin(), Examples().end(),
                                    [](const Example& x) { return x.ini == "examples/raster-half.ini"; });
    ASSERT_NE(found, Examples().end());
    const Example& e = *found;
    TempDir dir;
    const ExampleRun run = RunExample(e, dir);
    const std::vector<std::string> rows = RasterRows(run.output);
    ASSERT_EQ(rows.size(), 32u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(LastBlackPixel(rows[i]), (i / 4) % 2 == 1 ? 64 : 60) << "row " << i;
}

}  // namespace
}  // namespace qor::test
