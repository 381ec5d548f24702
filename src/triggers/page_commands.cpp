/*
 * Turns the letters of a page command into PCL text and into changes of the job's shared state.
 * TranslatePageLetters cuts the letters at the first ';' and has a LetterPass walk them once for
 * the given pass and page. Many letters act only at the start or only at the end of a page; in the
 * other pass their argument must still be read over, or its characters would be taken for letters.
 * The text gathers in the caller's PageCommandText, with AddToNewEscparameterString keeping its
 * length limit. Letters that replace a setting of the job also strike it from QOR_PageEscapeSeq
 * through ErasePageEscapeSeqFromString.
 */
#include "triggers/page_commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bounded_text.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "io/refeed_files.h"
#include "pcl/command_state_services.h"
#include "pcl/macros.h"
#include "triggers/command_language.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr char kFormFeed = 12;
// The mark in front of a page setting given with a minus (ESC ) s -985 Z).
constexpr char kNegativeMarker[] = {kEsc, ')', 's', '-', '9', '8', '5', 'Z', '\0'};
// Macro ids used by the inserted text: the first is called by the letter L, the second is given to
// a form loaded from a file, the third exists only within the text of BlankPageMacro, which
// defines, calls and deletes it.
constexpr std::uint32_t kReportLinesMacro = 17598;
constexpr std::uint32_t kFileFormMacro = 18758;
constexpr std::uint32_t kBlankPageMacro = 28181;

// The media names of the I letter, I1 to I32.
constexpr const char* kMediaNames[32] = {
    "Plain",       "Bond",     "Color",    "Labels",  "Recycled",  "Letterhead", "Cardstock", "Prepunched",
    "Preprinted",  "Transparency", "Rough", "Thick",  "Thick2",    "Thick3",     "Thin",      "Heavy",
    "Blue",        "Yellow",   "Green",    "Orange",  "Red",       "Pink",       "Gray",      "Purple",
    "Glossy",      "Envelope", "Translucent", "Ivory", "Postcard", "Special",    "Special2",  "Special3",
};

// The comma belongs to an argument because forms take a placement: the whole of "5,300,600" is
// read over at once.
bool IsArgumentChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == ','; }

// One pass over the letters of an element.
class LetterPass {
public:
    // Keeps only a view of the letters and a reference to out, so both must outlive the pass.
    LetterPass(std::string_view letters, std::int32_t mode, std::uint32_t copy, std::uint32_t page,
               PageCommandText& out)
        : s_(letters), mode_(mode), copy_(copy), page_(page), out_(out) {}

