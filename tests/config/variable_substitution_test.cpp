#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

namespace {

void Set(const char* name, const std::string& value) {
    AddChangeVariable(0, name, value.c_str(), kKindVariable, 0);
}

std::string Replace(const std::string& text, std::uint8_t quoteMode = 0, std::uint32_t size = 510) {
    std::vector<char> buf(size, '\0');
    text.copy(buf.data(), std::min<std::size_t>(text.size(), size - 1));
    const std::uint32_t n = ReplaceVariablesInString(buf.data(), quoteMode, size);
    EXPECT_EQ(n, std::string(buf.data()).size()) << text;
    return buf.data();
}

std::string FileName(const std::string& text, std::uint32_t size = 510) {
    std::vector<char> buf(size, '\0');
    text.copy(buf.data(), std::min<std::size_t>(text.size(), size - 1));
    ReplaceVariablesInFileName(buf.data(), size);
    return buf.data();
}

struct Case {
    const char* text;
    const char* expected;
    const char* why;
};

}  // namespace

TEST(VariableSubstitution, PlainNamesAndTextFunctions) {
    StateRecords records;
    Set("#V#", "abc");
    Set("#T#", "ab  ");
    Set("#E#", "");
    Set("#N#", "2");
    Set("#NEEDLE#", "bc");
    Set("#FIVE#", "hello");
    Set("#W#", "<#V#>");
    Set("#H#", "\xE4x");
    Set("#D#", "a-b-c");
    const Case cases[] = {
        {"no names here", "no names here", "unchanged"},
        {"x#V#y#V#", "xabcyabc", "every occurrence"},
        {"#v#", "#v#", "names match exactly"},
        {"[#W#]", "[<abc>]", "a value holding a name is expanded in turn"},
        {"LEFT(#V#,2)", "ab", ""},
        {"LEFT(#V#, 2 )rest", "abrest", "blanks around the count"},
        {"LEFT(#V#,9)", "abc", "the whole value when shorter"},
        {"LEFT(#V#,x)", "LEFT(abc,x)", "no number: plain"},
        {"LEFT(#V# ,2)", "LEFT(abc ,2)", "the comma must follow the name"},
        {"LEFT(#V#,#N#)", "ab", "the count may be a variable"},
        {"RIGHT(#V#,5)x", "abcx", ""},
        {"RIGHT(#V#,2)", "bc", ""},
        {"RIGHT(#V#,0)x", "x", "empty for 0"},
        {"RTRIM(#T#)|", "ab|", ""},
        {"UPPER(#V#)!", "ABC!", ""},
        {"LOWER(UPPER(#V#))", "LOWER(ABC)", "one function per occurrence"},
        {"UPPER(#V#", "UPPER(abc", "no ')': plain"},
        {"STRLEN(#V#)+10", "13", ""},
        {"STRLEN(#FIVE#)+3-1", "7", "terms of the sum"},
        {"STRLEN(#V#)+2+0+5", "5+0+5", "a term of 0 ends the sum and stays"},
        {"STRLEN(#V#) x", "3x", "a blank goes with the step"},
        {"STRLEN(#V#)+#N#", "5", "variables after STRLEN are expanded"},
        {"STRLEN(#E#)", "0", ""},
        {"STRPOS(#V#,c)", "2", ""},
        {"STRPOS(#V#,z)", "0", "not found gives 0"},
        {"STRPOS(#V#,a)", "0", "found at the start gives 0 too"},
        {"STRPOS(#V#, \"c\")+5", "7", "blanks, quotes and a sum"},
        {"STRPOS(#V#,#NEEDLE#)", "1", "a needle given by a variable"},
        {"STRPOS(#V#,)", "STRPOS(abc,)", "an empty needle: plain"},
        {"ASC(#V#)tail", "97", "the result ends the text"},
        {"ASC(#E#)", "41", "an empty value gives the code of ')'"},
        {"ASC(#H#)", "-28", "a signed byte"},
        {"MIDSTR(#V#,1,1)tail", "b", ""},
        {"MIDSTR(#FIVE#, 1,3)", "ell", ""},
        {"MIDSTR(#V#,1,9)", "bc", "fewer when the value ends"},
        {"MIDSTR(#V#,3,1)", "MIDSTR(abc,3,1)", "start not below the length: plain"},
        {"MIDSTR(#V#,1)", "MIDSTR(abc,1)", "no second comma: plain"},
        {"STRREP(#D#,-,+)", "a+b+c", ""},
        {"STRREP(#D#,-,+,2,1)", "a-b+c", "from offset 2, once"},
        {"STRREP(#D#,-,+,2)", "a-b+c", "from offset 2, up to 1,000 times"},
        {"STRREP(x#D#,-,#N#)tail", "xa2b2c", "replace by a variable; text after ')' dropped"},
        {"STRREP(#D#,-,+", "a-b-c,-,+", "no ')': the text after STRREP("},
    };
    for (const Case& c : cases) EXPECT_EQ(Replace(c.text), c.expected) << c.text << "  " << c.why;
}

