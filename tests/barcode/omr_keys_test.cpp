// The OMR keys and the OMR counter file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "barcode/barcode_fields.h"
#include "support/key_test_support.h"

namespace qor {

namespace {

using test::KeyReading;

using Row = test::KeyRow;
using test::N;

std::string F(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}
const OmrValuesRec& Omr() { return BarcodeParse().OmrValues; }

void RunTable(const Row* rows, std::size_t count) { test::RunKeyTable(rows, count); }

std::string CounterFile() { return WorkingDirectory.str() + "COUNT.OMR"; }

}  // namespace

TEST(KeysOmr, InserterTypesAndTheirKeys) {
    const Row rows[] = {
        {"[GLOBAL]\nOMR_TYPE=Kern", [] { return N(Omr().InserterType); }, "0"},  // OMR_ENABLED off
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=KERNEL", [] { return N(Omr().OmrOn) + N(Omr().InserterType); }, "110"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=HEFTER", [] { return N(Omr().InserterType); }, "1"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=hefter-sequenz",
         [] { return N(Omr().InserterType) + N(Omr().CollectJobs); }, "31"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=HEFTER SI4200/4400\nOMR_ADDONFEEDERBITS=on",
         [] { return N(Omr().InserterType) + " " + N(Omr().FeederBits); }, "12 1"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=x\nOMR_ADDONFEEDERBITS=3\nOMR_ADDMOVEOUT=ON\nOMR_COLLECTBAR=ON",
         [] { return N(Omr().FeederBits) + N(Omr().MoveOutBit) + N(Omr().CollectBit); }, "311"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=x\nOMR_ADDONFEEDERBITS=3\n[S2]\nOMR_ENABLED=ON\nOMR_TYPE=x\n"
         "OMR_ADDONFEEDERBITS=9",
         [] { return N(Omr().FeederBits); }, "0"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=FRANCOTYP\nOMR_ADDONFEEDERBITS=3\nOMR_FRANCOTYP_NoSTOP=ON",
         [] { return N(Omr().InserterType) + N(Omr().FeederBits) + N(Omr().NoStop); }, "601"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_LINEWIDTH=2.5\nOMR_LINEHEIGHT=-1\nOMR_LINEDISTANCE=#D#",
         [] { return F(Omr().MarkWidth) + " " + F(Omr().MarkHeight) + " " + F(Omr().MarkDistance); },
         "2.50 0.50 4.23"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=PFE_AUTOMAILER_2_3\nOMR_PARITY=OFF",
         [] { return N(Omr().Parity); }, "1"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=HEFTER-BASIS\nOMR_PARITY=ON", [] { return N(Omr().Parity); }, "1"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_POSITION=10,20,45,5",
         [] { return F(Omr().FirstPosition) + " " + F(Omr().SecondPosition) + " " + N(Omr().Angle) + " " +
                     F(Omr().Offset); },
         "10.00 20.00 0 5.00"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_POSITION=10,-2,270",
         [] { return F(Omr().FirstPosition) + " " + F(Omr().SecondPosition) + " " + N(Omr().Angle); },
         "10.00 0.00 270"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_MAXCOLLECTPAGES=12",
         [] { return N(Omr().MaxPagesCollected) + KeyReading::Variable("#OMR_MAXCOLLECTPAGES#"); }, "1212"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_MAXCOLLECTPAGES=#MAX#", [] { return N(Omr().MaxPagesCollected); }, "0"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_USEREADPAGECOUNTER=7",
         [] { return N(Omr().ReadPageCounterStart) + N(Omr().ReadPageCounter); }, "77"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_PRINTONPAGESIDE=2x", [] { return N(Omr().PageSide); }, "2"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_PRINTONPAGESIDE=3", [] { return N(Omr().PageSide); }, "0"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_PITNEY_REVERSEMODE=ON\nOMR_PITNEY_FLIP_EOC_BOC=ON",
         [] { return N(Omr().PitneyReverse) + N(Omr().PitneyFlip); }, "11"},
    };
    RunTable(rows, std::size(rows));
}

TEST(KeysOmr, SequenceControlByInserterType) {
    struct Case {
        const char* type;
        const char* control;
        long expected;
        bool fileOpened;
    } cases[] = {
        {"PFE_AUTOMAILER_2_3", "5", 32, true},   // type 4: other numbers become 32
        {"PFE_AUTOMAILER_2_3", "16", 16, true},
        {"HEFTER-BASIS", "5", 0, false},          // type 2: 5 is no sequence control
        {"HEFTER-BASIS", "8", 8, true},
        {"HEFTER-SEQUENZ", "8", 2, true},         // type 3 takes 2
        {"Kern", "4", 16, true},                  // type 10 takes 16
        {"PITNEYBOWES_BASIC", "8", 0, false},     // type 5 has none
    };
    for (const Case& c : cases) {
        KeyReading k;
        k.Global(std::string("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=") + c.type + "\nOMR_SEQUENCECONTROL=" +
                 c.control);
        EXPECT_EQ(Omr().SequenceControl, c.expected) << c.type << " " << c.control;
        EXPECT_EQ(Omr().CounterFile != nullptr, c.fileOpened) << c.type << " " << c.control;
        EXPECT_EQ(test::FileExists(CounterFile()), c.fileOpened) << c.type << " " << c.control;
    }
}

