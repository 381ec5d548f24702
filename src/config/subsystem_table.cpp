#include "config/subsystem_table.h"

#include <array>
#include <cstddef>
#include <vector>

#include "base/text_helpers.h"
#include "config/config_state.h"

namespace qor {

namespace {

constexpr std::size_t kKeyPlaces = static_cast<std::size_t>(KeyPlace::kOverwriteInOutFile) + 1;

// The registered table, and its key readers grouped by place, each group in
// table order (those of place p from at[p] to at[p + 1]): a section is read
// place by place, and each place walked the whole table for its few readers.
// Made with one allocation: a process registers its table once, a job
// without a configuration reads no section.
struct Table {
    std::span<const SubsystemRow> rows;
    std::vector<const KeyReader*> readers;
    std::array<std::size_t, kKeyPlaces + 1> at{};
};
Table g_table;

}  // namespace

void RegisterSubsystemTable(std::span<const SubsystemRow> rows) {
    g_table.rows = rows;
    std::array<std::size_t, kKeyPlaces + 1>& at = g_table.at;
    at.fill(0);
    for (const SubsystemRow& row : rows)
        for (const KeyReader& reader : row.keys) ++at.at(static_cast<std::size_t>(reader.place) + 1);
    for (std::size_t p = 1; p < at.size(); ++p) at[p] += at[p - 1];
    g_table.readers.assign(at.back(), nullptr);
    std::array<std::size_t, kKeyPlaces + 1> next = at;
    for (const SubsystemRow& row : rows)
        for (const KeyReader& reader : row.keys)
            g_table.readers[next[static_cast<std::size_t>(reader.place)]++] = &reader;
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
    const auto p = static_cast<std::size_t>(place);
    // By index: a reader never registers the table, but if one did the walk
    // would still stay within the list.
    for (std::size_t i = g_table.at.at(p); i < g_table.at.at(p + 1) && i < g_table.readers.size(); ++i)
        g_table.readers[i]->read(section);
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
