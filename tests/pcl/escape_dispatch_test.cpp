// The byte dispatch and the escape collector: keys and their handlers, and
// what whole sequences become on output.
#include "pcl/escape_dispatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/data_buffer.h"
#include "base/platform.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/pcl_lexer.h"
#include "job/state_records.h"
#include "pcl/byte_loop.h"
#include "pcl/escape_handlers.h"
#include "pcl/escape_helpers.h"
#include "pcl/escape_routes.h"
#include "support/output_capture.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

const std::string E = "\x1b";

// The other reading of a route's key: the groups "&" and "*" (and "%" and
// ")") collide when the parameter letter of the second lies eight letters
// after that of the first and its final four letters after the first's.
// Empty when the other reading is no sequence.
std::optional<EscSequence> OtherReading(const EscSequence& s) {
    int shift = 0;
    if (s.group == '&' || s.group == '%') shift = 1;
    if (s.group == '*' || s.group == ')') shift = -1;
    if (shift == 0 || s.parameter == 0) return std::nullopt;
    const EscSequence other{static_cast<char>(s.group + 4 * shift), static_cast<char>(s.parameter + 8 * shift),
                            static_cast<char>(s.final + 4 * shift)};
    if (!kEscParameterLetters(other.parameter) || !kEscFinalChars(other.final) || other.final > 'Z') return std::nullopt;
    return other;
}

// Every key a route names, with the final letters it is named by.
std::vector<std::pair<std::uint32_t, EscRoute>> RouteKeys() {
    std::vector<std::pair<std::uint32_t, EscRoute>> keys;
    for (const EscRoute& r : kEscRoutes) {
        const char last = r.lastFinal != 0 ? r.lastFinal : r.sequence.final;
        for (char f = r.sequence.final; f <= last; ++f) {
            EscRoute one = r;
            one.sequence.final = f;
            keys.emplace_back(one.sequence.key(), one);
        }
    }
    return keys;
}

std::string Named(const EscSequence& s) {
    return std::string(1, s.group) + (s.parameter != 0 ? std::string(1, s.parameter) : "") + "#" + s.final;
}

TEST(EscapeRoutes, EveryRouteReachesItsHandlerWhateverTheCaseOfItsLetter) {
    for (const auto& [key, r] : RouteKeys()) {
        const auto final = static_cast<std::uint8_t>(r.sequence.final);
        EXPECT_EQ(EscTopicOf(key, final), r.topic) << Named(r.sequence);
        if (final >= 'A' && final <= 'Z') {
            EXPECT_EQ(EscTopicOf(key, final + 32), r.topic) << Named(r.sequence);
        }
    }
}

TEST(EscapeRoutes, AKeyNoRouteNamesIsUnknown) {
    std::vector<bool> routed(65536, false);
    for (const auto& [key, r] : RouteKeys()) routed[key] = true;
    for (std::uint32_t key = 0; key < 65536; ++key)
        if (!routed[key]) {
            EXPECT_EQ(EscTopicOf(key, 'A'), EscTopic::Unknown) << key;
        }
    EXPECT_EQ(EscTopicOf(EscapeKey('&', 'a', 'T'), 'T'), EscTopic::Unknown);
}

TEST(EscapeRoutes, TheOtherReadingOfASharedKeyReachesTheSameHandlerUnlessTheRouteServesItsOwnLetterOnly) {
    int shared = 0;
    for (const auto& [key, r] : RouteKeys()) {
        const std::optional<EscSequence> other = OtherReading(r.sequence);
        if (!other) continue;
        ++shared;
        ASSERT_EQ(other->key(), key) << Named(r.sequence) << " and " << Named(*other);
        const EscTopic expected = r.ownFinalOnly ? EscTopic::Pass : r.topic;
        EXPECT_EQ(EscTopicOf(key, static_cast<std::uint8_t>(other->final)), expected) << Named(*other);
    }
    EXPECT_GT(shared, 30);  // the pairs *i/&a, *t/&l, *v/&n, ... and %k/)s
    // Both readings that the dispatch serves by their letter.
    EXPECT_EQ(EscTopicOf(EscapeKey('&', 'l', 'G'), 'g'), EscTopic::PageFormat);
    EXPECT_EQ(EscTopicOf(EscapeKey('*', 't', 'K'), 'K'), EscTopic::Pass);
    EXPECT_EQ(EscTopicOf(EscapeKey('*', 't', 'R'), 'r'), EscTopic::PageFormat);
    EXPECT_EQ(EscTopicOf(EscapeKey('&', 'l', 'N'), 'N'), EscTopic::Pass);
}

TEST(EscapeRoutes, FortyNineKeysPassUnchangedAndEachSymbolSetLetterIsAFontKey) {
    int pass = 0;
    int symbolSets = 0;
    for (const auto& [key, r] : RouteKeys()) {
        if (r.topic == EscTopic::Pass) ++pass;
        if (r.sequence.parameter == 0 && (r.sequence.group == '(' || r.sequence.group == ')')) {
            ++symbolSets;
            EXPECT_EQ(r.topic, EscTopic::Font);
        }
    }
    EXPECT_EQ(pass, 49);
    EXPECT_EQ(symbolSets, 2 * 27);  // "@" and "A" to "Z" after ESC ( and ESC )
    EXPECT_EQ(EscTopicOf(55421, 'U'), EscTopic::Font);  // ESC ( 10 U
}

