// OMR marks for mail inserters: the marks of one page, drawn at its form
// feed inside a temporary macro, for each inserter type; and the OMR strip of
// the barcode type 24899.
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_fields.h"
#include "barcode/barcode_output.h"
#include "barcode/barcode_services.h"
#include "barcode/symbologies.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/output_sink.h"

namespace qor {

namespace {

// 720 decipoints to 25.4 mm: a distance of 25.4 mm becomes 720.
constexpr float kDecipointsPerMm = 28.346455f;

PclNum Decipoints(float mm) { return num::Fixed(mm * kDecipointsPerMm, 1); }

// The marks of one page as they are drawn: a mark is a filled rectangle at
// the cursor, a step a relative move to the next mark position.
class OmrPage {
public:
    // Spells the mark and the step once; the page then copies them for every position. Filling a
    // rectangle leaves the PCL cursor in place, so one step leads exactly to the next position
    // whether or not a mark was drawn.
    explicit OmrPage(const OmrValuesRec& o, bool backwards) {
        PclWriter(mark_).Rectangle().Fill();
        PclWriter step(step_);
        backwards ? step.MoveLeft(Decipoints(o.OmrLineDistance)) : step.MoveRight(Decipoints(o.OmrLineDistance));
    }

    void Mark() { out_ += mark_; }
    void Step() { out_ += step_; }
    void Push() { Pcl().PushCursor(); }
    void Pop() { Pcl().PopCursor(); }
    void Raw(const std::string& text) { out_ += text; }
    PclWriter Pcl() { return PclWriter(out_); }
    // A step, and a mark when on; returns 1 for a mark.
    int StepMark(bool on) {
        // The step is written for a blank position too. Without it all later marks would move up
        // by one place and be read as other bits.
        Step();
        if (on) Mark();
        return on ? 1 : 0;
    }
    const std::string& Text() const { return out_; }
    const std::string& MarkText() const { return mark_; }

private:
    std::string mark_;
    std::string step_;
    std::string out_;
};

// The whole part of log2(n): 16 gives 4 and 10 gives 3, while 1, 0 and negative numbers give no
// positions.
int Positions(std::int32_t n) {
    int k = 0;
    while (n > 1) {
        n >>= 1;
        ++k;
    }
    return k;
}

// The value in log2(N) positions, one step before each, a mark for each set
// bit; returns the marks drawn.
int SequenceMarks(OmrPage& page, std::int32_t n, std::int32_t value, bool highFirst) {
    const int k = Positions(n);
    int marks = 0;
    for (int i = 0; i < k; ++i) {
        // With n 8 and value 6 (binary 110) the high bit first gives mark, mark, blank, and the
        // low bit first gives blank, mark, mark. Both return 2.
        const int bit = highFirst ? k - 1 - i : i;
        marks += page.StepMark(((value >> bit) & 1) != 0);
    }
    return marks;
}

// The page counter moves on; returns the value shown (the old one).
std::int32_t NextSequenceValue(OmrValuesRec& o) {
    const std::int32_t value = o.OmrPC;
    // With control 4 successive pages show 0, 1, 2, 3 and then 0 again.
    if (++o.OmrPC >= o.OmrSequenceControl) o.OmrPC = 0;
    return value;
}

int SequenceValue(OmrPage& page, OmrValuesRec& o, bool highFirst) {
    // Without a control there are no positions, and the counter does not move.
    if (o.OmrSequenceControl <= 0) return 0;
    const std::int32_t value = NextSequenceValue(o);
    return SequenceMarks(page, o.OmrSequenceControl, value, highFirst);
}

void CountPage(OmrValuesRec& o) {
    if (o.OmrMaxCollectPages <= 0) return;
    // With a limit of 3 the fourth counted page raises the flag. The test is for equality, so the
    // flag is raised once and not again until the page count is reset.
    if (++o.OmrPagesInSet == o.OmrMaxCollectPages + 1) o.OmrEndOfSet = 1;
}

// Must come after every mark that asks for the end of the set, because it clears the flag. A value
// above 1 is a countdown to a later page and is left alone.
void CloseSet(OmrValuesRec& o) {
    if (o.OmrEndOfSet != 1) return;
    o.OmrEndOfSet = 0;
    o.OmrPagesInSet = 0;
}

bool EndOfSet(const OmrValuesRec& o) { return o.OmrEndOfSet == 1; }

std::int32_t Var(const char* name) { return GetIntVariable(name); }
void SetVar(const char* name, std::int32_t v) { AddChangeIntVariable(name, v); }

void Type1(OmrPage& page, OmrValuesRec& o) {
    // The first and the last mark are on every page and are counted here in advance. The parity
    // mark is drawn when the count is odd, so the page always ends with an even number: with the
    // second bar alone the count is 3 and parity makes it 4.
    int count = 2;
    page.Mark();
    CountPage(o);
    // OmrCollectBar turns the meaning of the second bar round: it then stands on the pages that do
    // not end a set.
    const bool second = o.OmrCollectBar != 0 ? !EndOfSet(o) : EndOfSet(o);
    count += page.StepMark(second);
    if (o.OmrAddMoveOut != 0) {
        const bool moveOut = Var("#OMR_ADDMOVEOUT#") == 1;
        count += page.StepMark(moveOut);
        // The request holds for one page and is used up here.
        if (moveOut) SetVar("#OMR_ADDMOVEOUT#", 0);
    }
    if (o.OmrAddOnFeederBits > 0) {
        std::int32_t bits = Var("#OMR_ADDONFEEDERBITS#");
        if (bits < 0) bits = 0;
        // Every feeder position is stepped over on every page, lowest bit first, but marks appear
        // only at the end of a set. With three positions the value 5 gives mark, blank, mark.
        for (std::int32_t i = 0; i < o.OmrAddOnFeederBits; ++i)
            count += page.StepMark(((bits >> i) & 1) != 0 && EndOfSet(o));
        if (EndOfSet(o)) SetVar("#OMR_ADDONFEEDERBITS#", 0);
    }
    count += SequenceValue(page, o, true);
    CloseSet(o);
    if (o.OmrParity != 0) page.StepMark(count % 2 == 1);
    page.StepMark(true);
}

void Type2(OmrPage& page, OmrValuesRec& o) {
    page.Mark();
    page.StepMark(true);
    CountPage(o);
    // Two marks stand on every page; the page that ends a set has four.
    if (EndOfSet(o)) {
        page.StepMark(true);
        page.StepMark(true);
    }
    CloseSet(o);
}

// Type 3's counters in two positions: 1 mark, 2 step and mark, 3 both.
void TwoPositions(OmrPage& page, std::int32_t v) {
    // For 0 to 3 the cursor ends on the second of the two positions, so the caller's next step
    // always reaches a fresh one. Any other value draws nothing and does not move.
    switch (v) {
        case 0:
            page.Step();
            break;
        case 1:
            page.Mark();
            page.Step();
            break;
        case 2:
            page.Step();
            page.Mark();
            break;
        case 3:
            page.Mark();
            page.Step();
            page.Mark();
            break;
        default:
            break;
    }
}

void Type3(OmrPage& page, OmrValuesRec& o) {
    page.Mark();
    page.Step();
    CountPage(o);
    if (EndOfSet(o)) {
        // The set counter runs downwards, from 0 back to 3, and moves before it is drawn.
        o.OmrGC = o.OmrGC == 0 ? 3 : o.OmrGC - 1;
        page.Mark();
        o.OmrEndOfSet = 0;
        // The page that raises the flag already counts as the first of the next set. With a limit
        // of 3 the flag therefore comes on pages 4, 7 and 10.
        o.OmrPagesInSet = 1;
    }
    page.Step();
    LogF(50, "OMR Sequence control on this page values: GC %u PC %u", static_cast<unsigned>(o.OmrGC),
         static_cast<unsigned>(o.OmrPC));
    TwoPositions(page, o.OmrPC);
    // Counts down after the value is shown, which is what the start value computed with the
    // counter file relies on.
    o.OmrPC = o.OmrPC == 0 ? 3 : o.OmrPC - 1;
    page.Step();
    TwoPositions(page, o.OmrGC);
}

void Type4(OmrPage& page, OmrValuesRec& o) {
    int count = 1;
    page.Mark();
    CountPage(o);
    count += page.StepMark(EndOfSet(o));
    if (o.OmrParity != 0) {
        page.Step();
        // The parity position comes before the data, but its mark depends on all that follows. The
        // cursor is saved there and fetched back once the count is known.
        page.Push();
    }
    const std::int32_t feeder = Var("#OMR_PFE_SELECTFEED#");
    if (feeder >= 0) {
        // After its first use the variable is 0, not unset: later pages still have the three
        // positions, only blank. A negative value leaves the positions out altogether.
        SetVar("#OMR_PFE_SELECTFEED#", 0);
        for (std::int32_t position = 1; position <= 3; ++position) count += page.StepMark(position == feeder);
    }
    count += SequenceValue(page, o, false);
    const std::int32_t divert = Var("#OMR_PFE_DIVERT#");
    // Here the three positions exist only on a page with a request, unlike those of the feeder
    // above.
    if (divert > 0) {
        SetVar("#OMR_PFE_DIVERT#", 0);
        for (std::int32_t bit : {1, 2, 4}) count += page.StepMark((divert & bit) != 0);
    }
    if (o.OmrParity != 0) {
        page.Pop();
        if (count % 2 == 1) page.Mark();
    }
    CloseSet(o);
}

// Types 5, 7 and 12 (Pitney Bowes and the SI 4200/4400).
void TypePitney(OmrPage& page, OmrValuesRec& o) {
    int count = 0;
    page.Mark();
    page.StepMark(true);
    // Counted even without a page limit, because the rules below ask which page of the set this
    // is.
    ++o.OmrPagesInSet;
    if (o.OmrMaxCollectPages >= 1 && o.OmrPagesInSet == o.OmrMaxCollectPages + 1) o.OmrEndOfSet = 1;
    const bool reverse = o.OmrPitneyReverse != 0;
    // Without reverse, rule A marks every page but the last of a set and rule B every page but the
    // first: three pages give mark and blank, mark and mark, blank and mark. Reverse exchanges the
    // two conditions, and flip exchanges the two positions.
    const bool ruleA = (!EndOfSet(o) && !reverse) || (reverse && o.OmrPagesInSet != 1);
    const bool ruleB = (o.OmrPagesInSet >= 2 && !reverse) || (reverse && !EndOfSet(o));
    const bool flip = o.OmrPitneyFlipEocBoc != 0;
    count += page.StepMark(flip ? ruleB : ruleA);
    count += page.StepMark(flip ? ruleA : ruleB);
    page.Step();
    // Saves the place of the parity mark, which is drawn after all the others.
    page.Push();
    count += page.StepMark(true);

    bool sequence = false;
    if (o.OmrType == 12) {
        if (o.OmrFrancotypNoStop != 0)
            count += page.StepMark(o.OmrMaxCollectPages > 0 && o.OmrPagesInSet == o.OmrMaxCollectPages + 1);
        if (o.OmrAddOnFeederBits == 1) {
            count += page.StepMark(Var("#OMR_ADDONFEEDERBITS#") > 0 && EndOfSet(o));
            if (EndOfSet(o)) SetVar("#OMR_ADDONFEEDERBITS#", 0);
        }
        sequence = o.OmrSequenceControl >= 1;
    } else if (o.OmrType == 7) {
        const std::int32_t feeder = Var("#OMR_PFE_SELECTFEED#");
        if (feeder >= 0) {
            page.Step();
            if (EndOfSet(o)) {
                SetVar("#OMR_PFE_SELECTFEED#", 0);
                if ((feeder & 1) != 0) {
                    page.Mark();
                    ++count;
                }
                count += page.StepMark((feeder & 2) != 0);
                count += page.StepMark((feeder & 4) != 0);
            } else {
                // Together with the step above, these keep the three feeder positions blank, so
                // the sequence bits stand at the same place on each page of the set.
                page.Step();
                page.Step();
            }
        }
        count += page.StepMark(true);
        // Type 7 always shows a sequence; a control of 0 becomes 8, which is three positions, and
        // stays so for the pages after.
        if (o.OmrSequenceControl == 0) o.OmrSequenceControl = 8;
        sequence = true;
    }
    if (sequence) {
        const std::int32_t n = o.OmrSequenceControl;
        std::int32_t value = NextSequenceValue(o);
        // This uses the counter after it has moved: with n 8 and an old value of 0, OmrPC is 1 and
        // 6 is shown.
        if (reverse && ReversePrinting() != 1) value = n - 1 - o.OmrPC;
        count += SequenceMarks(page, n, value, true);
    }
    if (o.OmrType == 7) count += page.StepMark(true);
    page.Pop();
    if (count % 2 == 1) page.Mark();
    CloseSet(o);
}

void Type6(OmrPage& page, OmrValuesRec& o) {
    int count = 1;
    page.Mark();
    count += page.StepMark(EndOfSet(o));
    if (o.OmrFrancotypNoStop == 0) {
        bool full = false;
        // Pages are counted only in this branch, and the result goes to its own mark without
        // raising the end of the set.
        if (o.OmrMaxCollectPages > 0) full = ++o.OmrPagesInSet == o.OmrMaxCollectPages + 1;
        count += page.StepMark(full);
    }
    const std::int32_t feeder = Var("#OMR_PFE_SELECTFEED#");
    if (feeder >= 0) {
        page.Step();
        if (EndOfSet(o)) {
            SetVar("#OMR_PFE_SELECTFEED#", 0);
            if ((feeder & 1) != 0) {
                page.Mark();
                ++count;
            }
            count += page.StepMark((feeder & 2) != 0);
        } else {
            page.Step();
        }
    }
    count += SequenceValue(page, o, true);
    // The closing mark below is not in the count, so parity is drawn on an even count: 2 counted
    // marks, parity and the closing one make 4.
    if (o.OmrParity != 0) page.StepMark(count % 2 == 0);
    page.StepMark(true);
    CloseSet(o);
}

void Type8And9(OmrPage& page, OmrValuesRec& o) {
    const bool nine = o.OmrType == 9;
    int count = 1;
    page.Mark();
    CountPage(o);
    count += page.StepMark(EndOfSet(o));
    if (o.OmrParity != 0) {
        page.Step();
        page.Push();
    }
    if (nine) {
        bool close = false;
        if (EndOfSet(o)) {
            close = Var("#OMR_DONTCLOSE#") > 0;
            // The request lasts until the end of the set and is cleared there, whether or not it
            // was on.
            SetVar("#OMR_DONTCLOSE#", 0);
        }
        count += page.StepMark(close);
    }
    if (o.OmrAddOnFeederBits > 0) {
        const bool feed = EndOfSet(o) && Var("#OMR_PFE_SELECTFEED#") > 0;
        if (feed) SetVar("#OMR_PFE_SELECTFEED#", -1);
        count += page.StepMark(feed);
    }
    if (nine) {
        const bool moveOut = EndOfSet(o) && Var("#OMR_ADDMOVEOUT#") > 0;
        if (moveOut) SetVar("#OMR_ADDMOVEOUT#", 0);
        count += page.StepMark(moveOut);
    }
    count += SequenceValue(page, o, false);
    if (o.OmrParity != 0) {
        page.Pop();
        if (count % 2 == 1) page.Mark();
    }
    CloseSet(o);
}

void Type10(OmrPage& page, OmrValuesRec& o) {
    // This type ends the set on the page that reaches the limit, not on the one after: with a
    // limit of 3, on the third page.
    if (o.OmrMaxCollectPages > 0 && ++o.OmrPagesInSet == o.OmrMaxCollectPages) o.OmrEndOfSet = 1;
    page.Mark();
    page.Step();
    // When a move-out is asked for, its own mark takes the place of the end mark, and the set is
    // closed all the same.
    if (EndOfSet(o) && !(o.OmrAddMoveOut != 0 && Var("#OMR_ADDMOVEOUT#") == 1)) page.Mark();
    if (o.OmrAddMoveOut != 0) {
        page.Step();
        if (Var("#OMR_ADDMOVEOUT#") == 1) {
            o.OmrEndOfSet = 1;
            SetVar("#OMR_ADDMOVEOUT#", 0);
            page.Mark();
        }
    }
    const std::int32_t n = o.OmrSequenceControl;
    if (n > 0) {
        const std::int32_t value = o.OmrPC + 1;
        // The value shown is one above the counter, so 0 never appears: with n 16 the pages show 1
        // to 15 and then 1 again, lowest bit first.
        if (++o.OmrPC >= n - 1) o.OmrPC = 0;
        if (n > 1)
            for (std::int32_t bit = 1; bit < n; bit <<= 1) page.StepMark((value & bit) != 0);
    }
    page.Step();
    // The closing mark stands one position further on in every other set, because the shift is
    // toggled whenever a set ends.
    if (o.OmrKernShift == 1) page.Step();
    page.Mark();
    char safety[256];
    GetVariable("#OMR_SAFETYLINE#", safety, sizeof safety - 1);
    if (EqualNoCase(safety, "ON")) page.StepMark(true);
    if (EndOfSet(o)) {
        o.OmrEndOfSet = 0;
        o.OmrPagesInSet = 0;
        o.OmrPC = 0;
        o.OmrKernShift = o.OmrKernShift == 1 ? 0 : 1;
    }
}

// Two rows: marks of the second row are drawn at the offset position.
void Type11(OmrPage& page, OmrValuesRec& o) {
    std::string second;
    PclWriter w(second);
    // The saved cursor brings each mark of the second row back to the first row at the same
    // column, so this text can be put in at any position without disturbing the steps.
    w.PushCursor();
    w.Cursor().ToY(Decipoints(o.OmrPosX - o.OmrSecondRowOffset));
    w.Raw(page.MarkText()).PopCursor();
    int rowOne = 1;
    int rowTwo = 1;
    // The first two columns hold one mark in each row; which row comes first tells whether the
    // page ends a set.
    if (!EndOfSet(o)) {
        page.Mark();
        page.Step();
        page.Raw(second);
    } else {
        page.Raw(second);
        page.Step();
        page.Mark();
    }
    const std::int32_t n = o.OmrSequenceControl;
    if (n >= 1) {
        // The counter moves before it is shown, so a start at 0 shows 1 first.
        if (++o.OmrPC >= n) o.OmrPC = 0;
        if (n >= 2) {
            const int k = Positions(n);
            for (int i = k - 1; i >= 0; --i) {
                page.Step();
                // Each bit marks exactly one row: a 1 the first, a 0 the second. With n 8 and
                // OmrPC 5 the first row has 3 marks and the second 2, so parity adds one to the
                // first row only.
                if (((o.OmrPC >> i) & 1) != 0) {
                    page.Mark();
                    ++rowOne;
                } else {
                    page.Raw(second);
                    ++rowTwo;
                }
            }
        }
    }
    if (o.OmrParity != 0) {
        page.Step();
        if (rowOne % 2 == 1) page.Mark();
        if (rowTwo % 2 == 1) page.Raw(second);
    }
    CloseSet(o);
}

}  // namespace

bool OmrMarksOn() { return BarcodeParse().OmrValues.OmrEnabled == 1; }

// Decides whether the page gets marks, then writes them in one macro definition that is called at
// once. The returns for a skipped page come before any counter moves, so such a page takes no
// sequence number.
void DoOMRBarcode() {
    OmrValuesRec& o = BarcodeParse().OmrValues;
    DebugInLogFile("Insert OMR Barcode", 50);
    if (GetIntVariable("#OMR_NOOMRONTHISPAGE#") == 1) {
        SetVar("#OMR_NOOMRONTHISPAGE#", 0);
        return;
    }
    const std::int32_t printed = GetIntVariable("#ACCTOTALPAGES#");
    // The current page is one more than those printed: with 0 printed it is page 1, an odd one.
    const bool odd = (printed + 1) % 2 != 0;
    if (o.OmrPrintOnPageSide == 1 && !odd) return;
    if (o.OmrPrintOnPageSide == 2 && odd) return;
    const std::int32_t endOnEntry = o.OmrEndOfSet;
    if (o.OmrReadPageCounter != 0) {
        // With marks on odd pages only, an even page never gets this far. A counter of 6 is
        // lowered to 5, so that the set ends on page 5.
        if (o.OmrPrintOnPageSide == 1 && o.OmrReadPageCounter % 2 == 0) --o.OmrReadPageCounter;
        if (o.OmrReadPageCounter - 1 == printed && o.OmrEndOfSet == 0) o.OmrEndOfSet = 1;
    }

    OmrPage page(o, o.OmrType == 3);
    page.Pcl().Macro().MacroId(28996).MacroControl(pcl_macro::kStartDefinition);
    page.Push();
    // The position is set before the print direction is turned, so it is given in the coordinates
    // of the unturned page.
    page.Pcl().Cursor().ToX(Decipoints(o.OmrPosX)).ToY(Decipoints(o.OmrPosY));
    // The mark's rectangle: as high as the line is wide, as wide as it is high.
    page.Pcl().Rectangle().Height(Decipoints(o.OmrLineWidth)).Width(Decipoints(o.OmrLineHeight));
    if (o.OmrAngle > 0) page.Pcl().PrintDirection(o.OmrAngle);
    switch (o.OmrType) {
        case 1: Type1(page, o); break;
        case 2: Type2(page, o); break;
        case 3: Type3(page, o); break;
        case 4: Type4(page, o); break;
        case 5:
        case 7:
        case 12: TypePitney(page, o); break;
        case 6: Type6(page, o); break;
        case 8:
        case 9: Type8And9(page, o); break;
        case 10: Type10(page, o); break;
        case 11: Type11(page, o); break;
        default: break;
    }
    if (o.OmrAngle > 0) page.Pcl().PrintDirection(PclNum::None());
    page.Pop();
    // A flag above 1 on entry counts down by page: 3 becomes 2, then 1, and the page after that
    // ends the set. The number kept from entry replaces whatever the type left in the flag.
    if (endOnEntry > 1) o.OmrEndOfSet = endOnEntry - 1;
    // The definition must be stopped before the macro can be called, and it is deleted only after
    // the call, which leaves the number free for the next page.
    page.Pcl().Macro().MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent)
        .MacroControl(pcl_macro::kCall).MacroControl(pcl_macro::kDeleteId);
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(page.Text().data()), static_cast<std::uint32_t>(page.Text().size()));
}

