// The conditions under which key groups count: GLOBAL only, only with a
// working directory, not for PostScript jobs, not under module emulation,
// and the keys a configuration block inside the job may not use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "barcode/barcode_fields.h"
#include "base/base_fields.h"
#include "emulations/emulations_fields.h"
#include "io/config_block_stage.h"
#include "io/io_fields.h"
#include "io/port_records.h"
#include "pcl/pcl_fields.h"
#include "support/key_test_support.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

using test::KeyReading;

}  // namespace

TEST(KeyGates, GlobalOnlyKeysCountInGlobalInAnyCase) {
    KeyReading k;
    k.Ini("[LaserOne]\nMAX_READBUFFER=8000\nBARCODEANALYZE=2\nUNIQUEFILENAMECHAR=-\n"
          "[global]\nMAX_READBUFFER=9000\n");
    // Nothing from [LaserOne] may count, so the three checks below expect the values the fields
    // hold without any key: 4096, 0 and an underscore.
    k.Read({"LaserOne"});
    EXPECT_EQ(IoParse().MAX_READBUFFER, 4096u);
    EXPECT_EQ(BarcodeParse().BARCODEANALYZE, 0u);
    EXPECT_EQ(BaseCommands().UNIQUEFILENAMECHAR, '_');
    // The section is asked for as GLOBAL while the file spells it [global], so the match must
    // ignore case. 9000 is kept as written.
    k.Read({"GLOBAL"});
    EXPECT_EQ(IoParse().MAX_READBUFFER, 9000u);
}

TEST(KeyGates, PreciseModeCountsOnlyInGlobalAndNotOnStandardInput) {
    KeyReading k;
    k.Ini("[GLOBAL]\nPCLPRECISEMODE=ON\n[P]\nPCLPRECISEMODE=ON\n");
    k.Read({"P"});
    EXPECT_EQ(IoParse().PCLPRECISEMODE, 0);
    // The handle has to be in place before the section is read. GLOBAL is the section in which
    // this key counts, so a 0 afterwards can only come from the input being standard input.
    BaseParse().InputHandle = kStdHandle;
    k.Read({"GLOBAL"});
    EXPECT_EQ(IoParse().PCLPRECISEMODE, 0);
    BaseParse().InputHandle = kNoHandle;
}

TEST(KeyGates, WorkingDirectoryKeysNeedAWorkingDirectoryOrAnEarlierWkdir) {
    KeyReading k;
    const std::string counter = k.Dir().file("jobs.cnt");
    // Both sections get this same body, so apart from the section name the only difference between
    // the two readings is the WKDIR line in front of it.
    const std::string body = "JOBCOUNTER=" + counter +
                             "\nVARIABLE=V:1\nCOUNTER=#N#\nGetEnvVariable=QOR_GATE_ENV\nQOR_MAX_HEAP=5000"
                             "\nPCLOPTIMIZE=OFF\nDEBUG_INDATA=ON\nSTOPPRGEND=OFF\n";
    ::setenv("QOR_GATE_ENV", "e", 1);
    k.Ini("[GLOBAL]\n" + body + "[WITHWKDIR]\nWKDIR=" + k.Dir().path() + "\n" + body);
    // The global path is saved as a copy because the next step empties it; the end of the test
    // puts it back.
    const std::string wd = WorkingDirectory.str();
    WorkingDirectory.clear();
    k.Read({"GLOBAL"});
    EXPECT_FALSE(test::FileExists(counter));
    EXPECT_EQ(KeyReading::Variable("#V#"), "");
    EXPECT_EQ(KeyReading::Variable("#N#"), "");
    EXPECT_EQ(KeyReading::Variable("#QOR_GATE_ENV#"), "");
    // The body asks for 5000, OFF and a debug copy. Finding 1000000000, 1 and an empty port list
    // instead shows that the keys were skipped, as these are the values from before the reading.
    EXPECT_EQ(BaseParse().QOR_MAX_HEAP, 1000000000u);
    EXPECT_EQ(PclParse().PCLOPTIMIZE, 1);
    EXPECT_EQ(IoCommands().PortList, nullptr);

    k.Read({"WITHWKDIR"});  // its WKDIR opens the group for its own keys
    EXPECT_TRUE(test::FileExists(counter));
    EXPECT_EQ(KeyReading::Variable("#V#"), "1");
    EXPECT_EQ(KeyReading::Variable("#QOR_GATE_ENV#"), "e");
    EXPECT_EQ(KeyReading::Variable("#N#"), "");  // COUNTER counts only in GLOBAL, the printer's and the user's section
    EXPECT_EQ(BaseParse().QOR_MAX_HEAP, 5000u);
    EXPECT_EQ(PclParse().PCLOPTIMIZE, 0);
    // An assertion that ends the test is needed here because the next line follows the pointer.
    ASSERT_NE(IoCommands().PortList, nullptr);
    EXPECT_EQ(IoCommands().PortList->Type, DEBUG_INDATA);
    ::unsetenv("QOR_GATE_ENV");
    WorkingDirectory = wd.c_str();
}