TEST(KeysOmr, CounterFileValuesByInserterType) {
    struct Case {
        const char* type;
        const char* file;
        const char* pages;  // #PREPARSEPAGECOUNT#, or null
        const char* expected;  // GC PC next toggle
    } cases[] = {
        {"HEFTER-SEQUENZ", "47", nullptr, "7 4 0 0"},
        {"HEFTER-SEQUENZ", "47", "6", "7 1 2 0"},
        {"HEFTER-SEQUENZ", "5", nullptr, "5 0 0 0"},
        {"HEFTER-SEQUENZ", "33", "2", "3 0 1 0"},  // ((2-1) mod 4 + 3) mod 4
        {"Kern", "1", nullptr, "0 0 0 1"},
        {"HEFTER-BASIS\nOMR_SEQUENCECONTROL=8", "5", nullptr, "0 5 0 0"},
        {"HEFTER-BASIS\nOMR_SEQUENCECONTROL=8", "9", nullptr, "0 0 0 0"},  // not below the sequence control
        {"HEFTER-BASIS\nOMR_SEQUENCECONTROL=8", "-3", nullptr, "0 0 0 0"},
    };
    for (const Case& c : cases) {
        KeyReading k;
        test::WriteFile(CounterFile(), c.file);
        if (c.pages != nullptr) AddChangeVariable(0, "#PREPARSEPAGECOUNT#", c.pages, kKindVariable, 0);
        k.Global(std::string("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=") + c.type);
        const OmrValuesRec& o = Omr();
        EXPECT_EQ(N(o.GC) + " " + N(o.PC) + " " + N(o.NextPageCounter) + " " + N(o.ToggleBit), c.expected)
            << c.type << " file " << c.file;
    }
}

TEST(KeysOmr, SafetyLineOfTypeTen) {
    KeyReading k;
    k.Ini("[GLOBAL]\nOMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=Kern\nOMR_SAFETYLINE=ON\n"
          "[S2]\nOMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\n");
    k.Read({"GLOBAL"});
    EXPECT_EQ(KeyReading::Variable("#OMR_SAFETYLINE#"), "ON");
    k.Read({"S2"});
    EXPECT_EQ(KeyReading::Variable("#OMR_SAFETYLINE#"), "OFF");
}

TEST(KeysOmr, WithoutCollectingATypeTwelveStartsAtPageOne) {
    KeyReading k;
    k.Global("OMR_ENABLED=ON\nOMR_TYPE=HEFTER SI4200/4400\nOMR_SEQUENCECONTROL=8");
    EXPECT_EQ(Omr().PC, 1);
    EXPECT_EQ(Omr().CounterFile, nullptr);
}

TEST(KeysOmr, CounterFileIsNamedAfterPrinterAndOutTray) {
    KeyReading k;
    AddChangeVariable(0, "#PRINTERNAME#", "Laser1", kKindVariable, 0);
    AddChangeVariable(0, "#OMR_OUTTRAY#", "2", kKindVariable, 0);
    k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
    EXPECT_TRUE(test::FileExists(WorkingDirectory.str() + "Laser1.omr_2"));
}

TEST(KeysOmr, APrinterNameFromTheJobCannotLeaveTheWorkingDirectory) {
    KeyReading k;
    AddChangeVariableMarked(0, "#PRINTERNAME#", "../up", kKindVariable, 0, true);
    k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
    EXPECT_TRUE(test::FileExists(WorkingDirectory.str() + "__up.omr"));
}

// The counter file is locked from the reading of the key to the tear-down: a
// second job waits while the first holds it, then reads what the first wrote.
TEST(KeysOmr, ASecondJobWaitsForTheLockAndReadsTheWrittenValue) {
    KeyReading k;
    test::WriteFile(CounterFile(), "2");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");  // holds the file, GC 2
        if (BarcodeParse().OmrValues.CounterFile == nullptr) ::_exit(2);
        if (::write(ready[1], "r", 1) != 1) ::_exit(3);
        ::usleep(400 * 1000);
        BarcodeParse().OmrValues.GC = 3;  // the tear-down writes NextPageCounter * 10 + GC
        ExitConverter(1);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
    const auto waited = std::chrono::steady_clock::now() - start;
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_EQ(Omr().GC, 3);
    ASSERT_NE(Omr().CounterFile, nullptr);
}

TEST(KeysOmr, ACounterFileThatCannotBeOpenedIsReportedAtOnce) {
    KeyReading k;
    ASSERT_EQ(::mkdir(CounterFile().c_str(), 0700), 0);  // a directory cannot be opened for writing
    const auto start = std::chrono::steady_clock::now();
    k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(Omr().CounterFile, nullptr);
    EXPECT_NE(k.Log().find("Could not open OMR file for read " + CounterFile()), std::string::npos);
    ::rmdir(CounterFile().c_str());
}

TEST(KeysOmr, ACounterThatCannotBeStoredIsReported) {
    // The tear-down writes the counter back; a full disk must not pass in
    // silence, or the next job counts from the old number again.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    KeyReading k;
    test::WriteFile(CounterFile(), "2");
    k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
    ASSERT_NE(Omr().CounterFile, nullptr);
    std::fclose(BarcodeParse().OmrValues.CounterFile);
    BarcodeParse().OmrValues.CounterFile = std::fopen("/dev/full", "w");
    ASSERT_NE(Omr().CounterFile, nullptr);
    ExitConverter(1);
    EXPECT_NE(k.Log().find("OMR counter file could not be written"), std::string::npos);
}

}  // namespace qor