// Draws one position for each character: 1 a bar of the first width, 2 one of the second, 0 a
// blank. Placement 1 sets the positions side by side, any other one below the other.
void BC_OMR(BCDefStruct& c, char* data, std::uint32_t placement, std::uint32_t length) {
    if (data == nullptr) return;
    constexpr float kDot = 0.04233334f;
    // A size of 0 selects the default. The first bar width of 8 gives 8 * 0.04233334, the same as
    // its default of 0.3386667.
    const float height = c.BarHeight != 0.0f ? c.BarHeight * 0.42f : 18.9f;
    const float w1 = c.BarWidths[0] != 0.0f ? c.BarWidths[0] * kDot : 0.3386667f;
    const float w2 = c.BarWidths[1] != 0.0f ? c.BarWidths[1] * kDot : 0.6773334f;
    const float d = c.SpaceWidths[0] != 0.0f ? c.SpaceWidths[0] * kDot : 3.323167f;
    const bool across = placement == 1;
    c.Direction = across ? 1 : 0;
    InitBarcode(c);
    if (c.ErrorCode != 0) return;
    // A length of 0 means that the data ends at its terminating null.
    const std::uint32_t n = length != 0 ? length : static_cast<std::uint32_t>(std::char_traits<char>::length(data));
    if (across) MoveRelY(c, -height);
    float sum = 0.0f;
    bool failed = false;
    for (std::uint32_t i = 0; i < n && !failed; ++i) {
        const char ch = data[i];
        if (ch == '1' || ch == '2') {
            const float w = ch == '1' ? w1 : w2;
            if (across) {
                DrawLineFunction(c, w, height);
            } else {
                DrawLineFunction(c, height, w);
            }
        } else if (ch != '0') {
            // The loop stops after this position; the bars already drawn stay, and the cursor is
            // still taken back before the error is set.
            failed = true;
        }
        if (across) {
            MoveRelX(c, d);
        } else {
            MoveRelY(c, d);
        }
        sum += d;
    }
    if (across) {
        MoveRelX(c, -sum);
        MoveRelY(c, height);
    } else {
        MoveRelY(c, -sum);
    }
    if (failed) {
        c.ErrorCode = '>';
        return;
    }
    if (c.OutputMode == kBarcodePcl) {
        if (across) AddPcl(c, [](PclFixedWriter& w) { w.PrintDirection(PclNum::None()); });
        // In PCL the cursor ends to the right of its start, by one distance more than there are
        // characters: five characters move it by 6 * d.
        MoveRelX(c, sum + d);
    }
}

}  // namespace qor
