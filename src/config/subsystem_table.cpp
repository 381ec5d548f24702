#include "config/subsystem_table.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/text_helpers.h"
#include "config/config_state.h"

namespace qor {

namespace {

constexpr std::size_t kPlaceCount = static_cast<std::size_t>(KeyPlace::kOverwriteInOutFile) + 1;
// More readers than the table has; a table of more is walked row by row.
constexpr std::size_t kMostReaders = 128;

// The rows, and their key readers in the order of their places (the table's
// order within a place): a section's reading asks every place in turn, and
// walking every reader of every row for each place cost more than the readers
// that find nothing. The readers are sorted at the first reading after a
// registration (every cycle registers the table; most read no section).
struct RegisteredTable {
    std::span<const SubsystemRow> rows;
    std::array<void (*)(const char*), kMostReaders> readers{};
    // The readers of place p are those from firstAt[p] to firstAt[p + 1].
    std::array<std::uint16_t, kPlaceCount + 1> firstAt{};
    bool sorted = false;
    std::uint64_t sortedGeneration = 0;
};
RegisteredTable g_table;

// Whether the readers of the table registered last are sorted by place.
bool ReadersSorted() {
    RegisteredTable& t = g_table;
    if (t.sortedGeneration == g_subsystemTableGeneration) return t.sorted;
    t.sortedGeneration = g_subsystemTableGeneration;
    t.firstAt.fill(0);
    std::size_t count = 0;
    for (const SubsystemRow& row : t.rows)
        for (const KeyReader& reader : row.keys)
            if (static_cast<std::size_t>(reader.place) < kPlaceCount) {
                ++t.firstAt[static_cast<std::size_t>(reader.place) + 1];
                ++count;
            }
    t.sorted = count <= kMostReaders;
    if (!t.sorted) return false;
    for (std::size_t p = 1; p <= kPlaceCount; ++p)
        t.firstAt[p] = static_cast<std::uint16_t>(t.firstAt[p] + t.firstAt[p - 1]);
    std::array<std::uint16_t, kPlaceCount> next{};
    std::copy(t.firstAt.begin(), t.firstAt.end() - 1, next.begin());
    for (const SubsystemRow& row : t.rows)
        for (const KeyReader& reader : row.keys)
            if (static_cast<std::size_t>(reader.place) < kPlaceCount)
                t.readers[next[static_cast<std::size_t>(reader.place)]++] = reader.read;
    return true;
}

}  // namespace

void RegisterSubsystemTable(std::span<const SubsystemRow> rows) {
    g_table.rows = rows;
    ++g_subsystemTableGeneration;
}

std::span<const SubsystemRow> RegisteredSubsystemRows() { return g_table.rows; }

void RunSubsystemInits() {
    for (const SubsystemRow& row : g_table.rows)
        if (row.Init != nullptr) row.Init();
}

void RunSubsystemExits(ExitMoment moment) {
    for (const SubsystemRow& row : g_table.rows) {
        if (row.Exit == nullptr || row.exitMoment != moment) continue;
        if (moment == ExitMoment::kEndWhenSwitchedOn && (row.SwitchedOn == nullptr || !row.SwitchedOn())) continue;
        row.Exit();
    }
}

void RunSubsystemReleases() {
    for (const SubsystemRow& row : g_table.rows)
        if (row.Release != nullptr) row.Release();
}

bool HoldsEmulationBlockStart(std::string_view block) {
    for (const SubsystemRow& row : g_table.rows) {
        if (row.BlockStart == nullptr) continue;
        std::array<char, kBlockStartSize> mark{};
        const std::size_t n = row.BlockStart(mark);
        if (n > 0 && n <= mark.size() && block.find(std::string_view(mark.data(), n)) != std::string_view::npos)
            return true;
    }
    return false;
}

void TurnOffAllEmulations() {
    for (const SubsystemRow& row : g_table.rows)
        if (row.SwitchOff != nullptr) row.SwitchOff();
}

void ReadKeysAtPlace(KeyPlace place, const char* section) {
    const auto at = static_cast<std::size_t>(place);
    if (at < kPlaceCount && ReadersSorted()) {
        // The bounds read again at each step: a reader that registers another
        // table leaves no walk beyond the readers.
        for (std::size_t i = g_table.firstAt[at]; i < g_table.firstAt[at + 1]; ++i) g_table.readers[i](section);
        return;
    }
    for (const SubsystemRow& row : g_table.rows)
        for (const KeyReader& reader : row.keys)
            if (reader.place == place) reader.read(section);
}

namespace {

bool NameMatches(std::string_view name, std::string_view key) {
    if (!name.empty() && name.back() == '*') return StartsNoCase(key, name.substr(0, name.size() - 1));
    return EqualNoCase(name, key);
}

// Whether a list of the table names the key, looking only at the lists for
// which `counts` holds.
template <typename Counts>
bool NamedInTable(std::string_view key, Counts counts) {
    for (const SubsystemRow& row : g_table.rows)
        for (const SectionKeyNames& list : row.keyNames) {
            if (!counts(list)) continue;
            for (std::string_view name : list.names)
                if (NameMatches(name, key)) return true;
        }
    return false;
}

}  // namespace

bool SectionOfFixedName(std::string_view section) {
    for (const SubsystemRow& row : g_table.rows)
        for (const SectionKeyNames& list : row.keyNames)
            if (list.section != nullptr && EqualNoCase(list.section, section)) return true;
    return false;
}

bool KeyTakenFromSection(std::string_view section, std::string_view key) {
    return NamedInTable(key, [section](const SectionKeyNames& list) {
        return list.section == nullptr || EqualNoCase(list.section, section);
    });
}

bool KnownConfigurationKey(std::string_view key) {
    return NamedInTable(key, [](const SectionKeyNames&) { return true; });
}

}  // namespace qor
