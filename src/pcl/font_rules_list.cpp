/*
 * Merges the font entries of successive sections into one list that owns its records, and frees it
 * at the end. Each record has one owner: it is either linked into the list or destroyed as a
 * duplicate.
 */
#include "pcl/font_rules_list.h"

#include <cstring>

#include "base/globals.h"
#include "base/tracked_memory.h"
#include "pcl/pcl_fields.h"

namespace qor {

// Replacement is not compared, so entries differing only there count as duplicates.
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
    if (PclParse().RemoveDownloadFontList == nullptr) {
        // The first list is adopted whole, in file order and without a duplicate check.
        PclParse().RemoveDownloadFontList = fresh;
        return;
    }
    while (fontspec* f = fresh) {
        fresh = f->Next;
        f->Next = nullptr;
        if (find_present_fontspec(PclParse().RemoveDownloadFontList, f) != nullptr) {
            ts_destroy(f);
        } else {
            // Pushing to the front reverses a later section: A, B added to X gives B, A, X.
            f->Next = PclParse().RemoveDownloadFontList;
            PclParse().RemoveDownloadFontList = f;
        }
    }
}

void FreeFontSpecList() {
    if (ParseStruct == nullptr) return;
    while (fontspec* f = PclParse().RemoveDownloadFontList) {
        PclParse().RemoveDownloadFontList = f->Next;
        ts_destroy(f);
    }
}

}  // namespace qor
