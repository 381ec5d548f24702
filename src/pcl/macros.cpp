// PCL macros. A macro id names a file in the working directory that is read
// into the job the first time the id is used in a cycle, so macros kept as
// files are defined where the job uses them. Around a definition the
// interpreter's page state is saved and given back; at its end the fonts and
// text method the macro leaves are recorded, and an execute or call puts them
// in force again, with margins, text method and clipping re-established
// around a call.
#include "pcl/macros.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcode_services.h"
#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "io/refeed_files.h"
#include "pcl/colour.h"
#include "pcl/escape_helpers.h"
#include "pcl/handler_support.h"
#include "pcl/pcl_fields.h"
#include "pcl/private_commands.h"
#include "pcl/unicode_glyphs.h"

namespace qor {

namespace {

// ESC & f: the start of a macro sequence whose parameters follow.
constexpr char kMacroGroupBytes[] = {kEsc, '&', 'f'};
constexpr std::string_view kMacroGroup(kMacroGroupBytes, sizeof kMacroGroupBytes);

constexpr std::int32_t kNoFontId = -999999;
constexpr std::int32_t kLastReloadedId = 119088;
constexpr std::size_t kSeqCapacity = sizeof(PclParseFields::EscSEQ);

bool IsOwnMacroId(std::int32_t id) { return id == kPageMacroId || id == kFormMacroId || id == kSkipMacroId; }

// The text parsing method as the printer is to be told it: while the filter
// decodes Unicode and the two-byte methods itself, the printer stays at 0.
std::uint32_t MethodForPrinter(std::int32_t method) {
    if (PclParse().SAP_UNICODE != 0 && (method == 83 || method == 38 || method == 31)) return 0;
    return static_cast<std::uint32_t>(method);
}

std::string_view Sequence() {
    const PclParseFields& p = PclParse();
    return std::string_view(reinterpret_cast<const char*>(p.EscSEQ), p.EscSEQCount);
}

void SetSequence(std::string_view text) {
    PclParseFields& p = PclParse();
    const std::size_t n = text.size() < kSeqCapacity ? text.size() : kSeqCapacity - 1;
    std::memmove(p.EscSEQ, text.data(), n);
    p.EscSEQ[n] = 0;
    p.EscSEQCount = static_cast<std::uint32_t>(n);
}

// The collected sequence is ESC & f again and collection goes on with the
// parameters that follow.
EscEnd ContinueWithMacroPrefix() {
    PclParseFields& p = PclParse();
    SetSequence(kMacroGroup);
    p.EscActive = 1;
    return EscEnd::Done;
}

// The sequence's final letter becomes upper case.
void UpperCaseFinal() {
    PclParseFields& p = PclParse();
    if (p.EscSEQCount == 0) return;
    std::uint8_t& last = p.EscSEQ[p.EscSEQCount - 1];
    if (IsParameterLetter(last)) last = static_cast<std::uint8_t>(last - 32);
}

void FirstByteToEsc() {
    PclParseFields& p = PclParse();
    if (p.EscSEQCount > 0) p.EscSEQ[0] = kEsc;
}

bool SelectionIsEmpty(const FontSelection& f) {
    return f.Spacing == 0 && f.Typeface == 0 && f.Pitch == 0.0 && f.Height == 0.0 && f.Style.empty() &&
           f.StrokeWeight.empty();
}

std::int32_t SaturatingNegate(std::int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; }

void WriteClippingReset() {
    char clip[100];
    ResetPageClipping(clip, sizeof clip);
    WriteOut(0, clip);
}

// ---- palettes kept across a macro call ----------------------------------------

// A palette's configuration data as its sequence and the data bytes (bytes
// that never arrived are sent as zeros, so the count stays true).
void AppendConfiguration(std::string& out, std::string_view group, const ColorTreatment* t) {
    PclWriter(out).Sequence(group).Param(t->Length, 'W');
    const std::int32_t stored = std::clamp(t->Received < t->Length ? t->Received : t->Length, 0, t->Length);
    out.append(reinterpret_cast<const char*>(t->Data), static_cast<std::size_t>(stored));
    out.append(static_cast<std::size_t>(t->Length - stored), '\0');
}

// Before a call: every palette, highest serial first, is selected and pushed
// on the printer's palette stack and on the model's; the copies are marked as
// the call's own.
void PushPalettesForCall() {
    PclParseFields& ps = PclParse();
    std::vector<std::int32_t> serials;
    for (const ColorPalette* p = ps.CurrentPalette; p != nullptr; p = p->Next)
        if (p->Serial >= 0 && p->Serial <= ps.PaletteCounter) serials.push_back(p->Serial);
    std::sort(serials.rbegin(), serials.rend());
    for (const std::int32_t serial : serials) {
        const ColorPalette* p = ps.CurrentPalette;
        while (p != nullptr && p->Serial != serial) p = p->Next;
        if (p == nullptr) continue;
        SelectColorPalette(p->Id);
        WriteOut(0, PclText([&](PclWriter& w) {
            w.Palette().SelectPalette(ps.CurrentPalette->Id);
            w.PushPalette();
        }));
        ColorPalette* before = ps.PaletteStack;
        ps.PaletteStack = PushColorPalette(ps.CurrentPalette, ps.PaletteStack, 0);
        if (ps.PaletteStack != before) {
            ps.PaletteStack->StackMark = 1;
            --ps.PaletteCounter;  // the copy is no new palette
        }
    }
    // A copy of the palette in force for the macro, foreground 1.
    WriteOut(0, PclText([](PclWriter& w) {
        w.Palette().SelectPalette(kNoValue).PaletteControl(kNoValue).PaletteId(kNoValue).PaletteControl(6).SelectPalette(
            kNoValue);
        w.Colour().Foreground(1);
    }));
}

// After a call: the palettes pushed for it come back from the stack in place
// of what the macro left, and the colour state is written again.
void RestorePalettesAfterCall() {
    PclParseFields& ps = PclParse();
    std::string out;
    PclWriter w(out);
    if (ps.PaletteStack != nullptr) w.Palette().SelectPalette(kNoValue).PaletteControl(kNoValue);
    while (ps.PaletteStack != nullptr && ps.PaletteStack->StackMark != -1) {
        ColorPalette* top = ps.PaletteStack;
        SelectColorPalette(top->Id);
        ColorPalette* rest = ps.CurrentPalette;
        if (rest != nullptr && rest->Id == top->Id) rest = ReleaseColorpalettes(1, rest);
        ps.CurrentPalette = PushColorPalette(top, rest, 0);
        if (ps.CurrentPalette != rest) {
            ps.CurrentPalette->StackMark = -1;
            --ps.PaletteCounter;
        }
        for (const ColorTreatment* t = top->ImageConfigs; t != nullptr; t = t->Next)
            AppendConfiguration(out, "*v", t);
        w.Palette().PaletteId(top->Id).PaletteControl(6).SelectPalette(top->Id);
        w.PopPalette();
        for (const ColorTreatment* t = top->DriverConfigs; t != nullptr; t = t->Next)
            AppendConfiguration(out, "*o", t);
        ps.PaletteStack = ReleaseColorpalettes(1, top);
    }
    for (const ColorPalette* p = ps.CurrentPalette; p != nullptr; p = p->Next) {
        for (const ColorIndex* c = p->Indexes; c != nullptr; c = c->Next) {
            w.Palette().SelectPalette(p->Id);
            w.Colour()
                .Component1(c->Components[0])
                .Component2(c->Components[1])
                .Component3(c->Components[2])
                .AssignColour(c->Index);
        }
        for (const ColorIndex* c = p->Pens; c != nullptr; c = c->Next) {
            w.Palette().SelectPalette(p->Id);
            w.EnterHpgl2().Raw("PC").Number(c->Index).Byte(',').Number(c->Components[0]).Byte(',');
            w.Number(c->Components[1]).Byte(',').Number(c->Components[2]).Byte(';').EnterPcl();
        }
    }
    if (ps.CurrentPalette != nullptr && ps.CurrentPalette->Foreground >= 0)
        w.Colour().Foreground(ps.CurrentPalette->Foreground);
    w.Colour().SourceTransparency(ps.SourceTransparency).PatternTransparency(ps.PatternTransparency);
    WriteOut(0, out);
}

// ---- definition start, end, execute, call ----------------------------------

EscEnd DefinitionStart(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    PclCommandsFields& cmd = PclCommands();
    if (!IsOwnMacroId(ps.CurrentMacroId) && cmd.MacroDepth < INT32_MAX) ++cmd.MacroDepth;

    ps.MacroSaved.TextParsingMethod = ps.TextParsingMethod;
    cmd.MacroSavedYScaling = cmd.PCL_Y_SCALING;
    cmd.MacroSavedXScaling = cmd.PCL_X_SCALING;
    if (cmd.PCL_SCALINGMACROS == 0 && ps.CurrentMacroId != kPageMacroId) {
        cmd.PCL_X_SCALING = 100.0;
        cmd.PCL_Y_SCALING = 100.0;
    }

    ps.MacroSaved.LabelTerminator = ps.Gl2LabelTerminator;
    ps.TextParsingMethod = 0;
    ps.MacroTextParsingMethod = -1;
    ps.MacroSaved.PrimaryFontActive = ps.PrimaryFontActive;
    ps.MacroSaved.SelectedFontId = ps.SelectedFontId;
    ps.PrimaryFontActive = 1;
    for (int i = 0; i < 3; ++i) ps.MacroSaved.Fonts[i] = ps.Fonts[i];
    if (ps.CurrentMacroId != kPageMacroId)
        for (FontSelection& f : ps.Fonts) EraseFonts(&f);

    // A raster size held from before the macro is reset inside it, so the
    // macro's own raster graphics are not clipped by it.
    std::string text;
    if (MakroDownloadActive == 1 &&
        (ps.RasterSrcHeight != -1 || ps.RasterSrcWidth != -1 || ps.RasterSizeInMacro != 0)) {
        char clip[50];
        ResetPageClipping(clip, sizeof clip);
        text = clip;
    }
    const bool more = IsParameterLetter(c);
    if (more) text += kMacroGroup;  // the rest of the combined sequence follows the definition start
    if (!text.empty()) AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, 0);
    if (more) return EndSequenceHere();
    return EscEnd::Tail;
}

void RecordMacroEnd(std::int32_t innerMethod) {
    PclParseFields& ps = PclParse();
    MacroFONT_ID_struct* rec = FindMacroRecord(ps.MacroIdRecord);
    if (rec == nullptr) {
        rec = ts_create<MacroFONT_ID_struct>();
        if (rec == nullptr) {
            DebugInLogFile("Malloc Error in MacroFONT_ID_struct", 10);
            return;
        }
        rec->FromFile = ps.MacroFromFileSign > 0 ? 1 : 0;
        rec->Next = ps.MacroFontList;
        ps.MacroFontList = rec;
    }
    rec->MacroId = ps.MacroIdRecord;
    rec->MacroMethod = ps.MacroTextParsingMethod;
    rec->Method = innerMethod != 0 ? innerMethod : ps.TextParsingMethod;
    rec->Slot = ps.PrimaryFontActive;
    rec->Fonts[0] = ps.Fonts[0];
    rec->Fonts[1] = ps.Fonts[1];
    rec->FontId = ps.SelectedFontId;
    rec->RasterFlag = ps.RasterSizeInMacro;
    const std::size_t slot = rec->Slot != 0 ? 1 : 0;
    FontSelection& active = rec->Fonts[slot];
    if (active.SymbolSet.empty() && active.Typeface != 0)
        active.SymbolSet = ps.MacroSaved.Fonts[slot].SymbolSet.c_str();
}

EscEnd DefinitionEnd(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    PclCommandsFields& cmd = PclCommands();
    if (IsOwnMacroId(ps.CurrentMacroId)) {
        ps.CurrentMacroId = 0;
    } else if (cmd.MacroDepth > 0) {
        --cmd.MacroDepth;
    }
    cmd.PCL_X_SCALING = cmd.MacroSavedXScaling;
    cmd.PCL_Y_SCALING = cmd.MacroSavedYScaling;
    ps.Gl2LabelTerminator = ps.MacroSaved.LabelTerminator;

    std::string methodText;
    if (MakroDownloadActive == 1)
        PclWriter(methodText).TextParsingMethod(MethodForPrinter(ps.MacroSaved.TextParsingMethod));
    const std::int32_t innerMethod = ps.TextParsingMethod;
    ps.TextParsingMethod = ps.MacroSaved.TextParsingMethod;

    const bool more = IsParameterLetter(c);
    EscEnd end = EscEnd::Tail;
    if (MakroDownloadActive == 1) {
        if (!methodText.empty()) LogF(50, "After Macro call %s inserted", methodText.c_str());
        UpperCaseFinal();
        FirstByteToEsc();
        std::string appended = methodText;
        if (more) appended += kMacroGroup;
        if (ps.EscSEQCount + appended.size() < kSeqCapacity) {
            SetSequence(std::string(Sequence()) + appended);
        } else {
            // The end of the definition is never lost: the sequence goes out
            // first, the method after it, and collection goes on behind them.
            WriteOut(1, Sequence());
            WriteOut(1, methodText);
            if (more) {
                end = ContinueWithMacroPrefix();
            } else {
                end = DropWholeSequence();
            }
        }
    }

    if (ps.MacroIdRecord >= 0) RecordMacroEnd(innerMethod);

    for (int i = 0; i < 3; ++i) ps.Fonts[i] = ps.MacroSaved.Fonts[i];
    ps.PrimaryFontActive = ps.MacroSaved.PrimaryFontActive;
    ps.SelectedFontId = ps.MacroSaved.SelectedFontId;
    ps.RasterSizeInMacro = 0;
    return end;
}

EscEnd Execute() {
    PclParseFields& ps = PclParse();
    ps.PageHasContent = 1;
    const MacroFONT_ID_struct* rec = FindMacroRecord(ps.MacroIdRecord);
    if (rec != nullptr && !(rec->Slot != 0 && SelectionIsEmpty(rec->Fonts[1]))) {
        const std::uint8_t slot = rec->Slot != 0 ? 1 : 0;
        if (ps.PrimaryFontActive != slot) {
            ps.UnicodeSelFile = 0;
            ps.UnicodeSelVariant = 0;
            ps.PrimaryFontActive = slot;
        }
        ps.SelectedFontId = rec->FontId;
        const FontSelection& sel = rec->Fonts[slot];
        if (sel.Typeface != 0 || !sel.SymbolSet.empty()) {
            ps.Fonts[slot] = sel;
            ps.UnicodeSelFile = 0;
            ps.UnicodeSelVariant = 0;
            ps.SelectedFontId = kNoFontId;
            if (std::strchr(sel.SymbolSet.c_str(), 'X') != nullptr && sel.SymbolSet.size() > 2)
                ps.SelectedFontId = ts_atoi(sel.SymbolSet.c_str() + 2);
        }
        if (ps.SAP_UNICODE != 0) {
            if (rec->MacroMethod != -1) {
                ps.TextParsingMethod = rec->MacroMethod;
            } else if (rec->Method != 0) {
                ps.TextParsingMethod = rec->Method;
            }
        }
    }
    // Glyphs downloaded while the macro was defined count outside it now.
    CheckForDownloadedUnicodes(ps.MacroIdRecord);
    return EscEnd::Tail;
}

EscEnd Call(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    ps.PageHasContent = 1;
    const MacroFONT_ID_struct* rec = FindMacroRecord(ps.MacroIdRecord);
    if (rec != nullptr && rec->FromFile == 0) return EscEnd::Tail;

    // The palettes in force are kept for the macro.
    if (ps.MacroIdRecord != kPageMacroId && ps.PaletteCounter >= 0) PushPalettesForCall();

    UpperCaseFinal();
    FirstByteToEsc();
    // The macro runs with the margins open; they come back behind it.
    if (ps.RightMargin != 0) WriteOut(0, PclText([](PclWriter& w) { w.Cursor().RightMargin(10000); }));
    if (ps.LeftMargin != 0) WriteOut(0, PclText([](PclWriter& w) { w.Cursor().LeftMargin(kNoValue); }));
    WriteOut(0, Sequence());
    if (ps.RightMargin != 0) WriteOut(0, PclText([&](PclWriter& w) { w.Cursor().RightMargin(ps.RightMargin); }));
    if (ps.LeftMargin != 0) WriteOut(0, PclText([&](PclWriter& w) { w.Cursor().LeftMargin(ps.LeftMargin); }));

    if (ps.MacroIdRecord != kPageMacroId) RestorePalettesAfterCall();

    WriteOut(0, PclText([&](PclWriter& w) { w.TextParsingMethod(MethodForPrinter(ps.TextParsingMethod)); }));
    if (rec != nullptr && rec->RasterFlag == 1) WriteClippingReset();
    if (ps.SAP_UNICODE != 0) CheckForDownloadedUnicodes(ps.MacroIdRecord);

    if (IsParameterLetter(c)) return ContinueWithMacroPrefix();
    return DropWholeSequence();
}

// ---- macro files ------------------------------------------------------------

// Writes the file just put in front of the refeed chain straight to the
// output, uninterpreted, and takes it off the chain again.
void WriteLoadedFileUnchanged(DataBuffer* oldHead, std::uint32_t id) {
    BaseParseFields& ps = BaseParse();
    WriteOut(0, PclText([&](PclWriter& w) { w.Macro().MacroId(static_cast<unsigned long>(id)); }));
    DataBuffer* d = ps.ReFeedChain;
    while (d != nullptr && d != oldHead) {
        DataBuffer* next = d->Next;
        if (d->HeapLen > d->HeapAktLen) AddOutString(0, d->Data + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
        d->Next = nullptr;
        FreeDataBufferChain(d);
        d = next;
    }
    ps.ReFeedChain = oldHead;
}

// Loads the macro file of the id (or the error macro); false when nothing was
// loaded and the sequence passes unchanged. id receives the id loaded.
bool LoadMacroFile(std::int32_t& id, std::string& fileName) {
    PclParseFields& ps = PclParse();
    const std::uint8_t mode = ps.FASTMACROLOADING == 1 ? 0 : 3;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto key = static_cast<std::uint32_t>(id);
        if (ps.LoadedMacroIds.Contains(key)) return false;  // loaded before in this cycle
        // Ids from RELOADMACROSABOVE to 119088 are read again at every use.
        if (id < ps.RELOADMACROSABOVE || id > kLastReloadedId) ps.LoadedMacroIds.Add(key);
        Text<250> name;
        PclFixedBuffer path(name.data(), name.capacity());
        PclFixedWriter(path).Text(WorkingDirectory.c_str()).Number(static_cast<unsigned long>(key)).Raw(".mac");
        fileName = name.c_str();
        DataBuffer* oldHead = ReFeedChain();
        DataBuffer* head = ReadFileToHeap(name.c_str(), mode, MacroFileKey());
        if (head != nullptr) {
            ps.MacroFromFileSign = id;
            if (mode == 0 && ReFeedChain() != oldHead) WriteLoadedFileUnchanged(oldHead, key);
            return true;
        }
        if (ps.ONLOADERRORMACROID <= 0 || ps.ONLOADERRORMACROID == id) return false;
        id = ps.ONLOADERRORMACROID;
    }
    return false;
}

bool IsUnguardedMacroId(std::int32_t id) { return id == 25997 || id == 25993 || id == 25990 || id == 59986; }

}  // namespace

