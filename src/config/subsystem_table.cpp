#include "config/subsystem_table.h"

#include <array>
#include <vector>

#include "base/text_helpers.h"
#include "config/config_state.h"

namespace qor {

namespace {
std::span<const SubsystemRow> g_rows;
// The rows with a data reader and a switch, in table order: the front end
// walks them for every block an emulation hands on, a few bytes at a time.
std::vector<const SubsystemRow*> g_readers;
bool g_firstInChain = true;
}  // namespace

void RegisterSubsystemTable(std::span<const SubsystemRow> rows) {
    g_rows = rows;
    g_readers.clear();
    for (const SubsystemRow& row : rows)
        if (row.GetNext != nullptr && row.SwitchedOn != nullptr) g_readers.push_back(&row);
}

void RunSubsystemInits() {
    for (const SubsystemRow& row : g_rows)
        if (row.Init != nullptr) row.Init();
}

void RunSubsystemExits(ExitMoment moment) {
    for (const SubsystemRow& row : g_rows) {
        if (row.Exit == nullptr || row.exitMoment != moment) continue;
        if (moment == ExitMoment::kEndWhenSwitchedOn && (row.SwitchedOn == nullptr || !row.SwitchedOn())) continue;
        row.Exit();
    }
}

void RunSubsystemReleases() {
    for (const SubsystemRow& row : g_rows)
        if (row.Release != nullptr) row.Release();
}

bool RunEmulationReaders(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& length, bool holding) {
    bool ran = false;
    // A later reader that used what it was given without handing anything on
    // (a command with no output, a command cut by the buffer's end) returns
    // 0; as 0 means the end of the input, the pass is run again from the
    // first reader, which reads on. Only the first reader's 0 ends the input.
    for (bool again = true; again;) {
        again = false;
        ran = false;
        length = 0;
        for (const SubsystemRow* row : g_readers) {
            if (!row->SwitchedOn()) continue;
            if (holding && !row->readsWhileRestartPending && RestartRequested() != 0) continue;
            g_firstInChain = !ran;
            const std::uint32_t given = length;
            const std::uint32_t n = row->GetNext(buffer, capacity, length);
            // A reader never reports more than the buffer holds.
            length = n <= capacity ? n : capacity;
            if (ran && given > 0 && length == 0) {
                again = true;
                break;
            }
            ran = true;
        }
    }
    g_firstInChain = true;
    return ran;
}

bool EmulationReadersOn() {
    // Asked for every block a reader hands on: the row found on last time
    // is asked first, as it is usually on still.
    static std::size_t lastOn = 0;
    // Only the registration changes the list: no switch test reloads it.
    const SubsystemRow* const* const readers = g_readers.data();
    const std::size_t count = g_readers.size();
    if (lastOn < count && readers[lastOn]->SwitchedOn()) return true;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == lastOn || !readers[i]->SwitchedOn()) continue;
        lastOn = i;
        return true;
    }
    return false;
}

bool EmulationReaderIsFirstInChain() { return g_firstInChain; }

bool SingleEmulationReaderOn() {
    // Asked for every command an emulation converts. Each of the first eight
    // rows' switches (the table has seven readers) is asked from a call of its
    // own, which the processor predicts; one call that asks a different
    // switch each time is mispredicted nearly every time.
    constexpr std::size_t kUnrolled = 8;
    const SubsystemRow* const* const readers = g_readers.data();
    const std::size_t count = g_readers.size();
    std::size_t on = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kUnrolled; ++i)
        if (i < count && readers[i]->SwitchedOn() && ++on > 1) return false;
    for (std::size_t i = kUnrolled; i < count; ++i)
        if (readers[i]->SwitchedOn() && ++on > 1) return false;
    return on == 1;
}

bool HoldsEmulationBlockStart(std::string_view block) {
    for (const SubsystemRow& row : g_rows) {
        if (row.BlockStart == nullptr) continue;
        std::array<char, kBlockStartSize> mark{};
        const std::size_t n = row.BlockStart(mark);
        if (n > 0 && n <= mark.size() && block.find(std::string_view(mark.data(), n)) != std::string_view::npos)
            return true;
    }
    return false;
}

void TurnOffAllEmulations() {
    for (const SubsystemRow& row : g_rows)
        if (row.SwitchOff != nullptr) row.SwitchOff();
}

void ReadKeysAtPlace(KeyPlace place, const char* section) {
    for (const SubsystemRow& row : g_rows)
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
    for (const SubsystemRow& row : g_rows)
        for (const SectionKeyNames& list : row.keyNames) {
            if (!counts(list)) continue;
            for (std::string_view name : list.names)
                if (NameMatches(name, key)) return true;
        }
    return false;
}

}  // namespace

bool SectionOfFixedName(std::string_view section) {
    for (const SubsystemRow& row : g_rows)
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