// The list's first variable found anywhere in the text goes first, at its
// first place; a replacement can bring a name together from its value and
// the text around it, or fill the room one replacement at a time.
TEST(VariableSubstitution, NamesThatAReplacementBringsTogether) {
    StateRecords records;
    Set("Z#", "");     // a name without its opening '#'
    Set("#P#", "#Q");  // value and the text behind it
    Set("#R#", "Q#");  // the text in front of it and value
    Set("#AB#", "2");
    Set("#B#", "1");
    Set("#Q#", "q");
    Set("#K#", "#");  // a lone '#' joins its neighbours
    Set("#G#", "ab#G#");
    // The list holds the last set first: #G#, #K#, #Q#, #B#, #AB#, #R#, #P#, Z#.
    const struct {
        const char* text;
        std::uint32_t size;
        const char* expected;
        const char* why;
    } cases[] = {
        {"#P##", 510, "q", "#Q# from the value and the '#' behind it"},
        {"##R#", 510, "q", "#Q# from the '#' in front and the value"},
        {"#QZ##", 510, "q", "#Q# once the empty value took Z# out"},
        {"#AB#B#", 510, "#AB1", "#B# is first in the list, though #AB# stands first"},
        {"x#K#Q#K#y", 510, "xqy", "#K# twice before #Q# forms"},
        {"#K#B#K#AB#", 510, "1AB#", "#B# formed, then found before #AB#"},
        {"#Q#-#P##", 510, "q-q", "a name before the change, then formed in it"},
        {"#G#", 12, "ababababab#", "a value naming itself fills the room, the last cut"},
    };
    for (const auto& c : cases) EXPECT_EQ(Replace(c.text, 0, c.size), c.expected) << c.text << "  " << c.why;
}

// After a value goes in, a name may begin well in front of it, an earlier
// occurrence of a later name stands in front of it, and the same name
// follows further on: each is still found in the order of the list.
TEST(VariableSubstitution, NamesAroundAValueThatWentIn) {
    StateRecords records;
    Set("#M#", "NAME#");
    Set("#X#", "-");
    Set("#LONGNAME#", "L");
    // The list: #LONGNAME#, #X#, #M#.
    const Case cases[] = {
        {"#LONG#M#", "L", "a long name that begins before the value"},
        {"#M#x#LONG#M#", "NAME#xL", "the name again further on, then a name formed there"},
        {"#M#-#X#", "NAME#--", "a later name in front of the one replaced"},
        {"#X##X##M#", "--NAME#", "the same name again right behind its value"},
    };
    for (const Case& c : cases) EXPECT_EQ(Replace(c.text), c.expected) << c.text << "  " << c.why;
}

// The names are looked for where a name of the list may begin: what the
// list holds is taken afresh once a name joins, leaves or is renamed, or the
// list is another cycle's, whatever the texts substituted before.
TEST(VariableSubstitution, TheNamesFollowEveryChangeOfTheList) {
    const std::string text = "#A#%B#yQ#";
    {
        StateRecords records;
        Set("#A#", "1");
        EXPECT_EQ(Replace(text), "1%B#yQ#");
        Set("%B#", "2");
        EXPECT_EQ(Replace(text), "12yQ#");
        ASSERT_NE(RenameVariable("%B#", 4, "yQ#", 4), nullptr);
        EXPECT_EQ(Replace(text), "1%B#2");
        Set("Q", "3");
        EXPECT_EQ(Replace(text), "1%B#y3#") << "Q is newer in the list than yQ#";
        DeleteVariable("Q");
        EXPECT_EQ(Replace(text), "1%B#2");
        DeleteVariable("#A#");
        EXPECT_EQ(Replace(text), "#A#%B#2");
        AddChangeVariable(0, "#A#", "4", kKindVariableWithLength, 1);
        EXPECT_EQ(Replace(text), "#A#%B#2") << "a variable of another kind is not substituted";
    }
    StateRecords records;
    Set("%B#", "5");
    EXPECT_EQ(Replace(text), "#A#5yQ#");
}

