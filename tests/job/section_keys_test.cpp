// The keys that the table of subsystems names (for the check of a
// configuration file's keys) against the keys the program looks up: whole
// conversions run with every switch on that opens further keys (all
// emulations, the command language, OMR, accounting, e-mail, page order,
// pre-parsing, a trigger) and every lookup of a key in a section whose name
// the program fixes must be of a key the table names for that section.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ini_handler.h"
#include "config/subsystem_table.h"
#include "job/convert.h"
#include "support/run_process.h"

namespace qor {
namespace {

std::set<std::pair<std::string, std::string>> g_lookedUp;

void NoteLookup(std::string_view section, std::string_view key) {
    std::string upper(section);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    g_lookedUp.insert({upper, std::string(key)});
}

// One conversion of the job with the configuration, in this process.
void Convert(const test::TempDir& dir, const std::string& job, const std::string& ini) {
    test::WriteFile(dir.file("in.prn"), job);
    test::WriteFile(dir.file("qor.ini"), ini);
    std::vector<std::string> args = {"qor",       dir.file("in.prn"),     dir.file("out.prn"),
                                     "-C" + dir.file("qor.ini"), "-D" + dir.path() + "/", "-M/bin/true",
                                     "-P1lp7",    "-P3alice"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    QorMain(static_cast<int>(args.size()), argv.data());
}

TEST(SectionKeys, EveryKeyLookedUpInASectionOfFixedNameIsNamedInTheTable) {
    test::TempDir dir;
    test::WriteFile(dir.file("eMail.txt"), "Your job.\n");
    const std::string gates =
        "QOR=ON\nOMR_ENABLED=ON\nACCOUNTING=ON\nENABLE_EMAIL=ON\nEMAILADRESS=a@b.example\nREVERSE_PRINTING=ON\n"
        "BOOKLET_PRINTING=ON\nPREPARSING=ON\nFREE_ESCAPE=ON\nBARCODES=ON\nSAP_UNICODE=ON\nPCL_X_SCALING=50\n"
        "CALL=/bin/true\nOUTARCHIVEDIR=" + dir.path() + "/\nDB_OPEN=table.dbf\nDB_LOCATE=NAME=x\nLOG_MODE=-1\n"
        "TRIGGER_TEXT=page\nSEARCH_TEXT=page\nOUTSEARCH_TEXT=page\nSETTRIGGER=page\n";
    const std::string emulations =
        "EPSONEMULATION=ON\nPHILIPSEMULATION=ON\nPRINTRONIXEMULATION_VGL=ON\nPRINTRONIXEMULATION_PGL=ON\n"
        "PPDS_ENABLE=ON\nPRESCRIBE=ON\nCOBRABOX_EMULATION=ON\n";
    const std::string job = "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b" "Ea page\f";
    ObserveKeyLookups(&NoteLookup);
    Convert(dir, job, "[GLOBAL]\n" + gates);
    Convert(dir, job, "[GLOBAL]\n" + gates + emulations);
    Convert(dir, "\x1b" "Eplain text, no PJL\f", "[GLOBAL]\nPASSTHROUGH=ON\n[PASSTHROUGH]\n" + gates);
    ObserveKeyLookups(nullptr);

    std::set<std::string> fixedSections;
    for (const auto& [section, key] : g_lookedUp) {
        if (!SectionOfFixedName(section)) continue;
        fixedSections.insert(section);
        EXPECT_TRUE(KeyTakenFromSection(section, key)) << "[" << section << "] " << key << " is looked up";
    }
    // The conversions looked where they should.
    EXPECT_EQ(fixedSections, (std::set<std::string>{"CALLATEND", "CALLATFORMFEED", "CALLATSTARTUP", "COBRABOX", "EPSON",
                                                    "GLOBAL", "PASSTHROUGH", "PPDS", "PRESCRIBE", "PRINTRONIX"}));
    std::size_t inGlobal = 0;
    for (const auto& entry : g_lookedUp) inGlobal += entry.first == "GLOBAL" ? 1 : 0;
    EXPECT_GT(inGlobal, 150u);

    // The table's answers themselves: a key of every section, one of a
    // section of its own only there, names that stand for a family of keys,
    // case, and a section named freely.
    EXPECT_TRUE(KeyTakenFromSection("Global", "reverse_printing"));
    EXPECT_TRUE(KeyTakenFromSection("EPSON", "EPSON_INIT"));
    EXPECT_FALSE(KeyTakenFromSection("GLOBAL", "EPSON_INIT"));
    EXPECT_TRUE(KeyTakenFromSection("PRINTRONIX", "PGLFONT12"));
    EXPECT_FALSE(KeyTakenFromSection("GLOBAL", "REVERSE_PRINTNG"));
    EXPECT_TRUE(KnownConfigurationKey("EPSON_INIT"));
    EXPECT_FALSE(KnownConfigurationKey("REVERSE_PRINTNG"));
    EXPECT_TRUE(SectionOfFixedName("printer settings"));
    EXPECT_FALSE(SectionOfFixedName("lp7"));
}

}  // namespace
}  // namespace qor
