// The include analysis: which steps of the pre-parse pass the configuration
// needs. It reads the configuration file in use and, recursively, every file
// that one of its sections names with INIFILE, and looks which keys stand
// anywhere in them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/state_slice.h"

namespace qor {

// One configuration file of the include tree. A file named by several files
// has one node, reached from each.
struct InianalyzeNode {
    InianalyzeNode* Children[20] = {};
    std::int32_t ChildCount = 0;
    std::uint32_t Id = 0;       // numbered from 0 in the order the nodes are made
    char FileName[510] = {};    // as the INIFILE value names it, variables replaced
};

constexpr std::uint32_t kInianalyzeMaxChildren = 20;
constexpr std::uint32_t kInianalyzeMaxNodes = 100;  // files read at most

// The analysis under way, from inianalyze_init to inianalyze_exit. The life
// cycle makes it with the cycle's records and keeps it until the next
// cycle's are made.
struct IncludeAnalysisState {
    InianalyzeNode* root = nullptr;
    bool unavailable = true;
    std::uint8_t* visited = nullptr;  // kInianalyzeMaxNodes flags
    std::uint8_t* searched = nullptr;
    std::uint32_t nextId = 0;
    // Every node made, so that a file reached from several files (or from a
    // file it names itself) is freed once.
    std::vector<InianalyzeNode*> nodes;
};

// Prepares the visited and searched sets; the analysis is unavailable (need
// mask 1) when they cannot be had.
void inianalyze_init();
// Builds the include tree from the file.
void inianalyze_build(const char* file);
// The need mask: 1 data searched, 2 texts inserted on a previous page or at
// the top of a page, 4 soft fonts converted or removed.
std::uint8_t inianalyze_get_needs();
// Frees the tree and the sets.
void inianalyze_exit();

// The steps (exposed for the tests).
void inianalyze_read_includes(InianalyzeNode* node);
void inianalyze_collect_needs(InianalyzeNode* node, std::uint8_t* mask);
bool inianalyze_has_key(const char* file, const char* key);
bool inianalyze_key_is_off(const char* file, const char* key);
InianalyzeNode* inianalyze_add_child(InianalyzeNode* node, const char* file);
InianalyzeNode* inianalyze_find_node(InianalyzeNode* node, const char* file);
InianalyzeNode* inianalyze_new_node();
void inianalyze_free_tree(InianalyzeNode* node);
void inianalyze_mark_visited(const InianalyzeNode* node);
bool inianalyze_is_visited(const InianalyzeNode* node);
void inianalyze_clear_visited();
void inianalyze_mark_searched(const InianalyzeNode* node);
bool inianalyze_is_searched(const InianalyzeNode* node);
void inianalyze_clear_searched();
// The root of the tree built last (null when none).
InianalyzeNode* inianalyze_root();

}  // namespace qor
