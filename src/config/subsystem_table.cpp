#include "config/subsystem_table.h"

namespace qor {

namespace {
std::span<const SubsystemRow> g_rows;
}  // namespace

void RegisterSubsystemTable(std::span<const SubsystemRow> rows) { g_rows = rows; }

std::span<const SubsystemRow> SubsystemTable() { return g_rows; }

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

void TurnOffAllEmulations() {
    for (const SubsystemRow& row : g_rows)
        if (row.SwitchOff != nullptr) row.SwitchOff();
}

void ReadKeysAtPlace(KeyPlace place, const char* section) {
    for (const SubsystemRow& row : g_rows)
        for (const KeyReader& reader : row.keys)
            if (reader.place == place) reader.read(section);
}

}  // namespace qor
