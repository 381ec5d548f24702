/*
 * Runs SplitRoutine against ports that are real files in a temporary directory and reads those
 * files back by name. Port() links each record into Commands->PortList, through which the routine
 * reaches it, and the tests set fields of ParseStruct to decide which sequences must open the new
 * part. The expected strings therefore fix both the sequences and their order. TearDown closes and
 * frees the records while the shared state still exists.
 */
#include "io/output_split.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/file_helpers.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/port_records.h"
#include "job/state_records.h"
#include "support/state_fixture.h"

namespace qor {

using test::ListDir;
using test::ReadFile;
using test::StateRecords;
using test::TempDir;

namespace {

class Split : public ::testing::Test {
protected:
    StateRecords records;
    TempDir dir;
    std::vector<PortStruct*> made;

    PortStruct* Port(std::uint32_t type, const std::string& name, const std::string& content) {
        PortStruct* p = ts_create<PortStruct>();
        p->Type = type;
        p->Path = dir.file(name).c_str();
        p->File = LJ_EraseFile(p->Path.c_str());
        p->Named = 1;  // an archive written under its name, as one reopened is
        std::fputs(content.c_str(), p->File);
        // The stream stays open during the test, so without this flush ReadFile could miss text
        // still held in its buffer.
        std::fflush(p->File);
        p->Next = Commands->PortList;
        Commands->PortList = p;
        made.push_back(p);
        return p;
    }
    void TearDown() override {
        for (PortStruct* p : made) {
            // A new archive part is closed by its record, which writes it.
            if (p->File && !p->Pending.IsOpen()) std::fclose(p->File);
            ts_destroy(p);
        }
        // Until this reset the list head still points at a record freed above, and the state
        // fixture is destroyed after this method.
        Commands->PortList = nullptr;
    }
    // Each value shows up in the expected text: 26 as ESC&l26A, 1 as ESC&l1O, 600 as ESC&u600D. A
    // tray of 0 adds no sequence.
    void PageState() {
        ParseStruct->PageSize = 26;
        ParseStruct->TrayNumber = 0;
        ParseStruct->Orientation = 1;
        ParseStruct->UnitOfMeasure = 600;
        ParseStruct->JobLanguageCode = 1;
        // The placeholder is replaced when the part starts: with #COPIES# at 2 the state ends in
        // ESC&l2X.
        Commands->QOR_INIT_PCL = "\x1B&l#COPIES#X";
        AddChangeVariable(0, "#COPIES#", "2", kKindVariable, 0);
    }
};

}  // namespace

TEST_F(Split, WithoutDestinationsOnlyTheRequestIsCleared) {
    ParseStruct->SplitRequest = 1;
    Port(INARCHIVE, "in.prn", "input");
    Port(OUTARCHIVE, "arch.prn", "kept");  // no split flag
    EXPECT_EQ(SplitRoutine(0), 0);
    EXPECT_EQ(ParseStruct->SplitRequest, 0);
    EXPECT_EQ(ReadFile(dir.file("arch.prn")), "kept");
    EXPECT_EQ(ReadFile(dir.file("in.prn")), "input");
}

TEST_F(Split, OutPortStartsAgainWithTheStateInTheNewPartOnly) {
    PageState();
    PortStruct* port = Port(OUTPORT, "port.prn", "part one");
    std::uint32_t written = ParseStruct->WrittenBytes;
    EXPECT_EQ(SplitRoutine(0), 0);
    // "part one" is gone: the port's file starts again from empty and is not appended to.
    EXPECT_EQ(ReadFile(dir.file("port.prn")), "\x1B&l26A\x1B&l1O\x1B&u600D\x1B*pxY\x1B*v0n0O\x1B&l2X");
    EXPECT_EQ(ParseStruct->WrittenBytes, written);  // nothing went to the main output
    ASSERT_NE(port->File, nullptr);

    // A port with a rename pattern starts with that text instead of the job's set-up.
    port->OutFileName = "INIT#COPIES#;";
    SplitRoutine(0);
    // "INIT2;" is six bytes, so the seventh shows that an escape sequence follows the pattern's
    // text directly.
    EXPECT_EQ(ReadFile(dir.file("port.prn")).substr(0, 7), "INIT2;\x1B");
}

TEST_F(Split, TheWholePageSetUpAndTheSelectedFontStartTheNewPart) {
    ParseStructRec& ps = *ParseStruct;
    ps.JobLanguageCode = 1;
    ps.PageSize = 2;
    ps.TrayNumber = 4;
    ps.DuplexMode = 1;
    ps.MediaNameSequence = "\x1B&n6WdPlain";
    // Zero counts as a set value for orientation and top margin: they give ESC&l0O and ESC&l0E.
    ps.Orientation = 0;
    ps.TopMargin = 0;
    ps.RasterResolution = 300;
    ps.PictureFrameWidth = 7200;
    ps.PictureFrameHeight = 5000;
    // Rectangle sizes are written with two decimals and the letter stored beside them: 150 with H
    // becomes ESC*c150.00H, 2.5 with B becomes ESC*c2.50B.
    ps.RectangleWidth = 150.0f;
    ps.RectangleWidthLetter = 'H';
    ps.RectangleHeight = 2.5f;
    ps.RectangleHeightLetter = 'B';
    ps.RightMargin = 80;
    ps.LeftMargin = 5;
    ps.SelectedFontId = 12;
    ps.Fonts[1].Height = 10.0f;
    Port(OUTPORT, "port.prn", "part one");
    SplitRoutine(0);
    EXPECT_EQ(ReadFile(dir.file("port.prn")),
              "\x1B&l2A\x1B&l4H\x1B&l1S\x1B&n6WdPlain\x1B&l0O\x1B&l0E\x1B*t300R\x1B*pxY\x1B*c7200x5000yT"
              "\x1B*c150.00H\x1B*c2.50B\x1B&a80M\x1B&a5L\x1B*v0n0O\x1B(12X\x1B(s10.00V");
}

TEST_F(Split, TheJobsSetUpHeadComesFirstWithoutItsPjlWhenAsked) {
    const std::string head = "\x1B%-12345X@PJL SET A=1\n@PJL ENTER LANGUAGE=PCL\n\x1B" "E\x1B&l3A";
    // One byte more than the head holds its ending zero; the length field below leaves that byte
    // out.
    ParseStruct->QOR_JobInitSequences = static_cast<char*>(ts_malloc(head.size() + 1));
    std::memcpy(ParseStruct->QOR_JobInitSequences, head.c_str(), head.size() + 1);
    ParseStruct->QOR_JobInitSequencesLength = static_cast<std::uint32_t>(head.size());
    ParseStruct->ERASEALLPJL = 1;
    ParseStruct->JobLanguageCode = 3;  // PostScript: no cursor move
    ParseStruct->SourceTransparency = 1;
    ParseStruct->Gl2InputWindowText = "5,5,95,95;";
    Port(OUTPORT, "port.prn", "part one");
    SplitRoutine(0);
    EXPECT_EQ(ReadFile(dir.file("port.prn")), "\x1B" "E\x1B&l3A\x1B*v1n0O\x1B%BIR5,5,95,95;\x1B%A");
    // With this switch on as well, the head also loses its ESC E, and only ESC&l3A is left of it.
    ParseStruct->ERASEALLRESETESCE = 1;
    SplitRoutine(0);
    EXPECT_EQ(ReadFile(dir.file("port.prn")), "\x1B&l3A\x1B*v1n0O\x1B%BIR5,5,95,95;\x1B%A");
    // The test allocated the head, so it frees it and clears pointer and length together, leaving
    // no reference to freed memory in the state.
    ts_free(ParseStruct->QOR_JobInitSequences);
    ParseStruct->QOR_JobInitSequences = nullptr;
    ParseStruct->QOR_JobInitSequencesLength = 0;
}

TEST_F(Split, NoStateAfterACopyOrWhenSwitchedOff) {
    PageState();
    Port(OUTPORT, "port.prn", "part one");
    // The result 1 goes with a part started without state; the file is emptied all the same.
    EXPECT_EQ(SplitRoutine(1), 1);
    EXPECT_EQ(ReadFile(dir.file("port.prn")), "");
    // The argument goes back to 0 below, so only this switch can keep the state out.
    ParseStruct->DONOTINITIALIZENEWSPLITSTREAM = 1;
    EXPECT_EQ(SplitRoutine(0), 1);
    EXPECT_EQ(ReadFile(dir.file("port.prn")), "");
}

TEST_F(Split, SplitArchiveKeepsEachPart) {
    PortStruct* archive = Port(OUTARCHIVE, "arch.prn", "part one");
    archive->Split = 1;
    // Without set-up text the second part holds exactly what the test writes into it.
    ParseStruct->DONOTINITIALIZENEWSPLITSTREAM = 1;
    SplitRoutine(0);
    EXPECT_EQ(archive->OutFileName.str(), "arch.prn");
    // The first part has a name of its own; the next one is written into a
    // part file, which takes the archive's name when it is complete.
    EXPECT_EQ(ReadFile(dir.file("arch.prn_1")), "part one");
    std::vector<std::string> files = ListDir(dir.path());
    ASSERT_EQ(files.size(), 2u);
    // The part file is expected first because "." sorts before "a"; rfind with position 0 tests
    // for a prefix only.
    EXPECT_EQ(files[0].rfind(".qor-part.", 0), 0u);
    EXPECT_EQ(files[1], "arch.prn_1");
    std::fputs("part two", archive->File);
    // "part two" was not flushed, so this call must bring it to disk as well as give the part its
    // final name.
    CloseRenameArchiveFile(archive);
    EXPECT_EQ(ReadFile(dir.file("arch.prn_2")), "part two");
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"arch.prn_1", "arch.prn_2"}));
}

}  // namespace qor