    void Run();

private:
    // The first page counts as a page start too; the letters here make no difference between the
    // two.
    bool PageStart() const { return mode_ == kPassFirstPageStart || mode_ == kPassPageStart; }
    bool PageEnd() const { return mode_ == kPassPageEnd; }
    // Gives a zero byte behind the end, so looking ahead needs no length check. Tests with strchr
    // must rule that zero out themselves, since strchr also finds the terminator.
    char At(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
    // The number at i (the program's integer conversion) and whether it was
    // written with a leading '-'.
    long NumberAt(std::size_t i, bool* negative = nullptr) const {
        // Does not move pos_: the caller reads the argument over afterwards.
        if (negative != nullptr) *negative = At(i) == '-';
        const std::size_t end = s_.find(';', i);
        // The start is held to the end of the text, because substr throws for a start beyond it.
        // At most 30 characters are copied when no ';' follows.
        const std::string digits(s_.substr(i < s_.size() ? i : s_.size(), end == std::string_view::npos ? 30 : end - i));
        return ts_atol(digits.c_str());
    }
    void SkipArgument() {
        while (pos_ < s_.size() && IsArgumentChar(s_[pos_])) ++pos_;
    }
    void Add(const char* text) {
        // Going through this function gives each letter's text the common length limit and the
        // place in front of an added form feed.
        AddToNewEscparameterString(out_.leftRight, out_.formFeedAdded, text, out_.text);
        out_.added = true;
    }
    void AddMarker() {
        // The sizeof counts the terminating zero, so 1 is taken off: the marker is 8 bytes long.
        // It is added whole or not at all.
        if (out_.text.size() + sizeof kNegativeMarker - 1 <= kNewEscParameterMax) out_.text += kNegativeMarker;
    }
    // Changes the job's stored sequence in place, so the effect outlasts this pass.
    void Erase(char letter) { ErasePageEscapeSeqFromString(TriggersParse().QOR_PageEscapeSeq.data(), letter); }
    void SetLog(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(log_, sizeof log_, format, args);
        va_end(args);
    }
    void LogLetter() {
        // A letter that had nothing to do in this pass leaves the text empty and gets no log line.
        if (log_[0] == '\0') return;
        LogF(50, "%s  CopyNumber %u PageNumber %u  RepeatEachPage %u   RepeatFullDataStream %u", log_, copy_, page_,
             static_cast<unsigned>(RepeatEachPage()), static_cast<unsigned>(RepeatFullDataStream()));
    }
    // A page-format letter of the form "ESC &l <|n|> <final>" with the -985
    // marker in front of a negative value.
    // logFormat takes the sequence (%s) or, with logNumber, the value (%lu).
    void PageFormatLetter(char final, char erase, const char* logFormat, bool markerInBuffer, bool logNumber);
    void LetterF();
    void LetterP();
    void LetterX(std::size_t elementStart, bool heldTextBefore, bool addedBefore);
    // Reads a form argument over: the letter s, n or f, or the orientation
    // letters, then the number or the quoted name, then the placement.
    void SkipFormArgument();
    void FormCall();

    std::string_view s_;
    std::size_t pos_ = 0;
    std::int32_t mode_;
    std::uint32_t copy_;
    std::uint32_t page_;
    PageCommandText& out_;
    char log_[255] = {};
};

void LetterPass::PageFormatLetter(char final, char erase, const char* logFormat, bool markerInBuffer,
                                  bool logNumber) {
    bool negative = false;
    // The sign only decides about the marker; the sequence carries the plain value. A-26 gives the
    // marker followed by ESC &l26A.
    const long n = NumberAt(pos_, &negative);
    if (final == 'A') Erase('A');  // the job's own size gives way in every pass
    if (!PageStart()) return;
    char text[64];
    PclFixedBuffer sequence(text);
    PclFixedWriter(sequence).Esc("&l").Number(std::labs(n)).Byte(final);
    if (negative) {
        // Either the marker goes to the end of the buffer on its own and the sequence follows by
        // Add, or both are added as one piece, which is then placed or refused as a whole.
        if (markerInBuffer) {
            AddMarker();
            Add(text);
        } else {
            char marked[80];
            PclFixedBuffer withMarker(marked);
            PclFixedWriter(withMarker).Text(kNegativeMarker).Text(text);
            Add(marked);
        }
    } else {
        Add(text);
    }
    // The paper size was already struck above, before the test for the pass.
    if (erase != '\0' && final != 'A') Erase(erase);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The compiler's format check is off here, so the callers must keep logNumber in step with the
    // format: %lu with true, %s with false.
    if (logNumber) std::snprintf(log_, sizeof log_, logFormat, static_cast<unsigned long>(std::labs(n)));
    else std::snprintf(log_, sizeof log_, logFormat, text);
#pragma GCC diagnostic pop
}

void LetterPass::SkipFormArgument() {
    // S, N and F stand alone without a number or a name, so nothing more is read over.
    if (std::strchr("SNFsnf", At(pos_)) != nullptr && At(pos_) != '\0') {
        ++pos_;
        return;
    }
    // Has to accept the same forms as LetterF and FormCall. For RL"logo",10,20 it passes R, L, the
    // quoted name and then ",10,20"; if the closing quote is missing it goes to the end of the
    // element.
    if (At(pos_) == 'R' || At(pos_) == 'r') ++pos_;
    if (std::strchr("PLpl", At(pos_)) != nullptr && At(pos_) != '\0') ++pos_;
    if (At(pos_) == '"') {
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '"') ++pos_;
        if (pos_ < s_.size()) ++pos_;
    }
    SkipArgument();
}

