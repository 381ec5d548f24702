// Page format: positions and sizes rescaled, page settings recorded (and
// given up where the command language has taken them over), copies, the
// media name and the page side.
#include "pcl/page_format.h"
#include "base/pcl_bytes.h"

#include <string>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "pcl/command_language_calls.h"
#include "pcl/escape_helpers.h"
#include "pcl/macros.h"
#include "pcl/pcl_fields.h"
#include "pcl/sequence_edit.h"

namespace qor {

namespace {

// Treats one parameter of a page format escape sequence at a time. HandlePageFormatSequence picks
// the case from the group, parameter and final characters; the helpers then rescale the value in
// the collected sequence, record it in the parse state, or remove it through DropLastParameter
// when the command language or an active form has charge of that setting. EscEnd::Tail lets the
// caller carry on with what is collected, while EscEnd::Done means there is nothing more to do for
// this parameter. Recorded page settings and margins are left alone inside a macro.
constexpr char kFormFeed = '\f';

// Mask bits of PageCommandMask.
constexpr std::uint32_t kDuplexBit = 0x1;
constexpr std::uint32_t kPaperBit = 0x2;
constexpr std::uint32_t kJobSeparationBit = 0x8;
constexpr std::uint32_t kLeftOffsetBit = 0x10;
constexpr std::uint32_t kTopOffsetBit = 0x20;
constexpr std::uint32_t kPageSideBit = 0x40;
constexpr std::uint32_t kOrientationBit = 0x80;
constexpr std::uint32_t kPageSizeBit = 0x100;
constexpr std::uint32_t kMonochromeBit = 0x200;
constexpr std::uint32_t kPerforationBit = 0x400;
constexpr std::uint32_t kTopMarginBit = 0x800;
// Unlike the bits above, this one takes nothing over by itself: together with an offset bit it
// makes Offset add to the job's value instead of dropping it.
constexpr std::uint32_t kAddOffsetsBit = 0x1000;

// Packs the three characters into one number that can serve as a case label: '&', 'l', 'O' gives
// 0x266C4F. The casts to unsigned bytes keep a character above 127 from spreading its sign into
// the higher bits.
constexpr std::uint32_t Code(char group, char parameter, char final) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(group)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(parameter)) << 8 | static_cast<std::uint8_t>(final);
}

bool InMacro() { return TestAreWeInAMacro() != 0; }

// The take-over rule: the command language's own page setting wins.
bool TakenOver(std::uint32_t bit, bool formDrops) {
    // Marked bytes escape the mask test but not the form test, so an active form drops them as
    // well when formDrops is set.
    return CommandLanguageTakesOver(bit) || (formDrops && FormActive());
}

EscEnd TakeOverRule(std::uint32_t bit, bool formDrops) {
    return TakenOver(bit, formDrops) ? DropLastParameter() : EscEnd::Tail;
}

void AddToVariable(const char* name, std::int32_t n) {
    std::int32_t v = GetIntVariable(name);
    // A negative count is taken as 0, so adding 1 to -1 stores 1 and not 0.
    if (v < 0) v = 0;
    AddChangeIntVariable(name, v + n);
}

// ESC&l#O, ESC&l#A: recorded unless the command language's page commands
// follow; ESC&l#S always records its variable.
EscEnd PageSetting(const char* variable, std::uint32_t bit, std::int32_t& field, bool followRule) {
    PclParseFields& p = PclParse();
    const std::int32_t value = LastValueLong();
    // Recorded before the take-over test, so the variable holds the requested value even when the
    // parameter is dropped below. The flag suppresses this for a single parameter, as the next
    // line clears it.
    if (!followRule || p.QorPageCommandsFollow == 0) AddChangeIntVariable(variable, value);
    if (followRule) p.QorPageCommandsFollow = 0;
    if (TakenOver(bit, true)) return DropLastParameter();
    // The field follows the parameters that stay in the data and lie outside a macro; a dropped
    // one leaves the earlier value in force.
    if (!InMacro()) field = value;
    return EscEnd::Tail;
}

