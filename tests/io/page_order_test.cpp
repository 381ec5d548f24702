#include "io/page_order.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "io/pjl_job_header.h"
#include "pcl/pcl_fields.h"
#include "support/state_fixture.h"

namespace qor {

using test::ListDir;
using test::ReadFile;
using test::StateRecords;
using test::TempDir;
using test::WriteFile;

namespace {

const std::string kJobLine = "\x1B%-12345X@PJL JOB NAME=\"QOR_JOB\" START=1     DISPLAY=\"MY QOR JOB\"\n";
const std::string kHead = kJobLine + "@PJL ENTER LANGUAGE=PCL\n\x1B" "E";

// An output file holding a job whose pages were recorded as the job driver
// records them: WrittenBytes after each form feed.
class PageOrder : public ::testing::Test {
protected:
    StateRecords records;
    TempDir dir;
    std::string out = dir.file("out.prn");
    std::vector<std::string> pages;
    std::string job;
    std::string startValue;

    void Job(std::vector<std::string> pageTexts, const std::string& tail = "\x1B%-12345X",
             const std::string& head = kHead) {
        pages = pageTexts;
        job = head;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            pages[i] = (i == 0 ? head : "") + pages[i] + "\f";
            job += pages[i].substr(i == 0 ? head.size() : 0);
        }
        job += tail;
        WriteFile(out, job);
        int fd = ::open(out.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        BaseParse().OutputHandle = fd;
        std::uint32_t at = 0;
        for (const std::string& p : pages) {
            at += static_cast<std::uint32_t>(p.size());
            IoParse().WrittenBytes = at;
            AddPageBreaktoList();
        }
        IoParse().WrittenBytes = static_cast<std::uint32_t>(job.size());
        AddChangeIntVariable("#ACCTOTALPAGES#", static_cast<std::int32_t>(pages.size()));
        BaseCommands().OutputFileName = out.c_str();
        AddChangeVariable(0, "#OUT_QOR_FILENAME#", out.c_str(), kKindVariable, 0);
    }
    void TearDown() override {
        if (BaseParse().OutputHandle >= 0) ::close(BaseParse().OutputHandle);
        BaseParse().OutputHandle = -1;
        FreePageBreakList();
    }
    // Page k (from 1) as a reordered copy writes it: page 1 without the set-up head.
    std::string Page(std::size_t k, bool withoutFormFeed = false) {
        std::string p = pages[k - 1];
        if (k == 1 && !startValue.empty()) {
            // Page 1 is read back from the file, whose job line was patched.
            std::size_t at = p.find("START=1");
            if (at != std::string::npos) p.replace(at + 6, startValue.size(), startValue);
        }
        if (k == 1) {
            std::uint32_t head = GetDataStreamInitialisation(reinterpret_cast<const std::uint8_t*>(p.data()),
                                                             static_cast<std::uint32_t>(p.size()), '~', 0);
            p = p.substr(head);
        }
        if (withoutFormFeed) p.pop_back();
        return p;
    }
    std::string WithStart(const std::string& value) {
        startValue = value;
        std::string patched = job;
        std::size_t at = patched.find("START=1");
        patched.replace(at + 6, value.size(), value);
        return patched;
    }
    int ListLength() {
        int n = 0;
        for (FF_Pos* e = IoParse().structFF_Pos; e != nullptr; e = e->Next) ++n;
        return n;
    }
};

// While it lives, no file of the process can grow beyond the given size: a
// write past it fails (EFBIG), as on a full disk, while reads still work.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace

TEST_F(PageOrder, ReverseOrder) {
    Job({"page one text", "page two text", "page three text"});
    IoParse().REVERSE_PRINTING = 1;
    DoReversePrinting();
    const std::string head = WithStart("3");
    EXPECT_EQ(ReadFile(out), head + Page(2) + Page(1) + "\x1B%-12345X");
    EXPECT_EQ(IoParse().structFF_Pos, nullptr);
}

TEST_F(PageOrder, ReverseBySheets) {
    Job({"p1 text....", "p2 text....", "p3 text....", "p4 text...."});
    IoParse().REVERSE_PRINTING = 1;
    IoParse().REVERSE_PRINTING_DUPLEX = 1;
    DoReversePrinting();
    // The last sheet (pages 3 and 4) stays in place; the sheet of pages 1
    // and 2 follows it.
    const std::string head = WithStart("4");
    EXPECT_EQ(ReadFile(out), head + Page(1) + Page(2) + "\x1B%-12345X");
}

TEST_F(PageOrder, ReverseWritesACountOfAnyWidthIntoTheBlanks) {
    std::vector<std::string> texts;
    for (int i = 1; i <= 12; ++i) texts.push_back("page " + std::to_string(i) + " text");
    Job(texts);
    IoParse().REVERSE_PRINTING = 1;
    DoReversePrinting();
    std::string expected = WithStart("12");
    for (int k = 11; k >= 1; --k) expected += Page(static_cast<std::size_t>(k));
    EXPECT_EQ(ReadFile(out), expected + "\x1B%-12345X");

    std::string head;
    EXPECT_FALSE(PatchPjlStart(head = "START=1 X", 100));  // one blank: room for two digits
    EXPECT_TRUE(PatchPjlStart(head = "START=1 X", 99));
    EXPECT_EQ(head, "START=99X");
    EXPECT_FALSE(PatchPjlStart(head = "START=2", 1));
}

TEST_F(PageOrder, ReverseRefusals) {
    struct Case {
        const char* head;
        std::uint8_t compressed;
        const char* log;
    } cases[] = {
        {"\x1B%-12345X@PJL JOB NAME=\"X\"\n", 0, "Reverse Printing PJL START Command not found"},
        {"\x1B%-12345X@PJL JOB START=1\n", 0, "does not fit the PJL START value"},
        {nullptr, 1, "Reverse printing switched off: the output is compressed or enciphered"},
    };
    for (const auto& c : cases) {
        records.UseWorkingDirectory();
        Job(std::vector<std::string>(10, "some page text"), "", c.head ? c.head : kHead);
        IoParse().REVERSE_PRINTING = 1;
        CodecParse().CompressionState = c.compressed;
        DoReversePrinting();
        EXPECT_EQ(ReadFile(out), job);
        EXPECT_NE(records.ErrorLog().find(c.log), std::string::npos) << c.log;
        TearDown();
    }
    Job({"only page text"});
    IoParse().REVERSE_PRINTING = 1;
    DoReversePrinting();  // one page: nothing to reorder
    EXPECT_EQ(ReadFile(out), job);
}

TEST_F(PageOrder, EvenAndOddPadding) {
    struct Case {
        int pages;
        bool even, odd;
        int after;
    } cases[] = {{5, true, false, 6}, {0, true, false, 0}, {4, false, true, 5}, {5, false, true, 5}, {6, true, false, 6}};
    for (const auto& c : cases) {
        AddChangeIntVariable("#ACCTOTALPAGES#", c.pages);
        IoParse().ALLWAYSEVENAMOUNTOFPAGES = c.even;
        IoParse().ALLWAYSODDAMOUNTOFPAGES = c.odd;
        PclParse().PageHasContent = 1;
        std::uint32_t written = IoParse().WrittenBytes;
        int listed = ListLength();
        CheckForEvenOddPages();
        bool added = c.after != c.pages;
        EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), c.after) << c.pages;
        EXPECT_EQ(ListLength(), listed + (added ? 1 : 0)) << c.pages;
        EXPECT_EQ(IoParse().WrittenBytes, written + (added ? 1 : 0)) << c.pages;
        EXPECT_EQ(PclParse().PageHasContent, added ? 0 : 1);
        EXPECT_EQ(IoParse().ALLWAYSEVENAMOUNTOFPAGES + IoParse().ALLWAYSODDAMOUNTOFPAGES, 0);
    }
    // Both keys: the even filling first; the odd key waits for the next call.
    AddChangeIntVariable("#ACCTOTALPAGES#", 3);
    IoParse().ALLWAYSEVENAMOUNTOFPAGES = 1;
    IoParse().ALLWAYSODDAMOUNTOFPAGES = 1;
    CheckForEvenOddPages();
    EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), 4);
    EXPECT_EQ(IoParse().ALLWAYSODDAMOUNTOFPAGES, 1);
    CheckForEvenOddPages();
    EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), 5);
}

