// The OMR keys and the OMR counter file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "barcode/barcode_fields.h"
#include "barcode/barcode_keys.h"
#include "base/file_lock.h"
#include "config/counter_file.h"
#include "support/key_test_support.h"

namespace qor {

namespace {

using test::KeyReading;

using Row = test::KeyRow;
using test::N;

// Two fixed decimals let a row compare a floating value as text: 2.5 reads as "2.50" and 4.2333 as
// "4.23".
std::string F(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}
// Goes through BarcodeParse() at each call, so the table's lambdas capture nothing and see the
// values as they stand after the keys are read.
const OmrValuesRec& Omr() { return BarcodeParse().OmrValues; }

void RunTable(const Row* rows, std::size_t count) { test::RunKeyTable(rows, count); }

// The counter file's name while neither #PRINTERNAME# nor #OMR_OUTTRAY# is set. The name is
// appended directly, so WorkingDirectory has to end with its separator.
std::string CounterFile() { return WorkingDirectory.str() + "COUNT.OMR"; }

}  // namespace

// Each row gives the ini text, a reading and the text expected from it. Several readings are often
// joined without a separator: "110" is enabled 1 and type 10, "31" is type 3 and collect 1, "601"
// is type 6, feeder bits 0 and no-stop 1. Values that are not accepted show as what replaces them:
// a line height of -1 reads 0.50, an angle of 45 reads 0 and a y position of -2 reads 0.00.
TEST(KeysOmr, InserterTypesAndTheirKeys) {
    const Row rows[] = {
        {"[GLOBAL]\nOMR_TYPE=Kern", [] { return N(Omr().OmrType); }, "0"},  // OMR_ENABLED off
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=KERNEL", [] { return N(Omr().OmrEnabled) + N(Omr().OmrType); }, "110"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=HEFTER", [] { return N(Omr().OmrType); }, "1"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=hefter-sequenz",
         [] { return N(Omr().OmrType) + N(Omr().OmrCollectJobs); }, "31"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=HEFTER SI4200/4400\nOMR_ADDONFEEDERBITS=on",
         [] { return N(Omr().OmrType) + " " + N(Omr().OmrAddOnFeederBits); }, "12 1"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=x\nOMR_ADDONFEEDERBITS=3\nOMR_ADDMOVEOUT=ON\nOMR_COLLECTBAR=ON",
         [] { return N(Omr().OmrAddOnFeederBits) + N(Omr().OmrAddMoveOut) + N(Omr().OmrCollectBar); }, "311"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=x\nOMR_ADDONFEEDERBITS=3\n[S2]\nOMR_ENABLED=ON\nOMR_TYPE=x\n"
         "OMR_ADDONFEEDERBITS=9",
         [] { return N(Omr().OmrAddOnFeederBits); }, "0"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=FRANCOTYP\nOMR_ADDONFEEDERBITS=3\nOMR_FRANCOTYP_NoSTOP=ON",
         [] { return N(Omr().OmrType) + N(Omr().OmrAddOnFeederBits) + N(Omr().OmrFrancotypNoStop); }, "601"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_LINEWIDTH=2.5\nOMR_LINEHEIGHT=-1\nOMR_LINEDISTANCE=#D#",
         [] { return F(Omr().OmrLineWidth) + " " + F(Omr().OmrLineHeight) + " " + F(Omr().OmrLineDistance); },
         "2.50 0.50 4.23"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=PFE_AUTOMAILER_2_3\nOMR_PARITY=OFF",
         [] { return N(Omr().OmrParity); }, "1"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=HEFTER-BASIS\nOMR_PARITY=ON", [] { return N(Omr().OmrParity); }, "1"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_POSITION=10,20,45,5",
         [] { return F(Omr().OmrPosX) + " " + F(Omr().OmrPosY) + " " + N(Omr().OmrAngle) + " " +
                     F(Omr().OmrSecondRowOffset); },
         "10.00 20.00 0 5.00"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_POSITION=10,-2,270",
         [] { return F(Omr().OmrPosX) + " " + F(Omr().OmrPosY) + " " + N(Omr().OmrAngle); },
         "10.00 0.00 270"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_MAXCOLLECTPAGES=12",
         [] { return N(Omr().OmrMaxCollectPages) + KeyReading::Variable("#OMR_MAXCOLLECTPAGES#"); }, "1212"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_MAXCOLLECTPAGES=#MAX#", [] { return N(Omr().OmrMaxCollectPages); }, "0"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_USEREADPAGECOUNTER=7",
         [] { return N(Omr().OmrReadPageCounterSet) + N(Omr().OmrReadPageCounter); }, "77"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_PRINTONPAGESIDE=2x", [] { return N(Omr().OmrPrintOnPageSide); }, "2"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_PRINTONPAGESIDE=3", [] { return N(Omr().OmrPrintOnPageSide); }, "0"},
        {"[GLOBAL]\nOMR_ENABLED=ON\nOMR_PITNEY_REVERSEMODE=ON\nOMR_PITNEY_FLIP_EOC_BOC=ON",
         [] { return N(Omr().OmrPitneyReverse) + N(Omr().OmrPitneyFlipEocBoc); }, "11"},
    };
    RunTable(rows, std::size(rows));
}

