// Job, paper and finishing commands: the end of a page (with the auto
// macro's overlay and the carbon copies of the page), paper sources, media,
// copies, duplex, output bin, job separation, the PJL end of job, and the
// resets that write the start-up stream again.
#include <cstring>
#include <string>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_macros.h"
#include "triggers/command_syntax.h"

namespace qor {

namespace {

// The macro a page is recorded into for its carbon copies.
constexpr unsigned kPageCopyMacro = 22487;

// The recording ends and the recorded page is printed once, the cursor back
// where it was.
void EndPageCopyRecording(PclWriter& w) {
    // The pop is written before the definition stops, so it becomes the macro's last content and
    // matches the push that StartRecordingPage records first. No macro id is written here, so the
    // call relies on the one that recording selected.
    w.Macro().CursorStack(1).MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kCall);
}

// The data carry no terminating zero, so at most 15 bytes are copied into a string that has one. A
// position past the end reads as empty text.
std::int32_t Integer(const KyoCall& call, std::uint32_t pos) {
    return ts_atoi(std::string(KyoFrom(call, pos).substr(0, 15)).c_str());
}

// Returns the position behind the next ',' of this command, or 0 when a ';' or the end of the data
// comes first. 0 is never a real result, since a found comma gives at least 1. With "0,3;" at
// position 10 the comma stands at 11 and the result is 12.
std::uint32_t AfterComma(const KyoCall& call, std::uint32_t pos) {
    pos += SkipToKommaOrSemiKol(KyoFrom(call, pos));
    return pos < call.length && call.data[pos] == ',' ? pos + 1 : 0;
}

void Consume(KyoCall& call, std::uint32_t pos) { call.pos = pos + KyoSkipToSemicolon(call.data, pos, call.length); }

bool StartsWithDigit(const KyoCall& call, std::uint32_t pos) {
    return pos < call.length && call.data[pos] >= '0' && call.data[pos] <= '9';
}

// A key of [PRESCRIBE], variables and hex escapes replaced; empty when unset.
std::string PrescribeKey(const char* key) {
    if (Command_FileName.empty()) return {};
    Text<510> value;
    // Variables are replaced before the hex escapes, so escapes that come in with a variable's
    // text are converted as well.
    GetIniSetting(1, Command_FileName.c_str(), "PRESCRIBE", key, value.data(), 510);
    ReplaceVariablesInString(value.data(), 0, 510);
    ConvertFromHexToAscii(1, value.data());
    return value.str();
}

// The number's media name of MTYP.
const char* MediaName(std::int32_t n) {
    // Number n stands at index n - 1, and the empty names at 18 to 20 hold their places so that
    // the later numbers line up. 21 and 22 both give Custom1, 28 gives Custom7; 0, negative
    // numbers and 29 upwards give Plain.
    static constexpr const char* kNames[] = {
        "Plain",    "Transparency", "Preprinted", "Label",       "Bond",    "Recycled", "Vellum",
        "Rough",    "Letterhead",   "Color",      "Prepunched",  "Envelope", "Cardstock", "Coated",
        "Second side", "Thick",     "HighQuality", "",           "",        "",         "Custom1",
        "Custom1",  "Custom2",      "Custom3",    "Custom4",     "Custom5", "Custom6",  "Custom7"};
    return n >= 1 && n <= 28 ? kNames[n - 1] : "Plain";
}

// The condition of DUPX and DXPG: 0, 1 or 2, written as a number.
bool DuplexValue(const KyoCall& call, std::uint32_t pos, std::int32_t& n) {
    // n is set even when the result is false, so callers may use it only on true. The byte test
    // refuses a value that begins with a sign: "+1" sends nothing.
    n = Integer(call, pos);
    return (n == 0 || n == 1 || n == 2) && pos < call.length && call.data[pos] > '/';
}

void StartRecordingPage(KyoCall& call) {
    KYO& k = Kyo();
    // State 1 means that the page is being recorded; from 2 upwards KyoPage is counting down the
    // copies it queued. The push follows DefineMacro and so is stored inside the macro, which
    // makes each replay keep the cursor.
    k.cCcpyState = 1;
    // The page is recorded into macro 22487, the cursor kept.
    call.PutPcl([](PclWriter& w) { w.Macro().MacroId(kPageCopyMacro).DefineMacro().CursorStack(kNoValue); });
    k.cPageHasContent = 1;
}

// Appends at the tail, because KyoPage prints the copies in list order. When the allocation fails,
// open stays as it was and the caller drops the setting.
void AppendCcpyEntry(KyoCcpyEntry*& open) {
    auto* entry = ts_create<KyoCcpyEntry>();
    if (entry == nullptr) {
        DebugInLogFile("MALLOC Error KYO CCPY", 10);
        return;
    }
    KyoCcpyEntry** link = &Kyo().pCcpyList;
    while (*link != nullptr) link = &(*link)->next;
    *link = entry;
    open = entry;
}

// The definitions after CCPY up to ENDC, read from the same buffer; true
// when the ENDC was met.
bool ReadCcpyDefinitions(KyoCall& call) {
    // Settings gather in the open entry until TERM closes it, and the next setting starts another.
    // "PSRC 1; AMCR E,LOGO; TERM; PSRC 2; ENDC;" gives two entries: source 1 with macro LOGO, and
    // source 2 alone. A TERM just before ENDC adds no empty entry.
    KyoCcpyEntry* open = nullptr;
    while (call.Left() >= 5) {
        call.pos += SkipBlank(call.Rest());
        const std::string_view word = call.Rest().substr(0, 4);
        // The position stays on ENDC; KyoCcpy consumes it.
        if (StartsNoCase(word, "ENDC")) return true;
        if (StartsNoCase(word, "TERM")) {
            open = nullptr;
        } else if (StartsNoCase(word, "PSRC") || StartsNoCase(word, "CASS") || StartsNoCase(word, "AMCR")) {
            if (open == nullptr) AppendCcpyEntry(open);
            if (open != nullptr) {
                const std::uint32_t value = KyoFirstParameter(call, 4);
                if (StartsNoCase(word, "PSRC")) {
                    open->iPaperSource = Integer(call, value);
                } else if (StartsNoCase(word, "CASS")) {
                    open->iCassette = Integer(call, value);
                } else if (value < call.length && std::strchr("EeTt", call.data[value]) != nullptr &&
                           call.data[value] != 0) {
                    // A name is taken only from the E and T forms. The separate test for a zero
                    // byte above is needed because strchr also finds the string's terminator.
                    if (const std::uint32_t comma = AfterComma(call, value); comma != 0) {
                        std::uint32_t p = comma + SkipBlank(KyoFrom(call, comma));
                        std::size_t n = 0;
                        // The name ends at a blank, a ';' or four bytes, so "LOGO1" is kept as
                        // "LOGO".
                        while (n < 4 && p < call.length && call.data[p] != ' ' && call.data[p] != ';')
                            open->cMacroName[n++] = static_cast<char>(call.data[p++]);
                        open->cMacroName[n] = '\0';
                    }
                }
            }
        }
        KyoConsumeCommand(call);
    }
    return false;
}

}  // namespace