TEST_F(PageOrder, Booklet) {
    Job({"page one text", "page two text", "page 3 text..", "page 4 text..", "page 5 text.."});
    IoParse().REVERSE_PRINTING = 1;
    IoParse().BOOKLET_PRINTING = 1;
    IoParse().BOOKLET_XMOVE = 100;
    IoParse().BOOKLET_YMOVE = -20;
    IoParse().BOOKLET_STAPLE = "@PJL SET STAPLE=\\x41\n";
    DoBookletPrinting();
    EXPECT_EQ(IoParse().REVERSE_PRINTING, 0);
    std::string file = ReadFile(out);
    // 5 pages: n is 6 for START, 8 for the sheets.
    const std::string jobLine = "\x1B%-12345X@PJL JOB NAME=\"QOR_JOB\" START=7 DISPLAY=\"MY QOR JOB\"\n";
    ASSERT_EQ(file.substr(0, jobLine.size()), jobLine);
    std::string left = "\x1B&l-100z-20U", right = "\x1B&l100z-20U", end = "\x1B&lzU\x1B&ahV\f";
    std::string sides = left + Page(1, true) + end + Page(2, true) + right + end +  // 8 (empty), 1 | 2, 7 (empty)
                        left + Page(3, true) + end + Page(4, true) + right + Page(5, true) + end;  // 6, 3 | 4, 5
    std::string rest = "@PJL SET STAPLE=A\n@PJL ENTER LANGUAGE=PCL\n" + job + "\x1B&lH" + sides +
                       "\x1B%-12345X@PJL EOJ NAME=\"QOR_JOB\"\n\x1B%-12345X";
    EXPECT_EQ(file.substr(file.size() - rest.size()), rest);
    // The list runs from the first page now, and the temporary copy is gone.
    ASSERT_NE(IoParse().structFF_Pos, nullptr);
    EXPECT_EQ(IoParse().structFF_Pos->Position, pages[0].size());
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out.prn"});
}