// The collector hands the font attributes to the font handler without
// looking them up: each must be a letter that ends a parameter, reach that
// handler and carry no data.
TEST(EscapeRoutes, FontAttributesReachTheFontHandlerAndCarryNoData) {
    int attributes = 0;
    for (const char group : {'(', ')', '&', '*'}) {
        for (const char parameter : {'s', 'f', 'a'}) {
            const std::uint32_t prefix = EscKeyPrefix(group, parameter);
            for (int c = 'a'; c <= 'z'; ++c) {
                const auto letter = static_cast<std::uint8_t>(c);
                if (!IsFontAttributeParameter(prefix, letter)) continue;
                ++attributes;
                const std::uint32_t key = EscKeyWithFinal(prefix, static_cast<char>(c));
                EXPECT_TRUE(kEscFinalChars(letter)) << group << parameter << static_cast<char>(c);
                EXPECT_EQ(EscTopicOf(key, letter), EscTopic::Font) << group << parameter << static_cast<char>(c);
                EXPECT_FALSE(kPclDataSequences.Holds(key, letter)) << group << parameter << static_cast<char>(c);
            }
        }
    }
    EXPECT_EQ(attributes, 10);  // p, h, v, s and b after ESC ( s and ESC ) s
}

// A key named twice is refused when the table is compiled.
constexpr EscRoute kTwiceNamed[] = {
        {{'&', 'a', 'G'}, EscTopic::PageFormat},
        {{'*', 'i', 'K'}, EscTopic::Pass},  // the other reading of ESC & a # G
};
static_assert(!EscRouteKeysUnique(kTwiceNamed));
static_assert(EscRouteKeysUnique(kEscRoutes));

TEST(EscapeKeys, ExamplesOfTheKeyArithmetic) {
    EXPECT_EQ(EscapeKey('&', 'l', 'O'), 36873u);
    EXPECT_EQ(EscapeKey('&', 'l', 'o'), 36873u);  // a parameter-ending letter counts upper-cased
    EXPECT_EQ(EscKeyPrefix('&', 'l'), 38u * 127 + 108);
    EXPECT_EQ(EscapeKey('(', 0, 'U'), 55421u);  // ESC ( 10 U
    EXPECT_EQ(EscapeKey(')', 's', 'Z'), 20624u);
    EXPECT_EQ(EscapeKey('%', 'k', 'V'), 20624u);
    EXPECT_EQ(Gl2MnemonicKey('I', 'N'), 9349u);
    EXPECT_EQ(Gl2MnemonicKey('P', 'D'), 10228u);
    EXPECT_EQ(Gl2MnemonicKey('P', 'U'), 10245u);
    EXPECT_EQ(Gl2MnemonicKey('L', 'B'), 9718u);
}

// Runs the byte loop over a job given in pieces, each piece a buffer of its
// own, and returns what was written.
class Dispatch {
public:
    Dispatch() {
        ForgetOutputFailure();
        records_.emplace();
        test::WriteFile(dir_.file("in.prn"), "");
        in_ = ::open(dir_.file("in.prn").c_str(), O_RDONLY);
        ParseStruct->InputHandle = in_;
        Commands->NOPRINTING = 0;
        capture_.emplace();
    }
    ~Dispatch() {
        capture_.reset();
        ParseStruct->InputHandle = -1;
        records_.reset();
        ::close(in_);
        SetJobOnStandardOutput(false);
        ForgetOutputFailure();
    }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    std::string Run(const std::vector<std::string>& pieces) {
        for (const std::string& p : pieces)
            if (!p.empty()) AddStringToReFeed(p.data(), static_cast<std::uint32_t>(p.size()), nullptr, 0, 0);
        RunByteLoop();
        return capture_->Text();
    }
    std::string Run(const std::string& job) { return Run(std::vector<std::string>{job}); }
    const test::TempDir& UseWorkingDirectory() { return records_->UseWorkingDirectory(); }
    std::string ErrorLog() const { return records_->ErrorLog(); }

private:
    test::TempDir dir_;
    std::optional<test::StateRecords> records_;
    std::optional<test::OutputCapture> capture_;
    int in_ = -1;
};

// The job cut into pieces of size bytes (the last may be shorter).
std::vector<std::string> Pieces(const std::string& job, std::size_t size) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < job.size(); at += size) pieces.push_back(job.substr(at, size));
    return pieces;
}

// What the byte loop leaves besides its output, which each of its shortcuts
// must leave as the ordinary path does.
struct LoopState {
    std::string out;
    std::uint64_t analysed;
    std::uint32_t pages, dataCount, seqCount, key;
    int content, confirmed, active, pjlText, compression, rasterMethod, faxMethod;
    std::int32_t pageCount;
    bool operator==(const LoopState&) const = default;
};

LoopState LoopStateAfter(std::string out) {
    const ParseStructRec& p = *ParseStruct;
    LoopState s;
    s.out = std::move(out);
    s.analysed = p.AnalysedByteCount;
    s.pages = p.QOR_ActualPrintPageNumber;
    s.dataCount = p.DataByteCount;
    s.seqCount = p.EscSEQCount;
    s.key = p.EscKey;
    s.content = p.PageHasContent;
    s.confirmed = p.EscConfirmed;
    s.active = p.EscActive;
    s.pjlText = p.PjlHeaderText;
    s.compression = p.CompressionMethod;
    s.rasterMethod = p.RasterMethod;
    s.faxMethod = p.FaxMethod;
    s.pageCount = GetIntVariable("#PAGECOUNT#");
    return s;
}

std::string Shown(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 27) {
            out += "<ESC>";
        } else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct OutputCase {
    const char* what;
    std::string job;
    std::string written;
};

