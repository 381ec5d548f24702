// Narrow state. The two state records of a cycle are made of field groups,
// one or two per subsystem, declared in the owner's own header. A subsystem
// reaches its group through the accessor that header declares (PclParse(),
// IoCommands(), ...): a reference through the slice pointer that the life
// cycle sets when it creates the records and clears when it frees them. A
// file therefore includes only the groups it uses, and a field change
// rebuilds its own subsystem, not the program.
//
// What other subsystems read or set of a group lives in a smaller group that
// the owner's group derives from (`using Shared = ...`), declared with the
// named functions that reach it in the owner's state header (io/io_state.h,
// ...). Readers include that header only, so a change to a field nobody else
// uses rebuilds the owner alone; the owner itself keeps using its accessor.
#pragma once

namespace qor {

template <typename Fields>
struct StateSlice {
    static inline Fields* fields = nullptr;
};

template <typename Group>
concept HasSharedPart = requires { typename Group::Shared; };

template <typename Group>
void AttachSlice(Group* group) {
    StateSlice<Group>::fields = group;
    if constexpr (HasSharedPart<Group>) StateSlice<typename Group::Shared>::fields = group;
}

template <typename Group>
void DetachSlice() {
    StateSlice<Group>::fields = nullptr;
    if constexpr (HasSharedPart<Group>) StateSlice<typename Group::Shared>::fields = nullptr;
}

// A record joined from field groups (job/state_records.h).
template <typename... Groups>
struct JoinedRecord : Groups... {
    void AttachSlices() { (AttachSlice(static_cast<Groups*>(this)), ...); }
    static void DetachSlices() { (DetachSlice<Groups>(), ...); }
};

}  // namespace qor