TEST(KeyGates, CounterCountsInGlobalAndInThePrintersAndUsersSections) {
    KeyReading k;
    // Both names must be defined before the reading, since COUNTER compares the section's name
    // with them. LASER matches [laser] and bob matches [BOB] in any case. The count goes 1, 2, 3
    // and stays there, because OTHER is neither name.
    AddChangeVariable(0, "#PRINTERNAME#", "LASER", kKindVariable, 0);
    AddChangeVariable(0, "#USERNAME#", "bob", kKindVariable, 0);
    k.Ini("[GLOBAL]\nCOUNTER=#N#\n[laser]\nCOUNTER=#N#\n[BOB]\nCOUNTER=#N#\n[OTHER]\nCOUNTER=#N#\n");
    k.Read({"GLOBAL", "laser", "BOB", "OTHER"});
    EXPECT_EQ(KeyReading::Variable("#N#"), "3");
}

TEST(KeyGates, PostScriptJobsSkipTheirGroups) {
    KeyReading k;
    // The language is set before the keys are read because the gate is checked during the reading.
    IoParse().JobLanguageCode = 3;
    // The mail key also needs a mailer. Naming one here leaves the job language as the reason why
    // ENABLE_EMAIL stays 0.
    IoParse().MailerCommand = "/usr/bin/mailer";
    k.Global(
        "HEXCONVERTION=AB\nERASEMACROS=ON\nTRAYMAP=Trays\nREPORTLINES=r\nFAX_COMPRESSION=OFF\nEPSONEMULATION=ON\n"
        "QOR_PAGEINIT_PCL=x\nQOR_INIT_PCL=y\nQOR_CONT_PAGE_COUNTING=ON\nENABLE_EMAIL=ON\nJOBLANGUAGE=ger\n"
        "DB_OPEN=none.dbf\nDB_LOCATE=A == \"1\"");
    EXPECT_EQ(GetPtrToVariable("AB", kKindHexConversion), nullptr);
    EXPECT_EQ(PclCommands().ERASEMACROS, 0);
    EXPECT_EQ(PclCommands().TRAYMAP.str(), "");
    EXPECT_EQ(KeyReading::Variable("#REPORTLINES#"), "");
    // The key says OFF and the field still holds 1, so the line was passed over.
    EXPECT_EQ(PclCommands().FAX_COMPRESSION, 1);
    EXPECT_EQ(EmulationsParse().EPSONEMULATION, 0);
    EXPECT_EQ(TriggersCommands().QOR_PAGEINIT_PCL.str(), "");
    EXPECT_EQ(TriggersCommands().QOR_INIT_PCL.str(), "y");  // counts for every job
    EXPECT_EQ(KeyReading::Variable("#RESET_PAGECOUNT#"), "");
    EXPECT_EQ(IoParse().ENABLE_EMAIL, 0);
    EXPECT_EQ(PclParse().JOBLANGUAGE.str(), "GERMAN");  // counts for every job
    EXPECT_EQ(k.Log().find("DB_OPEN"), std::string::npos);
}