// Sequences whose keys pass unchanged or have no handler, so that only the
// collector and the tails decide what is written.
TEST(EscapeDispatch, SequencesAndTheBytesWritten) {
    const OutputCase cases[] = {
        {"combined sequence, both parameters pass", E + "&l1f2P", E + "&l1f2P"},
        {"combined sequence ended by a zero value", E + "&l1f0P", E + "&l1fP"},
        {"two-character sequences", E + "9" + E + "=" + E + "z" + E + "Y" + E + "Z" + E + "y", E + "9" + E + "=" + E + "z" + E + "Y" + E + "Z" + E + "y"},
        {"printer reset", E + "E" + "text", E + "E" + "text"},
        {"no sequence after ESC", E + "x1", E + "x1"},
        {"no parameter letter after ESC *", E + "*9X", E + "*9X"},
        {"odd character after ESC %", E + "%q", E + "%q"},
        {"a final that is not allowed", E + "&l1[", E + "&l1["},
        {"SO inside a sequence", E + "&l1\x0e" + "x", E + "&l1\x0e" + "x"},
        {"ESC interrupts a sequence", E + "&l1" + E + "&l2P", E + "&l1" + E + "&l2P"},
        {"a bare ESC & l interrupted is dropped", E + "&l" + E + "&l2P", E + "&l2P"},
        {"form feed ends a sequence", E + "*c5\f" + "x", E + "*c5\f" + "x"},
        {"unknown key", E + "&a1T" + "x", E + "&a1T" + "x"},
        {"symbol set without a handler", E + "(12<", E + "(12<"},
        {"free escape character while switched off", "~&l1P", "~&l1P"},
        {"a run of parameter characters", E + "*c" + std::string(100, '7') + "K", E + "*c" + std::string(100, '7') + "K"},
        {"a sequence at the end of the job", "text" + E + "*c1", "text" + E + "*c1"},
        {"lower-case final at the end of the job", E + "*c1k", E + "*c1k"},
    };
    for (const OutputCase& c : cases) {
        Dispatch d;
        EXPECT_EQ(Shown(d.Run(c.job)), Shown(c.written)) << c.what;
        EXPECT_EQ(ParseStruct->EscSEQCount, 0u) << c.what;
    }
}

TEST(EscapeDispatch, DataOfASequencePassUninterpreted) {
    // The bytes after each sequence that carries data are data: the ESC,
    // form feed and SO among them start nothing; the sequence behind them is
    // read again.
    const std::string data = E + "\f\x0e" + E + "E";
    for (const EscSequence& s : kPclDataSequences.sequences()) {
        const std::string sequence = E + s.group + s.parameter + "5" + s.final;
        Dispatch d;
        EXPECT_EQ(Shown(d.Run(sequence + data + E + "&l0P" + "\f")), Shown(sequence + data + E + "&lP" + "\f"))
                << Shown(sequence);
        EXPECT_EQ(ParseStruct->DataByteCount, 0u) << Shown(sequence);
        EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), 1) << Shown(sequence);  // only the last form feed ends a page
    }
}

TEST(EscapeDispatch, ZeroValuesAreShortenedWithPclOptimize) {
    struct Case {
        std::string job;
        std::string optimised;
    } cases[] = {
        {E + "&l0P", E + "&lP"},
        {E + "&l1.0P", E + "&l1P"},
        {E + "&l2.00P", E + "&l2P"},
        {E + "&l10P", E + "&l10P"},
        {E + "&l1.50P", E + "&l1.50P"},
        {E + "&l.0P", E + "&lP"},
        {E + "&l0f0P", E + "&l0fP"},       // only the last value
        {E + "&lP", E + "&lP"},            // an absent value is 0 already
        {E + "*c0E", E + "*c0E"},          // a fill with pattern 0 keeps its value
        {E + "*c0K", E + "*cK"},
        {E + "&l-0P", E + "&l-0P"},        // a signed value stays
        {E + "(0U", E + "(0U"},            // no parameter letter before the value
        {E + "%0A", E + "%0A"},
        {E + "&l0f", E + "&l0f"},          // not complete
        // Long sequences and long values: the value is found across more than 16 bytes.
        {E + "&l1a2b3c4d5e6f7g0P", E + "&l1a2b3c4d5e6f7gP"},
        {E + "&l1a2b3c4d5e6f7g10P", E + "&l1a2b3c4d5e6f7g10P"},
        {E + "&l1a2b3c4d5e6f7g05P", E + "&l1a2b3c4d5e6f7g05P"},
        {E + "&l" + std::string(20, '0') + "P", E + "&lP"},
        {E + "&l" + std::string(19, '0') + "1P", E + "&l" + std::string(19, '0') + "1P"},
        {E + "&l1f" + std::string(30, '1') + "P", E + "&l1f" + std::string(30, '1') + "P"},
    };
    for (const Case& c : cases) {
        {
            Dispatch d;
            EXPECT_EQ(Shown(d.Run(c.job)), Shown(c.optimised)) << Shown(c.job);
        }
        {
            Dispatch d;
            ParseStruct->PCLOPTIMIZE = 0;
            EXPECT_EQ(Shown(d.Run(c.job)), Shown(c.job)) << Shown(c.job);
        }
    }
}

