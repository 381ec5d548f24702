// The set-up head of stored PCL, the soft-font filter and the tidying of a
// font-selection text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "io/pjl_job_header.h"
#include "support/corpus.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::StateRecords;

const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";
const std::string Page = "Text on the page, long enough to be looked at.";

std::uint32_t Head(const std::string& data, char freeEscape = '~', std::uint8_t freeEscapeOn = 0) {
    return GetDataStreamInitialisation(reinterpret_cast<const std::uint8_t*>(data.data()),
                                       static_cast<std::uint32_t>(data.size()), static_cast<std::uint8_t>(freeEscape),
                                       freeEscapeOn);
}

std::uint32_t Len(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

TEST(GetDataStreamInitialisation, WhereTheSetUpEnds) {
    StateRecords records;
    const std::string pjl = UEL + "@PJL ENTER LANGUAGE=PCL\r\n";
    const std::string setUp = pjl + E + "E" + E + "&l1O" + E + "&l26A";
    const std::string data64(64, 'z');
    struct Case {
        const char* what;
        std::string data;
        std::uint32_t head;
    } cases[] = {
        {"page set-up; the top margin does not extend it", setUp + E + "&l0E" + Page, Len(setUp)},
        {"the PJL header alone", pjl + Page, Len(pjl)},
        {"line ends after the header", pjl + "\r\r" + Page, Len(pjl) + 2},
        {"a macro definition does not end the head, its ESC E extends it",
         E + "&f0X" + "macro text" + E + "*b3W" + "abc" + E + "E" + E + "&f1X" + Page,
         Len(E + "&f0X" + "macro text" + E + "*b3W" + "abc" + E + "E")},
        {"download data pass unexamined", E + "(s64W" + data64 + E + "&l1O" + Page, Len(E + "(s64W" + data64 + E + "&l1O")},
        {"a download without a value has no data", E + "(sW" + E + "&l1O" + Page, Len(E + "(sW" + E + "&l1O")},
        {"a negative count: the rest passes unexamined", E + "&l1O" + E + "(s-5W" + E + "&l2O" + Page,
         Len(E + "&l1O")},
        {"HP-GL/2 set-up", E + "%1B" + "IN;SP1;" + E + "%0A" + E + "&l1O" + Page,
         Len(E + "%1B" + "IN;SP1;" + E + "%0A" + E + "&l1O")},
        {"HP-GL/2 drawing ends the head", E + "&l1O" + E + "%1B" + "IN;PD;" + E + "%0A" + E + "&l2O" + Page,
         Len(E + "&l1O")},
        {"HP-GL/2 comment", E + "%1BCO\"PD;\";" + E + "%0A" + E + "&l1O" + Page,
         Len(E + "%1BCO\"PD;\";" + E + "%0A" + E + "&l1O")},
        {"a position of 0 goes on", E + "&l1O" + E + "&a0C" + E + "&l2O" + Page, Len(E + "&l1O" + E + "&a0C" + E + "&l2O")},
        {"a position that is not 0 ends it", E + "&l1O" + E + "&a5C" + E + "&l2O" + Page, Len(E + "&l1O")},
        {"a combined sequence is judged parameter by parameter", E + "&l1o2a0E" + Page, Len(E + "&l1o2a")},
        {"raster data end the head", E + "&l1O" + E + "*b3W" + "abc" + E + "&l2O" + Page, Len(E + "&l1O")},
        // Data of every sequence that carries data pass unexamined, those
        // of a colour lookup table too: a form feed or ESC E among them
        // would put the head inside them.
        {"colour lookup table data pass unexamined", E + "&l1O" + E + "*l5W" + "\fabcd" + E + "&l2O" + Page,
         Len(E + "&l1O" + E + "*l5W" + "\fabcd" + E + "&l2O")},
        {"data of ESC & a # W pass unexamined", E + "&l1O" + E + "&a3W" + E + "Ex" + E + "&l2O" + Page,
         Len(E + "&l1O" + E + "&a3W" + E + "Ex" + E + "&l2O")},
        {"raster plane data in a macro pass unexamined", E + "&f0X" + E + "*b3V" + E + "Ez" + E + "&f1X" + Page, 0},
        {"the head ends in front of a form feed", E + "E" + E + "&l0E" + "\f" + Page, Len(E + "E" + E + "&l0E")},
        {"a job's id takes its data in", E + "&n5Wdabcd" + Page, Len(E + "&n5Wdabcd")},
        {"a job's id of another kind does not", E + "E" + E + "&n5Wqabcd" + Page, 2},
        {"a second UEL ends the head", pjl + E + "E" + UEL + Page, Len(pjl + E + "E")},
        {"short data: the start", UEL + "x", 9},
        {"short data without a UEL", "abc", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Head(c.data), c.head) << c.what;
}

TEST(GetDataStreamInitialisation, FreeEscape) {
    StateRecords records;
    const std::string set = "~&l1O";
    EXPECT_EQ(Head(set + Page, '~', 1), Len(set));
    EXPECT_EQ(Head(set + Page, '~', 0), 0u);
    // ESC * * 126 J makes "~" the free escape character for the rest of the scan.
    const std::string changed = E + "**126J" + "~&l1O";
    EXPECT_EQ(Head(changed + Page, '!', 1), Len(changed));
    EXPECT_EQ(Head(changed + Page, '!', 0), 0u);
}

TEST(GetDataStreamInitialisation, SetUpHeadsOfRealJobs) {
    StateRecords records;
    // Worked out from the first bytes of each job: the last page-setting
    // parameter before the first sequence that ends the head.
    struct Case {
        const char* file;
        std::string last;       // the sequence holding the last extending parameter
        std::uint32_t through;  // bytes of it that belong to the head
    } cases[] = {
        // ... ESC&l0l0E (the "l" extends, "0E" does not) ... ESC*p+181Y (ends)
        {"gs-lines-ljet4-300.pcl", E + "&l0l0E", 5},
        {"mandb-manual-ljet3-300.pcl", E + "&l0l0E", 5},
        // ESC&l2a1x0O (extends through the "O") ... ESC*p0x0y+50x-100Y (the 50 ends)
        {"tk-logo-cljet5.pcl", E + "&l2a1x0O", 9},
    };
    for (const Case& c : cases) {
        const std::string job = test::ReadFile(test::CorpusDir() + c.file);
        ASSERT_FALSE(job.empty()) << c.file;
        const std::size_t at = job.find(c.last);
        ASSERT_NE(at, std::string::npos) << c.file;
        EXPECT_EQ(Head(job), at + c.through) << c.file;
    }
}

TEST(GetDataStreamInitialisation, SequenceLeftOpenAtTheHeadsEnd) {
    StateRecords records;
    const std::string pjl = UEL + "@PJL ENTER LANGUAGE=PCL\r\n" + E + "E";
    auto open = [](const std::string& data, std::uint32_t head) {
        return SequenceOpenAtHeadEnd(reinterpret_cast<const std::uint8_t*>(data.data()), head);
    };
    // The head ends on the "o" of ESC & l 26 a 0 o 6 d 3 E: the sequence's
    // ESC, & and l begin the rest again.
    const std::string combined = pjl + E + "&l26a0o6d3E" + Page;
    const std::uint32_t head = Head(combined);
    ASSERT_EQ(head, Len(pjl + E + "&l26a0o"));
    EXPECT_EQ(open(combined, head), Len(pjl));
    // Nothing is open behind an upper-case final, behind text, or where the
    // bytes before the letter are no parameters.
    struct Case {
        std::string data;
        std::uint32_t head;
    } cases[] = {
        {pjl + E + "&l26A" + Page, Len(pjl + E + "&l26A")},
        {"some text", 4},
        {E + "&l26a\n0o", 9},
        {E + "&a", 3},
        {E + "%-1b", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(open(c.data, c.head), c.head) << c.data;
    EXPECT_EQ(open(E + "*t300r", 7), 0u);
}

class SoftFontFilter : public ::testing::Test {
protected:
    void SetUp() override {
        fd_ = ::open(dir_.file("out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { ::close(fd_); }
    std::uint32_t Write(const std::string& span, std::uint32_t start) {
        return DoWriteWithoutSoftFontHeader(fd_, reinterpret_cast<const std::uint8_t*>(span.data()), Len(span), start,
                                            state_, kind_);
    }
    std::string Written() const { return test::ReadFile(dir_.file("out")); }

    test::TempDir dir_;
    int fd_ = -1;
    std::int32_t state_ = 0;
    std::uint8_t kind_ = 0;
};

TEST_F(SoftFontFilter, DownloadsAndFontControlAreLeftOut) {
    EXPECT_EQ(Write("AB" + E + ")s3W" + "xyz" + "CD" + E + "(s2W" + "qq" + E + "*c5D" + "EF", 0), 0u);
    EXPECT_EQ(Written(), "ABCDEF");
}

TEST_F(SoftFontFilter, OtherSequencesStayWhole) {
    const std::string kept = E + "*c0F" + E + "*c5d65E" + E + "(s0W" + E + "*c2W" + "pp" + E + "(10U" + E + "(s1p10H";
    EXPECT_EQ(Write(kept, 0), 0u);
    EXPECT_EQ(Written(), kept);
}

TEST_F(SoftFontFilter, ADownloadRunsIntoTheNextSpan) {
    // "AB" ESC ) s 10 W "xyz": 7 data bytes are still to come.
    EXPECT_EQ(Write("AB" + E + ")s10W" + "xyz", 0), 7u);
    EXPECT_EQ(Write("1234567rest", 7), 0u);
    EXPECT_EQ(Written(), "ABrest");
}

TEST_F(SoftFontFilter, ASpanInsideTheDataIsDroppedWhole) {
    EXPECT_EQ(Write("AB" + E + ")s20W" + "xyz", 0), 17u);
    EXPECT_EQ(Write("0123456789", 17), 7u);
    EXPECT_EQ(Write("0123456789", 7), 0u);
    EXPECT_EQ(Written(), "AB789");
}

TEST_F(SoftFontFilter, AnEscapeBegunInThePreviousSpan) {
    EXPECT_EQ(Write("AB" + E + "(s", 0), 0u);  // written: it was not known to be a download yet
    EXPECT_EQ(Write("5W12345CD", 0), 0u);
    EXPECT_EQ(Written(), "AB" + E + "(sCD");
}

TEST_F(SoftFontFilter, AHugeCountNeitherOverflowsNorRunsPastTheStream) {
    const std::string span = "AB" + E + "(s99999999999W" + "xyz";
    const std::uint32_t rest = Write(span, 0);
    // The count stops at the largest 32-bit value: the W stands at 16.
    EXPECT_EQ(rest, 2147483647u + 16u + 1u - Len(span));
    EXPECT_EQ(Write("abc", rest), rest - 3);
    EXPECT_EQ(Written(), "AB");
}

TEST(SortEscapeSeq, SymbolSetFirstAndOneSequencePerGroup) {
    struct Case {
        std::string text;
        std::string sorted;
    } cases[] = {
        {E + "(s1P" + E + "(10U" + E + "(s10H", E + "(10U" + E + "(s1p10H"},
        {E + "(8U" + E + "(s0p12h0s3b4099T" + E + "(s10V" + E + "(10U",
         E + "(10U" + E + "(s0p12h0s3b4099t10V"},
        {E + "(s1P" + E + ")s3B" + E + "(s10H", E + "(s1P" + E + ")s3B" + E + "(s10H"},
        {E + "&l1O" + E + "(s1P", E + "(s1P"},
        {E + "&l1O", E + "&l1O"},  // neither kind: unchanged
        {"", ""},
    };
    for (const Case& c : cases) {
        char text[60] = {};
        std::memcpy(text, c.text.data(), c.text.size());
        SortEscapeSeq(text, sizeof text);
        EXPECT_EQ(std::string(text), c.sorted) << c.sorted.size();
    }
}

}  // namespace
}  // namespace qor