// ---- the loaded-id list ------------------------------------------------------

bool MacroIdList::Contains(std::uint32_t id) const {
    char entry[16];
    PclFixedBuffer text(entry);
    PclFixedWriter(text).Byte(',').Number(static_cast<unsigned long>(id)).Byte(',');
    return view().find(text.view()) != std::string_view::npos;
}

bool MacroIdList::Add(std::uint32_t id) {
    char entry[16];
    PclFixedBuffer text(entry);
    PclFixedWriter(text).Byte(',').Number(static_cast<unsigned long>(id)).Byte(',');
    const auto n = text.size();
    const std::uint32_t need = length_ + static_cast<std::uint32_t>(n) + 1;
    if (need > capacity_) {
        std::uint32_t grown = capacity_ < 64 ? 64 : capacity_ * 2;
        if (grown < need) grown = need;
        void* block = text_ == nullptr ? ts_malloc(grown) : ts_realloc(text_, grown);
        if (block == nullptr) {
            DebugInLogFile("Malloc Error: loaded macro ids", 10);
            return false;
        }
        text_ = static_cast<char*>(block);
        capacity_ = grown;
    }
    std::memcpy(text_ + length_, entry, static_cast<std::size_t>(n) + 1);
    length_ += static_cast<std::uint32_t>(n);
    return true;
}