TEST(EscapeDispatch, FreeEscapeCharacter) {
    struct Case {
        std::string job;
        std::string written;
        char freeEscapeAfter;
    } cases[] = {
        {"~&l1P", E + "&l1P", '~'},               // written with ESC once recognised
        {"~x", "~x", '~'},                        // no sequence: unchanged
        {"~&l", "~&l", '~'},                      // never completed
        {"~E", E + "E", '~'},
        {"~**65J" + std::string("A&l1P"), E + "&l1P", 'A'},  // the command itself vanishes
        {E + "**300J~&l1P", E + "&l1P", '~'},    // out of range: only dropped
        {E + "**65j7K" + "A&l1P", E + "**7K" + E + "&l1P", 'A'},  // combined: the rest goes on
    };
    for (const Case& c : cases) {
        Dispatch d;
        Commands->FREE_ESCAPE = 1;
        ParseStruct->FreeEscapeChar = '~';
        testing::internal::CaptureStdout();  // ESC * * 7 K is reported
        EXPECT_EQ(Shown(d.Run(c.job)), Shown(c.written)) << Shown(c.job);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ParseStruct->FreeEscapeChar, c.freeEscapeAfter) << Shown(c.job);
    }
    // Switched off, ESC * * # J passes and changes nothing.
    Dispatch d;
    ParseStruct->FreeEscapeChar = '~';
    EXPECT_EQ(Shown(d.Run(E + "**65J")), Shown(E + "**65J"));
    EXPECT_EQ(ParseStruct->FreeEscapeChar, '~');
}

TEST(EscapeDispatch, PrinterResetClearsTheJobState) {
    auto dirty = [] {
        ParseStruct->Copies = 3;
        ParseStruct->Fonts[1].Typeface = 4099;
        ParseStruct->Fonts[0].Spacing = 1;
        ParseStruct->QOR_ActualPrintPageNumber = 6;
        ParseStruct->additionalPageBreakCount = 2;
        ParseStruct->FirstPageInsertState = 'c';
        ParseStruct->RasterSrcWidth = 100;
        ParseStruct->RasterDestHeight = 50;
        ParseStruct->RectangleWidth = 3.0f;
        ParseStruct->TextParsingMethod = 83;
        ParseStruct->BarcodeSlotByte = 15;
        Commands->MacroDepth = 2;
        Commands->QOR_LeftOffsetAddition = 5;
        ParseStruct->PjlHeaderText = 1;
    };
    {
        Dispatch d;
        dirty();
        EXPECT_EQ(Shown(d.Run(E + "E")), Shown(E + "E"));
        const ParseStructRec& p = *ParseStruct;
        EXPECT_EQ(p.Copies, 1);
        EXPECT_EQ(p.Fonts[1].Typeface, 0);
        EXPECT_EQ(p.Fonts[0].Spacing, 0);
        EXPECT_EQ(p.QOR_ActualPrintPageNumber, 1u);
        EXPECT_EQ(p.additionalPageBreakCount, 0u);
        EXPECT_EQ(p.FirstPageInsertState, 0);
        EXPECT_EQ(p.RasterSrcWidth, -1);
        EXPECT_EQ(p.RasterDestHeight, -1);
        EXPECT_EQ(p.RectangleWidth, -1.0f);
        EXPECT_EQ(p.TextParsingMethod, 0);
        EXPECT_EQ(p.BarcodeSlotByte, 0);
        EXPECT_EQ(Commands->MacroDepth, 0);
        EXPECT_EQ(Commands->QOR_LeftOffsetAddition, 0);
        EXPECT_EQ(p.PjlHeaderText, 0);
    }
    {
        // With ERASEALLRESETESCE the reset vanishes and the state stays.
        Dispatch d;
        dirty();
        ParseStruct->ERASEALLRESETESCE = 1;
        EXPECT_EQ(Shown(d.Run("a" + E + "Eb")), "ab");
        EXPECT_EQ(ParseStruct->Copies, 3);
        EXPECT_EQ(ParseStruct->Fonts[1].Typeface, 4099);
    }
    {
        // With #RESET_PAGECOUNT# set the page number runs on, to a front side
        // when the job prints duplex.
        Dispatch d;
        dirty();
        AddChangeVariable(0, "#RESET_PAGECOUNT#", "1", kKindVariable, 0);
        AddChangeIntVariable("#VAR_SIMPLEXDUPLEX#", 1);
        d.Run(E + "E");
        EXPECT_EQ(ParseStruct->QOR_ActualPrintPageNumber, 7u);
        EXPECT_EQ(ParseStruct->QOR_FirstPageAgain, 1);
    }
    {
        // Printed onto a form: the job's reset is dropped.
        Dispatch d;
        ParseStruct->QOR_FormNumber = 3;
        EXPECT_EQ(Shown(d.Run("a" + E + "Eb")), "ab");
    }
}

TEST(EscapeDispatch, UnknownSequenceIsReportedOnTheConsole) {
    // ESC & a 1 T: key (38 x 127 + 97) x 127 + 84 mod 65,536 = 35,481.
    const std::string message = "Unknown Sequence " + E + "&a1T  35481\n";
    {
        Dispatch d;
        d.UseWorkingDirectory();
        testing::internal::CaptureStdout();
        const std::string written = d.Run("x" + E + "&a1T");
        ConsoleFlush();
        EXPECT_EQ(Shown(testing::internal::GetCapturedStdout()), Shown(message));
        EXPECT_EQ(Shown(written), Shown("x" + E + "&a1T"));
        EXPECT_NE(d.ErrorLog().find("Uncritical Error: Unknown ESC-Seq: 35481 Ort: 6  Offset in OutFile ca.: 5" + E + "&a1T"),
                  std::string::npos)
            << d.ErrorLog();
    }
    {
        // The job goes to standard output: the message goes to standard error.
        Dispatch d;
        SetJobOnStandardOutput(true);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        d.Run(E + "&a1T");
        ConsoleFlush();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(Shown(testing::internal::GetCapturedStderr()), Shown(message));
    }
    {
        // Symbol-set designations without a handler and sequences of the
        // free escape character are not reported.
        Dispatch d;
        d.UseWorkingDirectory();
        Commands->FREE_ESCAPE = 1;
        ParseStruct->FreeEscapeChar = '~';
        testing::internal::CaptureStdout();
        d.Run(E + "(12<" + "~x");
        ConsoleFlush();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(d.ErrorLog(), "");
    }
}

