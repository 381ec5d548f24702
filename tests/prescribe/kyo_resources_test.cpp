/*
 * Checks the two ways a macro file comes into being: RWER, which records the commands that follow
 * it, and a JEIDA block in the PCL data. The tests read the stored file back and run it with CALL,
 * so both the text kept and its effect are covered.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_macros.h"
#include "prescribe/kyo_support.h"
#include "support/run_process.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";
// What SLM 1 writes. Its presence in the output shows that the command was run and not just
// recorded.
const std::string kSlm1 = "\x0e" + E + ")sp100hsb4099T" + E + "&a100L\x0f";

// The tests take an empty result to mean that there is no such file.
std::string MacroFile(const std::string& name) { return test::ReadFile(KyoMacroFilePath(name, true)); }

TEST(KyoResources, RwerWritesTheCommandsThatFollowIntoAMacroFile) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! RWER W, 0, 16, 'AB'; SLM 1; UOM 600; WRED; EXIT;"), kExit) << "nothing is printed";
    // The recording begins right behind the ';' of RWER and leaves out the blank before WRED.
    EXPECT_EQ(MacroFile("AB"), "CMNT JeidaChar %;\r\nCMNT MCRO AB;\r\n SLM 1; UOM 600;");
    // After the macro the resolution goes back to 300, which is the last pair of sequences before
    // the exit.
    EXPECT_EQ(kyo.Run("!R! CALL AB; EXIT;"), kSlm1 + E + "&u600D" + E + "&k12.00H" + E + "&u300D" + E + "&k12.00H" + kExit);
    // The name is given in lower case and double quotes and still removes AB.
    EXPECT_EQ(kyo.Run("!R! RWER D, 0, 16, \"ab\"; EXIT;"), kExit);
    EXPECT_EQ(MacroFile("AB"), "") << "removed";
}

TEST(KyoResources, RwerEndWordTypesAndNames) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! RWER T, 'END'; RWER W, 0, 16 'CD'; SLM 1; ENDC; UOM 600; EXIT;"),
              E + "&u600D" + E + "&k12.00H" + kExit)
        << "the end word ends at a command that begins with it";
    EXPECT_EQ(MacroFile("CD"), "CMNT JeidaChar %;\r\nCMNT MCRO CD;\r\n SLM 1;");
    EXPECT_EQ(kyo.Run("!R! RWER W, 0, 17, 'EF'; SLM 1; EXIT;"), kSlm1 + kExit) << "only data type 16";
    EXPECT_EQ(MacroFile("EF"), "");
    EXPECT_NE(kyo.Session().Log().find("only 16 allowed"), std::string::npos);
    // WRED ends the recording again here, so the end word set by T did not outlast its job.
    EXPECT_EQ(kyo.Run("!R! RWER W, 0, 16, 'A'; SLM 1; WRED; EXIT;"), kExit) << "a name of one letter";
    EXPECT_EQ(MacroFile("0000"), "CMNT JeidaChar %;\r\nCMNT MCRO 0000;\r\n SLM 1;");
    EXPECT_EQ(kyo.Run("!R! RWER W, 0, 16, 'LONGER'; SLM 1;"), "") << "closed at the end of the input";
    EXPECT_EQ(MacroFile("LONG"), "CMNT JeidaChar %;\r\nCMNT MCRO LONG;\r\n SLM 1;");
    EXPECT_EQ(kyo.Run("!R! RWER X; RWER F, 1; EXIT;"), kExit);
}

// A JEIDA macro block in the PCL data: its text (less the zero bytes at its
// very end) becomes a macro file, whatever the buffers it is split over.
TEST(KyoResources, AJeidaBlockBecomesAMacroFile) {
    test::KyoSession kyo;
    const std::string text = " UOM 600; SLM 1;";
    std::string block(237, '\0');
    block[0] = '\xae';
    block[2] = '\xa0';
    block[3] = '\x02';
    // The size counts the header, the text and the three zero bytes: 237 + 16 + 3 = 256. It is
    // stored high byte first, as 1 and 0.
    const std::size_t size = 237 + text.size() + 3;
    block[10] = static_cast<char>(size >> 8);
    block[11] = static_cast<char>(size & 0xff);
    block.replace(220, 4, "jm12");
    block[236] = '#';
    block += text + std::string(3, '\0');
    // The two small buffers hold the header and only a few bytes more, so the text is split.
    for (std::uint32_t capacity : {4096u, 250u, 241u}) {
        EXPECT_EQ(kyo.Run("a" + block + "b!R! CALL JM12; EXIT;", capacity, capacity),
                  "ab" + E + "&u600D" + E + "&k12.00H" + kSlm1 + E + "&u300D" + E + "&k12.00H" + kExit)
            << capacity;
        EXPECT_EQ(MacroFile("JM12"), "CMNT JeidaChar #;\r\n" + text) << capacity;
        struct stat st {};
        ASSERT_EQ(::stat(KyoMacroFilePath("JM12", true).c_str(), &st), 0);
        // Only the owner may read or write the file.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

}  // namespace
}  // namespace qor