TEST(KeyGates, ModuleEmulationSkipsItsGroups) {
    KeyReading k;
    // The variable must exist before the section is read; the gate looks at it while the keys are
    // taken.
    AddChangeVariable(0, "!DIMM_EMULATION!", "1", kKindVariable, 0);
    k.Global("ACCOUNTING=ON\nREVERSE_PRINTING=ON\nPREPARSING=ON\nCALL=true\nINSERTPRINTFILESATJOBEND=x.prn\n"
             "FREE_ESCAPE=ON");
    EXPECT_EQ(IoCommands().ACCOUNTING, 0);
    EXPECT_EQ(IoParse().REVERSE_PRINTING, 0);
    EXPECT_EQ(PclParse().PREPARSING, 0);
    // An accepted CALL would have added a record to this list, so an empty list shows the key was
    // skipped.
    EXPECT_EQ(IoCommands().PortList, nullptr);
    EXPECT_EQ(KeyReading::Variable("#INSERTFILESATJOBEND#"), "");
    EXPECT_EQ(IoCommands().FREE_ESCAPE, 1);  // not gated
}

TEST(KeyGates, ProcessSearchKeysCountsOnlyInThePassthroughSection) {
    KeyReading k;
    k.Ini("[GLOBAL]\nPROCESSSEARCHKEYS=ON\n[PASSTHROUGH]\nPROCESSSEARCHKEYS=ON\n");
    k.Read({"GLOBAL"});
    EXPECT_EQ(IoParse().PROCESSSEARCHKEYS, 0);
    k.Read({"PASSTHROUGH"});
    EXPECT_EQ(IoParse().PROCESSSEARCHKEYS, 1);
}

TEST(KeyGates, PreparsingIsReadOnlyBeforeThePassRan) {
    KeyReading k;
    k.Ini("[A]\nPREPARSING=OFF\n[B]\nPREPARSING=ON\n");
    // The two starting values stand on either side of the limit. With 5 the key is not read and
    // OFF changes nothing; with 4 it is still read and ON turns the field into 1.
    PclParse().PREPARSING = 5;
    k.Read({"A"});
    EXPECT_EQ(PclParse().PREPARSING, 5);
    PclParse().PREPARSING = 4;
    k.Read({"B"});
    EXPECT_EQ(PclParse().PREPARSING, 1);
}

// A configuration block carried by the job: keys that reach programs, the
// environment or files by name are refused, the rest work.
TEST(KeyGates, AnUntrustedBlockInTheJobCannotReachBeyondTheJob) {
    KeyReading k;
    // The command file holds an empty GLOBAL section, so whatever is set below must come from the
    // block in the job data.
    Command_FileName = k.Ini("[GLOBAL]\n").c_str();
    const std::string counter = k.Dir().file("blockjobs.cnt");
    const std::string written = k.Dir().file("blocknow.txt");
    // The block stands between two exit sequences, and the job's own data follows the second.
    // KILLJOB comes last on purpose: it takes effect only if the reader goes on after the five
    // refused keys.
    const std::string block = "\x1b%-12345X[GLOBAL]\r\nJOBCOUNTER=" + counter + "\r\nWRITENOW=" + written +
                              ";x\r\nSetEnvVariable=QOR_BLOCK_ENV=1\r\nCALL=true\r\nDEBUG_INDATA=ON\r\n"
                              "KILLJOB=ON\r\n\x1b%-12345X";
    // The reader changes the buffer in place, so it gets a writable string and not a literal.
    std::string data = block + "PCL";
    const std::uint32_t left = ReadIniFiletoMemory(reinterpret_cast<std::uint8_t*>(data.data()),
                                                   static_cast<std::uint32_t>(data.size()),
                                                   static_cast<std::uint32_t>(data.size()), 1);
    // The return value is the number of bytes left after the block is cut out, and they now start
    // at the front of the buffer. The string object keeps its old size, so the text is built from
    // the first 3 bytes only.
    EXPECT_EQ(std::string(data.data(), left), "PCL");
    EXPECT_EQ(IoCommands().KILLJOB, 1);
    EXPECT_FALSE(test::FileExists(counter));
    EXPECT_FALSE(test::FileExists(written));
    EXPECT_EQ(std::getenv("QOR_BLOCK_ENV"), nullptr);
    EXPECT_EQ(IoCommands().PortList, nullptr);
    const std::string log = k.Log();
    // Each refusal must also be logged with the key's name; the name added to the check tells
    // which key failed.
    for (const char* key : {"JOBCOUNTER", "WRITENOW", "SetEnvVariable", "CALL", "DEBUG_INDATA"})
        EXPECT_NE(log.find(std::string("Key ") + key + " of the configuration block"), std::string::npos) << key;
}

}  // namespace qor