TEST(EscapeDispatch, OverLongSequencesAreSplitOrWrittenWhole) {
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    {
        // A combined sequence passing 236 bytes ends at its next parameter;
        // the rest follows as a sequence of its own.
        Dispatch d;
        const std::string job = E + "*c" + repeat("1k", 150) + "1L";
        const std::string expected = E + "*c" + repeat("1k", 116) + "1K" + E + "*c" + repeat("1k", 33) + "1L";
        EXPECT_EQ(Shown(d.Run(job)), Shown(expected));
    }
    {
        // A value too long for a sequence is written at 255 bytes, nothing lost.
        Dispatch d;
        const std::string job = E + "*c" + std::string(300, '1') + "K" + "x";
        EXPECT_EQ(d.Run(job), job);
    }
}

TEST(EscapeDispatch, EveryChunkSplitGivesTheSameOutput) {
    const std::string job = "ab" + E + "E" + E + "&l1f0P" + E + "*c12k3.0L" + "~&l2P~x" + E + "(s3W" + E + "\f~" +
                            "\x0e" + E + "&a1T" + E + "&l1\x0f" + "t" + E + "**126J" + "~&l7P" + E + "9" + "\f" + E +
                            "(10U" + E + "%1A" + E + "*c1";
    auto run = [&](const std::vector<std::string>& pieces) {
        Dispatch d;
        Commands->FREE_ESCAPE = 1;
        ParseStruct->FreeEscapeChar = '~';
        testing::internal::CaptureStdout();  // the unknown sequence's message
        const std::string out = d.Run(pieces);
        ConsoleFlush();
        testing::internal::GetCapturedStdout();
        return out;
    };
    const std::string whole = run({job});
    EXPECT_EQ(Shown(whole), Shown("ab" + E + "E" + E + "&l1fP" + E + "*c12k3L" + E + "&l2P~x" + E + "(s3W" + E +
                                  "\f~" + "\x0e" + E + "&a1T" + E + "&l1\x0f" + "t" + E + "&l7P" + E + "9" + "\f" + E +
                                  "(10U" + E + "%1A" + E + "*c1"));
    for (std::size_t at = 1; at < job.size(); ++at)
        EXPECT_EQ(Shown(run({job.substr(0, at), job.substr(at)})), Shown(whole)) << "cut at " << at;
    for (std::size_t size = 1; size <= 5; ++size) {
        EXPECT_EQ(Shown(run(Pieces(job, size))), Shown(whole)) << "pieces of " << size;
    }
}

// Text runs are scanned sixteen bytes at a time: wherever a byte that ends a
// run stands, in front of, inside or behind a block of sixteen, the run ends
// there (the sequence is read and shortened, the form feed ends a page), and
// other control bytes do not end it.
TEST(EscapeDispatch, TextRunsEndAtEveryByteThatEndsThem) {
    struct Stop {
        std::string bytes, written;
        std::int32_t pages;
    } stops[] = {
        {E + "*c0K", E + "*cK", -1}, {"~*c0K", E + "*cK", -1}, {"\f", "\f", 1}, {"\r\n\t", "\r\n\t", -1}};
    for (const Stop& stop : stops) {
        for (const std::size_t at : {0, 1, 2, 14, 15, 16, 17, 18, 30, 31, 32, 33, 34, 40}) {
            const std::string a(at, 'a'), b(40 - at, 'b');
            Dispatch d;
            if (stop.bytes[0] == '~') {  // a free escape character among the text bytes
                Commands->FREE_ESCAPE = 1;
                ParseStruct->FreeEscapeChar = '~';
            }
            EXPECT_EQ(Shown(d.Run(a + stop.bytes + b + "end")), Shown(a + stop.written + b + "end"))
                    << Shown(stop.bytes) << " at " << at;
            EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), stop.pages) << Shown(stop.bytes) << " at " << at;
        }
    }
}