// A form name from a command in the job data stays inside the forms path.
bool FormNameAllowed(const std::string& name) {
    // A command from the configuration may name a path. One from the job data may not contain a
    // slash, "..", or a control character.
    if (!JobCommandFromJobData()) return true;
    bool bad = name.find('/') != std::string::npos || name.find("..") != std::string::npos;
    for (unsigned char c : name) bad = bad || c < 32 || c == 127;
    if (bad) LogF(10, "QOR form name refused, it must name a file of the forms path: %.100s", name.c_str());
    return !bad;
}

void LetterPass::FormCall() {
    std::uint32_t number = 0;
    unsigned long shown = 0;
    if (At(pos_) == '"') {
        const std::size_t close = s_.find('"', pos_ + 1);
        const std::size_t end = close == std::string_view::npos ? s_.size() : close;
        const std::string name(s_.substr(pos_ + 1, end - pos_ - 1));
        // A name without a closing quote takes the rest of the element, and no placement can
        // follow it.
        pos_ = close == std::string_view::npos ? s_.size() : close + 1;
        if (!FormNameAllowed(name)) {
            // The placement of a refused form is read over as well, so that the walk goes on with
            // the next letter.
            SkipArgument();
            return;
        }
        const std::string fed = PclText([](PclWriter& w) { w.Macro().MacroId(static_cast<unsigned long>(kFileFormMacro)); });
        // The id is queued before the file is read, as a macro definition in PCL applies to the id
        // selected before it.
        AddStringToReFeed(fed.c_str(), 0, nullptr, 0, 1);
        char path[255] = {};
        if (name.find('/') != std::string::npos) {
            strcpy_s(path, sizeof path, name.c_str());
        } else {
            PclFixedBuffer file(path);
            // A bare name is put behind the variable for the forms path, which the replacement
            // below turns into the directory.
            PclFixedWriter(file).Raw("#QOR_FORMS_PATH#").Text(name.c_str());
        }
        ReplaceVariablesInFileName(path, sizeof path);
        if (path[0] != '\0' && ReadFileToHeap(path, FilterFastMacroLoading() ? 0 : 3, nullptr) != nullptr) {
            number = kFileFormMacro;
            MarkMacroIdSentInOutput(kFileFormMacro);
        } else {
            // When the file cannot be loaded, the error macro is called if one is set (id 1 or
            // higher), otherwise the form's own id is kept.
            number = FilterOnLoadErrorMacroId() >= 1 ? static_cast<std::uint32_t>(FilterOnLoadErrorMacroId())
                                                     : kFileFormMacro;
        }
        shown = number;
    } else {
        number = static_cast<std::uint32_t>(std::labs(NumberAt(pos_)));
        shown = number;
        while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '-')) ++pos_;
        // Macro 0 is not called: G0 adds nothing, and only its placement is read over.
        if (number == 0) {
            SkipArgument();
            return;
        }
    }
    // The form's macro called with the cursor kept, its colours transparent.
    char call[510];
    PclFixedBuffer form(call);
    PclFixedWriter w(form);
    w.Macro().CursorStack(kNoValue).MacroId(static_cast<unsigned long>(number));
    w.Colour().SourceTransparency(-5).PatternTransparency(-5);
    w.MacroControl(pcl_macro::kCall).PopCursor();
    // Done before the placement is added, so the offsets and the print direction stay outside of
    // what this puts around the call.
    Add2ByteStuffAroundMacroCall(call, sizeof call, 3);
    // The placement: x, then y, then the angle.
    if (At(pos_) == ',') {
        ++pos_;
        const long x = NumberAt(pos_);
        while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '-')) ++pos_;
        // Each part of the placement goes in front of what is there already. For G5,300,600,90 the
        // result is the direction 90, the top offset 600, the left offset 300, the call, and the
        // direction set back. An angle can only be given together with x and y.
        std::string placed = PclText([&](PclWriter& p) { p.Page().LeftOffset(x); }) + call;
        strcpy_s(call, sizeof call, placed.c_str());
        if (At(pos_) == ',') {
            ++pos_;
            const long y = NumberAt(pos_);
            while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '-')) ++pos_;
            placed = PclText([&](PclWriter& p) { p.Page().TopOffset(y); }) + call;
            strcpy_s(call, sizeof call, placed.c_str());
            if (At(pos_) == ',') {
                ++pos_;
                const long angle = NumberAt(pos_);
                while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '-')) ++pos_;
                // Only a positive angle turns the form, and the direction is set back behind the
                // call so that the page's own text is not turned.
                if (angle > 0) {
                    placed = PclText([&](PclWriter& p) { p.PrintDirection(angle); }) + call +
                             PclText([](PclWriter& p) { p.PrintDirection(kNoValue); });
                    strcpy_s(call, sizeof call, placed.c_str());
                }
            }
        }
    }
    SkipArgument();
    SetLog("  QOR Macro call inserted: %lu %s", shown, call);
    Add(call);
}

