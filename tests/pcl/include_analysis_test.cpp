/*
 * Checks how an ini file and the files it includes are reduced to a set of need bits: 1 for
 * searching the data, 2 for text placed on a page, 4 for soft-font work. Each test writes real ini
 * files into a temporary directory and passes the root's path to the analysis. The calls run in a
 * fixed order: init, build from the root, read the needs or walk the nodes, then exit. Besides the
 * bits, the tests cover include cycles, the limit on files read and a failed initialisation.
 */
#include "pcl/include_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "support/state_fixture.h"
#include "support/failing_allocation.h"

namespace qor {
namespace {

class Analysis {
public:
    // The members are constructed before this body runs and destroyed after the destructor's body,
    // so the ini handler starts and stops while the state records and the directory exist.
    Analysis() { StartIniHandler(""); }
    ~Analysis() { ExitIniHandler(); }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    // The returned path can go straight into another file's INIFILE key.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = dir_.file(name);
        test::WriteFile(path, text);
        return path;
    }
    // Runs one complete analysis; the bits are fetched before the exit call, which drops the
    // nodes.
    std::uint8_t Needs(const std::string& root) {
        inianalyze_init();
        inianalyze_build(root.c_str());
        const std::uint8_t needs = inianalyze_get_needs();
        inianalyze_exit();
        return needs;
    }
    const test::TempDir& Dir() const { return dir_; }

private:
    test::StateRecords records_;
    test::TempDir dir_;
};

// Ends in a newline so that further keys or sections can be appended directly. Without this line a
// file's result includes bit 1.
const std::string kNoSearch = "QOR_SEARCHCOMMANDINDATASTREAM=OFF\n";

TEST(IncludeAnalysis, NeedBitsFromTheKeysOfAFile) {
    Analysis a;
    struct Case {
        const char* what;
        std::string text;
        std::uint8_t needs;
    };
    // The bits add up: the last case lacks the switch (1), places text (2) and removes fonts (4),
    // giving 7.
    const std::vector<Case> cases = {
        {"no search switch: the data are searched", "[GLOBAL]\nLOGMODE=0\n", 1},
        {"searches off and nothing positioned", "[GLOBAL]\n" + kNoSearch, 0},
        {"searches off in lower case", "[GLOBAL]\nQOR_SEARCHCOMMANDINDATASTREAM=off\n", 0},
        {"searches on", "[GLOBAL]\nQOR_SEARCHCOMMANDINDATASTREAM=ON\n", 1},
        {"a positioned-text trigger", "[GLOBAL]\n" + kNoSearch + "[T]\nTRIGGER_TEXT_NEW=1\n", 1},
        {"a positioned-text search", "[GLOBAL]\n" + kNoSearch + "[S]\nSEARCH_WINDOWS_NEW=1\n", 1},
        {"text on the top of a page", "[GLOBAL]\n" + kNoSearch + "[P]\nINSERTONTOPOFPAGE=x\n", 2},
        {"text on a previous page", "[GLOBAL]\n" + kNoSearch + "[P]\nINSERTONPREVIOUSPAGE=x\n", 2},
        {"soft-font conversion switched off still counts", "[GLOBAL]\n" + kNoSearch + "CONVERTSOFTFONT2ISO=OFF\n", 4},
        {"fonts removed", "[GLOBAL]\n" + kNoSearch + "[F]\nREMOVEDOWNLOADFONT=Arial;0;0;x\n", 4},
        {"all of them", "[GLOBAL]\nINSERTONTOPOFPAGE=x\nREMOVEDOWNLOADFONT=y\n", 7},
    };
    int n = 0;
    // The counter gives each case a file of its own, c0.ini, c1.ini and so on.
    for (const Case& c : cases) EXPECT_EQ(a.Needs(a.File(std::string("c").append(std::to_string(n++)).append(".ini"), c.text)), c.needs) << c.what;
}

TEST(IncludeAnalysis, IncludedFilesAddTheirNeeds) {
    Analysis a;
    const std::string second = a.File("second.ini", "[B]\n" + kNoSearch + "INSERTONTOPOFPAGE=HEAD\n");
    const std::string root = a.File("root.ini", "[GLOBAL]\n" + kNoSearch + "[A]\nINIFILE=" + second + "\n");
    // The root alone would give 0, so the 2 can only come from the included file.
    EXPECT_EQ(a.Needs(root), 2);
    // The file name may hold variables.
    AddChangeVariable(0, "#INCDIR#", (a.Dir().path() + "/").c_str(), kKindVariable, 0);
    const std::string viaVariable = a.File("var.ini", "[GLOBAL]\n" + kNoSearch + "[A]\nINIFILE=#INCDIR#second.ini\n");
    EXPECT_EQ(a.Needs(viaVariable), 2);
    // A file that cannot be read holds no key: not even the switch that
    // turns the searches off.
    const std::string missing = a.File("missing.ini", "[GLOBAL]\n" + kNoSearch + "[A]\nINIFILE=/nonexistent/x.ini\n");
    EXPECT_EQ(a.Needs(missing), 1);
}

TEST(IncludeAnalysis, FilesNamingEachOtherAreReadOnce) {
    Analysis a;
    // Both paths are needed before either file exists, because each text names the other file.
    const std::string first = a.Dir().file("a.ini");
    const std::string second = a.Dir().file("b.ini");
    a.File("a.ini", "[X]\n" + kNoSearch + "INIFILE=" + second + "\n");
    a.File("b.ini", "[Y]\n" + kNoSearch + "INIFILE=" + first + "\n[Z]\nINIFILE=" + second + "\n");
    inianalyze_init();
    inianalyze_build(first.c_str());
    InianalyzeNode* root = inianalyze_root();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ChildCount, 1);
    InianalyzeNode* b = root->Children[0];
    EXPECT_EQ(b->Id, 1u);
    ASSERT_EQ(b->ChildCount, 2);
    // Repeated names link back to existing nodes, so the children form a cycle; code that walks
    // them must not expect a tree.
    EXPECT_EQ(b->Children[0], root);
    EXPECT_EQ(b->Children[1], b);
    EXPECT_EQ(inianalyze_get_needs(), 0);
    inianalyze_exit();
    EXPECT_EQ(inianalyze_root(), nullptr);
}

