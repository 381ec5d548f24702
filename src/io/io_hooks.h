// The calls of input and output into the floors above it. The job floor
// registers them at the start of every cycle (job/floor_hooks.cpp); a hook not
// registered does nothing and answers as a subsystem that is not there would
// (no page commands are added, an output search passes every byte).
#pragma once

#include <cstdint>
#include <string>

#include "io/search_stage_output.h"

namespace qor {

struct IoHooks {
    // The output searches over a block written as job output; its new length.
    std::uint32_t (*outputSearch)(std::uint8_t* block, std::uint32_t length) = nullptr;
    // The command language: a copy count from a dBase record; the page
    // commands of a mode (QOR_AddPrintCommands); the pages of the EB and EE
    // elements around a split.
    void (*changeCopyFactor)(std::int32_t n) = nullptr;
    std::int32_t (*addPrintCommands)(std::int32_t mode, std::int32_t flag, std::int32_t flag2,
                                     std::uint8_t splitResult) = nullptr;
    void (*beginEndAddedPages)(const char* element) = nullptr;
    // The PCL filter: the set-up that a new part of a split output begins
    // with (with jobHead the job's set-up head first, then page settings,
    // colours, fonts, HP-GL/2 state); its page state when
    // the program's own PJL job frame begins or ends a job, and when the page
    // order adds an empty page.
    void (*appendNewPartSetup)(std::string& out, bool jobHead) = nullptr;
    void (*pageStateAtJobFrame)() = nullptr;
    void (*pageEmptied)() = nullptr;
    // The road's input search stage: its searches over a file read onto the
    // refeed chain (the chain's new head), and the bytes it holds in front of
    // the unread input, which a new input port copies.
    DataBuffer* (*searchFileChain)(DataBuffer* chain) = nullptr;
    BytesInFront (*searchStageInFront)() = nullptr;
};

// The hooks registered last.
inline IoHooks g_ioHooks;
inline void SetIoHooks(const IoHooks& hooks) { g_ioHooks = hooks; }
inline const IoHooks& IoUp() { return g_ioHooks; }

// The calls, each doing what an absent subsystem would while its hook is not
// registered.
inline std::uint32_t OutputSearch(std::uint8_t* block, std::uint32_t length) {
    return IoUp().outputSearch != nullptr ? IoUp().outputSearch(block, length) : length;
}
inline void ChangeCopyFactor(std::int32_t n) {
    if (IoUp().changeCopyFactor != nullptr) IoUp().changeCopyFactor(n);
}
inline std::int32_t AddPrintCommands(std::int32_t mode, std::int32_t flag, std::int32_t flag2,
                                     std::uint8_t splitResult) {
    return IoUp().addPrintCommands != nullptr ? IoUp().addPrintCommands(mode, flag, flag2, splitResult) : 0;
}
inline void BeginEndAddedPages(const char* element) {
    if (IoUp().beginEndAddedPages != nullptr) IoUp().beginEndAddedPages(element);
}
inline void NewPartSetup(std::string& out, bool jobHead) {
    if (IoUp().appendNewPartSetup != nullptr) IoUp().appendNewPartSetup(out, jobHead);
}
inline void PageStateAtJobFrame() {
    if (IoUp().pageStateAtJobFrame != nullptr) IoUp().pageStateAtJobFrame();
}
inline void PageEmptied() {
    if (IoUp().pageEmptied != nullptr) IoUp().pageEmptied();
}
inline DataBuffer* SearchFileChain(DataBuffer* chain) {
    return IoUp().searchFileChain != nullptr ? IoUp().searchFileChain(chain) : chain;
}
inline BytesInFront SearchStageInFront() {
    return IoUp().searchStageInFront != nullptr ? IoUp().searchStageInFront() : BytesInFront{};
}

}  // namespace qor