void LetterPass::LetterF() {
    // Every form of this letter acts at the page end; in the passes at the page start the argument
    // is only read over.
    if (!PageEnd()) {
        SkipFormArgument();
        return;
    }
    const char c = At(pos_);
    if (c == 'S' || c == 's') {
        ++pos_;
        // Suppresses the page without adding text, and moves the page counters back by one because
        // this page no longer counts.
        SetFilterPageSuppressed(true);
        decrement_all_pagebreak_counters();
        SetLog("  Page Supression inserted.. but without deleting it");
        return;
    }
    if (c == 'N' || c == 'n') {
        ++pos_;
        // The next side of the page.
        Add(PclText([](PclWriter& w) { w.Cursor().Param(kNoValue, 'G'); }).c_str());
        SetLog("  QOR Esc&aG inserted");
        return;
    }
    if (c == 'F' || c == 'f') {
        ++pos_;
        const char ff[2] = {kFormFeed, '\0'};
        Add(ff);
        ++TriggersParse().QOR_AddedFormFeeds;
        if (!out_.leftRight) out_.formFeedAdded = true;
        // The added form feed makes one page more, so the counters move on, the reverse of what a
        // suppressed page does.
        increment_all_pagebreak_counters();
        SetLog("  QOR FormFeed inserted");
        return;
    }
    // An orientation condition: P 0, L 1, RP 2, RL 3.
    std::int32_t wanted = -1;
    // Looks ahead with its own position: if the orientation is not the wanted one,
    // SkipFormArgument must still find the condition letters at pos_.
    std::size_t p = pos_;
    if (At(p) == 'R' || At(p) == 'r') {
        ++p;
        if (At(p) == 'P' || At(p) == 'p') wanted = 2;
        if (At(p) == 'L' || At(p) == 'l') wanted = 3;
        if (wanted >= 0) ++p;
    } else if (At(p) == 'P' || At(p) == 'p') {
        wanted = 0;
        ++p;
    } else if (At(p) == 'L' || At(p) == 'l') {
        wanted = 1;
        ++p;
    }
    if (wanted >= 0) {
        // With FL"logo" the form is called only while #VAR_ORIENTATION# is 1.
        if (GetIntVariable("#VAR_ORIENTATION#") != wanted) {
            SkipFormArgument();
            return;
        }
        pos_ = p;
    }
    FormCall();
}

