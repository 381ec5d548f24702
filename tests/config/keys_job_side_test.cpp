// Keys that decide how a job is received, recorded, routed and delivered.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "io/codec.h"
#include "io/input_symbol_set.h"
#include "io/port_records.h"
#include "job/state_records.h"
#include "support/key_test_support.h"

namespace qor {

namespace {

using test::KeyReading;

using Row = test::KeyRow;
using test::N;


// Each row's text is the lines of [GLOBAL].
void RunTable(const Row* rows, std::size_t count) {
    // RunKeyTable hands over a reading and one row's text. This lambda decides how the text is
    // applied; a line break inside a row separates two keys of the same section.
    test::RunKeyTable(rows, count, [](KeyReading& k, const char* lines) { k.Global(lines); });
}

}  // namespace

TEST(KeysJobSide, ReaderPathsLogAndLimits) {
    // A row is the key text, a function that fetches the result after the reading, and the
    // expected text. N gives text, so two calls joined by a plus yield "11" for two switches that
    // are on, not a sum. Values out of range are not cut to the limit: MAX_READBUFFER=20000 ends
    // as 4096, not 16384, and a heap of 0 or -7 ends as 1000000000. ILLEGALCHARINFILENAME takes
    // only the first character of "#x".
    const Row rows[] = {
        {"PCLPRECISEMODE=ON", [] { return N(ParseStruct->PCLPRECISEMODE); }, "1"},
        {"ERASECANONHEADER=off", [] { return N(ParseStruct->ERASECANONHEADER); }, "0"},
        {"ERASEOCEHEADER=OFF", [] { return N(ParseStruct->ERASEOCEHEADER); }, "0"},
        {"ERASEXMLHEADER=OFFLINE", [] { return N(ParseStruct->ERASEXMLHEADER); }, "0"},  // OFF as a prefix
        {"ERASEXMLHEADER=1", [] { return N(ParseStruct->ERASEXMLHEADER); }, "1"},        // neither: unchanged
        {"MAX_READBUFFER=4096", [] { return N(ParseStruct->MAX_READBUFFER); }, "4096"},
        {"MAX_READBUFFER=4097", [] { return N(ParseStruct->MAX_READBUFFER); }, "4097"},
        {"MAX_READBUFFER=16384", [] { return N(ParseStruct->MAX_READBUFFER); }, "16384"},
        {"MAX_READBUFFER=20000", [] { return N(ParseStruct->MAX_READBUFFER); }, "4096"},
        {"QOR_MAX_HEAP=5000", [] { return N(ParseStruct->QOR_MAX_HEAP); }, "5000"},
        {"QOR_MAX_HEAP=0", [] { return N(ParseStruct->QOR_MAX_HEAP); }, "1000000000"},
        {"QOR_MAX_HEAP=-7", [] { return N(ParseStruct->QOR_MAX_HEAP); }, "1000000000"},
        {"ILLEGALCHARINFILENAME=#x", [] { return std::string(1, Commands->ILLEGALCHARINFILENAME); }, "#"},
        {"UNIQUEFILENAMECHAR=-", [] { return std::string(1, Commands->UNIQUEFILENAMECHAR); }, "-"},
        {"KILLJOBSWITHLESSBYTES=100", [] { return N(Commands->KILLJOBSWITHLESSBYTES); }, "100"},
        {"KILLJOB=on", [] { return N(Commands->KILLJOB); }, "1"},
        {"NOPRINTING=ON", [] { return N(Commands->NOPRINTING); }, "1"},
        {"NOPRINTING=OFF", [] { return N(Commands->NOPRINTING); }, "0"},
        {"NOPRINTING=maybe", [] { return N(Commands->NOPRINTING); }, "3"},
        {"DONOTPRINTDATASTREAM=ON", [] { return N(ParseStruct->DONOTPRINTDATASTREAM); }, "1"},
        {"OUTFILE_MAXLEN=1000", [] { return N(ParseStruct->OUTFILE_MAXLEN); }, "1000"},
        {"OUTFILE_MAXLEN=-1", [] { return N(ParseStruct->OUTFILE_MAXLEN); }, "0"},
        {"HEXOUTPUT=ON", [] { return N(Commands->HEXOUTPUT); }, "1"},
        {"COMPRESSION=ON", [] { return N(ParseStruct->CompressionState); }, "1"},
        {"SKIPUNTILEND=ON", [] { return N(ParseStruct->SKIPUNTILEND); }, "1"},
        {"ADDTOINCOMINGJOB=\\x0CEND", [] { return ParseStruct->ADDTOINCOMINGJOB.str(); }, "\\x0CEND"},
        {"ENCRYPT=ON", [] { return N(ParseStruct->EncryptOutput); }, "0"},  // no key loaded
        {"ENCRYPT_KEYS=1 2 3 4\nENCRYPT=ON",
         [] { return N(ParseStruct->EncryptionFoundKeys) + N(ParseStruct->EncryptOutput); }, "11"},
    };
    RunTable(rows, std::size(rows));
}

TEST(KeysJobSide, PageOrderAccountingAndInserts) {
    // Some keys depend on others in the same section. REVERSE_PRINTING_DUPLEX stays 0 without
    // REVERSE_PRINTING, and CLOSEARCHIVESBEFOREINSERT stays 0 when files are inserted only at a
    // form feed, which gives "ff.prn0".
    const Row rows[] = {
        {"REVERSE_PRINTING=ON\nREVERSE_PRINTING_DUPLEX=ON",
         [] { return N(ParseStruct->REVERSE_PRINTING) + N(ParseStruct->REVERSE_PRINTING_DUPLEX); }, "11"},
        {"REVERSE_PRINTING_DUPLEX=ON", [] { return N(ParseStruct->REVERSE_PRINTING_DUPLEX); }, "0"},
        {"REVERSE_PRINTING=ON\nREVERSE_PRINTING_DUPLEX=ON\nBOOKLET_PRINTING=ON\nBOOKLET_XMOVE=-5\n"
         "BOOKLET_YMOVE=7\nBOOKLET_STAPLE=2",
         [] {
             // The expected "110 -5 7 2" starts with three switches: booklet 1, reverse 1, reverse
             // duplex 0. Booklet printing thus takes back the duplex switch that the same section
             // turned on, while the moves and the staple value are kept.
             const ParseStructRec& p = *ParseStruct;
             return N(p.BOOKLET_PRINTING) + N(p.REVERSE_PRINTING) + N(p.REVERSE_PRINTING_DUPLEX) + " " +
                    N(p.BOOKLET_XMOVE) + " " + N(p.BOOKLET_YMOVE) + " " + p.BOOKLET_STAPLE.str();
         },
         "110 -5 7 2"},
        {"BOOKLET_XMOVE=5", [] { return N(ParseStruct->BOOKLET_XMOVE); }, "0"},  // only with booklet printing
        {"ALLWAYSEVENAMOUNTOFPAGES=ON\nALLWAYSODDAMOUNTOFPAGES=ON",
         [] { return N(ParseStruct->ALLWAYSEVENAMOUNTOFPAGES) + N(ParseStruct->ALLWAYSODDAMOUNTOFPAGES); }, "11"},
        {"ACCOUNTING=ON\nACC_STOREVALUES=#USERNAME#\\x3B#PAGES#\nACC_FILE=acc.dbf\nACC_TYPE=DBASE",
         [] {
             // The escape \x3B in the key text becomes a semicolon, but #USERNAME# and #PAGES#
             // stay as written. With accounting off, as in the next row, the ACC_ keys are not
             // stored and only the "0" remains.
             return N(Commands->ACCOUNTING) + KeyReading::Variable("#ACC_STOREVALUES#") + "|" +
                    KeyReading::Variable("#ACC_FILE#") + "|" + KeyReading::Variable("#ACC_TYPE#");
         },
         "1#USERNAME#;#PAGES#|acc.dbf|DBASE"},
        {"ACCOUNTING=OFF\nACC_FILE=acc.dbf", [] { return N(Commands->ACCOUNTING) + KeyReading::Variable("#ACC_FILE#"); },
         "0"},
        {"INSERTPRINTFILESATJOBEND=end.prn\nCLOSEARCHIVESBEFOREINSERT=ON\nCLOSEPORTSBEFOREINSERT=ON",
         [] {
             return KeyReading::Variable("#INSERTFILESATJOBEND#") + N(ParseStruct->CLOSEARCHIVESBEFOREINSERT) +
                    N(ParseStruct->CLOSEPORTSBEFOREINSERT);
         },
         "end.prn11"},
        {"INSERTPRINTFILESATFORMFEED=ff.prn\nCLOSEARCHIVESBEFOREINSERT=ON",
         [] { return KeyReading::Variable("#INSERTFILESATFORMFEED#") + N(ParseStruct->CLOSEARCHIVESBEFOREINSERT); },
         "ff.prn0"},
        {"INSERTPRINTFILESATJOBENDDONOTHING=x.prn",
         [] { return KeyReading::Variable("#INSERTFILESATJOBENDDONOTHING#"); }, "x.prn"},
    };
    RunTable(rows, std::size(rows));
}

TEST(KeysJobSide, WorkingDirectoryFromTheKeyMovesTheFormsPath) {
    KeyReading k;
    const std::string dir = k.Dir().path() + "/wk";
    // The key names the directory without a slash at its end; the reader adds one to both the path
    // and the forms variable. JOBCOUNTER stands in the same section to show that it still counts
    // after the move.
    k.Global("WKDIR=" + dir + "\nJOBCOUNTER=" + k.Dir().file("jobs.cnt"));
    EXPECT_EQ(WorkingDirectory.str(), dir + "/");
    EXPECT_EQ(KeyReading::Variable("#QOR_FORMS_PATH#"), dir + "/");
    EXPECT_EQ(KeyReading::Variable("#JOB_COUNTER#"), "1");
}

TEST(KeysJobSide, LogModeTakesItsFileName) {
    KeyReading k;
    AddChangeVariable(0, "#USERNAME#", "bob", kKindVariable, 0);
    // The variable in the file name is replaced while the key is read, so #USERNAME# must be
    // defined before. The result, job_bob.log, is placed in the working directory, and the file
    // exists as soon as the section has been read.
    k.Global("LOG_MODE=50\nLOG_MODE_FILENAME=job_#USERNAME#.log");
    EXPECT_EQ(Commands->LogMode, 50);
    EXPECT_EQ(Commands->LogFileName.str(), WorkingDirectory.str() + "job_bob.log");
    EXPECT_TRUE(test::FileExists(WorkingDirectory.str() + "job_bob.log"));
}

TEST(KeysJobSide, ReverseAndBookletPrintingAreRefusedOnStandardOutput) {
    KeyReading k;
    // The output name has to be set before the reading, because the keys are refused at the moment
    // they are read.
    Commands->OutputFileName = "stdout";
    k.Global("REVERSE_PRINTING=ON\nBOOKLET_PRINTING=ON");
    EXPECT_EQ(ParseStruct->REVERSE_PRINTING, 0);
    EXPECT_EQ(ParseStruct->BOOKLET_PRINTING, 0);
    EXPECT_NE(k.Log().find("Reverse printing not supported in STDOUT mode"), std::string::npos);
    EXPECT_NE(k.Log().find("Boklet printing not supported in STDOUT mode"), std::string::npos);
}

TEST(KeysJobSide, HexOutputSwitchesReversePrintingOffOnlyWhenReadAfterIt) {
    {
        KeyReading k;
        // The keys sit in two sections so that the list given to Read fixes their order. Here
        // HEXOUTPUT comes second and turns the switch from 1 back to 0; in the block below it
        // comes first and REVERSE_PRINTING stays 1.
        k.Ini("[A]\nREVERSE_PRINTING=ON\n[B]\nHEXOUTPUT=ON\n");
        k.Read({"A", "B"});
        EXPECT_EQ(ParseStruct->REVERSE_PRINTING, 0);
        EXPECT_NE(k.Log().find("Reverse printing not supported in HEX out mode"), std::string::npos);
    }
    {
        KeyReading k;
        k.Ini("[A]\nHEXOUTPUT=ON\n[B]\nREVERSE_PRINTING=ON\n");
        k.Read({"A", "B"});
        EXPECT_EQ(ParseStruct->REVERSE_PRINTING, 1);
    }
}

TEST(KeysJobSide, AccountingOffInALaterSectionKeepsItOn) {
    KeyReading k;
    k.Ini("[A]\nACCOUNTING=ON\n[B]\nACCOUNTING=OFF\n");
    k.Read({"A", "B"});
    // ON in any section read so far wins: a later OFF does not clear the switch.
    EXPECT_EQ(Commands->ACCOUNTING, 1);
}

TEST(KeysJobSide, EnvironmentIsReadIntoVariables) {
    KeyReading k;
    ::setenv("QOR_KEYS_HOME", "/home/#USER#", 1);
    AddChangeVariable(0, "#USER#", "q", kKindVariable, 0);
    // The three lines cover three cases. A bare name fills the variable of the same name, a name
    // after the semicolon fills that one in upper case, so myhome becomes #MYHOME#, and a name the
    // environment lacks only leaves a line in the log.
    k.Global("GetEnvVariable=QOR_KEYS_HOME\nGetEnvVariable=QOR_KEYS_HOME;myhome\nGetEnvVariable=QOR_KEYS_NONE");
    EXPECT_EQ(KeyReading::Variable("#QOR_KEYS_HOME#"), "/home/q");  // variables of the value replaced too
    EXPECT_EQ(KeyReading::Variable("#MYHOME#"), "/home/q");
    EXPECT_NE(k.Log().find("Env Variable QOR_KEYS_NONE not found"), std::string::npos);
    ::unsetenv("QOR_KEYS_HOME");
}

TEST(KeysJobSide, SetEnvVariableTakesNoNameFromAVariableAndGuardsTheLoader) {
    KeyReading k;
    AddChangeVariable(0, "#NAME#", "QOR_KEYS_BYNAME", kKindVariable, 0);
    // The last argument marks the value as coming from the job. #TRUSTED# below is set without the
    // mark, and the difference decides whether a name starting with LD_ may take the value.
    AddChangeVariableMarked(0, "#FROMJOB#", "/tmp/evil", kKindVariable, 0, true);
    AddChangeVariable(0, "#TRUSTED#", "/opt/lib", kKindVariable, 0);
    k.Global(
        "SetEnvVariable=QOR_KEYS_SET=a\\x41#TRUSTED#\n"
        "SetEnvVariable=#NAME#=x\n"
        "SetEnvVariable=LD_QOR_KEYS=#FROMJOB#\n"
        "SetEnvVariable=QOR_KEYS_MARKED=#FROMJOB#\n"
        "SetEnvVariable=LD_QOR_KEYS_OK=#TRUSTED#\n"
        "SetEnvVariable=NOEQUALSIGN");
    // getenv returns null for a missing name, and a string must not be built from null. The text
    // "(unset)" also keeps a missing variable apart from an empty one.
    auto env = [](const char* n) {
        const char* v = std::getenv(n);
        return v == nullptr ? std::string("(unset)") : std::string(v);
    };
    // The value is put together from a, the escape \x41, which is A, and the text of #TRUSTED#.
    EXPECT_EQ(env("QOR_KEYS_SET"), "aA/opt/lib");
    EXPECT_EQ(env("QOR_KEYS_BYNAME"), "(unset)");
    EXPECT_EQ(env("LD_QOR_KEYS"), "(unset)");
    EXPECT_EQ(env("QOR_KEYS_MARKED"), "/tmp/evil");  // only the guarded names refuse marked values
    EXPECT_EQ(env("LD_QOR_KEYS_OK"), "/opt/lib");
    const std::string log = k.Log();
    // A variable in the name is not replaced, so neither #NAME# nor QOR_KEYS_BYNAME is set. The
    // log quotes the line as it was written, with its variables unreplaced.
    EXPECT_NE(log.find("Error Env Variable #NAME#=x not written"), std::string::npos);
    EXPECT_NE(log.find("Error Env Variable LD_QOR_KEYS=#FROMJOB# not written"), std::string::npos);
    EXPECT_NE(log.find("Error Env Variable NOEQUALSIGN not written"), std::string::npos);
    // The environment belongs to the process and outlives the reading, so the names that were set
    // are removed for the tests that follow.
    for (const char* n : {"QOR_KEYS_SET", "QOR_KEYS_MARKED", "LD_QOR_KEYS_OK"}) ::unsetenv(n);
}

TEST(KeysJobSide, CheckTelnoKeepsTheDiallingDigits) {
    struct Case {
        const char* written;
        const char* expected;
    } cases[] = {
        {"+49 (0) 89-1234", "00490891234"},
        {"089 / 12 34", "0891234"},
        {"12+34", "1234"},  // a plus after the first digit is dropped
        {"tel.", ""},
    };
    // A leading plus turns into 00 and all other signs fall away: "+49 (0) 89-1234" becomes 00,
    // 49, 0, 89, 1234, thus 00490891234. A text without digits leaves an empty value.
    for (const Case& c : cases) {
        KeyReading k;
        AddChangeVariable(0, "#FAX#", c.written, kKindVariable, 0);
        // The second line names a variable that was never defined; it must still read as empty
        // afterwards.
        k.Global("CHECK_TELNO=#FAX#\nCHECK_TELNO=#UNSET#");
        EXPECT_EQ(KeyReading::Variable("#FAX#"), c.expected) << c.written;
        EXPECT_EQ(KeyReading::Variable("#UNSET#"), "");
    }
}

TEST(KeysJobSide, WriteNowAppendsAtOnce) {
    KeyReading k;
    const std::string file = k.Dir().file("now.txt");
    AddChangeVariable(0, "#USER#", "bob", kKindVariable, 0);
    // The first semicolon parts the file name from the text. No line end is added by the key, so
    // the break between the two texts comes from \x0A alone. The third line has no semicolon,
    // writes nothing and is logged.
    k.Global("WRITENOW=" + file + ";user #USER#\\x0A\nWRITENOW=" + file + ";second\nWRITENOW=no semicolon");
    EXPECT_EQ(test::ReadFile(file), "user bob\nsecond");
    EXPECT_NE(k.Log().find("WriteNow key, No ; found"), std::string::npos);
}

TEST(KeysJobSide, WriteNowFileNameKeepsJobValuesInItsDirectory) {
    KeyReading k;
    AddChangeVariableMarked(0, "#DOC#", "../escaped", kKindVariable, 0, true);
    // The file is meant for a subdirectory so that a ".." taken literally would land in the test's
    // own directory, where the check below looks for it.
    const std::string dir = k.Dir().path() + "/sub";
    ::mkdir(dir.c_str(), 0700);
    k.Global("WRITENOW=" + dir + "/#DOC#.txt;x");
    EXPECT_FALSE(test::FileExists(k.Dir().file("escaped.txt")));
    // Only the value of the variable is changed, "../escaped" into "__escaped". The slashes
    // written in the key itself still separate directories.
    EXPECT_EQ(test::ReadFile(dir + "/__escaped.txt"), "x");
}

TEST(KeysJobSide, DebugCopiesArchivesAndCallsMakeTheirRecords) {
    KeyReading k;
    // The archive's path ends in the name of the output file, so this must be set before the
    // section is read.
    Commands->OutputFileName = "out.prn";
    const std::string arch = k.Dir().path() + "/arch/";
    ::mkdir(arch.c_str(), 0700);
    k.Ini("[GLOBAL]\nDEBUG_INDATA=ON\nDEBUG_OUTDATA=OFF\nOUTARCHIVEDIR=" + arch +
          "\nARCHIVEFILENAMEWITHOUTDATE=on\nOUTARCHIVESPLITFILES=ON\nOUTARCHIVEONLYONECOPY=ON\n"
          "SPLITEVERYPAGE=ON\nCALL=echo one\\x21\nCALLNOPRINT=echo two\nCLOSEARCHIVESBEFORECALL=ON\n"
          "CALLATSTARTUP=echo three\n");
    k.Read({"GLOBAL"});
    std::string seen;
    // The walk writes one line per record: type, path, section name, then the split and one-copy
    // switches. DEBUG_OUTDATA=OFF makes no record, so five lines are expected.
    for (const PortStruct* p = Commands->PortList; p != nullptr; p = p->Next) {
        seen += std::to_string(p->Type) + ":" + p->Path.str() + ":" + p->SectionName.str() + ":" +
                std::to_string(p->Split) + std::to_string(p->OneCopy) + "\n";
    }
    // The records stand in the reverse order of their keys in the section: CALLATSTARTUP is
    // written last and comes first. Only CALL and CALLATSTARTUP carry the section's name, and only
    // the archive has both switches set. The escape \x21 has become an exclamation mark.
    EXPECT_EQ(seen, "512:echo three:GLOBAL:00\n"
                    "128:echo two::00\n"
                    "64:echo one!:GLOBAL:00\n"
                    "2:" + arch + "out.prn:" + ":11\n"
                    "16:" + WorkingDirectory.str() + "in_data.prn::00\n");
    EXPECT_EQ(ParseStruct->SPLITEVERYPAGE, 1);
    EXPECT_EQ(ParseStruct->CLOSEARCHIVESBEFORECALL, 1);
    // The file for the incoming data is already there after the reading, before any job data has
    // passed.
    EXPECT_TRUE(test::FileExists(WorkingDirectory.str() + "in_data.prn"));
}

TEST(KeysJobSide, CloseKeysOfCallsCountOnlyWithACall) {
    KeyReading k;
    // CALLATSTARTUP does not count as a call here, so both close keys are passed over although a
    // program is named.
    k.Global("CLOSEARCHIVESBEFORECALL=ON\nCLOSEPORTSBEFORECALL=ON\nCALLATSTARTUP=true");
    EXPECT_EQ(ParseStruct->CLOSEARCHIVESBEFORECALL, 0);
    EXPECT_EQ(ParseStruct->CLOSEPORTSBEFORECALL, 0);
}

TEST(KeysJobSide, CallNowRunsWhileTheSectionIsRead) {
    KeyReading k;
    const std::string mark = k.Dir().file("ran");
    k.Global("CALLNOW=touch " + mark);
    // The check follows the reading with no wait between them, so the command must have finished
    // by the time Global returns.
    EXPECT_TRUE(test::FileExists(mark));
}

TEST(KeysJobSide, MailKeysNeedAMailerAndAppendRecipients) {
    {
        KeyReading k;
        // No mailer is named in this block, so neither the switch nor the address is taken.
        k.Global("ENABLE_EMAIL=ON\nEMAILADRESS=a@example.org");
        EXPECT_EQ(ParseStruct->ENABLE_EMAIL, 0);
        EXPECT_EQ(ParseStruct->EMAILADRESS.str(), "");
    }
    KeyReading k;
    // The mailer must be known before the sections are read. [A] then turns mail on, [B] leaves
    // the recipients as they are, and [C] turns mail off and empties both address fields.
    ParseStruct->MailerCommand = "/usr/bin/mailer";
    k.Ini("[A]\nENABLE_EMAIL=ON\nEMAILADRESS=a@example.org\nEMAILCCADRESS=c@example.org\n"
          "[B]\nEMAILADRESS=b@example.org\n[C]\nENABLE_EMAIL=OFF\n");
    k.Read({"A"});
    EXPECT_EQ(ParseStruct->ENABLE_EMAIL, 1);
    EXPECT_EQ(ParseStruct->EMAILCCADRESS.str(), "c@example.org");
    k.Read({"B"});
    EXPECT_EQ(ParseStruct->EMAILADRESS.str(), "a@example.org");  // e-mail on: the recipient keys are not read again
    k.Read({"C"});
    EXPECT_EQ(ParseStruct->ENABLE_EMAIL, 0);
    EXPECT_EQ(ParseStruct->EMAILADRESS.str(), "");
    EXPECT_EQ(ParseStruct->EMAILCCADRESS.str(), "");
}

TEST(KeysJobSide, RecipientListsStayWithinTheirField) {
    KeyReading k;
    ParseStruct->MailerCommand = "/usr/bin/mailer";
    const std::string long200(200, 'x');
    const std::string long54(54, 'y');
    // No section turns mail on, so the recipient key is read again each time and its value is
    // appended after a comma. An entry that does not fit is dropped whole, not cut, and a shorter
    // one can still be added later: 200 + 1 + 53 gives 254.
    k.Ini("[A]\nEMAILADRESS=" + long200 + "\n[B]\nEMAILADRESS=" + long54 + "\n[C]\nEMAILADRESS=" + long54.substr(1) +
          "\n");
    k.Read({"A", "B"});
    EXPECT_EQ(ParseStruct->EMAILADRESS.str(), long200);  // 200 + ',' + 54 = 255: dropped
    k.Read({"C"});
    EXPECT_EQ(ParseStruct->EMAILADRESS.str(), long200 + "," + long54.substr(1));  // 254 fits
}

TEST(KeysJobSide, ReadingGlobalAgainKeepsKeyStreamsThatHaveBegun) {
    KeyReading k;
    k.Ini("[GLOBAL]\nENCRYPT_KEYS=11 22 33 44\nENCRYPT=ON\n");
    k.Read({"GLOBAL"});
    ASSERT_EQ(ParseStruct->EncryptionFoundKeys, 1);
    // The copy holds the key state before any byte was encrypted; both later comparisons are made
    // against it.
    const CipherKeyState fresh = ParseStruct->EncryptState;

    // Before any byte has passed, a second reading loads the key again.
    k.Read({"GLOBAL"});
    EXPECT_EQ(std::memcmp(&ParseStruct->EncryptState, &fresh, sizeof fresh), 0);

    std::uint8_t out[8];
    const std::uint8_t plain[4] = {'a', 'b', 'c', 'd'};
    EncryptArray(out, plain, sizeof plain);
    // EncryptArray is called directly here, so the mark that output has begun is set by hand. The
    // next reading must then leave the key state alone.
    ParseStruct->EncryptHeaderWritten = 1;
    const CipherKeyState running = ParseStruct->EncryptState;
    // This makes sure that encrypting moved the state. If it were still equal to the fresh one,
    // the last comparison would hold even after a reload and prove nothing.
    ASSERT_NE(std::memcmp(&running, &fresh, sizeof fresh), 0);
    k.Read({"GLOBAL"});
    // A reload at this point would set the key stream back to its start in the middle of the
    // output, and the bytes after it would no longer continue those before.
    EXPECT_EQ(std::memcmp(&ParseStruct->EncryptState, &running, sizeof running), 0);
    EXPECT_EQ(ParseStruct->EncryptOutput, 1);
}

TEST(KeysJobSide, AKeyForTheOutputKeepsTheInputsPlainDecision) {
    KeyReading k;
    // The flag is set by hand in place of a real first block, and the keys arrive only afterwards.
    // Loading them turns on encryption of the output but must leave both input fields as they
    // were.
    ParseStruct->DoDecryptionFirstBytesRead = 1;  // the first block was read, plain
    k.Global("ENCRYPT_KEYS=11 22 33 44\nENCRYPT=ON");
    EXPECT_EQ(ParseStruct->EncryptionFoundKeys, 1);
    EXPECT_EQ(ParseStruct->EncryptOutput, 1);
    EXPECT_EQ(ParseStruct->DoDecryptionFirstBytesRead, 1);  // a later block is not taken for a cipher start
    EXPECT_EQ(ParseStruct->DoDecryption, 0);
}

TEST(KeysJobSide, InputSymbolSetFromTheWorkingDirectory) {
    KeyReading k;
    // Each line maps one byte to another in decimal: 65 to 97 is A to a, 66 to 98 is B to b. The
    // first line ends in a carriage return and line feed and the last has no line end, and both
    // must be read.
    test::WriteFile(WorkingDirectory.str() + "set.txt", "65 97\r\n66 98");
    // The name is given without a path and is looked up in the working directory, where the file
    // was written.
    k.Global("INSYMBOLSET=set.txt");
    EXPECT_EQ(ParseStruct->INSYMBOLSET, 1);
    const ByteTable& table = *InSymbolSetTable();
    EXPECT_EQ(table['A'], 'a');
    EXPECT_EQ(table['B'], 'b');
    EXPECT_EQ(table['C'], 'C');  // bytes not named pass unchanged
}

TEST(KeysJobSide, VariablesFileAndStore) {
    KeyReading k;
    test::WriteFile(WorkingDirectory.str() + "vars.txt", "#FROMFILE#=value\n");
    // The two keys work differently: VARIABLE_FILE is read at once and defines #FROMFILE#, while
    // VARIABLES_STORE is only kept as text, with the names #A# and #B# unreplaced.
    k.Global("VARIABLE_FILE=" + WorkingDirectory.str() + "vars.txt\nVARIABLES_STORE=store.txt;#A#;#B#");
    EXPECT_EQ(KeyReading::Variable("#FROMFILE#"), "value");
    EXPECT_EQ(Commands->VARIABLES_STORE.str(), "store.txt;#A#;#B#");
}

}  // namespace qor