// Ends the page in one of two ways. While a page is being recorded, the macro is closed and
// PRESCRIBE text for every copy is put in front of the input, to be read next; otherwise a form
// feed goes out. The PAGE commands inside that text come back here and take the second way,
// counting the state down.
void KyoPage(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    if (pos >= call.length || call.data[pos] != ';') {
        Consume(call, pos);
        return;
    }
    call.pos = pos + 1;
    // A repeated PAGE on an empty page ejects no sheet, unless a recording or its copies are under
    // way.
    if (k.cPageHasContent != 1 && k.cCcpyState <= 0) return;
    if (k.cCcpyState >= 2 && k.iCallNesting > 0) {
        // A copy's overlay macro does not end the page: its own PAGE does.
        // Counted as a copy, it would start the recording again and the
        // copies would be made anew for ever.
        DebugInLogFile("Kyo PAGE inside a carbon copy's macro is ignored", 10);
        return;
    }
    // A negative value means no overlay, and 0 overlays every page without counting. 3 overlays
    // this page and the next two, and the last of them calls RemoveAMCR_File. The push and pop
    // around the call keep the cursor.
    if (k.iAmcrValue >= 0) {
        call.PutPcl([](PclWriter& w) {
            w.Macro().CursorStack(kNoValue).MacroId(18762).MacroControl(pcl_macro::kCall).CursorStack(1);
        });
        if (k.iAmcrValue == 1) RemoveAMCR_File();
        else if (k.iAmcrValue > 1) --k.iAmcrValue;
    }
    if (k.pCcpyList != nullptr && k.cCcpyState == 1) {
        // The page was recorded into macro 22487: each copy selects its
        // paper, runs its overlay, prints the page and ends it.
        std::string copies;
        // The state starts at 2 and rises by one per copy, so two entries leave it at 4.
        k.cCcpyState = 2;
        for (const KyoCcpyEntry* e = k.pCcpyList; e != nullptr; e = e->next) {
            PclWriter text(copies);
            if (e->iPaperSource >= 0) text.Raw("PSRC ").Number(e->iPaperSource).Byte(';');
            if (e->iCassette >= 0) text.Raw("CASS ").Number(e->iCassette).Byte(';');
            if (e->cMacroName[0] != '\0') copies += std::string("CALL ") + e->cMacroName + ";";
            // EXIT leaves PRESCRIBE so that the macro call behind it is read as PCL; the start
            // sequence with the current command character then returns to PRESCRIBE for the PAGE.
            copies += "EXIT,E;\r\n";
            PclWriter(copies).Macro().MacroId(kPageCopyMacro).MacroControl(pcl_macro::kCall);
            copies += '!';
            copies += k.cCommandChar;
            copies += "! PAGE;";
            if (k.cCcpyState < 127) ++k.cCcpyState;
        }
        // The pop still belongs to the recording, so it must precede the stop. A permanent macro
        // survives a printer reset, which would delete a temporary one.
        call.PutPcl([](PclWriter& w) {
            w.Macro().CursorStack(1).MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
        });
        // Each KyoUnread puts its bytes in front of the earlier ones, so the rest goes back first
        // and the copies are read before it. Moving the position to the end keeps the returned
        // bytes from being read twice.
        KyoUnread(call.Rest());
        call.pos = call.length;
        KyoUnread(copies);
        return;
    }
    call.PutPcl([&](PclWriter& w) {
        w.Byte('\f').Cursor().Direction(kNoValue).Direction(k.iPrintDirection);
        w.Byte('\r');
    });
    if (k.pCcpyList != nullptr && k.cCcpyState > 0) {
        // With two copies the state goes 4, 3, 2. At 2 the last copy is out and the next page is
        // recorded under the same macro id. The form feed was written above, so it stays outside
        // the new recording.
        --k.cCcpyState;
        if (k.cCcpyState == 2) {
            call.PutPcl([](PclWriter& w) { w.Macro().MacroId(kPageCopyMacro).DefineMacro().CursorStack(kNoValue); });
            k.cCcpyState = 1;
        }
    }
    k.cPageHasContent = 0;
}