void LetterPass::LetterP() {
    const char which = At(pos_);
    if (which == '\0' || std::strchr("LSMX", which) == nullptr) return;  // the next letter goes on
    ++pos_;
    char text[64] = {};
    // At the page end the offsets return to 0,0 and the remembered ones are cleared. At the page
    // start X adds no text and only marks the element as having had an effect.
    if (which == 'X') {
        if (PageEnd()) {
            Add(PclText([](PclWriter& w) { w.Page().LeftOffset(0).TopOffset(0); }).c_str());
            ClearRegistrationOffsets();
            Erase('Z');
            SetLog("  QOR Date on page moved to 0,0");
        } else if (PageStart()) {
            out_.added = true;
            SetLog("  QOR Data on page moved %s", "");
        }
        return;
    }
    const long n = NumberAt(pos_);
    SkipArgument();
    if (!PageStart()) return;
    if (which == 'L' || which == 'S') {
        PclFixedBuffer offset(text);
        auto page = PclFixedWriter(offset).Page();
        which == 'L' ? page.LeftOffset(n) : page.TopOffset(n);
        Add(text);
        SetRegistrationOffset(which == 'S', static_cast<std::int32_t>(n));
        // The job's own offset for the same direction gives way: in PCL, ESC &l#U is the left
        // offset and ESC &l#Z the top offset.
        Erase(which == 'L' ? 'U' : 'Z');
    } else {
        out_.added = true;
    }
    SetLog("  QOR Data on page moved %s", text);
}

void LetterPass::LetterX(std::size_t elementStart, bool heldTextBefore, bool addedBefore) {
    const long n = NumberAt(pos_);
    SkipArgument();
    // The negative case is tested first, because the conversion to unsigned would turn it into a
    // very large number.
    if (n < 0 || static_cast<unsigned long>(n) != page_) return;
    // This page is left out of the element: what its letters added goes.
    out_.text.resize(elementStart);
    SetFilterPageSuppressed(false);
    out_.added = heldTextBefore && addedBefore;
    // Ends the walk, so letters behind the X have no effect on this page either. With FFX3 the
    // form feed is added at the end of the other pages and taken out again on page 3. Put back are
    // the text, the suppression and the added flag.
    pos_ = s_.size();
}