// Short sequences are collected in one piece when they lie whole in a
// buffer; cut into pieces of one to three bytes every byte takes the ordinary
// path. Output and state must not differ, also with a free escape character
// that stands among the group characters, letters or values.
TEST(EscapeDispatch, SequencesCollectedAtOnceLeaveWhatTheOrdinaryPathLeaves) {
    const std::string job = "Text" + E + "&a1234V" + E + "(10U" + E + "(s0p12h10v0s0b3T" + "more" + E + ")8U" + E +
                            "*c100a200b0P" + E + "&a+0.50h-3V" + E + "*p0x0Y" + E + "(s1p12v0s0b4148T" + E +
                            "&k2G\r\n" + E + "*r1A" + E + "&l0O" + E + "(s 12 H" + E + "*t300R" + E + "&a1" + E +
                            "(s3" + E + "&f0S" + E + "*b2Wab" + E + "(1" + "tail\f" + E + "*b2m5Whello" + E +
                            "(s0p12h" + E + "&a1r2C" + E + "*p10x20y+5X" + E + "(s5W" + "abcde" + E + "*c" +
                            [] {
                                std::string s;
                                for (int i = 0; i < 120; ++i) s += "1a";
                                return s;
                            }() +
                            "0B" + E + "(s1p\r12h" + E + "(s2p\f" + E + ")s1p8.5h12.25v-1s3b4099T" + E +
                            "(s-2b0.5v+3sT" + E + "(s1P" + E + ")sp h v3s\r" + E + "&a0V" + E + "&a0010Vx" + E + "&a1234H" + E +
                            "*p567Xy" + E + "*p0X" + E + "&a12.5V" + E + "&a70V" + E + "*p-5X" +
                            // Lines led by positions, taken one after the other.
                            "line\r\n" + E + "&a120Vone\r\n" + E + "&a240Vtwo\r\n" + E + "*p15Xthree" + E +
                            "&a360V\f" + E + "&a480V" + E + "&a600Vfour\x0e" + "five" + E + "&a720V\x0fsix" + E +
                            "&a840v" + E + "&a9";
    struct State {
        std::string out;
        std::uint64_t analysed;
        std::uint32_t key, seqCount, dataCount;
        int active, confirmed;
        std::string fonts;  // every field of the three font records and of their analysis
        std::int32_t pages;
        bool operator==(const State&) const = default;
    };
    auto run = [&](std::size_t size, char freeEscape, std::uint8_t optimize, double scaling = 100.0) {
        Dispatch d;
        PclCommands().PCL_X_SCALING = scaling;
        PclCommands().PCL_Y_SCALING = scaling;
        Commands->FREE_ESCAPE = freeEscape != 0 ? 1 : 0;
        ParseStruct->FreeEscapeChar = freeEscape;
        ParseStruct->PCLOPTIMIZE = optimize;
        testing::internal::CaptureStdout();  // unknown sequences are reported there
        State s;
        s.out = d.Run(Pieces(job, size));
        ConsoleFlush();
        testing::internal::GetCapturedStdout();
        const ParseStructRec& p = *ParseStruct;
        s.analysed = p.AnalysedByteCount;
        s.key = p.EscKey;
        s.seqCount = p.EscSEQCount;
        s.dataCount = p.DataByteCount;
        s.active = p.EscActive;
        s.confirmed = p.EscConfirmed;
        for (const FontSelection& f : p.Fonts)
            s.fonts += Shown(std::string(f.SymbolSet)) + " " + std::to_string(f.Spacing) + " " +
                       std::to_string(f.Pitch) + " " + std::to_string(f.Height) + " " + std::string(f.Style) + " " +
                       std::string(f.StrokeWeight) + " " + std::to_string(f.Typeface) + " | ";
        s.fonts += std::to_string(p.BarcodeAnalyzeMask[0]) + " " + std::to_string(p.BarcodeAnalyzeMask[1]) + " " +
                   std::to_string(p.BarcodeAnalyzeSelectionMade) + " " + std::to_string(p.Hmi);
        s.pages = GetIntVariable("#PAGECOUNT#");
        return s;
    };
    for (const char freeEscape : {'\0', '~', '1', '&', 's', 'V'}) {
        for (const std::uint8_t optimize : {0, 1}) {
            for (const double scaling : {100.0, 50.0}) {
                const State whole = run(job.size(), freeEscape, optimize, scaling);
                for (std::size_t size : {1u, 2u, 3u, 5u, 11u}) {
                    const State cut = run(size, freeEscape, optimize, scaling);
                    EXPECT_EQ(Shown(cut.out), Shown(whole.out))
                        << "pieces of " << size << ", free escape " << freeEscape << ", scaling " << scaling;
                    EXPECT_EQ(cut.fonts, whole.fonts) << "pieces of " << size << ", free escape " << freeEscape;
                    EXPECT_TRUE(cut == whole) << "pieces of " << size << ", free escape " << freeEscape;
                }
            }
        }
    }
    // Written as it came, a last value of 0 shortened.
    const std::string head = "Text" + E + "&a1234V" + E + "(10U" + E + "(s0p12h10v0s0b3T" + "more" + E + ")8U" + E +
                             "*c100a200bP";
    EXPECT_EQ(Shown(run(job.size(), 0, 1).out.substr(0, head.size())), Shown(head));
}

// Lines led by plain positions go into the write buffer in one move as far as
// it takes them whole; the rest take the steps one at a time, which write
// the buffer out on the way. Over several buffers' worth of lines, wherever
// the buffer fills up (in a position, in text, between the two), output and
// state must be what the job leaves cut into pieces too short for the lines.
TEST(EscapeDispatch, LinesWrittenInOneMoveLeaveWhatTheOrdinaryPathLeaves) {
    std::string lines;
    for (int line = 0; line < 2500; ++line) {
        const std::string value = std::to_string(100 + line * 7);
        switch (line % 4) {
            case 0: lines += E + "&a" + value + "V"; break;
            case 1: lines += E + "*p" + value + "X"; break;
            case 2: lines += E + "&a" + value + "H" + E + "&a" + value + "V"; break;
            default: lines += E + "&a100000000000000V"; break;  // longer than the collector's moves of 16 bytes
        }
        lines += std::string(line % 37, static_cast<char>('a' + line % 26)) + " x\r\n";
        if (line % 400 == 399) lines += "\f";
    }
    // The last of several positions in one move leaves its own key.
    lines += E + "&a5Vx" + E + "*p5Xy";
    auto run = [](const std::string& job, std::size_t size, std::uint8_t pjlText) {
        Dispatch d;
        ParseStruct->PjlHeaderText = pjlText;  // text in a PJL header marks no page as used
        return LoopStateAfter(d.Run(Pieces(job, size)));
    };
    for (const std::string& lead : {std::string(), std::string("text first\r\n"), std::string("\r\n")}) {
        const std::string job = lead + lines;
        for (const std::uint8_t pjlText : {0, 1}) {
            const LoopState whole = run(job, job.size(), pjlText);
            ASSERT_GT(whole.out.size(), 2 * 32768u);
            EXPECT_EQ(whole.content, 1);  // the last page holds text
            for (const std::size_t size : {5u, 13u}) {
                const LoopState cut = run(job, size, pjlText);
                std::size_t same = 0;
                while (same < cut.out.size() && same < whole.out.size() && cut.out[same] == whole.out[same]) ++same;
                EXPECT_TRUE(cut == whole) << "pieces of " << size << " after " << Shown(lead) << ": output the same for "
                                          << same << " of " << whole.out.size() << " bytes";
            }
        }
    }
    // Control bytes alone between the positions leave the page unused.
    const std::string empty = E + "&a100V\r\n" + E + "*p20X\r\n" + E + "&a200V\r\n";
    EXPECT_EQ(run(empty, empty.size(), 0).content, 0);
    EXPECT_EQ(run(empty + "x", empty.size() + 1, 0).content, 1);
    EXPECT_EQ(run("x" + empty, empty.size() + 1, 1).content, 0);  // in the PJL header
}

