// Keys of the command language and of the trigger and search items.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/search_entity.h"
#include "job/state_records.h"
#include "support/key_test_support.h"

namespace qor {

namespace {

using test::KeyReading;

struct Row {
    const char* lines;                    // lines of [GLOBAL]
    std::function<std::string()> field;   // what the keys set, as text
    const char* expected;
};

std::string N(long v) { return std::to_string(v); }

void RunTable(const Row* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Row& r = rows[i];
        KeyReading k;
        Commands->Qor_Command = "<OLD>";
        AddChangeVariable(0, "#X#", "5", kKindVariable, 0);
        k.Global(r.lines);
        EXPECT_EQ(r.field(), r.expected) << "row " << i << ": " << r.lines;
    }
}

}  // namespace

TEST(KeysCommandLanguage, CommandLanguageKeys) {
    const Row rows[] = {
        {"QOR=OFF\nQOR_COMMAND=<Q2>",
         [] { return N(Commands->QOR) + Commands->Qor_Command.str() + N(Commands->NOPRINTING); }, "00"},
        {"QOR_CMD_START_CHAR=[x\nQOR_CMD_STOPP_CHAR=]",
         [] { return std::string(1, ParseStruct->QorStartChar) + ParseStruct->QorStopChar; }, "[]"},
        {"QOR_USE_QTY_FACTOR=ON", [] { return N(Commands->QOR_USE_QTY_FACTOR); }, "1"},
        {"QOR_SEARCHCOMMANDINDATASTREAM=ALL", [] { return N(Commands->QOR_SEARCHCOMMANDINDATASTREAM); }, "2"},
        {"QOR_SEARCHCOMMANDINDATASTREAM=off", [] { return N(Commands->QOR_SEARCHCOMMANDINDATASTREAM); }, "0"},
        {"QOR_SEARCHCOMMANDINDATASTREAM=NO", [] { return N(Commands->QOR_SEARCHCOMMANDINDATASTREAM); }, "1"},
        {"QOR_INIT_JOB=\\x1BE\nQOR_EXIT_JOB=x\nQOR_INIT_PCL=y\nQOR_EXIT_PCL=z\nQOR_PAGEINIT_PCL=\\x1B&l1H",
         [] {
             return Commands->QOR_INIT_JOB.str() + "|" + Commands->QOR_EXIT_JOB.str() + "|" +
                    Commands->QOR_INIT_PCL.str() + "|" + Commands->QOR_EXIT_PCL.str() + "|" +
                    Commands->QOR_PAGEINIT_PCL.str();
         },
         "\x1b" "E|x|y|z|\x1b&l1H"},
        {"QOR_COMMAND=<Q2;#X#>", [] { return Commands->Qor_Command.str(); }, "<Q2;#X#>"},
        {"QOR_REPLACE_VARIABLES=ON\nQOR_COMMAND=<Q#X#>", [] { return Commands->Qor_Command.str(); }, "<Q5>"},
        {"QOR_COMMAND=<Q2>\nQOR_COMMAND_ADD=<R1>\nQOR_COMMAND_ADD=<K3>", [] { return Commands->Qor_Command.str(); },
         "<Q2><R1><K3>"},
        {"QOR_COMMAND_ADD=<R1>", [] { return Commands->Qor_Command.str(); }, "<OLD><R1>"},
        {"QOR_CONT_PAGE_COUNTING=ON", [] { return KeyReading::Variable("#RESET_PAGECOUNT#"); }, "1"},
        {"QOR_CONT_PAGE_COUNTING=Off", [] { return KeyReading::Variable("#RESET_PAGECOUNT#"); }, "0"},
        {"QOR_CONT_PAGE_COUNTING=maybe", [] { return KeyReading::Variable("#RESET_PAGECOUNT#"); }, ""},
        {"QOR_COMMAND_ACTIVE=OFF", [] { return N(ParseStruct->QOR_PerFormQOR_Command); }, "0"},
        {"ADDTOINCOMINGJOB=tail", [] { return ParseStruct->ADDTOINCOMINGJOB.str(); }, "tail"},
        {"TRIGGERNEWYPOSMODE=ON\nTRIGGERWINDOWSYPOSMODE=ON",
         [] { return N(ParseStruct->TRIGGERNEWYPOSMODE) + N(ParseStruct->TRIGGERWINDOWSYPOSMODE); }, "11"},
        {"REPORTLINES=line", [] { return KeyReading::Variable("#REPORTLINES#"); }, "line"},
    };
    RunTable(rows, std::size(rows));
}

TEST(KeysCommandLanguage, CommandLanguageOffDecidesPrintingOnlyWhenUndecided) {
    KeyReading k;
    k.Ini("[A]\nNOPRINTING=ON\n[B]\nQOR=OFF\n[C]\nQOR=ON\nQOR_COMMAND=<Q2>\n");
    k.Read({"A", "B"});
    EXPECT_EQ(Commands->NOPRINTING, 1);
    k.Read({"C"});
    EXPECT_EQ(Commands->Qor_Command.str(), "<Q2>");  // a later section can set it again
}

TEST(KeysCommandLanguage, CommandAdditionsStopAtTwoKilobytes) {
    KeyReading k;
    const std::string part = "<" + std::string(488, 'A') + ">";  // 490 characters
    std::string lines;
    for (int i = 0; i < 5; ++i) lines += "QOR_COMMAND_ADD=" + part + "\n";
    Commands->Qor_Command.clear();
    k.Global(lines);
    EXPECT_EQ(Commands->Qor_Command.size(), 4u * part.size());  // the fifth would pass 2047
    EXPECT_NE(k.Log().find("QOR_COMMAND_ADD in total larger 2 KBytes of data"), std::string::npos);
}

TEST(KeysCommandLanguage, HexConversionItemsAreKindSixRecords) {
    KeyReading k;
    AddChangeVariable(0, "#W#", "WR", kKindVariable, 0);
    k.Global("HEXCONVERTION=ITEM1\nHEXCONVERTION=ITEM2\nHEXWRAPPER=#W#\\x41");
    std::string items;
    for (const SearchEntity* e = Commands->SearchList; e != nullptr; e = e->NextEntity)
        if (e->EntityKind == kKindHexConversion) items = e->SearchItem.str() + "=" + e->StoredWord + ";" + items;
    EXPECT_EQ(items, "ITEM1=;ITEM2=;WRAMyExitChar=;");
    EXPECT_EQ(ParseStruct->HEXWRAPPER, 1);
}

TEST(KeysCommandLanguage, SetTriggerForcesTheFoundState) {
    KeyReading k;
    const char* items[] = {"Invoice", "INVOICE", "a:b", "other"};
    for (const char* item : items) {
        SearchEntity* e = GetEmptyTriggerBuffer();
        e->SearchItem = item;
        e->Found = 2;
        e->NextEntity = Commands->TriggerList;
        Commands->TriggerList = e;
    }
    k.Global("SETTRIGGER=invoice:OFF\nSETTRIGGER=a:b");
    std::string found;
    for (const SearchEntity* e = Commands->TriggerList; e != nullptr; e = e->NextEntity)
        found = e->SearchItem.str() + "=" + std::to_string(e->Found) + " " + found;
    EXPECT_EQ(found, "Invoice=0 INVOICE=0 a:b=1 other=2 ");
}

}  // namespace qor