void LetterPass::Run() {
    if (s_.empty() || s_[0] == ';') return;
    // The state before the first letter is kept for LetterX, which must be able to take back the
    // text of this element without touching that of earlier ones.
    const std::size_t elementStart = out_.text.size();
    const bool heldTextBefore = elementStart > 0;
    const bool addedBefore = out_.added;
    char text[80];
    while (pos_ < s_.size() && s_[pos_] != ';') {
        log_[0] = '\0';
        // pos_ now stands behind the letter, where the handlers expect its argument. Each case has
        // to leave it behind that argument.
        const char letter = s_[pos_++];
        switch (letter) {
            case 'A':
                PageFormatLetter('A', 'A', "  QOR Paper Size %s selected", true, false);
                SkipArgument();
                break;
            case 'B': {
                const long n = NumberAt(pos_);
                SkipArgument();
                if (!PageStart()) break;
                Add(PclText([&](PclWriter& w) { w.Cursor().Param(static_cast<unsigned long>(n), 'G'); }).c_str());
                SetLog("  QOR Page Side set: %lu", static_cast<unsigned long>(n));
                break;
            }
            case 'C': {
                const long n = NumberAt(pos_);
                SkipArgument();
                // The argument counts from 1 and the PCL colour mode from 0: C1 gives ESC &b0M and
                // C4 gives ESC &b3M. C0 stops here, since it would give -1 as an unsigned value.
                if (!PageStart() || n == 0) break;
                // The colour mode (ESC & b # M).
                PclFixedBuffer mode(text);
                PclFixedWriter(mode).Sequence("&b").Param(static_cast<unsigned long>(n - 1), 'M');
                Add(text);
                SetLog("  QOR Color Mode %s selected", text);
                break;
            }
            case 'D':
                PageFormatLetter('O', 'O', "  QOR Page Orientation set: %lu", true, true);
                SkipArgument();
                break;
            case 'E':
                // Adds no text: it takes the searches for the start of a command out of the output
                // search list.
                if (PageStart() && Commands != nullptr) OutSearchList() = EraseCommandsStartSearchTrigger(OutSearchList());
                break;
            case 'F':
                LetterF();
                break;
            case 'G':
                // G calls its form at the page start and without an orientation condition, while F
                // does so at the page end.
                if (PageStart()) FormCall();
                else SkipFormArgument();
                break;
            case 'H':
                PageFormatLetter('H', 'H', "  QOR Paper Tray %s selected", false, false);
                SkipArgument();
                break;
            case 'I': {
                bool negative = false;
                const long n = std::labs(NumberAt(pos_, &negative));
                SkipArgument();
                // The range test guards the table, which is read at n - 1: I2 is "Bond", I-4 is
                // "Labels" with the marker in front. A number outside 1 to 32 is ignored.
                if (!PageStart() || n < 1 || n > 32) break;
                const char* name = kMediaNames[n - 1];
                char media[64];
                PclFixedBuffer type(media);
                PclFixedWriter(type).Text(negative ? kNegativeMarker : "").MediaType(name);
                Add(media);
                // The medium now decides the paper, so the job's own tray selection (ESC &l#H) is
                // struck.
                Erase('H');
                SetLog("  QOR Paper Tray %s selected", media);
                break;
            }
            case 'J':
                if (!PageStart()) break;
                Add(PclText([](PclWriter& w) { w.Page().Param(1, 'T'); }).c_str());
                Erase('T');
                SetLog("  QOR Job offset selected");
                break;
            case 'L':
                if (!PageEnd()) break;
                Add(PclText([](PclWriter& w) {
                        w.Macro().MacroId(static_cast<unsigned long>(kReportLinesMacro)).MacroControl(pcl_macro::kCall);
                    }).c_str());
                SetLog("  ReportLines added");
                break;
            case 'M':
                PageFormatLetter('G', 'G', "  QOR Paper Out-Tray %lu selected", false, true);
                SkipArgument();
                break;
            case 'N': {
                // A 1 directly behind the N is part of the command. It is consumed in every pass,
                // as it would otherwise be logged as an illegal character.
                const bool one = At(pos_) == '1';
                if (one) ++pos_;
                if (!PageEnd()) break;
                // Plain N covers the page with the blank page macro, N1 does not; both suppress
                // the page and move the counters back.
                if (!one) {
                    Add(BlankPageMacro().c_str());
                }
                out_.added = true;
                SetFilterPageSuppressed(true);
                decrement_all_pagebreak_counters();
                SetLog(one ? "  N-Command Page FormFeed will be ignored"
                                                 : "  N-Command Page will be not printed");
                break;
            }
            case 'O': {
                const long n = NumberAt(pos_);
                SkipArgument();
                if (!PageEnd()) break;
                // O0 switches the overlay off; another number switches on the macro with that id,
                // its sign ignored.
                if (n != 0) {
                    PclFixedBuffer overlay(text);
                    PclFixedWriter(overlay).Macro().MacroId(std::labs(n)).MacroControl(pcl_macro::kEnableOverlay);
                    Add(text);
                    SetLog("  QOR Overlay aktivated: %li  %s", std::labs(n), text);
                } else {
                    Add(PclText([](PclWriter& w) { w.MacroControl(pcl_macro::kDisableOverlay); }).c_str());
                    SetLog("  QOR Overlay macro deaktivated");
                }
                break;
            }
            case 'P':
                LetterP();
                break;
            case 'Q': {
                const long n = NumberAt(pos_);
                SkipArgument();
                if (!PageEnd()) break;
                Add(PclText([&](PclWriter& w) { w.Page().Copies(static_cast<unsigned long>(n)); }).c_str());
                // The filter is told the count too, so that its own record agrees with what was
                // written to the output.
                SetFilterCopyCount(static_cast<std::int32_t>(n));
                Erase('X');  // the job's own copy count gives way
                SetLog("  QOR Page print mode set: %lu", static_cast<unsigned long>(n));
                break;
            }
            case 'R': {
                const long n = NumberAt(pos_);
                SkipArgument();
                if (!PageEnd()) break;
                // Writes no text: it sets the page number the filter goes on from and the variable
                // that shows it.
                SetActualPrintPageNumber(static_cast<std::uint32_t>(n));
                AddChangeIntVariable("#PAGEPERCOPYCOUNT#", static_cast<std::int32_t>(n));
                break;
            }
            case 'S': {
                const long n = NumberAt(pos_);
                SkipArgument();
                if (!PageStart()) break;
                Add(PclText([&](PclWriter& w) { w.Page().Duplex(static_cast<unsigned long>(n)); }).c_str());
                Erase('S');
                SetLog("  QOR Duplex mode set: %lu", static_cast<unsigned long>(n));
                break;
            }
            case 'T': {
                const long n = NumberAt(pos_);
                SkipArgument();
                if (!PageStart()) break;
                Add(PclText([&](PclWriter& w) { w.Page().TopMargin(static_cast<unsigned long>(n)); }).c_str());
                Erase('E');  // the job's own top margin gives way
                SetLog("  QOR Top Page Margin set: %lu", static_cast<unsigned long>(n));
                break;
            }
            case 'X':
                LetterX(elementStart, heldTextBefore, addedBefore);
                break;
            case 'Y':
                if (!PageStart()) break;
                Add(PclText([](PclWriter& w) { w.Page().PerforationSkip(0); }).c_str());
                Erase('L');
                SetLog("  QOR Skip perforation set");
                break;
            default: {
                // Starts at the unknown letter itself. A rest of up to 225 characters fits the log
                // text whole, together with its 23 characters of frame. Only this one character is
                // passed over, so the walk goes on with the next.
                const std::string_view rest = s_.substr(pos_ - 1);
                if (rest.size() < 226) {
                    SetLog("Illegal 1 character: <%.*s>", static_cast<int>(rest.size()),
                              rest.data());
                } else {
                    SetLog("Illegal 1 character: QOR_COMMAND detected");
                }
                break;
            }
        }
        LogLetter();
    }
}

}  // namespace

