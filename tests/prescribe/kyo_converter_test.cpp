// The PRESCRIBE converter run directly on spans of bytes, as the reader's
// frame calls it, with a fresh state: what each call writes, how many bytes
// it uses and what it leaves in the state for the next call.
#include <gtest/gtest.h>

#include <string>

#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"
#include "support/emulation_converter.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

const std::string E = "\x1b";

class KyoConverter : public ::testing::Test {
protected:
    // The whole input: a command the span ends inside of is read as it is.
    static test::ConverterResult Pass(const std::string& data, std::string* readNext = nullptr) {
        return test::RunConverter(
            [](std::span<const std::uint8_t> bytes, EmulationOutput& out) { return ConvertKyoData(bytes, false, out); },
            data, readNext);
    }

    // The records' Init chain makes the state on its defaults.
    test::StateRecords records_;
};

TEST_F(KyoConverter, ABlockIsConvertedOneCommandPerCall) {
    using Result = test::ConverterResult;
    ASSERT_TRUE(KyoStateMade());
    const KYO& k = Kyo();
    // PCL mode: the text passes; the data are cut in front of the '!', which
    // with the rest is left unused, for the frame to keep and read next.
    EXPECT_EQ(Pass("ab!R! CSET 10U;"), Result("ab", 2));
    EXPECT_EQ(MemberUnread(kPrescribeSlot).Length(), 0u) << "the frame keeps the rest where it stands";
    // The block start and the blanks behind it are used; nothing is written.
    EXPECT_EQ(Pass("!R! CSET 10U;"), Result("", 4));
    EXPECT_EQ(k.cPrescribeMode, 1);
    EXPECT_EQ(k.cJobState, 0) << "a block start was met";
    // A symbol set: 10 x 32 + 'U' - 64. The font sets its own spacing (font
    // mode 15), so no HMI or VMI follows.
    EXPECT_EQ(Pass("CSET 10U; MAP 1,0.5;"), Result(E + "(10U", 9));
    EXPECT_EQ(k.iActualSymbolSet, 341);
    // Inches from the margins (left 0, top 283 decipoints).
    EXPECT_EQ(Pass(" MAP 1,0.5;"), Result(E + "&ahv720.00h360.00V", 11));
    EXPECT_EQ(k.fCursorX, 720.0f);
    EXPECT_EQ(k.fCursorY, 643.0f);
    EXPECT_EQ(Pass("MRP -0.5,0.25;"), Result(E + "&a-360.0000H" + E + "&a+180.000000V", 14));
    EXPECT_EQ(k.fCursorX, 360.0f);
    EXPECT_EQ(k.fCursorY, 823.0f);
    // The first drawing of the page brings the HP-GL/2 set-up (portrait,
    // direction 0); the line of 3 dots at 300 dpi runs from the cursor to
    // 2 inches across, 1 inch down from the margins.
    EXPECT_EQ(Pass("DAP 2,1;"), Result(E + "&aP" + E + "*c10000x20000Y" + E + "&fS" + E + "&ahv-283.0V" + E + "*c0T" +
                                           E + "&f1S" + E + "%1BSP1;SC0,1.4111,0,1.4111,2;WU0;LA1,2;" + E + "%1A" + E +
                                           "%1BPW0.2540;PD;PR1080.0000,-180.0000;PU;" + E + "%1A",
                                       8));
    EXPECT_EQ(k.fCursorX, 1440.0f);
    EXPECT_EQ(k.fCursorY, 1003.0f);
    EXPECT_EQ(k.cFormFeedSeen, 0) << "the set-up is written once per page";
    EXPECT_EQ(Pass("DAP 0.5,1.5;"), Result(E + "%1BPW0.2540;PD;PR-1080.0000,-360.0000;PU;" + E + "%1A", 12));
    EXPECT_EQ(k.fCursorX, 360.0f);
    EXPECT_EQ(k.fCursorY, 1363.0f);
    // Text at the cursor, which comes back to where it stood (option B).
    EXPECT_EQ(Pass("TEXT 'AB';"), Result(E + "&fS" + E + "*v0n0o0T" + "AB" + E + "&f1S", 10));
    EXPECT_EQ(k.fCursorX, 360.0f);
    EXPECT_EQ(k.fCursorY, 1363.0f);
    EXPECT_EQ(Pass("EXIT;x"), Result(E + "*vT", 5));
    EXPECT_EQ(k.cPrescribeMode, 0);
}

// Text the scan inserts (here the reset that a PCL ESC E becomes) is read
// right behind the bytes it keeps. While the emulation is on, it comes back
// with the output, for the frame to put in front of the data left once it
// has kept them; the next conversion returns none of it. With the emulation
// off the frame hands the data on at once: the insert and the data left go
// in front of the rest buffer themselves.
TEST_F(KyoConverter, InsertedTextComesBackWithTheOutput) {
    using Result = test::ConverterResult;
    const EmulationUnread& unread = MemberUnread(kPrescribeSlot);
    auto rest = [&] { return std::string(reinterpret_cast<const char*>(unread.Data()), unread.Length()); };
    std::string next;
    PrescribeParse().PRESCRIBE = 1;
    EXPECT_EQ(Pass("x" + E + "Ey", &next), Result("x" + E + "E", 3));
    EXPECT_EQ(next, "!R! RES; EXIT;");
    EXPECT_EQ(rest(), "");
    EXPECT_EQ(Pass("z", &next), Result("z", 1));
    EXPECT_EQ(next, "");
    PrescribeParse().PRESCRIBE = 0;
    EXPECT_EQ(Pass("w" + E + "Ev", &next), Result("w" + E + "E", 4));
    EXPECT_EQ(next, "");
    EXPECT_EQ(rest(), "!R! RES; EXIT;v");
}

// Each conversion starts from the defaults: Exit sets the state back.
TEST_F(KyoConverter, ExitSetsTheStateBack) {
    using Result = test::ConverterResult;
    EXPECT_EQ(Pass("!R! UNIT C;"), Result("", 4));
    EXPECT_EQ(Pass("UNIT C;"), Result("", 7));
    EXPECT_EQ(Kyo().cUnitStack[0], 'C');
    ExitKYO();
    EXPECT_EQ(Kyo().cPrescribeMode, 0);
    EXPECT_EQ(Kyo().cUnitStack[0], 'I');
    EXPECT_EQ(Kyo().cJobState, 1);
    EXPECT_EQ(Pass("!R! MAP 2.54,0;"), Result("", 4));
    EXPECT_EQ(Pass("MAP 2.54,0;"), Result(E + "&ahv1828.80h0.00V", 11)) << "2.54 inches, not centimetres";
}

}  // namespace
}  // namespace qor