TEST(IncludeAnalysis, AtMostAHundredFilesAreRead) {
    Analysis a;
    // f0 names f1, f1 names f2, ... The 100th file (f99) is read; f100 is
    // recorded but not read.
    for (int keyIn : {99, 100}) {
        // Each pass rewrites the whole chain, so the key put into f99 in the first pass is gone in
        // the second.
        for (int i = 0; i <= 105; ++i) {
            std::string text = "[S]\n" + kNoSearch + "INIFILE=" + a.Dir().file(std::string("f").append(std::to_string(i + 1)).append(".ini")) + "\n";
            if (i == keyIn) text += "INSERTONTOPOFPAGE=x\n";
            a.File(std::string("f").append(std::to_string(i)).append(".ini"), text);
        }
        // With the key in f100 the result is 0, not 1: a file left unread because of the limit
        // does not count as lacking the search switch, unlike one that cannot be read.
        EXPECT_EQ(a.Needs(a.Dir().file("f0.ini")), keyIn == 99 ? 2 : 0) << keyIn;
    }
}

TEST(IncludeAnalysis, UnavailableWithoutItsSetsMeansSearchesOnly) {
    Analysis a;
    const std::string root = a.File("root.ini", "[GLOBAL]\n" + kNoSearch + "INSERTONTOPOFPAGE=x\n");
    // Makes the first, then the second allocation inside init fail.
    for (std::uint64_t failing : {1u, 2u}) {
        const std::uint64_t before = TotalNeededHeap;
        test::FailAllocation(failing);
        inianalyze_init();
        // Ends the forced failure before build, so only init is affected.
        test::FailAllocation(0);
        inianalyze_build(root.c_str());
        // The root's own keys would give 2; the answer 1 shows they were not evaluated.
        EXPECT_EQ(inianalyze_get_needs(), 1) << failing;
        inianalyze_exit();
        // The heap total must return to its start value, including when the first allocation
        // succeeded and the second failed.
        EXPECT_EQ(TotalNeededHeap, before) << failing;
    }
}

}  // namespace
}  // namespace qor