// Each call builds its own pass; between calls only out and the shared job state are kept.
void TranslatePageLetters(std::string_view letters, std::int32_t passMode, std::uint32_t copy,
                          std::uint32_t page, PageCommandText& out) {
    // A name in quotes never reaches into the next element.
    LetterPass(letters.substr(0, letters.find(';')), passMode, copy, page, out).Run();
}

// Gives a text that covers the page and leaves no macro behind. The given controls come first,
// then the id, which must be selected before the definition starts; the call and the deletion
// follow once the definition is closed.
std::string BlankPageMacro(std::initializer_list<int> controlsBefore) {
    std::string text;
    PclWriter w(text);
    auto macro = w.Macro();
    for (const int control : controlsBefore) macro.MacroControl(control);
    macro.MacroId(kBlankPageMacro).DefineMacro().CursorStack(kNoValue);
    w.Cursor().ToX(kNoValue).ToY(kNoValue);
    // The rectangle is filled in solid white (fill 1) under operation 252, PCL's default, so that
    // an operation set by the job cannot change the result. Afterwards the filter's current
    // operation is set again inside the macro.
    w.LogicalOperation(252);
    w.Rectangle().Width(16000).Height(24000).Fill(1);
    w.LogicalOperation(static_cast<int>(FilterLogicalOperation()));
    w.Macro()
        .CursorStack(1)
        .MacroControl(pcl_macro::kStopDefinition)
        .MacroControl(pcl_macro::kCall)
        .MacroControl(pcl_macro::kDeleteId);
    return text;
}

