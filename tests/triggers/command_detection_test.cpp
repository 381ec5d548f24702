// The job's command: found in the held job, taken from the configuration or
// the command file, and given its final treatment.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparser.h"
#include "road/analyse_feed.h"
#include "support/input_session.h"
#include "triggers/command_language.h"
#include "triggers/job_front_end.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string kZero9(9, '\0');

// The job's bytes the front end hands out, as the filter reads them; the page
// commands fed back in between (kind 1) are the page commands' tests.
std::string HandedOut() {
    std::string all;
    for (int i = 0; i < 100000; ++i) {
        GetNextBufferToAnalyse(1);
        if (AnalyseUnreadCount() == 0) break;
        DataBuffer* head = IoParse().AnalyseChain;
        if (head->Kind == 0)
            all.append(reinterpret_cast<const char*>(head->Data) + head->HeapAktLen, head->HeapLen - head->HeapAktLen);
        head->HeapAktLen = head->HeapLen;
    }
    return all;
}

std::string Command() { return IoParse().QOR_JobCommand.c_str(); }

std::string Variable(const char* name) {
    char value[256];
    return GetVariable(name, value, sizeof value);
}

struct ScanCase {
    std::string job;
    std::string command;  // the job's command afterwards
    std::string output;   // the job as handed out (copies included)
};

TEST(CommandDetection, FindsTheCommandBetweenTheDoubledCharactersAndZeroesIt) {
    const std::string pad = "some text of the job ";
    const ScanCase cases[] = {
        {pad + "<<C1A1;>>" + pad, "C1A1;", pad + kZero9 + pad},
        {pad + "<<c1a1;>>" + pad, "", pad + "<<c1a1;>>" + pad},
        {pad + "< <C1A1;>>" + pad, "", pad + "< <C1A1;>>" + pad},
        {pad + "<<C1A1;> >" + pad, "", pad + "<<C1A1;> >" + pad},
        {pad + "<<C1Z;>>" + pad, "", pad + "<<C1Z;>>" + pad},
        {pad + "<<<C1A1;>>" + pad, "", pad + "<<<C1A1;>>" + pad},
        {pad + "<<C1<<C1A1;>>" + pad, "C1A1;", pad + "<<C1" + kZero9 + pad},
        // A sequence inside the command stays; the other bytes become zero.
        {pad + "<<C1" + E + "&l1OA1;>>", "C1A1;", pad + std::string(4, '\0') + E + "&l1O" + std::string(5, '\0')},
        // The data bytes a sequence announces are not scanned.
        {pad + E + "*b10W" + "<<C1A1;>>x" + pad, "", pad + E + "*b10W<<C1A1;>>x" + pad},
        {pad + E + "&p2X" + "<<C1A1;>>" + pad, "", pad + E + "&p2X<<C1A1;>>" + pad},
        {pad + E + "&p1X" + "<<C1A1;>>" + pad, "C1A1;", pad + E + "&p1X" + kZero9 + pad},
        // Raster rows, row skips and methods in a row; values with leading
        // zeros, in a combined sequence, and with more digits than a row
        // can have; a row whose data run on into the next chunk.
        {pad + E + "*b2M" + E + "*b3W<<C" + E + "*b1Y<<C1A1;>>", "C1A1;",
         pad + E + "*b2M" + E + "*b3W<<C" + E + "*b1Y" + kZero9},
        {pad + E + "*b010W" + "<<C1A1;>>x" + pad, "", pad + E + "*b010W<<C1A1;>>x" + pad},
        {pad + E + "*b2m10W" + "<<C1A1;>>x" + pad, "", pad + E + "*b2m10W<<C1A1;>>x" + pad},
        {pad + E + "*b0000000010W" + "<<C1A1;>>x" + pad, "", pad + E + "*b0000000010W<<C1A1;>>x" + pad},
        {pad + E + "*b0W<<C1A1;>>", "C1A1;", pad + E + "*b0W" + kZero9},
        {pad + E + "*b5000W" + std::string(4990, 'y') + "<<C1A1;>>z<<C1A1;>>", "C1A1;",
         pad + E + "*b5000W" + std::string(4990, 'y') + "<<C1A1;>>z" + kZero9},
        {pad + E + "(s1p12v0s3T<<C1A1;>>", "C1A1;", pad + E + "(s1p12v0s3T" + kZero9},
        // After a byte of 0x80 or more the next byte is skipped while text is
        // parsed as two-byte characters, but not in HP-GL/2.
        {pad + E + "&t31P\x80<<C1A1;>>" + pad, "", pad + E + "&t31P\x80<<C1A1;>>" + pad},
        {pad + E + "&t31P" + E + "%0B\x80<<C1A1;>>" + pad, "C1A1;",
         pad + E + "&t31P" + E + "%0B\x80" + kZero9 + pad},
        // Copies: K in the command hands the job out twice.
        {pad + "<<K2;>>", "K2;", pad + std::string(7, '\0') + pad + std::string(7, '\0')},
    };
    for (const ScanCase& c : cases) {
        test::InputSession session(c.job);
        EXPECT_EQ(HandedOut(), c.output) << c.job;
        EXPECT_EQ(Command(), c.command) << c.job;
        EXPECT_EQ(JobCommandFromJobData(), !c.command.empty()) << c.job;
    }
}

