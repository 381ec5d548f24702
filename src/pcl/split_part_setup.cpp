// The set-up that a new part of a split output begins with, so that it
// prints like the old part would have: the job's set-up head as the command
// language keeps it, the page settings the filter holds, the colours and
// patterns, the command language's QOR_INIT_PCL, the font selection and the
// HP-GL/2 state.
#include "pcl/split_part_setup.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "base/log.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "pcl/colour.h"
#include "pcl/pcl_fields.h"
#include "triggers/command_language.h"

namespace qor {

namespace {

constexpr char ESC = '\x1B';
constexpr std::string_view kUel = "\x1B%-12345X";

std::string Format(const char* fmt, auto... args) {
    char buf[255];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// The page settings the filter holds.
void AppendPageSettings(std::string& out) {
    const PclParseFields& ps = PclParse();
    if (ps.PageSize >= 0) out += Format("%c&l%iA", ESC, ps.PageSize);
    if (ps.TrayNumber > 0) out += Format("%c&l%iH", ESC, ps.TrayNumber);
    if (ps.DuplexMode >= 0) out += Format("%c&l%iS", ESC, ps.DuplexMode);
    out += ps.MediaNameSequence.str();
    if (ps.Orientation >= 0) out += Format("%c&l%iO", ESC, ps.Orientation);
    if (ps.TopMargin >= 0) out += Format("%c&l%iE", ESC, ps.TopMargin);
    if (ps.RasterResolution > 0) out += Format("%c*t%iR", ESC, ps.RasterResolution);
    if (ps.UnitOfMeasure > 0) out += Format("%c&u%iD", ESC, ps.UnitOfMeasure);
    if (JobLanguageCode() != 3) out += Format("%c*pxY", ESC);
    if (ps.PictureFrameWidth > 0 && ps.PictureFrameHeight > 0)
        out += Format("%c*c%ix%iyT", ESC, ps.PictureFrameWidth, ps.PictureFrameHeight);
    if (ps.RectangleWidth > 0.0f) out += Format("%c*c%.2f%c", ESC, ps.RectangleWidth, ps.RectangleWidthLetter);
    if (ps.RectangleHeight > 0.0f) out += Format("%c*c%.2f%c", ESC, ps.RectangleHeight, ps.RectangleHeightLetter);
    if (ps.RightMargin != 0) out += Format("%c&a%iM", ESC, ps.RightMargin);
    if (ps.LeftMargin != 0) out += Format("%c&a%iL", ESC, ps.LeftMargin);
}

// The colour model, the transparency modes and every recorded user pattern.
void AppendColourAndPatternState(std::string& out) {
    AppendCompleteColorDefinitions(out);
    out += Format("%c*v%in%iO", ESC, PclParse().SourceTransparency, PclParse().PatternTransparency);
    AppendRecordedPatterns(out);
}

// The HP-GL/2 scale and input window, in one HP-GL/2 stretch.
void AppendHpgl2State(std::string& out) {
    const PclParseFields& ps = PclParse();
    if (ps.Gl2ScaleText.empty() && ps.Gl2InputWindowText.empty()) return;
    out += Format("%c%%B", ESC);
    if (!ps.Gl2ScaleText.empty()) out += Format("SC%s", ps.Gl2ScaleText.c_str());
    if (!ps.Gl2InputWindowText.empty()) out += Format("IR%s", ps.Gl2InputWindowText.c_str());
    out += Format("%c%%A", ESC);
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
        char init[510];
        std::snprintf(init, sizeof init, "%.*s", static_cast<int>(initPcl.size()), initPcl.data());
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
    if (eraseReset && head.size() >= 2 && head[0] == ESC && head[1] == 'E') head.remove_prefix(2);
    return std::string(head);
}

std::string SplitFontSelection(long selectedFontId, std::string_view lastUnicodeSelection,
                               const FontSelection* fonts, bool primaryActive) {
    if (selectedFontId == kNoSelectedFont && lastUnicodeSelection.empty()) return {};
    std::string text(lastUnicodeSelection);
    if (selectedFontId != kNoSelectedFont) {
        bool secondary = selectedFontId < 0;
        const FontSelection& f = fonts[secondary ? 0 : 1];
        text += Format(secondary ? "%c)%liX" : "%c(%liX", ESC, secondary ? -selectedFontId : selectedFontId);
        if (f.Height > 0.0) text += Format(secondary ? "%c)s%.2fV" : "%c(s%.2fV", ESC, f.Height);
        return text;
    }
    const FontSelection& f = fonts[primaryActive ? 1 : 0];
    if (!f.SymbolSet.empty()) text = f.SymbolSet.str();
    if (f.Pitch > 0.0 || f.Height > 0.0) {
        text += Format(primaryActive ? "%c(s%up" : "%c)s%up", ESC, static_cast<unsigned>(f.Spacing));
        if (f.Spacing == 1 && f.Height > 0.0) {
            text += Format("%.2fv", f.Height);
        } else if (f.Pitch > 0.0) {
            text += Format("%.2fh", f.Pitch);
        }
        text += Format("%ss%sb", f.Style.c_str(), f.StrokeWeight.c_str());
        if (f.Typeface != 0) text += Format("%ut", static_cast<unsigned>(f.Typeface));
    }
    if (!text.empty() && text.back() >= 'a' && text.back() <= 'z') text.back() = static_cast<char>(text.back() - 32);
    return text;
}

}  // namespace qor
