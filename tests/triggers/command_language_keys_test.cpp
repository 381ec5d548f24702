// Keys of the command language and of the trigger and search items.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/config_fields.h"
#include "config/search_entity.h"
#include "io/io_fields.h"
#include "support/key_test_support.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

using test::KeyReading;

using Row = test::KeyRow;
using test::N;


// Each row's text is the lines of [GLOBAL], read over an old command and a
// variable.
void RunTable(const Row* rows, std::size_t count) {
    test::RunKeyTable(rows, count, [](KeyReading& k, const char* lines) {
        // The old command shows whether a key replaces or appends: QOR_COMMAND_ADD=<R1> ends as
        // "<OLD><R1>", while a plain QOR_COMMAND leaves nothing of it. It has to stand before the
        // lines are read.
        TriggersCommands().Qor_Command = "<OLD>";
        // #X# exists before the keys are read, so a row can tell replaced text from kept text:
        // "<Q#X#>" becomes "<Q5>" only after QOR_REPLACE_VARIABLES=ON, and without that key
        // "<Q2;#X#>" stays as written.
        AddChangeVariable(0, "#X#", "5", kKindVariable, 0);
        k.Global(lines);
    });
}

}  // namespace

TEST(KeysCommandLanguage, CommandLanguageKeys) {
    // The first row joins QOR, the command and NOPRINTING. "00" therefore also says that the
    // command between them is empty, although QOR_COMMAND=<Q2> follows QOR=OFF. For
    // QOR_SEARCHCOMMANDINDATASTREAM the word NO is not the same as off: it gives 1, off gives 0.
    const Row rows[] = {
        {"QOR=OFF\nQOR_COMMAND=<Q2>",
         [] { return N(TriggersCommands().QOR) + TriggersCommands().Qor_Command.str() + N(IoCommands().NOPRINTING); }, "00"},
        {"QOR_CMD_START_CHAR=[x\nQOR_CMD_STOPP_CHAR=]",
         [] { return std::string(1, TriggersParse().QorStartChar) + TriggersParse().QorStopChar; }, "[]"},
        {"QOR_USE_QTY_FACTOR=ON", [] { return N(TriggersCommands().QOR_USE_QTY_FACTOR); }, "1"},
        {"QOR_SEARCHCOMMANDINDATASTREAM=ALL", [] { return N(TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM); }, "2"},
        {"QOR_SEARCHCOMMANDINDATASTREAM=off", [] { return N(TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM); }, "0"},
        {"QOR_SEARCHCOMMANDINDATASTREAM=NO", [] { return N(TriggersCommands().QOR_SEARCHCOMMANDINDATASTREAM); }, "1"},
        {"QOR_INIT_JOB=\\x1BE\nQOR_EXIT_JOB=x\nQOR_INIT_PCL=y\nQOR_EXIT_PCL=z\nQOR_PAGEINIT_PCL=\\x1B&l1H",
         [] {
             // The bars keep the five values apart, so one that lands in another's field shows.
             // The expected text is split after \x1b because C++ would take the following E as a
             // further hex digit, whereas the key takes two digits and leaves the E as a letter.
             return TriggersCommands().QOR_INIT_JOB.str() + "|" + TriggersCommands().QOR_EXIT_JOB.str() + "|" +
                    TriggersCommands().QOR_INIT_PCL.str() + "|" + IoCommands().QOR_EXIT_PCL.str() + "|" +
                    TriggersCommands().QOR_PAGEINIT_PCL.str();
         },
         "\x1b" "E|x|y|z|\x1b&l1H"},
        {"QOR_COMMAND=<Q2;#X#>", [] { return TriggersCommands().Qor_Command.str(); }, "<Q2;#X#>"},
        {"QOR_REPLACE_VARIABLES=ON\nQOR_COMMAND=<Q#X#>", [] { return TriggersCommands().Qor_Command.str(); }, "<Q5>"},
        {"QOR_COMMAND=<Q2>\nQOR_COMMAND_ADD=<R1>\nQOR_COMMAND_ADD=<K3>", [] { return TriggersCommands().Qor_Command.str(); },
         "<Q2><R1><K3>"},
        {"QOR_COMMAND_ADD=<R1>", [] { return TriggersCommands().Qor_Command.str(); }, "<OLD><R1>"},
        {"QOR_CONT_PAGE_COUNTING=ON", [] { return KeyReading::Variable("#RESET_PAGECOUNT#"); }, "1"},
        {"QOR_CONT_PAGE_COUNTING=Off", [] { return KeyReading::Variable("#RESET_PAGECOUNT#"); }, "0"},
        {"QOR_CONT_PAGE_COUNTING=maybe", [] { return KeyReading::Variable("#RESET_PAGECOUNT#"); }, ""},
        {"QOR_COMMAND_ACTIVE=OFF", [] { return N(TriggersParse().QOR_PerFormQOR_Command); }, "0"},
        {"ADDTOINCOMINGJOB=tail", [] { return IoParse().ADDTOINCOMINGJOB.str(); }, "tail"},
        {"TRIGGERNEWYPOSMODE=ON\nTRIGGERWINDOWSYPOSMODE=ON",
         [] { return N(TriggersParse().TRIGGERNEWYPOSMODE) + N(TriggersParse().TRIGGERWINDOWSYPOSMODE); }, "11"},
        {"REPORTLINES=line", [] { return KeyReading::Variable("#REPORTLINES#"); }, "line"},
    };
    RunTable(rows, std::size(rows));
}