// A text is looked through for where names may begin, by first bytes and
// hashed pairs of bytes: a pair alike in its hash to another name's ("W\x05"
// and "#Q") and lone first bytes neither hide a name nor bring in a wrong one.
TEST(VariableSubstitution, NamesBehindBytesAlikeInTheirStart) {
    StateRecords records;
    Set("#A1#", "v");
    Set("W\x05Z", "w");
    Set("W", "x");
    Set("#B#", "b");
    const Case cases[] = {
        {"#Q#Q#A1#", "#Q#Qv", "\"#Q\" shares its hash with \"W\\x05\", not with \"#A\""},
        {"aWbW", "axbx", "a one-byte name, found again after the first"},
        {"#####B#", "####b", "the pair \"#B\" behind four lone '#'"},
        {"#B##A1#", "bv", "two names of the same first byte, one after the other"},
    };
    for (const Case& c : cases) EXPECT_EQ(Replace(c.text), c.expected) << c.text << "  " << c.why;
}

TEST(VariableSubstitution, FileExists) {
    StateRecords records;
    test::TempDir dir;
    test::WriteFile(dir.file("there.txt"), "x");
    Set("#DIR#", dir.path());
    Set("#F#", dir.file("there.txt"));
    Set("#G#", dir.file("missing.txt"));
    EXPECT_EQ(Replace("FILEEXISTS(#F#)tail"), "YES");
    EXPECT_EQ(Replace("FILEEXISTS(#G#)"), "NO");
    EXPECT_EQ(Replace("FILEEXISTS(#DIR#/there.txt)"), "YES");
    EXPECT_EQ(Replace("FILEEXISTS(#F#"), "FILEEXISTS(" + dir.file("there.txt"));
}

TEST(VariableSubstitution, QuoteModeOneQuotesForTheShell) {
    StateRecords records;
    Set("#V#", "abc");
    Set("#Q#", "it's");
    Set("#B#", "a b;rm x");
    Set("#A#", "x#B#y");
    EXPECT_EQ(Replace("x#V#y", 1), "x'abc'y");
    EXPECT_EQ(Replace("#Q#", 1), "'it'\\''s'");
    // A value naming another variable is complete before it is quoted, so
    // the inner value cannot open the quotes.
    EXPECT_EQ(Replace("cmd #A#", 1), "cmd 'xa b;rm xy'");
    EXPECT_EQ(Replace("LEFT(#V#,2)", 1), "'ab'");
    EXPECT_EQ(Replace("ASC(#V#)", 1), "97");
    EXPECT_EQ(Replace("STRREP(#V#,b,B)", 1), "'aBc'");
    Set("#N#", "2");
    // A count given by a variable is quoted as well and no longer a number.
    EXPECT_EQ(Replace("LEFT(#V#,#N#)", 1), "LEFT('abc','2')");
}