TEST(CommandDetection, OnTakesTheFirstCommandAllTakesEveryOneOffNone) {
    const std::string job = "first page <<C1A1;>> second <<K2;>> end";
    {
        test::InputSession session(job);
        EXPECT_EQ(HandedOut(), "first page " + kZero9 + " second <<K2;>> end");
        EXPECT_EQ(Command(), "C1A1;");
        EXPECT_NE(session.Log().find("Data stream  parseing: QOR_COMMAND C1A1; found"), std::string::npos);
    }
    {
        test::InputSession session(job);
        TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM = 2;
        const std::string once = "first page " + kZero9 + " second " + std::string(7, '\0') + " end";
        EXPECT_EQ(HandedOut(), once + once) << "the last command found is the job's";
        EXPECT_EQ(Command(), "K2;");
    }
    {
        test::InputSession session(job);
        TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM = 0;
        EXPECT_EQ(HandedOut(), job);
        EXPECT_EQ(Command(), "");
    }
}

// Past the first block the job is held as views of the input file, read from
// the file while nothing changed them: a command zeroed there must come out
// zeroed, wherever the chunk borders fall.
TEST(CommandDetection, ACommandDeepInALargeJobIsZeroedWhereverTheChunksEnd) {
    for (const std::size_t at : {4080u, 4088u, 4095u, 6000u, 8180u, 8186u, 8190u}) {
        const std::string before(at, 'x');
        const std::string after(9000, 'y');
        test::InputSession session(before + "<<C1A1;>>" + after);
        EXPECT_EQ(HandedOut(), before + kZero9 + after) << at;
        EXPECT_EQ(Command(), "C1A1;") << at;
    }
}

// The scan looks at the job while it is held, block by block, from the first
// block with a start character on; where it would begin no command there, it
// does not read the job again, and otherwise begins where the look stopped. The blocks here are 64 bytes, so the job's
// parts fall on every side of their borders.
TEST(CommandDetection, TheLookWhileTheJobIsHeldSeesTheBytesAsTheScanDoes) {
    const std::string tail(150, 't');
    const ScanCase cases[] = {
        // Row data hide the command, also where they begin blocks earlier.
        {E + "*b12W" + "<<C1A1;>>abc" + tail, "", E + "*b12W<<C1A1;>>abc" + tail},
        {E + "*b130W" + std::string(118, 'r') + "<<C1A1;>>abc" + tail, "",
         E + "*b130W" + std::string(118, 'r') + "<<C1A1;>>abc" + tail},
        {E + "*b3W" + "abc" + "<<C1A1;>>" + tail, "C1A1;", E + "*b3Wabc" + kZero9 + tail},
        // A lone start character long before the command.
        {"<" + std::string(150, 'z') + "<<C1A1;>>" + tail, "C1A1;", "<" + std::string(150, 'z') + kZero9 + tail},
        // A start character skipped after a byte of two-byte text.
        {E + "&t31P\x80<<C1A1;>>" + tail, "", E + "&t31P\x80<<C1A1;>>" + tail},
        {"<y<" + tail, "", "<y<" + tail},
        // The scan begins where the look stopped, at a doubled start
        // character, with the tracker as the job before it leaves it.
        {E + "&t31P<<x\x80<<C1A1;>>" + tail, "", E + "&t31P<<x\x80<<C1A1;>>" + tail},
        {E + "&t31P" + E + "%0B<<x\x80<<C1A1;>>" + tail, "C1A1;", E + "&t31P" + E + "%0B<<x\x80" + kZero9 + tail},
        // A start character right behind a stop character drops the command
        // and begins nothing; the next two begin one.
        {"<<C1A1;><<<C1A1;>>" + tail, "C1A1;", "<<C1A1;><" + kZero9 + tail},
    };
    for (const ScanCase& c : cases) {
        for (std::size_t pad = 0; pad <= 130; ++pad) {
            const std::string before(pad, 'x');
            test::InputSession session(before + c.job);
            IoParse().MAX_READBUFFER = 64;
            EXPECT_EQ(HandedOut(), before + c.output) << pad << " " << c.job;
            EXPECT_EQ(Command(), c.command) << pad << " " << c.job;
        }
    }
}

