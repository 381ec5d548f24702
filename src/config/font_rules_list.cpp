/*
 * Compares font records and merges the list read from a section into
 * ParseStruct->RemoveDownloadFontList, a linked list that owns its records until FreeFontSpecList
 * destroys them.
 */
#include "config/font_rules_list.h"

#include <cstring>

#include "base/tracked_memory.h"
#include "job/state_records.h"

namespace qor {

// FontNumber counts only when both names are empty, so a named font never equals an unnamed one,
// even with the same number. A null record equals nothing.
std::int32_t are_fontspecs_equal(const fontspec* a, const fontspec* b) {
    if (a == nullptr || b == nullptr) return 0;
    const bool named = a->FontName[0] != '\0' || b->FontName[0] != '\0';
    const bool sameFont = named ? std::strcmp(a->FontName, b->FontName) == 0 : a->FontNumber == b->FontNumber;
    return sameFont && a->Style == b->Style && a->StrokeWeight == b->StrokeWeight ? 1 : 0;
}

fontspec* find_present_fontspec(fontspec* list, const fontspec* spec) {
    for (fontspec* f = list; f != nullptr; f = f->Next)
        if (are_fontspecs_equal(f, spec)) return f;
    return nullptr;
}

void ReadRemoveDownloadFontKeys(const char* section) {
    if (ParseStruct == nullptr) return;
    fontspec* fresh = read_fontspec_list(section);
    if (ParseStruct->RemoveDownloadFontList == nullptr) {
        ParseStruct->RemoveDownloadFontList = fresh;
        return;
    }
    while (fontspec* f = fresh) {
        // The rest of the fresh list is saved first, because f is then either destroyed as a
        // duplicate or relinked at the front of the kept list.
        fresh = f->Next;
        f->Next = nullptr;
        if (find_present_fontspec(ParseStruct->RemoveDownloadFontList, f) != nullptr) {
            ts_destroy(f);
        } else {
            f->Next = ParseStruct->RemoveDownloadFontList;
            ParseStruct->RemoveDownloadFontList = f;
        }
    }
}

void FreeFontSpecList() {
    if (ParseStruct == nullptr) return;
    while (fontspec* f = ParseStruct->RemoveDownloadFontList) {
        ParseStruct->RemoveDownloadFontList = f->Next;
        ts_destroy(f);
    }
}

}  // namespace qor
