#include "config/log_mode.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "config/variables.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

std::string ErrorLogName() {
    Text255 path;
    if (!ErrorLogPathFromVariables(path)) return "(none)";
    return path.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// ERROR.LOG lies where "#QOR_STARTUPFORMS_PATH#ERROR.LOG" leads, asked again
// and again: it follows the directory's value and its origin (outside input
// loses its path characters to the illegal file-name character), that
// character, and the variables whose names stand in the value, in the name,
// or across the value and the file name, whose own values may change too.
TEST(ErrorLogName, FollowsEveryChangeOfWhatItIsMadeOf) {
    test::StateRecords records;
    records.UseWorkingDirectory();
    IllegalCharInFileName() = '-';
    struct Step {
        const char* variable;
        const char* value;
        bool fromOutside;
        char illegal;
        const char* expected;
    };
    const Step steps[] = {
        {"#QOR_STARTUPFORMS_PATH#", "/f/a/", false, '-', "/f/a/ERROR.LOG"},
        {"#QOR_STARTUPFORMS_PATH#", "/f/b/", false, '-', "/f/b/ERROR.LOG"},
        {"#QOR_STARTUPFORMS_PATH#", "/f/c/", true, '-', "-f-c-ERROR.LOG"},
        {nullptr, nullptr, false, '+', "+f+c+ERROR.LOG"},
        {"#QOR_STARTUPFORMS_PATH#", "/f/c/", false, '+', "/f/c/ERROR.LOG"},
        {"#SUB#", "s", false, '+', "/f/c/ERROR.LOG"},
        {"#QOR_STARTUPFORMS_PATH#", "/f/#SUB#/", false, '+', "/f/s/ERROR.LOG"},
        {"#SUB#", "t", false, '+', "/f/t/ERROR.LOG"},
        {"#QOR_STARTUPFORMS_PATH#", "/f/#Q", false, '+', "/f/#QERROR.LOG"},
        {"#QERROR", "x", false, '+', "/f/x.LOG"},
        {"#QERROR", "y", false, '+', "/f/y.LOG"},
        {"#QOR_STARTUPFORMS_PATH#", "/f/e/", false, '+', "/f/e/ERROR.LOG"},
        {"ERROR.LOG", "E.TXT", false, '+', "/f/e/E.TXT"},
        {"ERROR.LOG", "F.TXT", false, '+', "/f/e/F.TXT"},
    };
    EXPECT_EQ(ErrorLogName(), "(none)");
    for (const Step& step : steps) {
        if (step.variable != nullptr)
            AddChangeVariableMarked(0, step.variable, step.value, 5, 0, step.fromOutside);
        IllegalCharInFileName() = step.illegal;
        for (int ask = 0; ask < 3; ++ask) EXPECT_EQ(ErrorLogName(), step.expected) << step.expected << " ask " << ask;
    }
    // With the substitution's trace on, every question writes its line.
    SetNewLogMode("101");
    for (int ask = 0; ask < 3; ++ask) EXPECT_EQ(ErrorLogName(), "/f/e/F.TXT");
    EXPECT_EQ(Count(records.Log(), "ReplaceVariablesInString(255) #QOR_STARTUPFORMS_PATH#ERROR.LOG"), 3u);
}

std::string PrinterName() {
    char name[255] = "stale";
    if (!PrinterNameFromVariables(name, sizeof name)) return "(none)";
    return name;
}

// ERROR.LOG's lines name the printer of #PRINTERNAME#, asked at every error
// line: none while the variable is missing or empty, its value as it
// changes, none again once it is deleted, in a later cycle as well.
TEST(ErrorLogPrinterName, FollowsTheVariableAskedAgainAndAgain) {
    struct Step {
        const char* variable;  // null: #PRINTERNAME# deleted
        const char* value;
        const char* expected;
    };
    const Step steps[] = {
        {"#OTHER#", "o", "(none)"},
        {"#PRINTERNAME#", "", "(none)"},
        {"#PRINTERNAME#", "P1", "P1"},
        {"#OTHER2#", "o", "P1"},
        {"#PRINTERNAME#", "P2", "P2"},
        {nullptr, nullptr, "(none)"},
        {"#OTHER3#", "o", "(none)"},
        {"#printername#", "P3", "P3"},
    };
    {
        test::StateRecords records;
        records.UseWorkingDirectory();
        EXPECT_EQ(PrinterName(), "(none)");
        for (const Step& step : steps) {
            if (step.variable != nullptr) {
                AddChangeVariable(0, step.variable, step.value, 5, 0);
            } else {
                DeleteVariable("#PRINTERNAME#");
            }
            for (int ask = 0; ask < 3; ++ask)
                EXPECT_EQ(PrinterName(), step.expected) << step.expected << " ask " << ask;
        }
    }
    // The next cycle's records hold a name of their own.
    test::StateRecords next;
    next.UseWorkingDirectory();
    EXPECT_EQ(PrinterName(), "(none)");
    AddChangeVariable(0, "#PRINTERNAME#", "Q", 5, 0);
    EXPECT_EQ(PrinterName(), "Q");
}

}  // namespace
}  // namespace qor