// The scan of a job held in one piece with no look before it: the command
// found and the job as the scan leaves it.
std::pair<std::string, std::string> ScannedInOnePiece(const std::string& job, std::uint8_t mode) {
    test::InputSession session;
    DataBuffer* held = GetNewDataBuffer(static_cast<std::uint32_t>(job.size()));
    job.copy(reinterpret_cast<char*>(held->Data), job.size());
    held->HeapLen = static_cast<std::uint32_t>(job.size());
    IoParse().HeldJobChunks = held;
    QOR_SearchCommandInDataStream(mode);
    const DataBuffer* after = IoParse().HeldJobChunks;
    return {Command(), std::string(reinterpret_cast<const char*>(after->Data), after->HeapLen)};
}

// Jobs put together at random from the pieces the scan tells apart, held in
// small blocks with the look while holding, against the same jobs scanned in
// one piece without it, for the first command and for every one.
TEST(CommandDetection, TheLookWhileHeldAgreesWithTheScanOnMixedJobs) {
    const std::string pieces[] = {
        "<", "<", "<<", ">", ">>", "C1A1;", "K1;", "<<C1A1;>>", "<<K1;>>", "x", "yy", "\x80", E, E + "*b3W",
        E + "*b12W", E + "*b2M", E + "&t31P", E + "&t0P", E + "%0B", E + "%0A", E + "&p2X", E + "&a10H", E + "(s3B", E + "&l1O", E + "E",
    };
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string job;
        const int count = 5 + static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k) job += pieces[random() % std::size(pieces)];
        job += std::string(80, 'z');  // the first block is not a view
        const auto mode = static_cast<std::uint8_t>(1 + round % 2);  // the first command, or every one
        const auto [command, scanned] = ScannedInOnePiece(job, mode);
        test::InputSession session(job);
        TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM = mode;
        IoParse().MAX_READBUFFER = 16 + static_cast<std::uint32_t>(random() % 48);
        EXPECT_EQ(HandedOut().substr(0, job.size()), scanned) << round;
        EXPECT_EQ(Command(), command) << round;
    }
}

