/*
 * Checks what happens when configured search items meet the strings a job writes as output, and
 * how e-mail addresses are collected from job data. Most tests load a small configuration, write
 * strings through the normal output call and then read the output file, a variable or the chosen
 * configuration file name. One calls the search directly to fix what it leaves to its caller. The
 * address scan is also fed directly, and its result is the list in the shared parse state.
 */
#include "triggers/output_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "support/input_session.h"
#include "triggers/search_lists.h"

namespace qor {
namespace {

const std::string E = "\x1b";

// The output-search items of a configuration over strings written as job
// output; Output() is what reached the output file.
struct OutRun {
    test::InputSession session;
    // The configuration has to be loaded before GetSearchEntities, which makes the search items
    // from it.
    explicit OutRun(const std::string& ini) {
        session.Ini(ini);
        GetSearchEntities();
    }
    void Write(const std::string& s) {
        AddOutString(1, reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<std::uint32_t>(s.size()));
    }
    std::string Output() { return session.Output(); }
};

std::string Var(const char* name) {
    char value[255];
    GetVariable(name, value, sizeof value);
    return value;
}

TEST(OutputSearch, KindsStringsAndRuns) {
    struct Row {
        const char* what;
        const char* item;
        std::vector<std::string> writes;
        std::string output;
    };
    // The marker [+] shows where each hit ended. The two overlapping rows need a search that falls
    // back to a shorter partial match instead of starting again from nothing: in AAAB the third A
    // breaks AAB but still leaves AA matched, so the B completes it. In ABABAC the second B leaves
    // AB matched.
    const Row rows[] = {
        {"text in another case", "OUTSEARCH_TEXT=TOTAL", {"a total b"}, "a total[+] b"},
        {"binary not across an escape sequence", "OUTSEARCH_BINARY=ab", {"a" + E + "&a5Hb ab"}, "a" + E + "&a5Hb ab[+]"},
        {"windows across an escape sequence", "OUTSEARCH_WINDOWS=ab", {"a" + E + "&a5Hb."}, "a" + E + "&a5Hb[+]."},
        {"split over two strings", "OUTSEARCH_BINARY=abc", {"xa", "bcy"}, "xabc[+]y"},
        {"AAB in AAAB", "OUTSEARCH_BINARY=AAB", {"AAAB."}, "AAAB[+]."},
        {"ABAC in ABABAC", "OUTSEARCH_BINARY=ABAC", {"ABABAC."}, "ABABAC[+]."},
        {"every occurrence", "OUTSEARCH_BINARY=ab", {"ab ab"}, "ab[+] ab[+]"},
    };
    for (const Row& r : rows) {
        OutRun run(std::string("[GLOBAL]\n[O]\n") + r.item + "\nADD_BINARY=[+]\n");
        for (const std::string& w : r.writes) run.Write(w);
        EXPECT_EQ(run.Output(), r.output) << r.what;
    }
}

// The call writes up to the hit and the added bytes itself and returns how
// much of the moved rest the caller still writes.
TEST(OutputSearch, AddBinaryLeavesTheRestToTheCaller) {
    OutRun run("[GLOBAL]\n[O]\nOUTSEARCH_BINARY=ab\nADD_BINARY=\\x1B!\n");
    std::string block = "xab-yz";
    // The hit ends after 3 of the 6 bytes. The rest, "-yz", is moved to the front of the block and
    // its length 3 is returned, so only the first 3 bytes of the block still count.
    EXPECT_EQ(SearchDuringOutAddValues(reinterpret_cast<std::uint8_t*>(block.data()), 6), 3u);
    EXPECT_EQ(block.substr(0, 3), "-yz");
    EXPECT_EQ(run.Output(), "xab\x1b!");
}

TEST(OutputSearch, OnlyOnceAndTheWordAfterAHit) {
    {
        OutRun run("[GLOBAL]\n[O]\nOUTSEARCH_BINARY=ab\nADD_BINARY=!\nSEARCH_ONLY_ONCE=ON\n");
        run.Write("ab ab SoWasSuchenWirNichtMehr!");
        EXPECT_EQ(run.Output(), "ab! ab SoWasSuchenWirNichtMehr!");
    }
    {
        OutRun run("[GLOBAL]\n[O]\nOUTSEARCH_BINARY=Nr.\nSTORENEXTWORDTOVARIABLE=#NR#;4\n");
        run.Write("Invoice Nr. 4711 of today");
        // The variable is asked for with its ;4, just as the item writes it. The blank before the
        // word is not part of the value.
        EXPECT_EQ(Var("#NR#;4"), "4711");
        EXPECT_EQ(run.Output(), "Invoice Nr. 4711 of today");
    }
}

TEST(OutputSearch, AHitSetsTheCommandAndCounts) {
    OutRun run("[GLOBAL]\n[O]\nOUTSEARCH_BINARY=ab\nREMEMBERFILEPOS=#AT#\n");
    // All seven bytes go out in one string, so the stored position is neither 5, where the hit
    // begins, nor 7, where it ends.
    run.Write("12345ab");
    // The position is taken before the string is written.
    EXPECT_EQ(Var("#AT#"), "0");
}

// A configuration file named with a value from the job stays in the
// directory the configuration chose.
TEST(OutputSearch, AConfigurationFileNamedByTheJobStaysInItsDirectory) {
    OutRun run("[GLOBAL]\n[O]\nOUTSEARCH_BINARY=ab\nINIFILE=#F#.ini\n");
    AddChangeVariableMarked(0, "#F#", "../../etc/x", kKindVariable, 0, true);
    run.Write("ab");
    // Two checks, because a name that lost only its dots would still hold etc/x, a path into
    // another directory.
    EXPECT_EQ(std::string(Command_FileName.c_str()).find(".."), std::string::npos) << Command_FileName.c_str();
    EXPECT_EQ(std::string(Command_FileName.c_str()).find("etc/x"), std::string::npos) << Command_FileName.c_str();
}

TEST(EmailScan, AddressesBetweenQuotes) {
    struct Row {
        const char* what;
        std::vector<std::string> blocks;
        const char* list;
    };
    const Row rows[] = {
        {"one", {"to 'a@b.com' x"}, "a@b.com"},
        {"twice, also as the last of the list", {"'a@b.com' 'c@d.org' 'c@d.org' 'A@B.COM'"}, "a@b.com,c@d.org"},
        {"no dot after the at sign", {"'a@bcom'"}, ""},
        {"two at signs", {"'a@b@c.com'"}, ""},
        {"a leading minus", {"'-a@b.com'"}, ""},
        {"split over blocks", {"'ann@exa", "mple.com'"}, "ann@example.com"},
        {"a cursor move inside", {"'ann@" + E + "&a120Hexample.com'"}, "ann@example.com"},
        {"another sequence inside", {"'ann@" + E + "(s3Bexample.com'"}, ""},
        {"one quote opens the next", {"'a@b.com'c@d.com'"}, "a@b.com,c@d.com"},
    };
    for (const Row& r : rows) {
        // A new session for each row, so that the list starts empty and holds only the addresses
        // of that row.
        test::InputSession session;
        IoParse().ENABLE_EMAIL = 1;
        for (const std::string& b : r.blocks)
            Search_eMailAdress(reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::uint32_t>(b.size()));
        EXPECT_EQ(IoParse().EMAILADRESS.str(), r.list) << r.what;
    }
    test::InputSession session;
    ConfigCommands().DataMode = kDataModePassThrough;
    const std::string b = "'a@b.com'";
    Search_eMailAdress(reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::uint32_t>(b.size()));
    EXPECT_EQ(IoParse().EMAILADRESS.str(), "");
}

}  // namespace
}  // namespace qor
