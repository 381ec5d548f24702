// The program's own PJL lines: comments and resolution behind a UEL, and the
// PJL job it opens and closes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "base/platform.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/pjl_job_header.h"
#include "pcl/pcl_fields.h"
#include "support/fixed_clock.h"
#include "support/output_capture.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::StateRecords;

const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";
const std::string Processed = "@PJL COMMENT \"Job processed by qor\"\n";


// The first argument picks the target: -2 fills the caller's buffer and returns it, -1 writes to
// the job's output, and another value is a file descriptor. The returned pointer leads into the
// local array, so the text is copied into the string before the array goes.
std::string Note() {
    char text[255];
    return DoAddTovarinNoteAfterUEL(-2, text, sizeof text);
}

TEST(DoAddTovarinNoteAfterUEL, CommentAndResolutionLines) {
    StateRecords records;
    EXPECT_EQ(Note(), Processed);
    SetClock(test::July1st);
    // The date line appears only once this call has set the date from the fixed clock; the first
    // Note() above has none.
    AddVariableDates();
    EXPECT_EQ(Note(), Processed + "@PJL COMMENT \"at 20260701090503\"\n");

    // Zero drops both comment lines, so the cases below see nothing but the resolution line.
    IoParse().ADD_PJL_TOVARIN_COMMENT = 0;
    struct Case {
        const char* command;
        const char* lines;
    } cases[] = {
        {"", ""},
        {"K2;D1", ""},
        {"E3", "@PJL SET RESOLUTION=300\n"},
        {"ET3;E6", "@PJL SET RESOLUTION=300\n"},  // the 300 rules come first
        {"K1;ET6", "@PJL SET RESOLUTION=600\n"},
        {"E6", "@PJL SET RESOLUTION=600\n"},
        {"K1;EE3", "@PJL SET RESOLUTION=300\n"},
        {"K1;E3", ""},  // "E3" neither at the start nor behind an E
        {"xE6;e3", ""},
    };
    for (const Case& c : cases) {
        IoParse().QOR_JobCommand = c.command;
        EXPECT_EQ(Note(), c.lines) << c.command;
    }
}

// The quote, CR and LF in the date each become "_", since they would otherwise end the quoted text
// or the PJL line.
TEST(DoAddTovarinNoteAfterUEL, TargetsAndTheDateKeptInsideItsQuotes) {
    StateRecords records;
    AddChangeVariableMarked(0, "#DATESERIAL#", (std::string("2026\"\r\n") + std::string(240, '9')).c_str(), kKindVariable,
                            0, true);
    IoParse().QOR_JobCommand = "E6";
    const std::string text = Note();
    // 254 characters and the ending zero fill the 255-byte buffer. The fixed lines take 36 and 24
    // of them, which leaves 194 for a date line that would need 266. The date's digits are cut,
    // while its closing quote and the resolution line stay whole.
    ASSERT_LE(text.size(), 254u);
    const std::string resolution = "@PJL SET RESOLUTION=600\n";
    ASSERT_GT(text.size(), Processed.size() + resolution.size());
    const std::string date = text.substr(Processed.size(), text.size() - Processed.size() - resolution.size());
    EXPECT_EQ(date.substr(0, 26), "@PJL COMMENT \"at 2026___99");
    EXPECT_EQ(date.substr(date.size() - 3), "9\"\n");
    EXPECT_EQ(text.substr(text.size() - resolution.size()), resolution);

    test::OutputCapture output;
    // Without a buffer the same shortened text is written and null is returned.
    EXPECT_EQ(DoAddTovarinNoteAfterUEL(-1, nullptr, 0), nullptr);
    EXPECT_EQ(output.Text(), text);

    test::TempDir dir;
    const int fd = ::open(dir.file("note").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    DoAddTovarinNoteAfterUEL(fd, nullptr, 0);
    ::close(fd);
    EXPECT_EQ(test::ReadFile(dir.file("note")), text);

    char small[20] = "old";
    EXPECT_EQ(DoAddTovarinNoteAfterUEL(-2, small, sizeof small), small);
    EXPECT_STREQ(small, "");  // does not fit: left empty
}

TEST(QorJobFrame, BeginAndEndOfTheProgramsOwnJob) {
    StateRecords records;
    test::OutputCapture output;
    const std::string user(250, 'u');
    AddChangeVariableMarked(0, "#PRINTDOCNAME#", "a\"b\nc", kKindVariable, 0, true);
    AddChangeVariableMarked(0, "#USERNAME#", user.c_str(), kKindVariable, 0, true);
    // A count of 5 and the two flags below start opposite to what the call must leave, so the
    // checks prove that it sets them.
    AddChangeIntVariable("#ACCTOTALPAGES#", 5);
    PclParse().PageHasContent = 1;
    PclParse().PjlHeaderText = 0;
    SendBeginOfQOR_Job();
    // The fixed characters of the line number 21, so 233 of the 250 letters fit into 254.
    const std::string userLine = "@PJL SET USERNAME=\"" + std::string(254 - 21, 'u') + "\"\n";
    // The blanks behind START=1 leave room for a longer page count, which reverse printing writes
    // there later.
    EXPECT_EQ(output.Text(), UEL + "@PJL JOB NAME=\"QOR_JOB\" START=1     DISPLAY=\"MY QOR JOB\"\n" +
                                 "@PJL SET JOBNAME=\"a_b_c\"\n" + userLine + Processed);
    EXPECT_EQ(userLine.size(), 254u);
    EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), 0);
    EXPECT_EQ(PclParse().PageHasContent, 0);
    EXPECT_EQ(PclParse().PjlHeaderText, 1);

    // A second capture, so that the text of the job's end is compared without the beginning.
    test::OutputCapture end;
    PclParse().PageHasContent = 1;
    PclParse().PjlHeaderText = 0;
    SendEndOfQOR_Job();
    // ESC%0A switches back to PCL before the UEL leaves the language and the EOJ line closes the
    // job.
    EXPECT_EQ(end.Text(), E + "%0A" + UEL + "@PJL EOJ NAME=\"QOR_JOB\"\n" + UEL);
    EXPECT_EQ(PclParse().PageHasContent, 0);
    EXPECT_EQ(PclParse().PjlHeaderText, 1);
}

}  // namespace
}  // namespace qor