// The look's verdict stands for the scan only while the held job and what the
// scan depends on are as they were when it was made.
TEST(CommandDetection, TheLookWhileHeldIsTrustedOnlyWhileNothingChanged) {
    struct Case {
        const char* name;
        std::string seen;  // the bytes the look saw, as long as the job
        void (*after)();   // what changes once the job is held
        std::string command;
    };
    const std::string job = "text [[C1A1;]] <<C1A1;>> end";
    const std::string plain(job.size(), 'x');
    const Case cases[] = {
        {"the look saw the command", job, [] {}, "C1A1;"},
        {"nothing changed: the job is not read again", plain, [] {}, ""},
        {"the job grew", plain,
         [] {
             DataBuffer* more = GetNewDataBuffer(1);
             more->Data[0] = ' ';
             more->HeapLen = 1;
             IoParse().HeldJobChunks->Next = more;
         },
         "C1A1;"},
        {"another start character", plain,
         [] {
             TriggersParse().QorStartChar = '[';
             TriggersParse().QorStopChar = ']';
         },
         "C1A1;"},
        {"a free escape character", plain,
         [] {
             SetFreeEscapeChar('~');
             SetFreeEscapeSwitch(1);
         },
         "C1A1;"},
    };
    for (const Case& c : cases) {
        test::InputSession session;
        {
            HeldCommandProbe probe;
            const std::string seen = "<" + c.seen.substr(1);  // the look begins at a start character
            probe.Block(reinterpret_cast<const std::uint8_t*>(seen.data()), static_cast<std::uint32_t>(seen.size()),
                        false);
            DataBuffer* held = GetNewDataBuffer(static_cast<std::uint32_t>(job.size()));
            job.copy(reinterpret_cast<char*>(held->Data), job.size());
            held->HeapLen = static_cast<std::uint32_t>(job.size());
            IoParse().HeldJobChunks = held;
            probe.Finish();
        }
        c.after();
        QOR_SearchCommandInDataStream(1);
        EXPECT_EQ(Command(), c.command) << c.name;
    }
}

TEST(CommandDetection, OtherStartAndStopCharactersAndACommandAcrossChunks) {
    const std::string before(4090, 'x');
    test::InputSession session(before + "[[K2;]]" + "tail");
    TriggersParse().QorStartChar = '[';
    TriggersParse().QorStopChar = ']';
    const std::string once = before + std::string(7, '\0') + "tail";
    EXPECT_EQ(HandedOut(), once + once);
    EXPECT_EQ(Command(), "K2;");
}

TEST(CommandDetection, ACommandIsReadThroughTheSoftFontItIsTypedIn) {
    // The glyphs of font 5 show '<', '>', 'C', '1', 'A' and ';' for the bytes
    // p, q, c, d, e and f.
    const std::string job = "head " + E + "(5X" + "ppcdedfqq" + E + "(3@ tail";
    test::InputSession session(job);
    auto* font = ts_create<PreparseFontRecord>();
    ASSERT_NE(font, nullptr);
    font->FontId = 5;
    const char from[] = "pqcdef";
    const char to[] = "<>C1A;";
    for (int i = 0; i < 6; ++i) font->CharacterMap[static_cast<std::uint8_t>(from[i])] = static_cast<std::uint8_t>(to[i]);
    PclParse().PreparseFontList = font;
    EXPECT_EQ(HandedOut(), "head " + E + "(5X" + kZero9 + E + "(3@ tail");
    EXPECT_EQ(Command(), "C1A1;");
}

TEST(CommandDetection, TheLongestCommandIsCollectedAndOneCharacterMoreIsDropped) {
    std::string longest;
    for (int i = 0; i < 681; ++i) longest += "K1;";
    longest += "D12;";
    ASSERT_EQ(longest.size(), 2047u);
    {
        test::InputSession session("x<<" + longest + ">>y");
        HandedOut();
        EXPECT_EQ(Command(), longest);
    }
    {
        const std::string tooLong = longest.substr(0, 2043) + "D123;";
        test::InputSession session("x<<" + tooLong + ">>y");
        EXPECT_EQ(HandedOut(), "x<<" + tooLong + ">>y");
        EXPECT_EQ(Command(), "");
        EXPECT_NE(session.Log().find("Command longer then 2048 Bytes Comamnd ="), std::string::npos);
    }
}

TEST(CommandDetection, ACommandUnfinishedAtTheEndIsCheckedAsCollected) {
    test::InputSession session("some job text <<K2;");
    EXPECT_EQ(HandedOut(), "some job text <<K2;some job text <<K2;") << "its bytes stay";
    EXPECT_EQ(Command(), "K2;");
}

