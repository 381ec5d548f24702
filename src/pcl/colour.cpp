// The colour model and the user patterns: palettes with their indexes, pens
// and configuration data, the palette stack, the foreground colour, and the
// handlers of the colour and pattern sequences that keep them. The model
// follows the job only outside macros; the sequences themselves pass on
// (unless a rewrite below says otherwise).
#include "pcl/colour.h"

#include <cstring>
#include <memory>

#include "base/base_fields.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/pcl_lexer.h"
#include "io/pcl_writer.h"
#include "pcl/escape_handlers.h"
#include "pcl/escape_helpers.h"
#include "pcl/macros.h"
#include "pcl/pcl_fields.h"
#include "pcl/raster.h"

namespace qor {

namespace {

bool InsideMacro() { return TestAreWeInAMacro() != 0; }

// A form of the command language is active while it prints the job onto a form.
bool FormActive() { return PclParse().QOR_FormNumber > 0; }

// The value of the parameter that the letter c ends.
std::int32_t ParameterValue(std::uint8_t c) {
    // The parameter scan is given the lower-case letter, so an upper-case final is folded first:
    // 'W' (87) becomes 'w' (119), and other bytes go through unchanged.
    const char letter = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const std::int32_t v = GetEscLongValueOutOfString(reinterpret_cast<const char*>(PclParse().EscSEQ), letter);
    // -9999 is the scan's answer for a missing number. A sequence without digits therefore counts
    // as value 0, as in ESC*vS, which selects foreground 0.
    return v == -9999 ? 0 : v;
}

// Data bytes of a sequence: the value, and the letter that passes the data
// step first.
void CountDataBytes(std::int32_t value) {
    // A value of 5 gives a count of 6. A negative value is taken as 0 and gives 1, so the letter
    // itself is still covered.
    PclParse().DataByteCount = static_cast<std::uint32_t>(value > 0 ? value : 0) + 1;
}

// Deep copy in the same order, so that two palettes never share records and each can be freed on
// its own. When memory runs out the copy ends early but is still a proper list. A running
// ColorCapture stays with the original, so the copy receives no further data bytes.
ColorTreatment* CopyTreatments(const ColorTreatment* list) {
    ColorTreatment* head = nullptr;
    ColorTreatment** tail = &head;
    for (; list != nullptr; list = list->Next) {
        ColorTreatment* t = ts_create<ColorTreatment>();
        if (t == nullptr) break;
        *t = *list;
        // The assignment above also copied the link into the source list. Without this reset, a
        // copy cut short by lack of memory would end in the other palette's records, and both
        // owners would free them.
        t->Next = nullptr;
        *tail = t;
        tail = &t->Next;
    }
    return head;
}

// Works like CopyTreatments, for the index and pen lists: the order is kept, nothing is shared,
// and the list is shorter when memory runs out.
ColorIndex* CopyIndexes(const ColorIndex* list) {
    ColorIndex* head = nullptr;
    ColorIndex** tail = &head;
    for (; list != nullptr; list = list->Next) {
        ColorIndex* c = ts_create<ColorIndex>();
        if (c == nullptr) break;
        *c = *list;
        c->Next = nullptr;
        *tail = c;
        tail = &c->Next;
    }
    return head;
}

// Frees the palette with its four lists but leaves its neighbours alone. The caller must first
// take it out of its list, or have its Next saved, because no link to it is changed here.
void FreePalette(ColorPalette* p) {
    if (p == nullptr) return;
    DeleteColorTreatment(p->DriverConfigs);
    DeleteColorTreatment(p->ImageConfigs);
    DeleteColorIndex(p->Indexes);
    DeleteColorIndex(p->Pens);
    ts_destroy(p);
}

void FreePaletteList(ColorPalette* list) {
    while (list != nullptr) {
        ColorPalette* next = list->Next;
        FreePalette(list);
        list = next;
    }
}

// Clears the contents but keeps Id, Serial, Foreground and Next, so the palette holds its place in
// the list. The pointers are set to null because the delete functions take the list head by value
// and can't reset it.
void EmptyPalette(ColorPalette* p) {
    DeleteColorTreatment(p->DriverConfigs);
    DeleteColorTreatment(p->ImageConfigs);
    DeleteColorIndex(p->Indexes);
    DeleteColorIndex(p->Pens);
    p->DriverConfigs = p->ImageConfigs = nullptr;
    p->Indexes = p->Pens = nullptr;
}

// The active palette, made (id 0) when there is none.
ColorPalette* ActivePalette() {
    // The head of the CurrentPalette list is the active palette; the others follow through Next.
    // The result is still null when memory for a new palette is short, so callers must test it.
    PclParseFields& ps = PclParse();
    if (ps.CurrentPalette == nullptr) ps.CurrentPalette = GenerateColorPalette(0, nullptr);
    return ps.CurrentPalette;
}

// Two entries of the active palette: index 1 is black, index 0 is white. New entries go to the
// front, so on an empty palette the list then reads 0, 1.
void SetDefaultIndexes() {
    SetAddColorIndex(0, 1, 0, 0, 0);
    SetAddColorIndex(0, 0, 255, 255, 255);
}

// The pending image configurations go in front of the palette's own.
void AttachPendingImageConfigs(ColorPalette* p) {
    // Ownership of the whole pending list moves to the palette, so the pending pointer must end up
    // null or the records would be freed twice. With B, A pending and X in the palette, the
    // palette then holds B, A, X. Without a palette the records are deleted.
    PclParseFields& ps = PclParse();
    if (ps.PendingImageConfigs == nullptr) return;
    if (p == nullptr) {
        DeleteColorTreatment(ps.PendingImageConfigs);
    } else {
        ColorTreatment* last = ps.PendingImageConfigs;
        while (last->Next != nullptr) last = last->Next;
        last->Next = p->ImageConfigs;
        p->ImageConfigs = ps.PendingImageConfigs;
    }
    ps.PendingImageConfigs = nullptr;
}

// ESC & p # C.
void PaletteControl(std::int32_t value) {
    PclParseFields& ps = PclParse();
    switch (value) {
        case 0:
            // Frees the active palette and those behind it, but not the pushed ones, which value 1
            // releases. Afterwards there is no active palette until ActivePalette or one of the
            // other makers creates one.
            FreePaletteList(ps.CurrentPalette);
            ps.CurrentPalette = nullptr;
            DeleteColorTreatment(ps.PendingDriverConfigs);
            ps.PendingDriverConfigs = nullptr;
            ps.PaletteControlId = 0;
            ps.PaletteCounter = 0;
            break;
        case 1:
            FreePaletteList(ps.PaletteStack);
            ps.PaletteStack = nullptr;
            break;
        case 2: {
            ColorPalette* active = ps.CurrentPalette;
            if (active == nullptr) break;
            if (active->Id != ps.PaletteControlId) {
                // Deletion of another palette works by bringing it to the front and releasing the
                // head. The palette that was active is then next in the list and becomes active
                // again. An unknown id leaves the head as it was, so the Id is compared before
                // anything is freed.
                ColorPalette* head = SelectColorPalette(ps.PaletteControlId);
                if (head != nullptr && head->Id == ps.PaletteControlId)
                    ps.CurrentPalette = ReleaseColorpalettes(1, head);
            } else {
                // The active palette can't be removed, so it is emptied and gets the two default
                // indexes. A foreground above 1 would name an index that no longer exists and
                // falls back to 0.
                ReleaseColorpalettes(2, active);
                SetDefaultIndexes();
                if (active->Foreground > 1) active->Foreground = 0;
            }
            break;
        }
        case 6: {
            const std::int32_t id = ps.PaletteControlId;
            // With no palette at all, one is made under the target id, and for an id above 0 a
            // palette 0 is put in front as the active one, to be the source of the copy. The steps
            // below then replace the target with a copy of palette 0.
            if (ps.CurrentPalette == nullptr) {
                ps.CurrentPalette = GenerateColorPalette(id, nullptr);
                if (id > 0) ps.CurrentPalette = GenerateColorPalette(0, ps.CurrentPalette);
            }
            ColorPalette* active = ps.CurrentPalette;
            // Copying a palette onto itself has to stop here: the loop below starts behind the
            // active palette and would not find it, and the list would get two palettes with one
            // id.
            if (active == nullptr || active->Id == id) break;
            // An existing palette of that id gives way to the copy.
            for (ColorPalette** link = &active->Next; *link != nullptr;) {
                if ((*link)->Id == id) {
                    ColorPalette* gone = *link;
                    *link = gone->Next;
                    FreePalette(gone);
                } else {
                    link = &(*link)->Next;
                }
            }
            // The active palette's Next is passed as the fallback, and PushColorPalette hands it
            // back when it can't allocate. That is how a failure is told from a copy.
            ColorPalette* copy = PushColorPalette(active, active->Next, 0);
            if (copy == active->Next) break;  // memory short
            copy->Id = id;
            // PushColorPalette has raised the counter but given the copy its source's serial, so
            // the copy takes a number of its own here. With the counter at 1 and an active serial
            // of 0, the counter becomes 2 and the copy gets serial 1.
            copy->Serial = ps.PaletteCounter - 1;
            // Image configurations received since the last attachment belong to the palette made
            // now, which is why they go to the copy and not to the active palette.
            AttachPendingImageConfigs(copy);
            active->Next = copy;
            break;
        }
        default:
            break;
    }
}

// ESC * p # P: 0 pushes the active palette, 1 pops the top back into it.
void PushPop(std::int32_t value) {
    PclParseFields& ps = PclParse();
    if (value == 0) {
        // Mode 1 leaves both configuration lists out of the pushed copy; colours, pens and
        // foreground are kept.
        if (ps.CurrentPalette != nullptr) ps.PaletteStack = PushColorPalette(ps.CurrentPalette, ps.PaletteStack, 1);
    } else if (value == 1) {
        ColorPalette* top = ps.PaletteStack;
        ColorPalette* active = ps.CurrentPalette;
        if (top == nullptr || active == nullptr) return;  // nothing pushed: nothing to restore
        // The copy is made before anything is freed and is already linked to the palettes behind
        // the active one, so it can take over the head of the list directly.
        ColorPalette* copy = PushColorPalette(top, active->Next, 0);
        if (copy == active->Next) return;  // memory short: the model stays as it was
        // The pop restores contents, not identity: the active palette keeps its id even when the
        // pushed one had another.
        copy->Id = active->Id;
        FreePalette(active);
        ps.CurrentPalette = copy;
        // The next stack entry has to be read before the top is freed.
        ps.PaletteStack = top->Next;
        FreePalette(top);
    }
}

// ESC * r # U: a simple colour palette replaces the active one.
void SimpleColour(std::int32_t value) {
    PclParseFields& ps = PclParse();
    // The id is read first because the reset below frees the active palette. The replacement takes
    // the same id, so later selections by id still find it.
    const std::int32_t id = ps.CurrentPalette != nullptr ? ps.CurrentPalette->Id : 0;
    if (value == 1 || value == 3 || value == -3) {
        ResetAllColorSetting(0);
        ps.CurrentPalette = GenerateColorPalette(id, nullptr);
    } else if (ps.CurrentPalette != nullptr) {
        // Other values keep the palette itself but empty it; the branches further down then add no
        // indexes and no configuration.
        ReleaseColorpalettes(2, ps.CurrentPalette);
    } else {
        ps.CurrentPalette = GenerateColorPalette(id, nullptr);
    }
    ColorPalette* p = ps.CurrentPalette;
    if (p == nullptr) return;
    p->Serial = 0;
    ps.PaletteCounter = 1;
    if (value == 1) {
        SetDefaultIndexes();
        p->Foreground = 1;
        // This has to come after the palette exists: the record is attached to the active palette
        // at once instead of waiting for a copy.
        AddDirectColortreatment({0, 0, 1, 1, 1, 1});
    } else if (value == 3 || value == -3) {
        static constexpr std::int32_t kRgb[8][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                                    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        // Counting down matters for the order, since each new index goes to the front: adding 7
        // first and 0 last leaves the list as 0 to 7, the order in which it is written out again.
        for (std::int32_t i = 7; i >= 0; --i) SetAddColorIndex(0, i, kRgb[i][0], kRgb[i][1], kRgb[i][2]);
        p->Foreground = value == 3 ? 0 : 7;
        if (value == 3) {
            AddDirectColortreatment({0, 0, 3, 0, 0, 0});
        } else {
            AddDirectColortreatment({1, 0, 3, 0, 0, 0});
        }
    }
}

// ESC * c # W: the pattern is recorded while the output ports collect
// downloads, so that a new output piece can be sent it again.
void RecordPattern(std::int32_t value) {
    PclParseFields& ps = PclParse();
    // Recording needs a positive length and a pattern id that is not negative. ReleaseGreyPattern
    // reads -1 as "all patterns", so a record must not carry it.
    if (value <= 0 || (CollectFontsForPorts() != 1 && CollectFontsForPorts() != 2) ||
        ps.PatternId < 0)
        return;
    const std::uint64_t length = static_cast<std::uint64_t>(value);
    // Header and data lie in one block, so both count against the limit: a pattern of 128 bytes
    // needs sizeof(GreyPattern) + 128. A refused pattern is not captured, and its sequence and
    // data still pass on.
    if (TotalNeededHeap + sizeof(GreyPattern) + length > MaxHeap()) {
        LogF(10, "Pattern of %u bytes not recorded: above QOR_MAX_HEAP", static_cast<unsigned>(value));
        return;
    }
    // An older pattern with the same id goes first, so that AppendRecordedPatterns does not send
    // two patterns under one id.
    ReleaseGreyPattern(ps.PatternId);
    void* block = ts_malloc(sizeof(GreyPattern) + length);
    if (block == nullptr) return;
    GreyPattern* g = std::construct_at(static_cast<GreyPattern*>(block));
    g->Length = static_cast<std::uint32_t>(length);
    g->PatternId = static_cast<std::uint32_t>(ps.PatternId);
    g->Next = ps.Patterns;
    ps.Patterns = g;
    // From here ColourDataByte fills the block until Length bytes have come or ColourDataEnd
    // closes the capture.
    ps.PatternCapture = g;
}

// ESC * v # N and # O: the transparency modes. Inside a macro definition only
// the log line; a value of -5 is written as 00; while a form of the command
// language is active an opaque source becomes transparent so the form shows.
void Transparency(std::uint32_t key, std::int32_t value) {
    PclParseFields& ps = PclParse();
    const bool source = key == EscapeKey('*', 'v', 'N');
    // The line's own text, the count's eleven characters at most, and the sequence.
    const std::size_t longest = std::strlen("Esc*vN: Count Macros , Escape Str: ") + 11 +
                                strnlen(reinterpret_cast<const char*>(ps.EscSEQ), sizeof ps.EscSEQ);
    if (!LogLineIdle(101, longest))
        LogF(101, source ? "Esc*vN: Count Macros %i, Escape Str: %s" : "Esc*vO: Count Macros %i, Escape Str: %s",
             static_cast<int>(PclCommands().MacroDepth), reinterpret_cast<const char*>(ps.EscSEQ));
    // Nothing is stored or rewritten while a macro is being defined, so its text stays as the job
    // sent it.
    if (PclCommands().MacroDepth > 0) return;
    // The value's characters in front of the letter.
    const std::uint32_t end = ps.EscSEQCount > 0 ? ps.EscSEQCount - 1 : 0;
    // The scan runs back from the letter over the number and stops at offset 3, behind ESC, '*'
    // and 'v'. For ESC*v-5N the count is 6, end is 5 and start is 3. In a combined sequence it
    // stops at the previous parameter's letter, so that parameter is not touched.
    std::uint32_t start = end;
    while (start > 3 && kEscSignedNumberChars(ps.EscSEQ[start - 1])) --start;
    if (value == -5) {
        // Both characters are overwritten in place, "-5" becoming "00", so the sequence keeps its
        // length and EscSEQCount stays right. The return below leaves the stored mode unchanged.
        for (std::uint32_t i = start; i + 1 < end; ++i) {
            if (ps.EscSEQ[i] == '-' && ps.EscSEQ[i + 1] == '5') {
                ps.EscSEQ[i] = '0';
                ps.EscSEQ[i + 1] = '0';
                break;
            }
        }
        return;
    }
    (source ? ps.SourceTransparency : ps.PatternTransparency) = value;
    // Only the text that goes out is changed: ESC*v1N becomes ESC*v0N, while SourceTransparency
    // keeps the 1 that the job asked for. Each digit is replaced by one digit, so the length stays
    // the same.
    if (source && FormActive() && ps.SourceTransparency > 0) {
        for (std::uint32_t i = start; i < end; ++i)
            if (ps.EscSEQ[i] >= '1' && ps.EscSEQ[i] <= '9') ps.EscSEQ[i] = '0';
    }
}

void AppendBytes(std::string& out, const std::uint8_t* data, std::size_t n) {
    out.append(reinterpret_cast<const char*>(data), n);
}

// The stored bytes of a configuration record (fewer when its data were cut short).
std::size_t StoredBytes(const ColorTreatment* t) {
    // The smaller of the two counts, with a negative one taken as 0, so that a read never runs
    // past the bytes that arrived.
    const std::int32_t n = t->Received < t->Length ? t->Received : t->Length;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// A configuration record: its sequence of the group ("*v", "*o") and bytes.
void AppendTreatment(std::string& out, std::string_view group, const ColorTreatment* t) {
    // The sequence announces the full Length, whatever has arrived. With Length 6 and 4 bytes
    // received, the output is a count of 6, the 4 bytes and 2 zeros. A shorter body would make the
    // reader take the following bytes as data.
    PclWriter(out).Sequence(group).Param(static_cast<int>(t->Length), 'W');
    AppendBytes(out, t->Data, StoredBytes(t));
    // Bytes that never arrived are sent as zeros, so the count stays true.
    out.append(static_cast<std::size_t>(t->Length) - StoredBytes(t), '\0');
}

}  // namespace

// Puts a new palette in front of next and returns the new head. When memory is short it returns
// next itself, so the caller's list stays valid. The serial records the order of creation, which
// selection does not change, and the counter moves on only when a palette was made.
ColorPalette* GenerateColorPalette(std::int32_t id, ColorPalette* next) {
    ColorPalette* p = ts_create<ColorPalette>();
    if (p == nullptr) return next;
    p->Id = id;
    p->Serial = PclParse().PaletteCounter++;
    p->Next = next;
    return p;
}

// Same contract as GenerateColorPalette: getting next back means that no entry was made.
ColorIndex* GenerateColorIndex(std::int32_t index, ColorIndex* next) {
    ColorIndex* c = ts_create<ColorIndex>();
    if (c == nullptr) return next;
    c->Index = index;
    c->Next = next;
    return c;
}

// Works on the active palette, creating it if need be; list 1 means the pens, other values the
// indexes. An index that is already there is overwritten, so it occurs once in its list. A
// negative component drops the whole call, and the entry keeps its old colour.
void SetAddColorIndex(std::int32_t list, std::int32_t index, std::int32_t r, std::int32_t g, std::int32_t b) {
    ColorPalette* p = ActivePalette();
    if (p == nullptr || r < 0 || g < 0 || b < 0) return;
    ColorIndex*& head = list == 1 ? p->Pens : p->Indexes;
    ColorIndex* entry = head;
    while (entry != nullptr && entry->Index != index) entry = entry->Next;
    if (entry == nullptr) {
        ColorIndex* made = GenerateColorIndex(index, head);
        // Getting the old head back means the allocation failed. Going on would write this colour
        // into the entry of a different index, or through null on an empty list.
        if (made == head) return;
        head = entry = made;
    }
    entry->Components[0] = r;
    entry->Components[1] = g;
    entry->Components[2] = b;
}

// Makes the palette active by moving it to the front: selecting 7 in 0, 5, 7 gives 7, 0, 5. An
// unknown id changes nothing, and the result is the active palette either way, so callers who need
// to know must compare its Id.
ColorPalette* SelectColorPalette(std::int32_t id) {
    PclParseFields& ps = PclParse();
    ColorPalette** link = &ps.CurrentPalette;
    while (*link != nullptr && (*link)->Id != id) link = &(*link)->Next;
    ColorPalette* found = *link;
    if (found != nullptr && found != ps.CurrentPalette) {
        *link = found->Next;
        found->Next = ps.CurrentPalette;
        ps.CurrentPalette = found;
    }
    return ps.CurrentPalette;
}

// Makes a deep copy in front of next, for the palette stack as well as for copies in the active
// list. The copy keeps the source's Id and Serial; callers that need others set them afterwards.
// Returning next means that there was no source or no memory.
ColorPalette* PushColorPalette(const ColorPalette* source, ColorPalette* next, std::int32_t mode) {
    if (source == nullptr) return next;
    ColorPalette* p = ts_create<ColorPalette>();
    if (p == nullptr) return next;
    ++PclParse().PaletteCounter;
    p->Id = source->Id;
    p->Foreground = source->Foreground;
    p->StackMark = source->StackMark;
    p->Serial = source->Serial;
    p->Indexes = CopyIndexes(source->Indexes);
    p->Pens = CopyIndexes(source->Pens);
    if (mode != 1) {
        p->DriverConfigs = CopyTreatments(source->DriverConfigs);
        p->ImageConfigs = CopyTreatments(source->ImageConfigs);
    }
    p->Next = next;
    return p;
}

// Mode 0 frees the whole list, 1 only the head, 2 empties the head, and 3 removes the pens of each
// palette in the list. The result is the list that remains. After modes 0 and 1 the caller has to
// store it, because its own pointer then leads to freed memory.
ColorPalette* ReleaseColorpalettes(std::int32_t mode, ColorPalette* list) {
    switch (mode) {
        case 0:
            FreePaletteList(list);
            return nullptr;
        case 1: {
            if (list == nullptr) return nullptr;
            ColorPalette* next = list->Next;
            FreePalette(list);
            return next;
        }
        case 2:
            if (list != nullptr) EmptyPalette(list);
            return list;
        case 3:
            for (ColorPalette* p = list; p != nullptr; p = p->Next) {
                DeleteColorIndex(p->Pens);
                p->Pens = nullptr;
            }
            return list;
        default:
            return list;
    }
}

// Puts an empty record at the head of a pending list, kind 1 for images and other kinds for the
// driver. The data bytes come later, so the caller points ColorCapture at the record. A result of
// 0 means no record, and the bytes then only pass through.
std::int32_t AddColortreatment(std::int32_t length, std::int32_t kind) {
    if (InsideMacro()) return 0;
    // Data has room for kMaxLength bytes, and ColourDataByte limits its writes by Length alone, so
    // a longer record must be refused here.
    if (length > ColorTreatment::kMaxLength) {
        DebugInLogFile("Esc*oW or *vW Argument too long", 10);
        return 0;
    }
    ColorTreatment* t = ts_create<ColorTreatment>();
    if (t == nullptr) return 0;
    t->Length = length > 0 ? length : 0;
    t->KeepAll = kind == 1 ? 1 : 0;
    ColorTreatment*& pending = kind == 1 ? PclParse().PendingImageConfigs : PclParse().PendingDriverConfigs;
    t->Next = pending;
    pending = t;
    return 1;
}

// Adds a complete record without any job data: Received equals Length, so nothing waits for
// capture. It goes through the pending list, so image records already waiting there are attached
// to the active palette along with it.
void AddDirectColortreatment(const std::uint8_t (&bytes)[6]) {
    ColorTreatment* t = ts_create<ColorTreatment>();
    if (t != nullptr) {
        t->Length = 6;
        t->Received = 6;
        t->KeepAll = 1;
        std::memcpy(t->Data, bytes, 6);
        t->Next = PclParse().PendingImageConfigs;
        PclParse().PendingImageConfigs = t;
    }
    AttachPendingImageConfigs(ActivePalette());
}

void DeleteColorTreatment(ColorTreatment* list) {
    while (list != nullptr) {
        ColorTreatment* next = list->Next;
        // The capture is dropped along with its record; otherwise the next data byte would be
        // written into freed memory.
        if (PclParse().ColorCapture == list) PclParse().ColorCapture = nullptr;
        ts_destroy(list);
        list = next;
    }
}

void DeleteColorIndex(ColorIndex* list) {
    while (list != nullptr) {
        ColorIndex* next = list->Next;
        ts_destroy(list);
        list = next;
    }
}

// Removes the patterns of one id, or all of them for -1. The test for -1 comes before the cast,
// which would turn it into a large unsigned id. A capture into a removed pattern ends as well.
void ReleaseGreyPattern(std::int32_t patternId) {
    PclParseFields& ps = PclParse();
    for (GreyPattern** link = &ps.Patterns; *link != nullptr;) {
        GreyPattern* g = *link;
        if (patternId == -1 || g->PatternId == static_cast<std::uint32_t>(patternId)) {
            *link = g->Next;
            if (ps.PatternCapture == g) ps.PatternCapture = nullptr;
            ts_destroy(g);
        } else {
            link = &g->Next;
        }
    }
}

// Returns the colour model to its state without palettes: pending records, stack and palettes are
// freed and the serials start again at 0. Mode 1 also forgets the patterns and the pattern id,
// while SimpleColour uses mode 0 and so keeps them.
void ResetAllColorSetting(std::int32_t mode) {
    PclParseFields& ps = PclParse();
    DeleteColorTreatment(ps.PendingDriverConfigs);
    DeleteColorTreatment(ps.PendingImageConfigs);
    ps.PendingDriverConfigs = ps.PendingImageConfigs = nullptr;
    FreePaletteList(ps.PaletteStack);
    ps.PaletteStack = nullptr;
    FreePaletteList(ps.CurrentPalette);
    ps.CurrentPalette = nullptr;
    ps.ColorCapture = nullptr;
    ps.PaletteControlId = 0;
    ps.PaletteCounter = 0;
    ps.ColorComponents[0] = ps.ColorComponents[1] = ps.ColorComponents[2] = 0;
    if (mode == 1) {
        ps.PatternId = -1;
        ReleaseGreyPattern(-1);
    }
}

// Writes the sequences that rebuild the model on a new output piece. A first pass creates the
// palettes with their configurations, a second fills in indexes and pens, and the end selects the
// active palette and its foreground. The colours come second because creating a palette copies the
// one active at that moment.
void AppendCompleteColorDefinitions(std::string& out) {
    const PclParseFields& ps = PclParse();
    if (ps.CurrentPalette == nullptr) return;
    PclWriter w(out);
    bool first = true;
    // Palettes are written in order of creation, not in list order, which selection changes. With
    // palette 0 (serial 0) and palette 5 (serial 1) in the list 5, 0, palette 0 is still written
    // first. Serials whose palette has been deleted are skipped.
    for (std::int32_t serial = 0; serial <= ps.PaletteCounter; ++serial) {
        const ColorPalette* p = ps.CurrentPalette;
        while (p != nullptr && p->Serial != serial) p = p->Next;
        if (p == nullptr) continue;
        // The first palette selected, and every palette but it deleted.
        if (first) w.Palette().SelectPalette(static_cast<int>(p->Id)).PaletteControl(2);
        first = false;
        // Image configurations have to precede control 6, which attaches the waiting ones to the
        // palette it makes. Driver configurations act on the active palette, so they follow the
        // selection.
        for (const ColorTreatment* t = p->ImageConfigs; t != nullptr; t = t->Next) AppendTreatment(out, "*v", t);
        w.Palette().PaletteId(static_cast<int>(p->Id)).PaletteControl(6).SelectPalette(static_cast<int>(p->Id));
        for (const ColorTreatment* t = p->DriverConfigs; t != nullptr; t = t->Next) AppendTreatment(out, "*o", t);
    }
    for (const ColorPalette* p = ps.CurrentPalette; p != nullptr; p = p->Next) {
        for (const ColorIndex* c = p->Indexes; c != nullptr; c = c->Next) {
            w.Palette().SelectPalette(static_cast<int>(p->Id));
            w.Colour()
                .Component1(static_cast<int>(c->Components[0]))
                .Component2(static_cast<int>(c->Components[1]))
                .Component3(static_cast<int>(c->Components[2]))
                .AssignColour(static_cast<int>(c->Index));
        }
        // Pens are set through the PC instruction of HP-GL/2, so each entry switches into that
        // language and back to PCL before the next palette selection.
        for (const ColorIndex* c = p->Pens; c != nullptr; c = c->Next) {
            w.Palette().SelectPalette(static_cast<int>(p->Id));
            w.EnterHpgl2().Raw("PC").Number(static_cast<int>(c->Index)).Byte(',');
            w.Number(static_cast<int>(c->Components[0])).Byte(',').Number(static_cast<int>(c->Components[1])).Byte(',');
            w.Number(static_cast<int>(c->Components[2])).Byte(';').EnterPcl();
        }
    }
    // The passes above leave some other palette selected, so the job's own is chosen again. A
    // negative foreground is not written.
    w.Palette().SelectPalette(static_cast<int>(ps.CurrentPalette->Id));
    if (ps.CurrentPalette->Foreground >= 0) w.Colour().Foreground(static_cast<int>(ps.CurrentPalette->Foreground));
}

// The id goes in front of each pattern, as the data sequence itself does not carry one. Patterns
// whose data ended early are filled with zeros up to the announced length, as in AppendTreatment.
void AppendRecordedPatterns(std::string& out) {
    for (const GreyPattern* g = PclParse().Patterns; g != nullptr; g = g->Next) {
        PclWriter(out).Rectangle().PatternId(static_cast<unsigned>(g->PatternId)).PatternData(static_cast<unsigned>(g->Length));
        const std::uint32_t have = g->Received > 0 ? static_cast<std::uint32_t>(g->Received) : 0;
        AppendBytes(out, g->Data(), have < g->Length ? have : g->Length);
        if (have < g->Length) out.append(g->Length - have, '\0');
    }
}

void ColourDataByte(std::uint8_t b) {
    PclParseFields& ps = PclParse();
    if (ColorTreatment* t = ps.ColorCapture) {
        if (t->Received >= 0 && t->Received < t->Length) t->Data[t->Received] = b;
        if (t->Received < t->Length) ++t->Received;
        // The record is complete with the byte that fills it, so the capture ends at once and
        // later bytes can't reach it. A record of length 0 ends on the first byte without storing
        // it.
        if (t->Received >= t->Length) {
            ps.ColorCapture = nullptr;
            // A driver configuration replaces an older one of the same kind.
            ColorPalette* p = ps.CurrentPalette;
            // The replacement has to wait until the data are in, because the first two bytes tell
            // the kind. The search starts behind t so that it doesn't find itself, and it applies
            // only while t still heads the active palette's list.
            if (t->KeepAll == 0 && p != nullptr && p->DriverConfigs == t) {
                for (ColorTreatment** link = &t->Next; *link != nullptr; link = &(*link)->Next) {
                    ColorTreatment* old = *link;
                    if (old->Data[0] == t->Data[0] && old->Data[1] == t->Data[1]) {
                        *link = old->Next;
                        // DeleteColorTreatment frees a whole list, so the old record is cut off
                        // first; otherwise the younger record's remaining neighbours would go with
                        // it.
                        old->Next = nullptr;
                        DeleteColorTreatment(old);
                        break;
                    }
                }
            }
        }
    }
    if (GreyPattern* g = ps.PatternCapture) {
        if (g->Received >= 0 && static_cast<std::uint32_t>(g->Received) < g->Length) g->Data()[g->Received] = b;
        ++g->Received;
        if (static_cast<std::uint32_t>(g->Received) >= g->Length) ps.PatternCapture = nullptr;
    }
}

// Ends both captures even when fewer bytes came than announced, so the next sequence's data can't
// run into an old record. Received keeps the true count, from which the writers work out the zeros
// to add.
void ColourDataEnd() {
    PclParse().ColorCapture = nullptr;
    PclParse().PatternCapture = nullptr;
}

EscEnd HandleColourSequence(std::uint32_t key, std::uint8_t c) {
    PclParseFields& ps = PclParse();
    const std::int32_t value = ParameterValue(c);
    const bool inMacro = InsideMacro();
    switch (key) {
        case EscapeKey('*', 'v', 'A'):
        case EscapeKey('*', 'v', 'B'):
        case EscapeKey('*', 'v', 'C'):
            // The three keys must be consecutive, as their distance from the 'A' key is the slot:
            // A gives 0, B 1 and C 2.
            if (!inMacro) ps.ColorComponents[key - EscapeKey('*', 'v', 'A')] = value;
            return EscEnd::Tail;
        case EscapeKey('*', 'v', 'I'):
            if (!inMacro) {
                SetAddColorIndex(0, value, ps.ColorComponents[0], ps.ColorComponents[1], ps.ColorComponents[2]);
                ps.ColorComponents[0] = ps.ColorComponents[1] = ps.ColorComponents[2] = 0;
            }
            return EscEnd::Tail;
        case EscapeKey('*', 'v', 'S'):
            if (!inMacro) {
                if (ColorPalette* p = ActivePalette()) p->Foreground = value;
            }
            return EscEnd::Tail;
        case EscapeKey('&', 'p', 'S'):
            if (!inMacro) SelectColorPalette(value);
            return EscEnd::Tail;
        case EscapeKey('&', 'p', 'I'):
            // The id is only remembered; the ESC&p#C that follows uses it as the target of a copy
            // or deletion.
            if (!inMacro) ps.PaletteControlId = value;
            return EscEnd::Tail;
        case EscapeKey('&', 'p', 'C'):
            if (!inMacro) PaletteControl(value);
            return EscEnd::Tail;
        case EscapeKey('*', 'p', 'P'):
            if (!inMacro) PushPop(value);
            return EscEnd::Tail;
        case EscapeKey('*', 'r', 'U'):
            if (!inMacro) SimpleColour(value);
            return EscEnd::Tail;
        case EscapeKey('*', 'v', 'W'):
            // The byte count is set before the record is tried and does not depend on it, since
            // the data have to pass through inside macros and for refused records too.
            CountDataBytes(value);
            if (AddColortreatment(value, 1) == 1) {
                // The new record is the head of the pending list and stays there until a palette
                // copy or a simple colour palette takes it over.
                ps.ColorCapture = ps.PendingImageConfigs;
            }
            return FinishDataSequence(c, value);
        case EscapeKey('*', 'o', 'W'):
            CountDataBytes(value);
            if (AddColortreatment(value, 0) == 1) {
                ColorTreatment* t = ps.PendingDriverConfigs;
                // A driver record doesn't wait: it is taken off the pending list again and put at
                // the head of the active palette's own, where ColourDataByte expects it when it
                // looks for an older one of the same kind.
                ps.PendingDriverConfigs = t->Next;
                ColorPalette* p = ActivePalette();
                if (p == nullptr) {
                    t->Next = nullptr;
                    DeleteColorTreatment(t);
                } else {
                    t->Next = p->DriverConfigs;
                    p->DriverConfigs = t;
                    ps.ColorCapture = t;
                }
            }
            return FinishDataSequence(c, value);
        case EscapeKey('*', 'c', 'G'):
            if (!inMacro) ps.PatternId = value;
            return EscEnd::Tail;
        case EscapeKey('*', 'c', 'W'):
            CountDataBytes(value);
            if (!inMacro) RecordPattern(value);
            return FinishDataSequence(c, value);
        case EscapeKey('*', 'g', 'W'):
        case EscapeKey('&', 'b', 'W'):
        case EscapeKey('*', 'i', 'W'):
            // These sequences change nothing in the model, but their bytes still have to be
            // counted so that they are not read as commands.
            CountDataBytes(value);
            return FinishDataSequence(c, value);
        case EscapeKey('*', 'c', 'F'):
            // Fonts deleted while the pages are reordered would be missing on
            // the pages moved behind this point.
            if ((ReversePrinting() != 0 || BookletPrinting() != 0) && value <= 3) {
                // The sequence is taken out of the output and Done ends its handling here; values
                // above 3 pass on as usual.
                EraseLastSequence(1);
                return EscEnd::Done;
            }
            return EscEnd::Tail;
        case EscapeKey('*', 'l', 'O'):
            ps.LogicalOperation = value;
            return EscEnd::Tail;
        case EscapeKey('*', 'v', 'N'):
        case EscapeKey('*', 'v', 'O'):
            Transparency(key, value);
            return EscEnd::Tail;
        default:
            return EscEnd::Tail;
    }
}

}  // namespace qor
