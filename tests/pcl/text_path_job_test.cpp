// The text path behind the job driver's byte loop and dispatch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "io/sink_test_support.h"
#include "job/job_driver.h"
#include "pcl/pcl_fields.h"
#include "text_test_support.h"

namespace qor {
namespace {

// PCL's number for symbol set 19U: 19 * 32 + 21, U being the 21st letter.
constexpr std::int16_t k19U = 629;

// The job driver converts the input with the text path behind its dispatch.
std::string RunJob(test::TextCycle& cycle, const std::string& input) {
    test::WriteFile(cycle.Dir().file("in.prn"), input);
    const int in = ::open(cycle.Dir().file("in.prn").c_str(), O_RDONLY);
    BaseParse().InputHandle = in;
    CallFilter();
    // The handle is taken out of the global state, so nothing there refers to the descriptor
    // closed next.
    BaseParse().InputHandle = -1;
    ::close(in);
    return cycle.Take();
}

TEST(TextPathInTheJob, BytesOfACharacterAreNeverTakenForASequence) {
    test::TextCycle cycle;
    PclParse().ERASEALLRESETESCE = 1;  // an ESC E that is interpreted vanishes
    // Under method 38 the byte 81 takes the following 1B as its second half, so the E behind it is
    // text. Only the second ESC E is a real reset, and it vanishes; x follows directly.
    const std::string job = test::E + "&t38P" + "\x81\x1b" + "E" + test::E + "E" + "x";
    EXPECT_EQ(test::Hex(RunJob(cycle, job)), test::Hex(test::E + "&t38P" + "\x81\x1b" + "Ex"));
}

TEST(TextPathInTheJob, PendingConversionIsWrittenBeforeASequence) {
    test::TextCycle cycle;
    test::MakeConversionTable({{"A", "1"}, {"AB", "2"}});
    // A could still become AB, so it has to wait. The sequence ends the wait and forces out 1; the
    // later AB matches whole and gives 2.
    EXPECT_EQ(RunJob(cycle, "A" + test::E + "&l1O" + "AB"), "1" + test::E + "&l1O2");
}

TEST(TextPathInTheJob, UnicodeTextIsDecodedAndTheMethodKeptFromThePrinter) {
    test::TextCycle cycle;
    test::GlyphDatabase db;
    db.Set(0xE9, k19U, 'e');
    db.Set('A', k19U, 'A');
    db.Write(cycle.Dir(), 4101, 10);
    PclParse().SAP_UNICODE = 1;
    test::TextCycle::PrimaryFont(4101);
    // The method sequence is missing from the output because the text arrives decoded. The font is
    // selected once, before e, and still holds for A.
    EXPECT_EQ(RunJob(cycle, test::E + "&t83P\xC3\xA9" "A\r\n"), test::E + "(19U" + test::E + "(s1p0s0b4101TeA\r\n");
    EXPECT_EQ(test::TextCycle::Var("#VAR_UNICODE_USED#"), "TRUE");
}

}  // namespace
}  // namespace qor