void KyoCass(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    // Content already on the page is ejected before the paper changes. This bypasses KyoPage, so
    // no overlay or copy is made.
    if (k.cPageHasContent == 1) {
        k.cPageHasContent = 0;
        call.Put("\f");
    }
    call.PutPcl([&](PclWriter& w) { w.Cursor().ToX(kNoValue).ToY(num::Fixed(k.fTopMargin + 111.0f, 2)); });
    // Only the first digit is tested, while the key takes the whole number: "CASS 2;" puts out the
    // text of PRE_CASS2. An unset key adds nothing.
    if (pos < call.length && call.data[pos] >= '0' && call.data[pos] <= '4') {
        std::string key = "PRE_CASS";
        PclWriter(key).Number(static_cast<unsigned>(Integer(call, pos)));
        call.Put(PrescribeKey(key.c_str()));
    }
    Consume(call, pos);
}

void KyoPsrc(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    // The digit test also keeps a negative number from reaching the unsigned cast.
    if (StartsWithDigit(call, pos)) {
        std::string key = "PRE_PSRC";
        PclWriter(key).Number(static_cast<unsigned>(Integer(call, pos)));
        call.Put(PrescribeKey(key.c_str()));
    }
    Consume(call, pos);
}

void KyoCopy(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const std::int32_t n = Integer(call, pos);
    if (n != 0) call.PutPcl([&](PclWriter& w) { w.Page().Copies(static_cast<std::uint32_t>(n)); });
    Consume(call, pos);
}

void KyoDupx(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    if (std::int32_t n = 0; DuplexValue(call, pos, n)) call.PutPcl([&](PclWriter& w) { w.Page().Duplex(n); });
    Consume(call, pos);
}

void KyoDxpg(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    // The side of the page: 0 next, 1 front, 2 back.
    if (std::int32_t n = 0; DuplexValue(call, pos, n))
        call.PutPcl([&](PclWriter& w) { w.Cursor().Param(static_cast<unsigned>(n), 'G'); });
    Consume(call, pos);
}

void KyoJob(KyoCall& call) {
    DebugInLogFile("JOBx Command is ignored", 11);
    KyoConsumeCommand(call);
}

void KyoJobp(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const std::int32_t a = Integer(call, pos);
    // The second parameter counts only when the first is 0: "JOBP 0,3;" sets the factor 3, "JOBP
    // 1,3;" is just logged.
    if (const std::uint32_t comma = AfterComma(call, pos); comma != 0) {
        const std::int32_t n = Integer(call, comma + SkipBlank(KyoFrom(call, comma)));
        if (a == 0 && n > 0) ChangeQORCopyFactor(n);
        else if (a != 0) DebugInLogFile("JOBP Command is ignored", 11);
    }
    Consume(call, pos);
}