EscEnd Copies() {
    PclParseFields& p = PclParse();
    const std::int32_t factor = RepeatFullDataStream();
    const std::int32_t maxFactor = GetIntVariable("#QORMAXCOPYFACTOR_K#");
    // When the whole stream is repeated, the copies come from the repetition, and a copy parameter
    // left in the data would multiply them. Marked bytes are exempt unless a form is active.
    if (((factor > 1 || maxFactor > 0) && !CurrentByteIsMarked()) || FormActive()) {
        // A maximum of -1 is replaced by the current factor. Once it is positive, later unmarked
        // copy parameters are dropped even if the factor has gone back to 1.
        if (maxFactor == -1) AddChangeIntVariable("#QORMAXCOPYFACTOR_K#", factor);
        return DropLastParameter();
    }
    const std::int32_t value = LastValueLong();
    // Values from 1 to 32767 pass; 0 or 40000 sets the count back to 1 and removes the parameter.
    if (value < 1 || value > 32767) {
        p.Copies = 1;
        return DropLastParameter();
    }
    p.Copies = value;
    return EscEnd::Tail;
}

EscEnd Offset(char final) {
    const bool left = final == 'U';
    if (CommandLanguageTakesOver(left ? kLeftOffsetBit : kTopOffsetBit)) {
        // Without the add bit the job's offset is dropped. With it, a job value of 100 and an
        // addition of 50 put 150 into the sequence before scaling, so the addition is rescaled
        // along with the job's value. The sum is formed in 64 bits so that large values cannot
        // overflow.
        if ((QorPageCommandMask() & kAddOffsetsBit) == 0) return DropLastParameter();
        const std::int64_t addition =
            left ? PclCommands().QOR_LeftOffsetAddition : PclCommands().QOR_TopOffsetAddition;
        if (addition != 0) {
            const std::string sum = std::to_string(static_cast<std::int64_t>(LastValueLong()) + addition);
            ReplaceLastValue(LastValueStart(), sum);
        }
    }
    const bool portrait = GetIntVariable("#VAR_ORIENTATION#") == 0;
    PCL_Scaling(left == portrait ? 1 : 0, 0, 0.0);
    return EscEnd::Tail;
}

EscEnd TopMargin() {
    if (CommandLanguageTakesOver(kTopMarginBit)) return DropLastParameter();
    PCL_Scaling(1, 0, 0.0);
    // Read after the scaling step, so the field matches the value the sequence now carries.
    if (!InMacro()) PclParse().TopMargin = LastValueLong();
    return EscEnd::Tail;
}

// ESC&a#G. The command language's page-side mode turns the job's page sides
// into form feeds of its own choosing.
EscEnd PageSide() {
    const std::uint8_t mode = PclCommands().QOR_PageSideMode;
    // In mode 1 the values 0 and 2 become a form feed, in mode 2 the values 0 and 1; the remaining
    // values vanish without one. Value 9 is the exception: it is rewritten to 2 and goes on
    // through the normal path below, including the take-over test and the page count.
    if (mode == 1 || mode == 2) {
        const std::int32_t value = LastValueLong();
        if (value == 9) {
            ReplaceLastValue(LastValueStart(), "2");
        } else {
            const bool formFeed = value == 0 || (value == 1 && mode == 2) || (value == 2 && mode == 1);
            if (formFeed) AddStringToReFeed(&kFormFeed, 1, nullptr, 0, 0);
            return DropLastParameter();
        }
    }
    if (TakenOver(kPageSideBit, true)) return DropLastParameter();
    // A page side parameter that stays brings no form feed byte for FormFeedPostProcessing to
    // count, so the page is counted here.
    AddToVariable("#PAGECOUNT#", 1);
    AddToVariable("#PAGEPERCOPYCOUNT#", 1);
    return EscEnd::Tail;
}

EscEnd PrintDirection() {
    // An override of 2 drops the parameter without regard to marked bytes or macros.
    if (PclParse().QOR_PrintDirectionOverride == 2) return DropLastParameter();
    if (!InMacro()) PclParse().PrintDirection = LastValueLong();
    return EscEnd::Tail;
}

// ESC&n#W: the media name, a sequence with data bytes.
EscEnd MediaName() {
    PclParseFields& p = PclParse();
    const std::int32_t value = LastValueLong();
    // A negative length counts as no data, which keeps the unsigned byte counts below from
    // becoming huge.
    const std::uint32_t data = value > 0 ? static_cast<std::uint32_t>(value) : 0;
    if (TakenOver(kPaperBit, true)) {
        // The letter passes the data step once more; the plain-byte path,
        // which the skip count governs, sees only the data bytes.
        p.DataByteCount = data + 1;
        p.QOR_SkipPageCounter = static_cast<std::int32_t>(data);
        return DropLastParameter();
    }
    p.TrayNumber = 0;
    p.DataByteCount = data + 1;
    const std::string_view seq = CollectedSequence();
    // Keeps the sequence without its final letter, and the number of bytes still to come. For
    // ESC&n6W that is 5 bytes plus 6 of data, 11 in all and within the limit of 28: 4 bytes are
    // stored and the count is 7, the letter and its data. A longer one leaves the earlier record
    // untouched.
    if (p.QorPageCommandsFollow == 0 && seq.size() + data <= 28) {
        std::string recorded(seq.substr(0, seq.size() - 1));
        recorded[0] = kEsc;
        p.MediaNameSequence = recorded;
        p.MediaNameCount = static_cast<std::int32_t>(data + 1);
    }
    p.QorPageCommandsFollow = 0;
    return EscEnd::Tail;
}