// Raster rows that lie whole in a buffer pass in one piece, and the data of a
// row to rescale are gathered in one piece; fed a byte at a time every row
// takes the ordinary path. Output and state must not differ.
TEST(EscapeDispatch, RasterRunsLeaveWhatTheOrdinaryPathLeaves) {
    auto run = [](const std::string& job, std::size_t size, double scaling, char freeEscape) {
        Dispatch d;
        // Rescaled rows are gathered whole before they are written again.
        Commands->PCL_X_SCALING = Commands->PCL_Y_SCALING = scaling;
        // A free escape character among the header bytes starts a sequence there.
        Commands->FREE_ESCAPE = freeEscape != 0 ? 1 : 0;
        ParseStruct->FreeEscapeChar = freeEscape;
        ParseStruct->PjlHeaderText = 1;
        return LoopStateAfter(d.Run(Pieces(job, size)));
    };
    // Zero values are shortened on the ordinary path; method 8 strips are
    // decoded: two rows of 16 pixels, the second time with bytes behind the
    // end of the coded data that would mean something outside a strip.
    const std::string strip = std::string("\0\0\0\x10", 4) + "\x98\xE0\x02\x00\x20";
    const std::string tail = E + "*b1W\f" + E + "E\f";
    const std::string rows = E + "*b3W" + E + "\f\x00" + E + "*b0W" + E + "*b02Wab" + E + "*b1W\f" + E + "*b2M" + E +
                             "*b4W" + std::string("\x1b*b1", 4) + E + "*b5Y" + E + "*b12W" + std::string(12, '\xff') +
                             E + "*b0M" + E + "*b0Y" + E + "*b3M" + E + "*b1W!" + E + "*b8M" + E + "*b2W\x00\x00" + E +
                             "*b9W" + strip + E + "*b" + std::to_string(strip.size() + tail.size()) + "W" + strip + tail +
                             E + "*b2M";
    // The second job ends right behind a whole row, the third behind a
    // method and a row skip that follow a page end.
    for (const std::string& job : {E + "*r1A" + rows + E + "*rB" + "text\f" + E + "*b2Wxy" + E + "*b9W" + "abc",
                                   E + "*b1W\x1b" + E + "*b2W\f\f", "text\f" + E + "*b2M" + E + "*b5Y"}) {
        for (const auto& [scaling, freeEscape] : {std::pair{100.0, '\0'}, {50.0, '\0'}, {100.0, '2'}}) {
            const LoopState whole = run(job, job.size(), scaling, freeEscape);
            for (std::size_t size : {1u, 2u, 7u, 13u}) {
                const LoopState cut = run(job, size, scaling, freeEscape);
                EXPECT_EQ(Shown(cut.out), Shown(whole.out)) << "pieces of " << size << " at " << scaling << " %";
                EXPECT_TRUE(cut == whole) << "pieces of " << size << " at " << scaling << " %";
            }
        }
    }
}

// The rest of an input behind a later job that is not converted (or skipped
// to its end) passes as data. Whole buffers of it go out in one piece; fed a
// byte at a time every byte takes the ordinary path. Output and state must
// not differ, and the rest must come out exactly as it came in.
TEST(EscapeDispatch, APassedRestLeavesWhatTheOrdinaryPathLeaves) {
    struct State {
        std::string out;
        std::uint64_t analysed;
        std::uint32_t dataCount, seqCount;
        std::int32_t pageCount;
        int content, pjlText, active;
        bool operator==(const State&) const = default;
    };
    // The head (up to the header behind the UEL, which the UEL handler reads
    // in one piece) comes whole, the rest in pieces of the size.
    auto run = [](const std::string& head, const std::string& rest, std::size_t size, bool skip, bool onlyAscii) {
        Dispatch d;
        ParseStruct->MAX_READBUFFER = 0;
        ParseStruct->SKIPUNTILEND = skip ? 1 : 0;
        Commands->PRINTONLYASCII = onlyAscii ? 1 : 0;
        std::vector<std::string> pieces = Pieces(rest, size);
        pieces.insert(pieces.begin(), head);
        State s;
        s.out = d.Run(pieces);
        const ParseStructRec& p = *ParseStruct;
        s.analysed = p.AnalysedByteCount;
        s.dataCount = p.DataByteCount;
        s.seqCount = p.EscSEQCount;
        s.pageCount = GetIntVariable("#PAGECOUNT#");
        s.content = p.PageHasContent;
        s.pjlText = p.PjlHeaderText;
        s.active = p.EscActive;
        return s;
    };
    const std::string uel = E + "%-12345X";
    const std::string first = "Text" + E + "&l1O" + E + "*b2Wab" + "\f" + uel + "@PJL ENTER LANGUAGE=PCLXL\n";
    std::string rest = ") HP-PCL XL;2;0\n" + E + "*b3Wabc\f\x0e\x0f" + E + "E" + uel + "@PJL ENTER LANGUAGE=PCL\n" + E +
                       "E" + E + "&l0O" + "text\f" + E + "(s3B";
    for (int b = 0; b < 256; ++b) rest += static_cast<char>(b);
    rest += E + "*b5W12";  // cut off inside a row

    struct Case {
        const char* what;
        std::string head;
        bool skip, onlyAscii;
        std::string output;  // what the whole output must be, or end with
    } cases[] = {
        {"a later PCL XL job", first, false, false, uel + "@PJL ENTER LANGUAGE=PCLXL\n" + rest},
        {"the rest skipped to its end", "\r", true, false, "\r" + rest},
        {"PRINTONLYASCII", first, false, true, "Text\f"},
    };
    for (const Case& c : cases) {
        const State whole = run(c.head, rest, rest.size(), c.skip, c.onlyAscii);
        ASSERT_GE(whole.out.size(), c.output.size()) << c.what;
        EXPECT_EQ(Shown(whole.out.substr(whole.out.size() - c.output.size())), Shown(c.output)) << c.what;
        for (std::size_t size : {1u, 2u, 7u, 13u, 64u}) {
            const State cut = run(c.head, rest, size, c.skip, c.onlyAscii);
            EXPECT_EQ(Shown(cut.out), Shown(whole.out)) << c.what << ", pieces of " << size;
            EXPECT_TRUE(cut == whole) << c.what << ", pieces of " << size;
        }
    }
}