TEST(KeysCommandLanguage, CommandLanguageOffDecidesPrintingOnlyWhenUndecided) {
    KeyReading k;
    k.Ini("[A]\nNOPRINTING=ON\n[B]\nQOR=OFF\n[C]\nQOR=ON\nQOR_COMMAND=<Q2>\n");
    // Section A has set NOPRINTING to 1 by the time B turns QOR off, so B must leave it alone.
    // With the two in the other order the case would not be tested.
    k.Read({"A", "B"});
    EXPECT_EQ(IoCommands().NOPRINTING, 1);
    k.Read({"C"});
    EXPECT_EQ(TriggersCommands().Qor_Command.str(), "<Q2>");  // a later section can set it again
}

TEST(KeysCommandLanguage, CommandAdditionsStopAtTwoKilobytes) {
    KeyReading k;
    const std::string part = "<" + std::string(488, 'A') + ">";  // 490 characters
    std::string lines;
    for (int i = 0; i < 5; ++i) lines += "QOR_COMMAND_ADD=" + part + "\n";
    // Starting from an empty command makes the final size that of the additions alone: four parts
    // give 1,960 characters and a fifth would give 2,450. The part that does not fit is dropped
    // whole, not cut to the room left.
    TriggersCommands().Qor_Command.clear();
    k.Global(lines);
    EXPECT_EQ(TriggersCommands().Qor_Command.size(), 4u * part.size());  // the fifth would pass 2047
    EXPECT_NE(k.Log().find("QOR_COMMAND_ADD in total larger 2 KBytes of data"), std::string::npos);
}

TEST(KeysCommandLanguage, HexConversionItemsAreKindSixRecords) {
    KeyReading k;
    // The wrapper text names #W#, so the variable must exist before the keys are read. "#W#\x41"
    // becomes "WR" plus "A", and the record's item then carries "MyExitChar" behind it.
    AddChangeVariable(0, "#W#", "WR", kKindVariable, 0);
    k.Global("HEXCONVERTION=ITEM1\nHEXCONVERTION=ITEM2\nHEXWRAPPER=#W#\\x41");
    // Each record is put in front of the text so far, which turns the list round. ITEM1 coming
    // first in the result means that the list itself holds the newest record at its head.
    std::string items;
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next)
        if (e->Kind == kKindHexConversion) items = e->SearchItem.str() + "=" + e->StoredWord + ";" + items;
    EXPECT_EQ(items, "ITEM1=;ITEM2=;WRAMyExitChar=;");
    EXPECT_EQ(TriggersParse().HEXWRAPPER, 1);
}

TEST(KeysCommandLanguage, SetTriggerForcesTheFoundState) {
    KeyReading k;
    const char* items[] = {"Invoice", "INVOICE", "a:b", "other"};
    for (const char* item : items) {
        SearchEntity* e = GetEmptyTriggerBuffer();
        e->SearchItem = item;
        // 2 is neither of the states SETTRIGGER gives here, 0 with :OFF and 1 without, so a record
        // that was not touched can be recognised by it.
        e->Found = 2;
        e->Next = ConfigCommands().TriggerList;
        ConfigCommands().TriggerList = e;
    }
    // The first key matches without regard to case and reaches both invoice records, not just the
    // first one met. In the second the colon belongs to the name, as "b" is no state word, so
    // "a:b" is looked up whole and set to 1.
    k.Global("SETTRIGGER=invoice:OFF\nSETTRIGGER=a:b");
    std::string found;
    // The records were linked in at the head, so the list runs backwards. Putting each in front of
    // the text restores the order of the items array.
    for (const SearchEntity* e = ConfigCommands().TriggerList; e != nullptr; e = e->Next)
        found = e->SearchItem.str() + "=" + std::to_string(e->Found) + " " + found;
    EXPECT_EQ(found, "Invoice=0 INVOICE=0 a:b=1 other=2 ");
}

}  // namespace qor
