// Paper source and output bin: the job's numbers mapped through the sections
// named by TRAYMAP and OUTTRAYMAP, to another number or to a replacement text
// that is fed back as job data.
#include <cstring>
#include <string>
#include <string_view>

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "pcl/escape_helpers.h"
#include "pcl/page_format.h"
#include "pcl/pcl_fields.h"
#include "pcl/sequence_edit.h"

namespace qor {

namespace {

// What a map section says about one number.
struct MapEntry {
    std::int32_t number = 0;  // above 0: the number to use
    std::string text;         // otherwise, when not empty: the replacement text
};

// A whole number above 0 (blanks around it allowed).
std::int32_t WholeNumber(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    const std::size_t last = s.find_last_not_of(' ');
    if (first == std::string_view::npos) return 0;
    const std::string_view digits = s.substr(first, last - first + 1);
    for (char ch : digits)
        if (ch < '0' || ch > '9') return 0;
    return ts_atoi(std::string(digits).c_str());
}

// Reads the key from the section that map ("file;section") names.
MapEntry LookUp(const Text510& map, const char* key) {
    MapEntry entry;
    const std::string_view spec(map);
    const std::size_t semicolon = spec.find(';');
    if (semicolon == std::string_view::npos) return entry;
    const std::string file(spec.substr(0, semicolon));
    const std::string section(spec.substr(semicolon + 1));
    char value[255];
    ReadIniStringSetting(file.c_str(), section.c_str(), key, value, sizeof value);
    if (value[0] == '\0') return entry;
    entry.number = WholeNumber(value);
    if (entry.number > 0) return entry;
    // The configuration's hex escapes are turned into bytes first, so that a
    // value from the job cannot become an escape by spelling one out; the
    // job's values then lose their escape bytes.
    ConvertFromHexToAscii(0, value);
    SubstitutionOptions options;
    options.stripEscapes = true;
    options.freeEscape = FreeEscapeSwitch() == 1 ? FreeEscapeChar() : '\0';
    ReplaceVariables(value, sizeof value, options);
    entry.text = value;
    return entry;
}

// The mapped number becomes the parameter's value.
void SetLastValue(std::int32_t n) {
    char text[16];
    PclFixedBuffer value(text);
    PclFixedWriter(value).Number(static_cast<int>(n));
    ReplaceLastValue(LastValueStart(), text);
}

// The parameter gives way to the text, which is interpreted next; the
// parameters before it are written as they stand (they have been handled
// already) and those after it continue in a new ESC & l sequence.
EscEnd PutReplacement(const std::string& text) {
    const bool ended = CollectedSequence().back() < 'a';
    EraseLastSequence(0);
    const std::string_view rest = CollectedSequence();
    if (ended) {
        AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, kKindMapReplacement);
        if (rest.empty()) {
            ClearCollection();
            return EscEnd::Done;
        }
        return EscEnd::Tail;  // the parameters before it are complete and written
    }
    if (rest.size() > 3) {
        std::string first(rest);
        first[0] = kEsc;
        char& last = first.back();
        if (last >= 'a' && last <= 'z') last = static_cast<char>(last - 32);
        WriteSequenceBytes(first);
    }
    std::string feed = text;
    feed += kEsc;
    feed += "&l";
    AddStringToReFeed(feed.data(), static_cast<std::uint32_t>(feed.size()), nullptr, 0, kKindMapReplacement);
    ClearCollection();
    return EscEnd::Done;
}

}  // namespace

EscEnd HandlePaperSource(std::uint8_t) {
    PclParseFields& p = PclParse();
    const std::int32_t value = LastValueLong();
    DebugInLogFile("Esc&lH found", 101);
    if (value > 0 && p.QorPageCommandsFollow == 0) {
        p.TrayNumber = value;
        p.MediaNameSequence.clear();
    }
    if (FormActive()) {
        p.QorPageCommandsFollow = 0;
        return DropLastParameter();
    }
    if (!PclCommands().TRAYMAP.empty() && p.TrayNumber > 0 && !CurrentBufferKindIs(kKindMapReplacement)) {
        char key[32];
        PclFixedBuffer name(key);
        PclFixedWriter(name).Raw("TRAY").Number(static_cast<long>(value));
        const MapEntry entry = LookUp(PclCommands().TRAYMAP, key);
        if (entry.number > 0) {
            if (p.QorPageCommandsFollow == 0) p.TrayNumber = entry.number;
            p.QorPageCommandsFollow = 0;
            SetLastValue(entry.number);
        } else if (!entry.text.empty()) {
            if (p.QorPageCommandsFollow == 0) p.TrayNumber = 0;
            return PutReplacement(entry.text);
        }
    }
    p.QorPageCommandsFollow = 0;
    if (CommandLanguageTakesOver(0x2)) return DropLastParameter();
    return EscEnd::Tail;
}

EscEnd HandleOutputBin(std::uint8_t) {
    PclParseFields& p = PclParse();
    const std::int32_t value = LastValueLong();
    if (CommandLanguageTakesOver(0x4) || FormActive()) {
        p.QorPageCommandsFollow = 0;
        return DropLastParameter();
    }
    if (!PclCommands().OUTTRAYMAP.empty() && value >= 0 && !CurrentBufferKindIs(kKindMapReplacement)) {
        char key[32];
        PclFixedBuffer name(key);
        PclFixedWriter(name).Raw("OUTTRAY").Number(static_cast<int>(value));
        const MapEntry entry = LookUp(PclCommands().OUTTRAYMAP, key);
        if (entry.number > 0) {
            SetLastValue(entry.number);
        } else if (!entry.text.empty()) {
            return PutReplacement(entry.text);
        }
    }
    p.QorPageCommandsFollow = 0;
    return EscEnd::Tail;
}

}  // namespace qor
