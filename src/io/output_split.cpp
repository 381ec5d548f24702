// Splitting the output into several files.
//
// At each cut the part is closed with the command language's end pages, the
// file is created again under the same path (an archive first gets its final
// name), and the new part starts with the begin pages and, unless switched
// off, the job's set-up and the current page and font state, so that it
// prints like the old part would have. That set-up is written into the new
// part only: the main output and the other destinations never see it.
#include "io/output_split.h"

#include <cstdio>
#include <cstring>

#include "io/output_sink.h"
#include "io/port_records.h"
#include "pcl/colour.h"
#include "startup/file_helpers.h"
#include "startup/log.h"
#include "startup/state_records.h"
#include "startup/text_helpers.h"
#include "startup/variables.h"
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

// The job's set-up head as the command language keeps it.
std::string_view JobInitSequences() {
    const ParseStructRec& ps = *ParseStruct;
    if (ps.QOR_JobInitSequences == nullptr) return {};
    return {ps.QOR_JobInitSequences, ps.QOR_JobInitSequencesLength};
}

// The page settings the filter holds.
void AppendPageSettings(std::string& out) {
    const ParseStructRec& ps = *ParseStruct;
    if (ps.PageSize >= 0) out += Format("%c&l%iA", ESC, ps.PageSize);
    if (ps.TrayNumber > 0) out += Format("%c&l%iH", ESC, ps.TrayNumber);
    if (ps.DuplexMode >= 0) out += Format("%c&l%iS", ESC, ps.DuplexMode);
    out += ps.MediaNameSequence.str();
    if (ps.Orientation >= 0) out += Format("%c&l%iO", ESC, ps.Orientation);
    if (ps.TopMargin >= 0) out += Format("%c&l%iE", ESC, ps.TopMargin);
    if (ps.RasterResolution > 0) out += Format("%c*t%iR", ESC, ps.RasterResolution);
    if (ps.UnitOfMeasure > 0) out += Format("%c&u%iD", ESC, ps.UnitOfMeasure);
    if (ps.JobLanguageCode != 3) out += Format("%c*pxY", ESC);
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
    out += Format("%c*v%in%iO", ESC, ParseStruct->SourceTransparency, ParseStruct->PatternTransparency);
    AppendRecordedPatterns(out);
}

// The HP-GL/2 scale and input window, in one HP-GL/2 stretch.
void AppendHpgl2State(std::string& out) {
    const ParseStructRec& ps = *ParseStruct;
    if (ps.Gl2ScaleText.empty() && ps.Gl2InputWindowText.empty()) return;
    out += Format("%c%%B", ESC);
    if (!ps.Gl2ScaleText.empty()) out += Format("SC%s", ps.Gl2ScaleText.c_str());
    if (!ps.Gl2InputWindowText.empty()) out += Format("IR%s", ps.Gl2InputWindowText.c_str());
    out += Format("%c%%A", ESC);
}

std::string NewPartInit(const PortStruct* port) {
    std::string out;
    if (port->Type == OUTPORT && !port->OutFileName.empty()) {
        DebugInLogFile("  Add JOB Init from NextPortSegment->OutFileName", 50);
        char text[255];
        std::snprintf(text, sizeof text, "%s", port->OutFileName.c_str());
        ReplaceVariablesInString(text, 0, sizeof text);
        out += text;
    } else if (!JobInitSequences().empty()) {
        std::string_view head = JobInitSequences();
        DebugInLogFile("  Add JOB Init from QOR_JobInitSequences", 50);
        out += PrepareJobInitForSplit(head, ParseStruct->ERASEALLPJL != 0, ParseStruct->ERASEALLRESETESCE != 0);
    }
    AppendPageSettings(out);
    AppendColourAndPatternState(out);
    if (!Commands->QOR_INIT_PCL.empty()) {
        char init[510];
        std::snprintf(init, sizeof init, "%s", Commands->QOR_INIT_PCL.c_str());
        ReplaceVariablesInString(init, 0, sizeof init);
        ReadFontSeqOutOfString(init);
        out += init;
    }
    out += SplitFontSelection(ParseStruct->SelectedFontId, ParseStruct->UnicodeLastFontSel.str(), ParseStruct->Fonts,
                              ParseStruct->PrimaryFontActive != 0);
    AppendHpgl2State(out);
    return out;
}

void RecreateFile(PortStruct* port) {
    if (port->File != nullptr) {
        std::fclose(port->File);
        port->File = nullptr;
    }
    port->File = LJ_EraseFile(port->Path.c_str());
    // A new part starts whole, whatever the last one missed.
    port->WriteFailed = 0;
    port->ReopenedLength = -1;
}

}  // namespace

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

std::int32_t SplitRoutine(std::uint8_t mode) {
    if (ParseStruct == nullptr || Commands == nullptr) return 0;
    DebugInLogFile("SplitJob performed", 50);
    ParseStruct->SplitRequest = 0;
    if (Commands->PortList == nullptr) return 0;
    std::int32_t result = 0;
    for (PortStruct* port = Commands->PortList; port != nullptr; port = port->Next) {
        const bool outPort = port->Type == OUTPORT;
        const bool splitArchive = port->Type == OUTARCHIVE && port->Split != 0;
        if (!outPort && !splitArchive) continue;
        QOR_TestBeginEndAddedPages("EE");
        OutputWriteBufferToFile();
        if (outPort) {
            RecreateFile(port);
        } else {
            if (port->OutFileName.empty()) port->OutFileName = GetFileNameOutOfFullPath(port->Path.c_str());
            CloseRenameArchiveFile(port);
            RecreateFile(port);
        }
        QOR_TestBeginEndAddedPages("EB");
        if (ParseStruct->DONOTINITIALIZENEWSPLITSTREAM != 0 || mode == 1) {
            result = 1;
            continue;
        }
        // The begin pages first, then the set-up, into this part alone.
        OutputWriteBufferToFile();
        std::string init = NewPartInit(port);
        if (port->File != nullptr && !init.empty() && WritePortFile(port, init.data(), init.size()) &&
            std::fflush(port->File) != 0)
            port->WriteFailed = 1;
    }
    return result;
}

}  // namespace qor