// The accepted sequence control depends on the inserter type, and the counter file follows it:
// where the control ends as 0, no file is opened or created even though OMR_COLLECTJOBS is on.
TEST(KeysOmr, SequenceControlByInserterType) {
    struct Case {
        const char* type;
        const char* control;
        long expected;
        // Stands for both the open handle in OmrCounterFile and the file's presence on disk.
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
        // Made anew for each case. The rows that expect no file come after rows that created one,
        // so they hold only if nothing is left over from an earlier case.
        KeyReading k;
        k.Global(std::string("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=") + c.type + "\nOMR_SEQUENCECONTROL=" +
                 c.control);
        EXPECT_EQ(Omr().OmrSequenceControl, c.expected) << c.type << " " << c.control;
        EXPECT_EQ(Omr().OmrCounterFile != nullptr, c.fileOpened) << c.type << " " << c.control;
        EXPECT_EQ(test::FileExists(CounterFile()), c.fileOpened) << c.type << " " << c.control;
    }
}

// For type 3 the file's number splits into tens and units: 47 gives GC 7 and PC 4. A page count
// moves PC on, modulo 4: with 6 pages, ((6-1) mod 4 + 4) mod 4 = 1, and the next counter is 2. The
// Kern row turns the stored 1 into the toggle, and type 2 takes the whole number as PC, with 9 and
// -3 falling back to 0 under a sequence control of 8.
TEST(KeysOmr, CounterFileValuesByInserterType) {
    struct Case {
        // May carry a further key line: the string is pasted behind OMR_TYPE= as it stands, so the
        // text after its line break is read as a key of its own.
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
        // The file and the page count must both be in place before Global, because the counters
        // are worked out while the keys are read.
        test::WriteFile(CounterFile(), c.file);
        if (c.pages != nullptr) AddChangeVariable(0, "#PREPARSEPAGECOUNT#", c.pages, kKindVariable, 0);
        k.Global(std::string("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=") + c.type);
        const OmrValuesRec& o = Omr();
        EXPECT_EQ(N(o.OmrGC) + " " + N(o.OmrPC) + " " + N(o.OmrNextPC) + " " + N(o.OmrKernShift), c.expected)
            << c.type << " file " << c.file;
    }
}

// The second section leaves out OMR_SAFETYLINE, and the variable must then go back to OFF instead
// of keeping the ON of the section read before it.
TEST(KeysOmr, SafetyLineOfTypeTen) {
    KeyReading k;
    k.Ini("[GLOBAL]\nOMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=Kern\nOMR_SAFETYLINE=ON\n"
          "[S2]\nOMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\n");
    k.Read({"GLOBAL"});
    EXPECT_EQ(KeyReading::Variable("#OMR_SAFETYLINE#"), "ON");
    k.Read({"S2"});
    EXPECT_EQ(KeyReading::Variable("#OMR_SAFETYLINE#"), "OFF");
}

// OMR_COLLECTJOBS is absent here, so no counter file is opened although a sequence control is
// given, and PC is 1 without any stored number.
TEST(KeysOmr, WithoutCollectingATypeTwelveStartsAtPageOne) {
    KeyReading k;
    k.Global("OMR_ENABLED=ON\nOMR_TYPE=HEFTER SI4200/4400\nOMR_SEQUENCECONTROL=8");
    EXPECT_EQ(Omr().OmrPC, 1);
    EXPECT_EQ(Omr().OmrCounterFile, nullptr);
}

