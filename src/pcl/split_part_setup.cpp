// The set-up that a new part of a split output begins with, so that it
// prints like the old part would have: the job's set-up head as the command
// language keeps it, the page settings the filter holds, the colours and
// patterns, the command language's QOR_INIT_PCL, the font selection and the
// HP-GL/2 state.
#include "pcl/split_part_setup.h"

#include <string>
#include <string_view>

#include "base/log.h"
#include "base/pcl_bytes.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "pcl/colour.h"
#include "pcl/command_language_calls.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

// The page settings the filter holds.
void AppendPageSettings(std::string& out) {
    const PclParseFields& ps = PclParse();
    PclWriter w(out);
    if (ps.PageSize >= 0) w.Page().PageSize(ps.PageSize);
    if (ps.TrayNumber > 0) w.Page().Tray(ps.TrayNumber);
    if (ps.DuplexMode >= 0) w.Page().Duplex(ps.DuplexMode);
    out += ps.MediaNameSequence.str();
    if (ps.Orientation >= 0) w.Page().Orientation(ps.Orientation);
    if (ps.TopMargin >= 0) w.Page().TopMargin(ps.TopMargin);
    if (ps.RasterResolution > 0) w.RasterResolution(ps.RasterResolution);
    if (ps.UnitOfMeasure > 0) w.UnitOfMeasure(ps.UnitOfMeasure);
    if (JobLanguageCode() != 3) w.CursorDots().ToXDots(kNoValue).ToYDots(kNoValue);
    if (ps.PictureFrameWidth > 0 && ps.PictureFrameHeight > 0)
        w.Rectangle().FrameWidth(ps.PictureFrameWidth).FrameHeight(ps.PictureFrameHeight).FrameAnchor(kNoValue);
    // The rectangle's size with the letter it was given in (dots or decipoints).
    if (ps.RectangleWidth > 0.0f)
        w.Esc("*c").Number(num::Fixed(ps.RectangleWidth, 2)).Byte(static_cast<char>(ps.RectangleWidthLetter));
    if (ps.RectangleHeight > 0.0f)
        w.Esc("*c").Number(num::Fixed(ps.RectangleHeight, 2)).Byte(static_cast<char>(ps.RectangleHeightLetter));
    if (ps.RightMargin != 0) w.Cursor().RightMargin(ps.RightMargin);
    if (ps.LeftMargin != 0) w.Cursor().LeftMargin(ps.LeftMargin);
}

// The colour model, the transparency modes and every recorded user pattern.
void AppendColourAndPatternState(std::string& out) {
    AppendCompleteColorDefinitions(out);
    PclWriter(out).Colour().SourceTransparency(PclParse().SourceTransparency).PatternTransparency(
        PclParse().PatternTransparency);
    AppendRecordedPatterns(out);
}

// The HP-GL/2 scale and input window, in one HP-GL/2 stretch.
void AppendHpgl2State(std::string& out) {
    const PclParseFields& ps = PclParse();
    if (ps.Gl2ScaleText.empty() && ps.Gl2InputWindowText.empty()) return;
    PclWriter w(out);
    w.EnterHpgl2(kNoValue);
    if (!ps.Gl2ScaleText.empty()) w.Raw("SC").Text(ps.Gl2ScaleText.c_str());
    if (!ps.Gl2InputWindowText.empty()) w.Raw("IR").Text(ps.Gl2InputWindowText.c_str());
    w.EnterPcl(kNoValue);
}

}  // namespace

void AppendNewPartSetup(std::string& out, bool jobHead) {
    if (jobHead && !JobInitSequences().empty()) {
        std::string_view head = JobInitSequences();
        DebugInLogFile("  Add JOB Init from QOR_JobInitSequences", 50);
        out += PrepareJobInitForSplit(head, PclParse().ERASEALLPJL != 0, PclParse().ERASEALLRESETESCE != 0);
    }
    AppendPageSettings(out);
    AppendColourAndPatternState(out);
    if (const std::string_view initPcl = QorInitPcl(); !initPcl.empty()) {
        // As a text: up to a zero byte, cut to fit.
        char init[510];
        PclFixedBuffer text(init);
        PclFixedWriter(text).Raw(initPcl.substr(0, initPcl.find('\0')));
        ReplaceVariablesInString(init, 0, sizeof init);
        ReadFontSeqOutOfString(init);
        out += init;
    }
    out += SplitFontSelection(PclParse().SelectedFontId, PclParse().UnicodeLastFontSel.str(), PclParse().Fonts,
                              PclParse().PrimaryFontActive != 0);
    AppendHpgl2State(out);
}

std::string PrepareJobInitForSplit(std::string_view head, bool erasePjl, bool eraseReset) {
    if (erasePjl) {
        for (;;) {
            if (head.substr(0, kUel.size()) == kUel) {
                head.remove_prefix(kUel.size());
            } else if (head.substr(0, 4) == "@PJL") {
                std::size_t lf = head.find('\n');
                head.remove_prefix(lf == std::string_view::npos ? head.size() : lf + 1);
            } else {
                break;
            }
        }
    }
    if (eraseReset && head.size() >= 2 && head[0] == kEsc && head[1] == 'E') head.remove_prefix(2);
    return std::string(head);
}

std::string SplitFontSelection(long selectedFontId, std::string_view lastUnicodeSelection,
                               const FontSelection* fonts, bool primaryActive) {
    if (selectedFontId == kNoSelectedFont && lastUnicodeSelection.empty()) return {};
    std::string text(lastUnicodeSelection);
    if (selectedFontId != kNoSelectedFont) {
        bool secondary = selectedFontId < 0;
        const FontSelection& f = fonts[secondary ? 0 : 1];
        PclWriter w(text);
        w.FontId(secondary ? -selectedFontId : selectedFontId, secondary);
        if (f.Height > 0.0) w.Font(secondary).PointSize(num::Fixed(f.Height, 2));
        return text;
    }
    const FontSelection& f = fonts[primaryActive ? 1 : 0];
    if (!f.SymbolSet.empty()) text = f.SymbolSet.str();
    if (f.Pitch > 0.0 || f.Height > 0.0) {
        auto selection = PclWriter(text).Font(!primaryActive);
        selection.Spacing(static_cast<unsigned>(f.Spacing));
        if (f.Spacing == 1 && f.Height > 0.0) {
            selection.PointSize(num::Fixed(f.Height, 2));
        } else if (f.Pitch > 0.0) {
            selection.Pitch(num::Fixed(f.Pitch, 2));
        }
        selection.StyleText(f.Style.c_str()).WeightText(f.StrokeWeight.c_str());
        if (f.Typeface != 0) selection.Typeface(static_cast<unsigned>(f.Typeface));
    }
    if (!text.empty() && text.back() >= 'a' && text.back() <= 'z') text.back() = static_cast<char>(text.back() - 32);
    return text;
}

}  // namespace qor