void AddToNewEscparameterString(bool leftRight, bool formFeedAdded, std::string_view text, std::string& buffer) {
    if (text.empty()) return;
    // A text that does not fit is left out whole, because a cut escape sequence would take the
    // bytes after it as its parameters.
    if (buffer.size() + text.size() > kNewEscParameterMax) {
        LogF(10, "QOR page commands longer than %u bytes: %.60s not added", static_cast<unsigned>(kNewEscParameterMax),
             std::string(text).c_str());
        return;
    }
    // Behind an added form feed the text would act on the next page, so it goes in front of the
    // first one: "a", form feed, "b" with "c" added becomes "ac", form feed, "b".
    const std::size_t formFeed = leftRight && formFeedAdded ? buffer.find(kFormFeed) : std::string::npos;
    if (formFeed == std::string::npos) {
        buffer.append(text);
    } else {
        buffer.insert(formFeed, text);
    }
}

// Removes the first parameter with the given letter and keeps the sequence around it valid. In PCL
// a small letter continues a combined sequence and a capital ends it, so the capital is looked for
// first and the small one after it.
void ErasePageEscapeSeqFromString(char* sequence, char letter) {
    if (sequence == nullptr || sequence[0] == '\0') return;
    const std::size_t length = std::strlen(sequence);
    // Parameters follow ESC "&l": the search starts behind that head.
    const std::size_t from = length > 3 && sequence[0] == kEsc ? 3 : 0;
    const char* found = std::strchr(sequence + from, letter);
    if (found == nullptr) {
        // Runs at most once more, because a small letter does not meet this condition.
        if (letter >= 'A' && letter <= 'Z') ErasePageEscapeSeqFromString(sequence, static_cast<char>(letter + 32));
        return;
    }
    std::size_t at = static_cast<std::size_t>(found - sequence);
    std::size_t esc = std::string::npos;
    // Looks back for the ESC of the sequence the parameter belongs to; without one the text is
    // left unchanged.
    for (std::size_t i = at; i-- > 0;) {
        if (sequence[i] == kEsc) {
            esc = i;
            break;
        }
    }
    if (esc == std::string::npos) return;
    std::size_t valueStart = at;
    // Goes back over the sign, digits, dot-free number and blanks to the start of the value, never
    // past the ESC.
    while (valueStart > esc + 1 && std::strchr("+- 0123456789", sequence[valueStart - 1]) != nullptr &&
           sequence[valueStart - 1] != '\0')
        --valueStart;
    if (valueStart == 0) return;
    const std::size_t p = valueStart - 1;
    const bool upper = letter >= 'A' && letter <= 'Z';
    std::string s(sequence, length);
    if (sequence[p] == 'l' && p > 0 && sequence[p - 1] == '&') {
        // A capital directly behind "&l" is the only parameter, so the whole sequence goes: ESC
        // &l26A leaves nothing. A small one has others behind it and only its value and letter go:
        // ESC &l1o2A without o becomes ESC &l2A.
        if (upper) s.erase(esc, at - esc + 1);
        else s.erase(valueStart, at - valueStart + 1);
    } else {
        s.erase(valueStart, at - valueStart + 1);
        // When the last parameter is removed, the one before it must end the sequence and gets a
        // capital: ESC &l1o2A without A becomes ESC &l1O.
        if (upper && s[p] >= 'a' && s[p] <= 'z') s[p] = static_cast<char>(s[p] - 32);
    }
    // The result is never longer than the original, so it fits in place with its terminating zero.
    std::memcpy(sequence, s.c_str(), s.size() + 1);
}

// Used when a page is suppressed, so that actions bound to a page number stay in step with the
// pages that count; the next function is for an added form feed.
void decrement_all_pagebreak_counters() { MoveInsertOnPageCounters(-1); }
void increment_all_pagebreak_counters() { MoveInsertOnPageCounters(1); }

}  // namespace qor