MacroIdList& MacroIdList::operator=(std::string_view text) {
    Clear();
    if (text.empty()) return *this;
    void* block = ts_malloc(text.size() + 1);
    if (block == nullptr) return *this;
    text_ = static_cast<char*>(block);
    std::memcpy(text_, text.data(), text.size());
    text_[text.size()] = 0;
    length_ = static_cast<std::uint32_t>(text.size());
    capacity_ = length_ + 1;
    return *this;
}

void MacroIdList::Clear() {
    ts_free(text_);
    text_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// ---- interfaces ----------------------------------------------------------------

std::int32_t TestAreWeInAMacro() {
    if (ParseStruct == nullptr || Commands == nullptr) return 0;
    return PclCommands().MacroDepth != 0 || IsOwnMacroId(PclParse().CurrentMacroId) ? 1 : 0;
}

char* Add2ByteStuffAroundMacroCall(char* text, std::size_t size, std::uint32_t flags) {
    if (text == nullptr || size == 0) return text;
    char body[255];
    strcpy_s(body, sizeof body, text);
    // Text bytes read as single bytes during the call; behind it the method,
    // the palette and the foreground of the job again.
    PclFixedBuffer out(text, size);
    PclFixedWriter w(out);
    if ((flags & 1) != 0) w.TextParsingMethod(kNoValue);
    w.Text(body);
    if ((flags & 2) != 0) {
        w.TextParsingMethod(MethodForPrinter(PclParse().TextParsingMethod));
        if (const ColorPalette* p = PclParse().CurrentPalette) {
            w.Palette().SelectPalette(static_cast<unsigned>(p->Id));
            if (p->Foreground >= 0) w.Colour().Foreground(static_cast<unsigned>(p->Foreground));
        }
    }
    if (out.cut()) DebugInLogFile("A macro call did not fit its text and was cut", 10);
    return text;
}

char* ResetPageClipping(char* text, std::size_t size) {
    if (text == nullptr || size == 0) return text;
    const double r = PclParse().RasterResolution > 0 ? PclParse().RasterResolution : 600.0;
    const std::int32_t pageSize = GetIntVariable("#VAR_PAGESIZE#");
    double w = 16.0;
    if (pageSize == 25) {
        w = 8.27;
    } else if (pageSize == 1 || pageSize == 2 || pageSize == 3 || pageSize == 26) {
        w = 12.0;
    }
    double width = w * r;
    double height = w * r;
    switch (GetIntVariable("#VAR_ORIENTATION#")) {
        case 0:
        case 2:
            width = w / 1.44 * r;
            break;
        case 1:
        case 3:
            height = w / 1.44 * r;
            break;
        default:
            break;
    }
    // The raster area of the page, from its top left corner.
    PclFixedBuffer out(text, size);
    PclFixedWriter pcl(out);
    pcl.PushCursor().Cursor().ToX(kNoValue).ToY(kNoValue);
    pcl.Raster().SourceWidth(num::Fixed(width, 0)).SourceHeight(num::Fixed(height, 0));
    pcl.PopCursor();
    return text;
}

MacroFONT_ID_struct* FindMacroRecord(std::int32_t id) {
    for (MacroFONT_ID_struct* r = PclParse().MacroFontList; r != nullptr; r = r->Next)
        if (r->MacroId == id) return r;
    return nullptr;
}

void FreeMacroState() {
    if (ParseStruct == nullptr) return;
    while (MacroFONT_ID_struct* r = PclParse().MacroFontList) {
        PclParse().MacroFontList = r->Next;
        ts_destroy(r);
    }
    PclParse().LoadedMacroIds.Clear();
}

EscEnd HandleMacroControl(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    if (MakroDownloadActive != 1) return EscEnd::Tail;
    const std::int32_t v = SequenceLongValue('x');
    if (ps.SkipMacroControl == 1) {
        if (v == 2 || v == 3) ps.SkipMacroControl = 0;
        return DropParameter(c);
    }
    if (ps.QOR_PrintDirectionOverride == 2 && v >= 1 && v <= 3)
        ps.QOR_PrintDirectionOverride = 0;
    switch (v) {
        case 0:
            return DefinitionStart(c);
        case 1:
            return DefinitionEnd(c);
        case 2:
            return Execute();
        case 3:
            return Call(c);
        default:
            return EscEnd::Tail;
    }
}

EscEnd HandleMacroId(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    const std::int32_t v = SequenceLongValue('y');
    ps.MacroFromFileSign = SaturatingNegate(v);
    if (v == kSkipMacroId && TestAreWeInAMacro() == 1) {
        ps.SkipMacroControl = 1;
        return DropParameter(c);
    }
    if (ps.QOR_PrintDirectionOverride == 1) ps.QOR_PrintDirectionOverride = 2;
    if (PclCommands().BARCODES == 1) ps.BarcodeSlotByte = 0;
    ps.MacroIdRecord = v;
    if (WorkingDirectory.empty() || MakroDownloadActive != 1) return EscEnd::Tail;
    ps.CurrentMacroId = v;
    if (v == kPageMacroId) return EscEnd::Tail;

    std::int32_t id = v;
    std::string fileName;
    if (!LoadMacroFile(id, fileName)) return EscEnd::Tail;

    FirstByteToEsc();
    const std::int32_t loads = GetIntVariable("#VAR_FORMSLOAD_COUNTER#");
    AddChangeIntVariable("#VAR_FORMSLOAD_COUNTER#", loads < 0 ? 1 : (loads == INT32_MAX ? loads : loads + 1));

    const bool more = IsParameterLetter(c);
    if (more) {
        LogF(50, "Makrofile '%s' inserted", fileName.c_str());
        ps.CurrentMacroId = SaturatingNegate(ps.CurrentMacroId);
        // The remaining parameters of the sequence follow the file's contents.
        DataBuffer* rest = GetNewDataBuffer(4);
        if (rest != nullptr) {
            std::memcpy(rest->Data, kMacroGroup.data(), kMacroGroup.size());
            rest->HeapLen = static_cast<std::uint32_t>(kMacroGroup.size());
            DataBuffer** tail = &ReFeedChain();
            while (*tail != nullptr) tail = &(*tail)->Next;
            *tail = rest;
        }
        UpperCaseFinal();
    }

    // The guard tells a later reading of the output that the macro is
    // defined there already.
    if (MakroDisablePreventMacroRecursion == 0 && !IsUnguardedMacroId(id)) {
        const std::string guard = PclText([](PclWriter& w) { w.Mark(-999); });
        if (ps.EscSEQCount + guard.size() < kSeqCapacity) {
            SetSequence(guard + std::string(Sequence()));
        } else {
            WriteOut(1, guard);
        }
    }
    if (more) return EndSequenceHere();
    return EscEnd::Tail;
}

// The macro and private-command keys arrive here; each is checked for its
// group and letter, as other sequences share the keys.
EscEnd HandleMacroSequence(std::uint32_t key, std::uint8_t c) {
    switch (key) {
        case 27469:
            return SequenceIs('*', '*') ? HandleVariablesPage(c) : EscEnd::Tail;
        case 4495:
            return SequenceIs('(', 's') ? HandleConversionSwitch('(', c) : EscEnd::Tail;
        case 20624:
            return SequenceIs(')', 's') ? HandleConversionSwitch(')', c) : EscEnd::Tail;
        case 36120:
            return SequenceIs('&', 'f') ? HandleMacroControl(c) : EscEnd::Tail;
        case 36121:
            return SequenceIs('&', 'f') ? HandleMacroId(c) : EscEnd::Tail;
        default:
            return EscEnd::Tail;
    }
}

}  // namespace qor