TEST(CommandDetection, TheConfiguredCommandAndTheCommandFile) {
    {
        test::InputSession session("a job of some length");
        TriggersCommands().Qor_Command = "C1A1;K2;";
        EXPECT_EQ(HandedOut(), "a job of some lengtha job of some length");
        EXPECT_EQ(Command(), "C1A1;K2;");
        EXPECT_EQ(JobCommandSource(), kCommandFromConfiguration);
        EXPECT_EQ(Variable("#VAR_QORCOMMAND_USED#"), "TRUE");
        EXPECT_EQ(Variable("#VAR_QORCOMMAND#"), "C1A1;K2;");
        EXPECT_FALSE(VariableIsFromOutside("#VAR_QORCOMMAND#"));
    }
    {
        test::InputSession session("a job of some length");
        test::WriteFile(std::string(WorkingDirectory.c_str()) + "default.qor", "K2;\r\nC1Z;");
        EXPECT_EQ(HandedOut(), "a job of some lengtha job of some length");
        EXPECT_EQ(Command(), "K2;");
    }
    {
        test::InputSession session("a job of some length");
        TriggersCommands().Qor_Command = "C1I99;";
        EXPECT_EQ(HandedOut(), "a job of some length");
        EXPECT_EQ(Command(), "");
        EXPECT_NE(session.Log().find("QOR_Check Syntax not ok or blank <C1I99;> (Pos 3)"), std::string::npos);
    }
    {
        // The job's own command wins over the configured one.
        test::InputSession session("a job <<K3;>>");
        TriggersCommands().Qor_Command = "K2;";
        EXPECT_EQ(HandedOut().size(), 3 * 13u);
        EXPECT_TRUE(VariableIsFromOutside("#VAR_QORCOMMAND#")) << "a command from the job data is outside input";
    }
}

TEST(CommandDetection, TheFinalTreatment) {
    {
        // Variables are expanded before the final check.
        test::InputSession session("a job of some length");
        AddChangeVariable(0, "#COPIES#", "2", 5, 0);
        TriggersCommands().Qor_Command = "K#COPIES#;";
        EXPECT_EQ(HandedOut().size(), 40u);
        EXPECT_EQ(Command(), "K2;");
    }
    {
        // A variable that cannot be expanded drops the command.
        test::InputSession session("a job <<C1A#NONE#;>> of some length");
        HandedOut();
        EXPECT_EQ(Command(), "");
        EXPECT_NE(session.Log().find("Error: Still Variable in QOR Command C1A#NONE#;"), std::string::npos);
    }
    {
        // A job larger than the memory ceiling is not copied.
        test::InputSession session("<<K4;>>" + std::string(20000, 'x'));
        BaseParse().QOR_MAX_HEAP = 1;
        EXPECT_TRUE(HandedOut() == std::string(7, '\0') + std::string(20000, 'x')) << "once";
        EXPECT_EQ(IoParse().QOR_RepeatFullDataStream, 0);
        EXPECT_NE(session.Log().find("File too big of K command"), std::string::npos);
    }
    {
        // The job's quantity becomes its copy count.
        const std::string job = E + "%-12345X@PJL SET QTY=3\r\n@PJL ENTER LANGUAGE=PCL\r\n" + "text\f";
        test::InputSession session(job);
        TriggersCommands().Qor_Command = "C1A1;";
        TriggersCommands().QOR_USE_QTY_FACTOR = 1;
        EXPECT_EQ(HandedOut(), job + job + job);
    }
    {
        // Also for a command in the data, whose finding resets the command
        // state: the quantity is the job's and stays.
        const std::string job = E + "%-12345X@PJL SET QTY=3\r\n@PJL ENTER LANGUAGE=PCL\r\n" + "<<C1A1;>>text\f";
        test::InputSession session(job);
        TriggersCommands().QOR_USE_QTY_FACTOR = 1;
        const std::string once = job.substr(0, job.size() - 14) + kZero9 + "text\f";
        EXPECT_EQ(HandedOut(), once + once + once);
    }
    {
        // The first chunk is merged until it holds more than 4,095 bytes.
        test::InputSession session(std::string(10000, 'x') + "<<K1;>>");
        GetNextBufferToAnalyse(1);
        ASSERT_NE(IoParse().HeldJobChunks, nullptr);
        EXPECT_GT(IoParse().HeldJobChunks->HeapLen, 4095u);
        EXPECT_NE(PclParse().QOR_FirstPageInsertPos, 0);
    }
}

}  // namespace
}  // namespace qor
