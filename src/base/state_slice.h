// Narrow state. The two state records of a cycle are made of field groups,
// one or two per subsystem, declared in the owner's own header. A subsystem
// reaches its group through the accessor that header declares (PclParse(),
// IoCommands(), ...): a reference through the slice pointer that the life
// cycle sets when it creates the records and clears when it frees them. A
// file therefore includes only the groups it uses, and a field change
// rebuilds its own subsystem, not the program.
#pragma once

namespace qor {

template <typename Fields>
struct StateSlice {
    static inline Fields* fields = nullptr;
};

// A record joined from field groups (job/state_records.h).
template <typename... Groups>
struct JoinedRecord : Groups... {
    void AttachSlices() { ((StateSlice<Groups>::fields = static_cast<Groups*>(this)), ...); }
    static void DetachSlices() { ((StateSlice<Groups>::fields = nullptr), ...); }
};

}  // namespace qor