void KyoJobs(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    if (const std::uint32_t comma = AfterComma(call, pos); comma != 0) {
        const std::int32_t n = Integer(call, comma + SkipBlank(KyoFrom(call, comma)));
        if (n > 0) ChangeQORCopyFactor(n);
    }
    Consume(call, pos);
    // The stream is started again even when no copy factor was given.
    DoInitalizeDataStream(call);
}

void KyoJobt(KyoCall& call) {
    // PJL is recognised only behind a UEL, and the second UEL closes the PJL part again.
    call.PutPcl([](PclWriter& w) { w.Uel().Raw("@PJL EOJ NAME=\"ZIRN - Prescribe\"\n").Uel(); });
    KyoConsumeCommand(call);
}

void KyoJog(KyoCall& call) {
    // Job separation: the output offset.
    call.PutPcl([](PclWriter& w) { w.Page().Param(1, 'T'); });
    KyoConsumeCommand(call);
}

void KyoMtyp(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const char* name = MediaName(Integer(call, pos));
    call.PutPcl([&](PclWriter& w) { w.MediaType(name); });
    Consume(call, pos);
}

void KyoResl(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const std::int32_t n = Integer(call, pos);
    if (n == 300 || n == 600) call.PutPcl([&](PclWriter& w) { w.RasterResolution(static_cast<unsigned>(n)); });
    Consume(call, pos);
}

void KyoRes(KyoCall& call) {
    KYO& k = Kyo();
    // Consumed before the depth test, so that a reset inside a macro is passed over without
    // effect.
    KyoConsumeCommand(call);
    if (k.iMacroDepth != 0) return;
    if (k.pCcpyList != nullptr) {
        // The recording must be closed before the form feed below, which would otherwise be stored
        // in the macro. The call prints the page recorded so far, so it is not lost.
        if (k.cCcpyState == 1) call.PutPcl([](PclWriter& w) { EndPageCopyRecording(w); });
        DeleteCompleteCCPYstruct();
    }
    if (k.cPageHasContent == 1) call.Put("\f");
    DoInitalizeDataStream(call);
}

void KyoScrc(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    if (pos < call.length) {
        const std::uint8_t c = call.data[pos];
        // The character stands between the two '!' of the start sequence, as in the text KyoPage
        // builds. Blanks, control bytes, ';' and quotes leave the old one in force.
        if (c >= 0x21 && c <= 0x7E && c != ';' && c != '"' && c != '\'') Kyo().cCommandChar = static_cast<char>(c);
    }
    Consume(call, pos);
}

void KyoSem(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    // The margins go back to their defaults whatever number follows; one other than 6 is only
    // logged.
    k.fLeftMargin = k.fDefaultLeftMargin;
    k.fTopMargin = k.fDefaultTopMargin;
    if (Integer(call, pos) != 6) DebugInLogFile("ERROR KYO requested Emulation is not 6 (SEM)", 100);
    Consume(call, pos);
}

void KyoStpl(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    Kyo().iStapleSelection = Integer(call, pos);
    Consume(call, pos);
}

void KyoStak(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const std::int32_t n = Integer(call, pos);
    // Bins 1 and 2 pass through and any other number selects 3, so "STAK 5;" gives 3.
    call.PutPcl([&](PclWriter& w) { w.Page().OutputBin(n == 1 || n == 2 ? n : 3); });
    Consume(call, pos);
}

void KyoCcpy(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const char letter = pos < call.length ? UpperForNoCase(static_cast<char>(call.data[pos])) : '\0';
    if (letter == 'E') {
        // The E form records again with the definitions already held, and does nothing when there
        // are none.
        if (k.pCcpyList != nullptr) StartRecordingPage(call);
        Consume(call, pos);
        return;
    }
    // D ends the recording (the recorded page is printed once); both D and
    // the plain form may be followed by new definitions.
    if (k.pCcpyList != nullptr) {
        // An open recording is closed before its list goes, since a new definition may begin
        // below.
        if (k.cCcpyState == 1) call.PutPcl([](PclWriter& w) { EndPageCopyRecording(w); });
        DeleteCompleteCCPYstruct();
    }
    Consume(call, pos);
    const bool ended = ReadCcpyDefinitions(call);
    // Recording starts only when at least one entry was read, and after the definitions, which
    // write no output themselves.
    if (k.pCcpyList != nullptr) StartRecordingPage(call);
    if (ended) KyoConsumeCommand(call);
}

}  // namespace qor