// Both variables must be set before the keys are read, since the name is formed then: printer
// name, ".omr", an underscore and the tray.
TEST(KeysOmr, CounterFileIsNamedAfterPrinterAndOutTray) {
    KeyReading k;
    AddChangeVariable(0, "#PRINTERNAME#", "Laser1", kKindVariable, 0);
    AddChangeVariable(0, "#OMR_OUTTRAY#", "2", kKindVariable, 0);
    k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
    EXPECT_TRUE(test::FileExists(WorkingDirectory.str() + "Laser1.omr_2"));
}

// The leading "../" comes out as two underscores, so the name holds no separator and the file lies
// directly in WorkingDirectory. With no tray set, nothing follows ".omr".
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
    // Lets the child report that it holds the file. Without this signal the parent could take the
    // lock first and never wait.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");  // holds the file, GC 2
        // The child leaves through _exit, which skips the exit handlers and destructors it
        // inherited from the test process. The codes 2 and 3 tell a file that was not opened from
        // a failed signal.
        if (BarcodeParse().OmrValues.OmrCounterFile == nullptr) ::_exit(2);
        if (::write(ready[1], "r", 1) != 1) ::_exit(3);
        ::usleep(400 * 1000);
        // The next counter is 0 here, so 0 * 10 + 3 stores 3, which differs from the 2 the file
        // began with.
        BarcodeParse().OmrValues.OmrGC = 3;  // the tear-down writes NextPageCounter * 10 + GC
        ExitConverter(1);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    // Blocks until the child has the lock. The parent's own write end is closed by now, so a child
    // that dies early gives end of file and a failed assertion, not a hang.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
    const auto waited = std::chrono::steady_clock::now() - start;
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child sleeps 400 ms after its signal; asking for only 200 leaves room for a parent that
    // is scheduled late.
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    // A 2 here would mean the number was read before the lock was obtained.
    EXPECT_EQ(Omr().OmrGC, 3);
    ASSERT_NE(Omr().OmrCounterFile, nullptr);
}

// A job that cannot have the counter within its bound of waiting ends as
// failed, rather than print a number another job may print too.
TEST(KeysOmr, AJobThatCannotHaveTheCounterInTimeEndsAsFailed) {
    KeyReading k;
    // The descriptor is not closed in the lambda, so the lock outlasts the call.
    const test::HeldInAnotherProcess other([] {
        int error = 0;
        return OpenLockedCounterFile(CounterFile().c_str(), &error) >= 0;
    });
    ASSERT_TRUE(other.Held());
    // The statement runs in a child process, so neither the shortened wait nor the exit reaches
    // the other tests. Should Global return, exit code 0 fails the check for 30.
    EXPECT_EXIT(
        {
            SetFileLockWait(std::chrono::milliseconds(300));
            k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
            std::exit(0);
        },
        ::testing::ExitedWithCode(30), "ERROR: qor: " + CounterFile() + " stayed locked by another job");
}

TEST(KeysOmr, ACounterFileThatCannotBeOpenedIsReportedAtOnce) {
    KeyReading k;
    ASSERT_EQ(::mkdir(CounterFile().c_str(), 0700), 0);  // a directory cannot be opened for writing
    const auto start = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    k.Global("OMR_ENABLED=ON\nOMR_COLLECTJOBS=ON\nOMR_TYPE=HEFTER-SEQUENZ");
    // The whole of stderr is compared, so a second message would fail the test too.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING: qor: cannot lock " + CounterFile() + " (Is a directory): the OMR counters start at 0\n");
    // Shows that an open error is not treated like a held lock, which would be waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(Omr().OmrCounterFile, nullptr);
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
    ASSERT_NE(Omr().OmrCounterFile, nullptr);
    // The key is read with the real file first, so that OmrCounterFile is set in the usual way;
    // the stream is then exchanged for one on /dev/full, where opening succeeds but writing fails
    // with "no space left".
    std::fclose(BarcodeParse().OmrValues.OmrCounterFile);
    BarcodeParse().OmrValues.OmrCounterFile = std::fopen("/dev/full", "w");
    ASSERT_NE(Omr().OmrCounterFile, nullptr);
    // So short a number can sit in the stream's buffer, in which case the error appears only when
    // the stream is flushed or closed.
    ExitConverter(1);
    EXPECT_NE(k.Log().find("OMR counter file could not be written"), std::string::npos);
}

}  // namespace qor
