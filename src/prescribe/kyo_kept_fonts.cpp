// The kept-fonts file: the font records of a PRESCRIBE job, kept for the
// next jobs of the same printer. 232 bytes a record, numbers little-endian
// whatever the machine, text fields of 100 bytes zero-terminated. A job that
// keeps fonts holds the file's lock between jobs from its read to the end of
// its cycle (base/file_lock.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "base/base_fields.h"
#include "base/file_helpers.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_font_downloads.h"
#include "prescribe/kyo_work.h"

namespace qor {

namespace {

// More records than any job defines: a file beyond it is not a kept-fonts file.
constexpr std::size_t kMostRecords = 10000;

void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutF32(std::uint8_t* at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(at, v);
}
std::uint32_t GetU32(const char* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(at[i])) << (8 * i);
    return v;
}
float GetF32(const char* at) {
    const std::uint32_t v = GetU32(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace

std::string KeptFontsFileName() {
    const char* variable = GetPtrToVariable("#PRINTERNAME#", kKindVariable);
    const std::string_view printer = (variable != nullptr && variable[0] != '\0') ? variable : "NULL";
    const std::string_view directory = InitWorkingDirectory;
    const char illegal = Commands != nullptr && IllegalCharInFileName() ? IllegalCharInFileName() : '_';
    // The name last made and what it was made of: every reset of a job reads
    // the file again.
    kyo_work::KeptFontsName& kept = KyoWorkspace().keptFontsName;
    if (kept.made && kept.illegal == illegal && kept.printer == printer && kept.directory == directory)
        return kept.name;
    std::string name(directory);
    name += "PreFonts_";
    name += printer;
    name += ".def";
    // The printer name comes from the job's attributes: it names a file in
    // the start-up directory, never one elsewhere.
    CheckFileName(name.data(), static_cast<std::uint32_t>(directory.size()), nullptr, 1, illegal);
    kept = {true, std::string(directory), std::string(printer), illegal, name};
    return name;
}

std::vector<std::uint8_t> KeptFontsImage(const KyoFontRecord* list) {
    std::vector<std::uint8_t> image;
    for (const KyoFontRecord* r = list; r != nullptr; r = r->next) {
        std::uint8_t rec[kKeptFontRecordSize] = {};
        PutU32(rec + 0, static_cast<std::uint32_t>(r->fontNumber));
        std::memcpy(rec + 4, r->selection, sizeof r->selection);
        std::memcpy(rec + 104, r->direction, sizeof r->direction);
        rec[4 + 99] = rec[104 + 99] = 0;
        PutF32(rec + 204, r->size);
        PutU32(rec + 208, static_cast<std::uint32_t>(r->symbolSet));
        PutF32(rec + 212, r->widthFactor);
        PutF32(rec + 216, r->secondFactor);
        PutF32(rec + 220, r->pitch);
        PutU32(rec + 224, static_cast<std::uint32_t>(r->directionFlag));
        image.insert(image.end(), rec, rec + kKeptFontRecordSize);
    }
    return image;
}

bool ParseKeptFonts(std::string_view bytes, std::vector<KyoFontRecord>& records) {
    records.clear();
    if (bytes.size() % kKeptFontRecordSize != 0 || bytes.size() / kKeptFontRecordSize > kMostRecords) {
        LogF(10, "Kept-fonts file of %zu bytes is not a list of %u-byte records: not read", bytes.size(),
             kKeptFontRecordSize);
        return false;
    }
    for (std::size_t at = 0; at < bytes.size(); at += kKeptFontRecordSize) {
        const char* rec = bytes.data() + at;
        KyoFontRecord r;
        r.fontNumber = static_cast<std::int32_t>(GetU32(rec + 0));
        std::memcpy(r.selection, rec + 4, sizeof r.selection);
        std::memcpy(r.direction, rec + 104, sizeof r.direction);
        r.selection[sizeof r.selection - 1] = '\0';
        r.direction[sizeof r.direction - 1] = '\0';
        r.size = GetF32(rec + 204);
        r.symbolSet = static_cast<std::int32_t>(GetU32(rec + 208));
        r.widthFactor = GetF32(rec + 212);
        r.secondFactor = GetF32(rec + 216);
        r.pitch = GetF32(rec + 220);
        r.directionFlag = static_cast<std::int32_t>(GetU32(rec + 224));
        records.push_back(r);
    }
    return true;
}

void StoreFontsToKeepTheminMemory() {
    // An empty list is written too: DELF of the last font leaves no font to
    // come back.
    if (Kyo().cStoreFonts == 0) return;
    const std::vector<std::uint8_t> image = KeptFontsImage(Kyo().pFontList);
    const std::string name = KeptFontsFileName();
    const SharedFileLock lock(name);
    Kyo().KeptFontsFileMissing.Forget();
    ReplaceFileContent(name.c_str(), image.data(), image.size());
}

void ReadFontsToKeepTheminMemory() {
    const std::string name = KeptFontsFileName();
    // A job that keeps its fonts writes the file back with the fonts it read:
    // no other job of the printer may change it in between.
    if (Kyo().cStoreFonts == 1) HoldSharedFile(name);
    MissingFileMemo& missing = Kyo().KeptFontsFileMissing;
    if (missing.StillMissing(name)) return;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        missing.NoteMissing(name);
        return;
    }
    std::string bytes;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
        bytes.append(block, n);
        if (bytes.size() > kMostRecords * kKeptFontRecordSize) break;
    }
    std::fclose(f);
    std::vector<KyoFontRecord> records;
    if (!ParseKeptFonts(bytes, records)) return;
    // The records come first one by one, so they stand in the reverse order
    // of the file.
    for (const KyoFontRecord& r : records) {
        KyoFontRecord* record = ts_create<KyoFontRecord>();
        if (record == nullptr) {
            DebugInLogFile("MALLOC Error KYO ReadFontsToKeepTheminMemory memory", 10);
            return;
        }
        *record = r;
        DeleteOneFontID(record->fontNumber);
        record->next = Kyo().pFontList;
        Kyo().pFontList = record;
    }
}

}  // namespace qor