// ESC*p#Y while only text is printed: a new line is due when the vertical
// position changes.
void VerticalPositionForText() {
    if (PclCommands().PRINTONLYASCII == 0) return;
    const std::int32_t position = LastValueLong();
    // Several texts placed on the same row repeat the position and must not each start a new line.
    if (position != PclCommands().LastVerticalPosition) {
        PclCommands().LastVerticalPosition = position;
        PclCommands().PRINTONLYASCII = 3;
    }
}

// A and H share the width field, B and V the height field, so the letter is stored beside the size
// to tell which unit it is in. A and B pass a minimum of 1 to the scaling, H and V pass 0. The
// size is read after scaling.
EscEnd Rectangle(std::uint8_t axis, double minimum, float& size, std::uint8_t& letterField, char letter) {
    PCL_Scaling(axis, 0, minimum);
    size = static_cast<float>(LastValueDouble());
    letterField = static_cast<std::uint8_t>(letter);
    return EscEnd::Tail;
}

}  // namespace

bool FormActive() { return PclParse().QOR_FormNumber > 0; }

bool CommandLanguageTakesOver(std::uint32_t bit) {
    // All three conditions must hold: the setting's bit is in the mask, the current byte is not
    // marked, and the command language has been performed. Callers that also want an active form
    // to drop the parameter test that separately.
    return (QorPageCommandMask() & bit) != 0 && !CurrentByteIsMarked() && QorCommandPerformed();
}

EscEnd DropLastParameter() {
    const std::string_view seq = CollectedSequence();
    if (seq.empty()) {
        ClearCollection();
        return EscEnd::Done;
    }
    // Worked out before the erase, because the view refers to the collection and its last
    // character is about to go. A capital letter ends a sequence, while a small one announces
    // another parameter: in ESC&l1o2A the o continues and the A ends.
    const bool ended = static_cast<std::uint8_t>(seq.back()) < 'a';
    EraseLastSequence(0);
    if (!ended) return EscEnd::Done;  // the collection goes on
    // The dropped parameter was the last one left, so the collection is emptied; otherwise the
    // earlier parameters still have to go out, and Tail says so.
    if (PclParse().EscSEQCount == 0) {
        ClearCollection();
        return EscEnd::Done;
    }
    return EscEnd::Tail;
}