TEST(EscapeDispatch, UnitOfMeasureIsKept) {
    Dispatch d;
    EXPECT_EQ(Shown(d.Run(E + "&u600D")), Shown(E + "&u600D"));
    EXPECT_EQ(ParseStruct->UnitOfMeasure, 600);
}

TEST(EscapeDispatch, ShiftBytesChooseTheFont) {
    Dispatch d;
    ParseStruct->PrimaryFontActive = 1;
    d.Run("\x0e");
    EXPECT_EQ(ParseStruct->PrimaryFontActive, 0);
    // SI restores the text parsing method that ESC ) 599 Z replaced by UTF-8.
    ParseStruct->TextParsingMethod = 83;
    ParseStruct->SavedTextParsingMethod = 38;
    d.Run("\x0f");
    EXPECT_EQ(ParseStruct->PrimaryFontActive, 1);
    EXPECT_EQ(ParseStruct->TextParsingMethod, 38);
    EXPECT_EQ(ParseStruct->SavedTextParsingMethod, -1);
}

TEST(EscapeDispatch, FirstPageCommandsGoInFrontOfTheTopMargin) {
    // The command language places its first-page commands behind the page
    // set-up: a following ESC & l whose top margin comes after other
    // parameters is taken apart, one sequence per parameter.
    Dispatch d;
    ParseStruct->PCLOPTIMIZE = 0;
    ParseStruct->QOR_FirstPageInsertPos = 4;
    const std::string text = "the first page";
    EXPECT_EQ(Shown(d.Run(E + "&l1P\r\n" + E + "&l26a0o5E" + text)),
              Shown(E + "&l1P\r\n" + E + "&l26A" + E + "&l0O" + E + "&l5E" + text));
    EXPECT_EQ(ParseStruct->FirstPageInsertState, 'c');
}

// Puts a sequence into the collector as the collector holds it.
void Hold(const std::string& seq) {
    std::memset(ParseStruct->EscSEQ, 0, sizeof ParseStruct->EscSEQ);
    std::memcpy(ParseStruct->EscSEQ, seq.data(), seq.size());
    ParseStruct->EscSEQCount = static_cast<std::uint32_t>(seq.size());
    ParseStruct->EscActive = 1;
    ParseStruct->EscConfirmed = 1;
}

std::string Held() { return std::string(reinterpret_cast<const char*>(ParseStruct->EscSEQ), ParseStruct->EscSEQCount); }

TEST(EscapeDispatch, LengtheningASequenceNeverLosesIt) {
    {
        Dispatch d;
        Hold(E + "%-12345X");
        EXPECT_TRUE(AppendToSequence("@PJL\r\n"));
        EXPECT_EQ(Held(), E + "%-12345X@PJL\r\n");
    }
    struct Case {
        std::size_t held;
        std::size_t added;
    } cases[] = {{250, 5}, {250, 6}, {250, 100}, {10, 300}, {255, 1}};
    for (const Case& c : cases) {
        Dispatch d;
        const std::string seq = E + "&l" + std::string(c.held - 3, '1');
        const std::string added(c.added, 'x');
        Hold(seq);
        AppendToSequence(added);
        EXPECT_LE(ParseStruct->EscSEQCount, 255u);
        EXPECT_EQ(ParseStruct->EscSEQCount, std::strlen(reinterpret_cast<const char*>(ParseStruct->EscSEQ)));
        // What is written now and what is still held make up both, in order.
        ParseStruct->EscActive = 0;
        OutputStep('!');
        EXPECT_EQ(d.Run(""), seq + added + "!") << c.held << " + " << c.added;
    }
    {
        // The value rewrite of a sequence at the limit keeps all of it.
        Dispatch d;
        const std::string head = E + "&l" + std::string(249, '1') + "o";  // 253 bytes, 255 with "1G"
        Hold(head + "1G");
        ChangeIntLastESCValue(-2000000000);
        ParseStruct->EscActive = 0;
        OutputStep('!');
        EXPECT_EQ(d.Run(""), head + "-2000000000G!");
    }
}

}  // namespace
}  // namespace qor