TEST(VariableSubstitution, CommandLineValuesAreQuotedForTheirPlace) {
    StateRecords records;
    const std::string trusted = "a'b\"c$d\\e";
    Set("#T#", trusted);
    // Every character a shell acts on, from outside input: each becomes '_'.
    AddChangeVariableMarked(0, "#M#", "a$(b)`c`;d&e|f<g>h'i\"j\\k\tl", kKindVariable, 0, true);
    const std::string clean = "a__b__c__d_e_f_g_h_i_j_k_l";
    Set("#A#", "pre #M# post");
    Set("#B#", "#T#");
    // A '#' that starts a word would make a nested shell drop the rest of its line.
    AddChangeVariableMarked(0, "#H#", "#c", kKindVariable, 0, true);
    const struct {
        std::string text;
        std::uint8_t mode;
        std::string expected;
    } cases[] = {
        // Trusted: quoted for the place, the characters kept.
        {"x #T# y", 1, "x 'a'\\''b\"c$d\\e' y"},
        {"x '#T#' y", 1, "x 'a'\\''b\"c$d\\e' y"},
        {"x \"#T#\" y", 1, "x \"a'b\\\"c\\$d\\\\e\" y"},
        {"sh -c \"echo '#T#'\"", 1, "sh -c \"echo 'a'b\\\"c\\$d\\\\e'\""},  // ' is no quote inside "
        {"x \\\"#T#", 1, "x \\\"'a'\\''b\"c$d\\e'"},                      // an escaped quote opens nothing
        {"\"it's\" #T#", 1, "\"it's\" 'a'\\''b\"c$d\\e'"},
        {"'a\"b' \"#T#\"", 1, "'a\"b' \"a'b\\\"c\\$d\\\\e\""},
        {"x \"LEFT(#T#,3)\"", 1, "x \"a'b\""},
        {"x \"#B#\"", 1, "x \"a'b\\\"c\\$d\\\\e\""},
        {"x #T# y", 2, "x " + trusted + " y"},  // ";OFF"
        // Outside input: cleaned, then quoted for the place, ";OFF" or not.
        {"x #M# y", 1, "x '" + clean + "' y"},
        {"x '#M#' y", 1, "x '" + clean + "' y"},
        {"x \"#M#\" y", 1, "x \"" + clean + "\" y"},
        {"sh -c \"echo #M#\"", 1, "sh -c \"echo " + clean + "\""},
        {"x #M# y", 2, "x '" + clean + "' y"},
        {"x \"UPPER(#M#)\"", 1, "x \"A__B__C__D_E_F_G_H_I_J_K_L\""},
        {"x \"#A#\"", 1, "x \"pre " + clean + " post\""},  // only the job's bytes are cleaned
        {"x #A#", 2, "x 'pre " + clean + " post'"},
        {"sh -c \"echo #H# >> f\"", 1, "sh -c \"echo _c >> f\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Replace(c.text, c.mode), c.expected) << c.text << " mode " << int(c.mode);

    // The shell reads the trusted value back unchanged at every place.
    for (const char* form : {"printf %s #T#", "printf %s '#T#'", "printf %s \"#T#\"", "printf %s x\"#T#\"'#T#'"}) {
        const std::string command = Replace(form, 1);
        const std::string expected = std::string(form).find('x') != std::string::npos ? "x" + trusted + trusted : trusted;
        EXPECT_EQ(test::RunProcess("/bin/sh", {"-c", command}).out, expected) << command;
    }

    // The replacement character is never one the shell acts on.
    BaseCommands().ILLEGALCHARINFILENAME = '-';
    EXPECT_EQ(Replace("x #M#", 1), "x 'a--b--c--d-e-f-g-h-i-j-k-l'");
    BaseCommands().ILLEGALCHARINFILENAME = ';';
    EXPECT_EQ(Replace("x #M#", 1), "x '" + clean + "'");
}

TEST(VariableSubstitution, ProgramPathAndCutCommandLines) {
    StateRecords records;
    Set("#P#", "prog --flag");
    AddChangeVariableMarked(0, "#J#", "prog --flag", kKindVariable, 0, true);
    Set("#L#", std::string(200, 'x'));
    auto command = [](const std::string& text, std::uint32_t size, bool* cut = nullptr) {
        std::vector<char> buf(size, '\0');
        text.copy(buf.data(), text.size());
        SubstitutionOptions o;
        o.quoteMode = 1;
        o.programPath = true;
        const SubstitutionResult r = ReplaceVariables(buf.data(), size, o);
        if (cut != nullptr) *cut = r.cut;
        return std::string(buf.data());
    };
    // A trusted value that begins the line is the program and its own words.
    EXPECT_EQ(command("#P# -x", 100), "prog --flag -x");
    EXPECT_EQ(command("x #P#", 100), "x 'prog --flag'");
    EXPECT_EQ(command("#J# -x", 100), "'prog --flag' -x");  // never a value from the job
    bool cut = true;
    EXPECT_EQ(command("echo #L# > f", 300, &cut), "echo '" + std::string(200, 'x') + "' > f");
    EXPECT_FALSE(cut);
    command("echo #L# > f", 100, &cut);
    EXPECT_TRUE(cut);
    command("echo #L##L# > f", 300, &cut);
    EXPECT_TRUE(cut);
}

TEST(VariableSubstitution, NeverPassesTheMaximumLength) {
    StateRecords records;
    records.UseWorkingDirectory();
    Set("#L#", std::string(200, 'x'));
    Set("#Q#", std::string(100, '\''));
    // The buffer is exactly as large as the length given: ASan sees any
    // write behind it.
    const std::string plain = Replace("ab#L#cd", 0, 50);
    EXPECT_EQ(plain, "ab" + std::string(47, 'x'));
    const std::string quoted = Replace("ab#L#cd", 1, 50);
    EXPECT_EQ(quoted, "ab'" + std::string(45, 'x') + "'");
    // Cut quoting never leaves an escape open.
    const std::string q = Replace("#Q#", 1, 12);
    EXPECT_EQ(q, "''\\'''\\'''");
    EXPECT_NE(records.Log().find("Error string size in ReplaceVariablesInString #L#"), std::string::npos);
}

// A value put in where its name stands, at the edge of the room: a result
// of exactly maxLength - 1 characters is whole, one more cuts the rest and
// then the value. Names after '(' that no function owns take the same road.
TEST(VariableSubstitution, ResultsAtTheEdgeOfTheRoom) {
    StateRecords records;
    records.UseWorkingDirectory();
    Set("#A#", "xyz");
    Set("#B#", "x#A#");
    Set("#L#", "lmnopq");
    struct Edge {
        const char* text;
        std::uint8_t quoteMode;
        std::uint32_t size;
        const char* expected;
        bool cut;
    } const edges[] = {
        {"ab#A#cdef", 0, 10, "abxyzcdef", false},
        {"ab#L#cd", 0, 11, "ablmnopqcd", false},
        {"ab#L#cd", 0, 9, "ablmnopq", true},
        {"ab#L#", 0, 6, "ablmn", true},
        {"ab#B#c", 0, 8, "abxxyzc", false},
        {"ab#B#c", 0, 7, "abxxyz", true},
        {"(#A#)(#A#)", 0, 11, "(xyz)(xyz)", false},
        {"(#L#)", 0, 8, "(lmnopq", true},
        {"ab#A#c", 1, 9, "ab'xyz'c", false},
        {"ab#A#c", 1, 8, "ab'xyz'", true},
        {"ab#A#c", 1, 6, "ab'x'", true},
        {"ab#B#c", 1, 10, "ab'xxyz'c", false},
        {"'#A#' #A#", 1, 12, "'xyz' 'xyz'", false},
    };
    for (const Edge& e : edges) {
        std::vector<char> buf(e.size, '\0');
        std::string(e.text).copy(buf.data(), e.size - 1);
        SubstitutionOptions o;
        o.quoteMode = e.quoteMode;
        const SubstitutionResult r = ReplaceVariables(buf.data(), e.size, o);
        EXPECT_EQ(std::string(buf.data()), e.expected) << e.text << " in " << e.size;
        EXPECT_EQ(r.length, std::string(e.expected).size()) << e.text << " in " << e.size;
        EXPECT_EQ(r.cut, e.cut) << e.text << " in " << e.size;
    }
}

TEST(VariableSubstitution, SelfReferenceStopsWithALogLine) {
    StateRecords records;
    records.UseWorkingDirectory();
    Set("#S#", "#S#");
    Set("#P#", "x#R#");
    Set("#R#", "y#P#");
    EXPECT_EQ(Replace("#S#"), "#S#");
    const std::string grown = Replace("#P#", 0, 2000);
    EXPECT_LE(grown.size(), 1999u);
    const std::string quoted = Replace("#P#", 1, 2000);
    EXPECT_LE(quoted.size(), 1999u);
    EXPECT_NE(records.Log().find("names itself, stopped after 100 passes"), std::string::npos);
}

TEST(VariableSubstitution, FunctionsOneAfterAnotherNestAndStopAtTheirBound) {
    StateRecords records;
    records.UseWorkingDirectory();
    Set("#V#", "abc");
    // Each function expands the rest of the text inside it: 128 of them
    // are expanded whole, far more stop with a log line instead of running
    // out of stack.
    auto functions = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "LEFT(#V#,1)";
        return text;
    };
    EXPECT_EQ(Replace(functions(128), 0, 2550), std::string(128, 'a'));
    EXPECT_EQ(records.Log().find("functions nested deeper"), std::string::npos);
    const std::string stopped = Replace(functions(230), 0, 2550);
    EXPECT_LE(stopped.size(), 2549u);
    EXPECT_NE(records.Log().find("functions nested deeper than 128 levels, stopped"), std::string::npos);
}

TEST(VariableSubstitution, ReplacementsOfOneTextStopAtTheirBound) {
    StateRecords records;
    records.UseWorkingDirectory();
    Set("#V#", "#W#");
    Set("#W#", "x");
    // 1,300 replacements, two for each name: expanded whole.
    std::string many;
    for (int i = 0; i < 650; ++i) many += "#V#";
    EXPECT_EQ(Replace(many, 0, 2048), std::string(650, 'x'));
    EXPECT_EQ(records.Log().find("replacements, stopped"), std::string::npos);
    // Each FILEEXISTS( without its ')' expands the rest again: twice the
    // work for every one more, which only the bound ends.
    std::string open;
    for (int i = 0; i < 40; ++i) open += "FILEEXISTS(#V#";
    EXPECT_LE(Replace(open, 0, 2048).size(), 2047u);
    EXPECT_NE(records.Log().find("more than 10000 replacements, stopped"), std::string::npos);
}

TEST(VariableSubstitution, OutsideValuesLoseTheirPathInFileNames) {
    StateRecords records;
    AddChangeVariableMarked(0, "#DOC#", "../etc/pass\\wd", kKindVariable, 0, true);
    Set("#DIR#", "/spool/in");
    AddChangeVariableMarked(0, "#NAMESDIR#", "#DIR#", kKindVariable, 0, true);
    // The configuration's slashes stay; the job's go.
    EXPECT_EQ(FileName("/out/#DIR#/#DOC#.prn"), "/out//spool/in/__etc_pass_wd.prn");
    // Elsewhere the value keeps its slashes; in a command line it is quoted
    // (and loses its backslash, which a shell would act on).
    EXPECT_EQ(Replace("/out/#DOC#"), "/out/../etc/pass\\wd");
    EXPECT_EQ(Replace("cat #DOC#", 1), "cat '../etc/pass_wd'");
    // A name that outside input names is expanded, but stays outside input.
    EXPECT_EQ(FileName("#NAMESDIR#"), "_spool_in");
    BaseCommands().ILLEGALCHARINFILENAME = '-';
    EXPECT_EQ(FileName("a#DOC#"), "a--etc-pass-wd");

    char text[64] = "x#DOC#";
    EXPECT_TRUE(ReplaceVariables(text, sizeof text, SubstitutionOptions{}).fromOutside);
    char trusted[64] = "x#DIR#";
    EXPECT_FALSE(ReplaceVariables(trusted, sizeof trusted, SubstitutionOptions{}).fromOutside);
    SubstitutionOptions fromJob;
    fromJob.textFromOutside = true;
    fromJob.fileName = true;
    char jobText[64] = "a/b";
    EXPECT_TRUE(ReplaceVariables(jobText, sizeof jobText, fromJob).fromOutside);
    EXPECT_STREQ(jobText, "a-b");
}

TEST(VariableSubstitution, OutsideValuesLoseTheirEscapesInJobData) {
    StateRecords records;
    AddChangeVariableMarked(0, "#DOC#", "a\x1B&l8H~&l9Hb", kKindVariable, 0, true);
    Set("#SEL#", "\x1B&l5H~x");
    AddChangeVariableMarked(0, "#VIA#", "#SEL#", kKindVariable, 0, true);
    SubstitutionOptions jobData;
    jobData.stripEscapes = true;
    jobData.freeEscape = '~';
    // The configuration's own escapes and those of trusted values stay.
    char text[128] = "\x1B&l1H#DOC##SEL#";
    const SubstitutionResult r = ReplaceVariables(text, sizeof text, jobData);
    EXPECT_STREQ(text, "\x1B&l1Ha&l8H&l9Hb\x1B&l5H~x");
    EXPECT_EQ(r.length, std::string(text).size());
    EXPECT_TRUE(r.fromOutside);
    // A trusted value named by outside input counts as outside input.
    char via[64] = "#VIA#";
    ReplaceVariables(via, sizeof via, jobData);
    EXPECT_STREQ(via, "&l5Hx");
    // Without a free escape character only ESC goes.
    jobData.freeEscape = 0;
    char tilde[64] = "#DOC#";
    ReplaceVariables(tilde, sizeof tilde, jobData);
    EXPECT_STREQ(tilde, "a&l8H~&l9Hb");
    // Without the option the value is inserted whole.
    char plain[64] = "#DOC#";
    ReplaceVariables(plain, sizeof plain, SubstitutionOptions{});
    EXPECT_STREQ(plain, "a\x1B&l8H~&l9Hb");
}

TEST(VariableSubstitution, EdgeArguments) {
    StateRecords records;
    EXPECT_EQ(ReplaceVariablesInString(nullptr, 0, 10), 0u);
    char empty[4] = "";
    EXPECT_EQ(ReplaceVariablesInString(empty, 0, sizeof empty), 0u);
    // Only kind 5 is replaced.
    AddChangeVariable(0, "#K11#", "x", kKindVariableWithLength, 0);
    EXPECT_EQ(Replace("#K11#"), "#K11#");
    // A value holding a zero byte is inserted up to it.
    AddChangeVariable(0, "#Z#", "a\0b", kKindVariable, 3);
    EXPECT_EQ(Replace("<#Z#>"), "<a>");
}

}  // namespace qor