TEST_F(PageOrder, BookletRefusals) {
    Job({"only page text"});
    IoParse().REVERSE_PRINTING = 1;
    IoParse().BOOKLET_PRINTING = 1;
    DoBookletPrinting();
    EXPECT_EQ(ReadFile(out), job);
    EXPECT_EQ(IoParse().REVERSE_PRINTING, 0);  // and reverse printing does not run either
    IoParse().REVERSE_PRINTING = 0;
    DoBookletPrinting();  // booklet needs both switches
    EXPECT_EQ(ReadFile(out), job);
}

TEST_F(PageOrder, MovedPagesKeepTheirSequencesWhole) {
    // The set-up head ends inside ESC & l 26 a 0 o 6 d 3 E: page size and
    // orientation belong to it, lines per inch and top margin do not. The
    // copy of page 1 begins the rest of the sequence again.
    const std::string head = kJobLine + "@PJL ENTER LANGUAGE=PCL\n\x1B" "E\x1B&l26a0o6d3E";
    const std::string page1 = "\x1B&l6d3Epage one text";
    // Page 2 is copied in pieces (32,000 bytes for a booklet, 60,000 for
    // reverse printing); a soft-font download, which the copies leave out,
    // lies across each boundary: its ESC ( at the end of one piece, the rest
    // in the next.
    const std::string download = "\x1B(s10W0123456789";
    const std::string x(31998, 'x');
    const std::string y(59998 - x.size() - download.size(), 'y');
    const std::string page2 = x + download + y + download + " after the fonts";
    const std::string page2Copy = x + y + " after the fonts";
    for (const bool booklet : {false, true}) {
        Job({"page one text", page2, "page three text"}, "\x1B%-12345X", head);
        IoParse().REVERSE_PRINTING = 1;
        IoParse().BOOKLET_PRINTING = booklet ? 1 : 0;
        if (booklet) {
            DoBookletPrinting();
            // Pages 4 (none) and 1 on the first side, 2 and 3 on the second.
            const std::string file = ReadFile(out);
            const std::string sides = "\x1B&l0z0U" + page1 + "\x1B&lzU\x1B&ahV\f" + page2Copy + "\x1B&l0z0U" +
                                      "page three text\x1B&lzU\x1B&ahV\f";
            EXPECT_NE(file.find(job + "\x1B&lH" + sides), std::string::npos) << "booklet";
        } else {
            DoReversePrinting();
            EXPECT_EQ(ReadFile(out), WithStart("3") + page2Copy + "\f" + page1 + "\f" + "\x1B%-12345X");
        }
        TearDown();
    }
}

TEST_F(PageOrder, RewriteThatCannotBeWrittenFailsTheJob) {
    // The output file cannot grow past the job: the pages written behind it
    // are refused, and the job's output counts as failed.
    for (const bool booklet : {false, true}) {
        Job({"page one text", "page two text", "page three text"});
        IoParse().REVERSE_PRINTING = 1;
        IoParse().BOOKLET_PRINTING = booklet ? 1 : 0;
        {
            FileSizeLimit limit(job.size());
            if (booklet) {
                DoBookletPrinting();
            } else {
                DoReversePrinting();
            }
        }
        EXPECT_TRUE(OutputWriteFailed()) << (booklet ? "booklet" : "reverse");
        ForgetOutputFailure();
        TearDown();
    }
}

TEST(PageList, FreedAtTheEndOfTheCycle) {
    const std::uint64_t before = TotalNeededHeap;
    {
        StateRecords records;
        IoParse().REVERSE_PRINTING = 1;
        AddPageBreaktoList();
        AddPageBreaktoList();
    }
    EXPECT_EQ(TotalNeededHeap, before);
}

}  // namespace qor