EscEnd HandlePageFormatSequence(std::uint32_t, std::uint8_t c) {
    const std::string_view seq = CollectedSequence();
    // The shortest sequence handled has the escape, group, parameter and final characters, as in
    // ESC&lO; anything shorter could not be indexed below.
    if (seq.size() < 4) return EscEnd::Tail;
    PclParseFields& p = PclParse();
    const char group = seq[1];
    const char parameter = seq[2];
    // A small final letter is folded to its capital, so 'o' (111) and 'O' (79) reach the same
    // case. Some handlers still receive the unfolded byte c.
    const char final = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c);
    switch (Code(group, parameter, final)) {
        // Positions and sizes.
        case Code('*', 'p', 'X'):
        case Code('&', 'a', 'H'):
            // The first argument is the axis: 0 for horizontal values, 1 for vertical ones.
            PCL_Scaling(0, 0, 0.0);
            return EscEnd::Tail;
        case Code('*', 'p', 'Y'):
            PCL_Scaling(1, 0, 0.0);
            VerticalPositionForText();
            return EscEnd::Tail;
        case Code('&', 'a', 'V'):
        case Code('&', 'l', 'C'):
            PCL_Scaling(1, 0, 0.0);
            return EscEnd::Tail;
        case Code('&', 'k', 'H'):
            PCL_Scaling(0, 0, 0.0);
            p.Hmi = static_cast<float>(LastValueDouble());
            return EscEnd::Tail;
        case Code('*', 'c', 'A'):
            return Rectangle(0, 1.0, p.RectangleWidth, p.RectangleWidthLetter, 'A');
        case Code('*', 'c', 'B'):
            return Rectangle(1, 1.0, p.RectangleHeight, p.RectangleHeightLetter, 'B');
        case Code('*', 'c', 'H'):
            return Rectangle(0, 0.0, p.RectangleWidth, p.RectangleWidthLetter, 'H');
        case Code('*', 'c', 'V'):
            return Rectangle(1, 0.0, p.RectangleHeight, p.RectangleHeightLetter, 'V');
        case Code('*', 'c', 'X'):
            // Read before scaling, unlike the rectangle sizes, so the field keeps the number the
            // job sent.
            p.PictureFrameWidth = LastValueLong();
            PCL_Scaling(0, 0, 0.0);
            return EscEnd::Tail;
        case Code('*', 'c', 'Y'):
            p.PictureFrameHeight = LastValueLong();
            PCL_Scaling(1, 0, 0.0);
            return EscEnd::Tail;
        case Code('&', 'l', 'D'):
            return HandleLinesPerInch(c);
        // Raster sizes and resolution.
        case Code('*', 't', 'H'):
        case Code('*', 't', 'V'):
        case Code('*', 'r', 'S'):
        case Code('*', 'r', 'T'):
        case Code('*', 'r', 'A'):
        case Code('*', 'r', 'B'):
        case Code('*', 'r', 'C'):
            return HandleRasterSize(parameter, static_cast<std::uint8_t>(final));
        case Code('*', 't', 'R'):
            p.RasterResolution = LastValueLong();
            return EscEnd::Tail;
        // Paper, bins and page settings.
        case Code('&', 'l', 'H'):
            return HandlePaperSource(c);
        case Code('&', 'l', 'G'):
            return HandleOutputBin(c);
        case Code('&', 'l', 'O'):
            return PageSetting("#VAR_ORIENTATION#", kOrientationBit, p.Orientation, true);
        case Code('&', 'l', 'S'):
            return PageSetting("#VAR_SIMPLEXDUPLEX#", kDuplexBit, p.DuplexMode, false);
        case Code('&', 'l', 'A'):
            return PageSetting("#VAR_PAGESIZE#", kPageSizeBit, p.PageSize, true);
        case Code('&', 'l', 'M'):
            return TakeOverRule(kPaperBit, true);
        case Code('&', 'l', 'T'):
            // Job separation and perforation yield to the mask alone; an active form does not drop
            // them, as it does the paper and monochrome settings.
            return TakeOverRule(kJobSeparationBit, false);
        case Code('&', 'l', 'L'):
            return TakeOverRule(kPerforationBit, false);
        case Code('&', 'b', 'M'):
            return TakeOverRule(kMonochromeBit, true);
        case Code('&', 'b', 'F'):
            // No mask bit covers this parameter, so an active form is the sole reason to drop it.
            return FormActive() ? DropLastParameter() : EscEnd::Tail;
        case Code('&', 'l', 'X'):
            return Copies();
        case Code('&', 'l', 'U'):
        case Code('&', 'l', 'Z'):
            return Offset(final);
        case Code('&', 'l', 'E'):
            return TopMargin();
        case Code('&', 'n', 'W'):
            return MediaName();
        // Horizontal page set-up.
        case Code('&', 'a', 'G'):
            return PageSide();
        case Code('&', 'a', 'L'):
            if (!InMacro()) p.LeftMargin = LastValueLong();
            return EscEnd::Tail;
        case Code('&', 'a', 'M'):
            if (!InMacro()) p.RightMargin = LastValueLong();
            return EscEnd::Tail;
        case Code('&', 'a', 'P'):
            return PrintDirection();
        case Code('&', 'a', 'W'):
            if (FormActive() && LastValueLong() == 10) {
                // The parameter announces 10 data bytes that stay behind in the input when it is
                // dropped; the skip count takes care of them.
                p.QOR_SkipPageCounter = 10;
                return DropLastParameter();
            }
            return EscEnd::Tail;
        default:
            // The other reading of a shared key (ESC*t#K, ESC*i#K, ...).
            return EscEnd::Tail;
    }
}

void InitSamevaluesInAllInits() {
    // May be called before the parse state exists, when there is nothing to reset.
    if (ParseStruct == nullptr) return;
    // The three settings start at -1 because 0 is a real value, such as portrait or simplex.
    // Copies and margins are not reset here.
    PclParse().PageSize = -1;
    PclParse().Orientation = -1;
    PclParse().DuplexMode = -1;
    PclParse().TrayNumber = 0;
    PclParse().MediaNameCount = 0;
    PclParse().MediaNameSequence.clear();
}

}  // namespace qor
