/*
 * Builds a graph of configuration files linked by their INIFILE values and reduces it to a bit
 * mask of needed pre-parse steps. The calls run in the order inianalyze_init, inianalyze_build,
 * inianalyze_get_needs, inianalyze_exit, and all share the one state record. Files may name each
 * other in circles, so both recursive walks, reading and collecting, rely on the visited flags and
 * clear them before they start. The searched flags do the same for the lookup by name that keeps
 * one node per file.
 */
#include "pcl/include_analysis.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "config/variables.h"

namespace qor {

namespace {

// Equals the size of InianalyzeNode::FileName, so a name expanded in a buffer of this size fits
// when it is copied into a node.
constexpr std::uint32_t kValueSize = 510;
constexpr std::uint32_t kMaxIncludeSections = 20;

IncludeAnalysisState& Analysis() { return *StateSlice<IncludeAnalysisState>::fields; }

// The Id is the index into both flag arrays, so a node with Id 100 or above has no flag and must
// not touch them.
bool Counted(const InianalyzeNode* node) { return node != nullptr && node->Id < kInianalyzeMaxNodes; }

// The results of a request that GetIniSetting begins and GetNextSetting goes on
// with, at most limit of them.
std::vector<std::string> AllResults(const char* file, const char* section, const char* key, std::uint32_t limit) {
    // Blank follow-up results are skipped and do not count towards the limit, while a blank first
    // result ends the request with an empty list.
    std::vector<std::string> results;
    char value[kValueSize] = {};
    GetIniSetting(0, file, section, key, value, sizeof value);
    if (value[0] == '\0') return results;
    results.emplace_back(value);
    while (results.size() < limit && GetNextSetting(value, sizeof value) != 0) {
        if (value[0] != '\0') results.emplace_back(value);
    }
    return results;
}

}  // namespace

InianalyzeNode* inianalyze_root() { return Analysis().root; }

void inianalyze_init() {
    // Set before the allocations, so that either early return leaves the analysis unavailable;
    // only the last line of the function lifts it.
    Analysis().unavailable = true;
    Analysis().nextId = 0;
    ts_free(Analysis().visited);
    ts_free(Analysis().searched);
    Analysis().visited = static_cast<std::uint8_t*>(ts_malloc(kInianalyzeMaxNodes));
    Analysis().searched = nullptr;
    if (Analysis().visited == nullptr) return;
    Analysis().searched = static_cast<std::uint8_t*>(ts_malloc(kInianalyzeMaxNodes));
    if (Analysis().searched == nullptr) {
        ts_free(Analysis().visited);
        Analysis().visited = nullptr;
        return;
    }
    std::memset(Analysis().visited, 0, kInianalyzeMaxNodes);
    std::memset(Analysis().searched, 0, kInianalyzeMaxNodes);
    Analysis().unavailable = false;
}

InianalyzeNode* inianalyze_new_node() {
    auto* node = ts_create<InianalyzeNode>();
    if (node == nullptr) return nullptr;
    node->Id = Analysis().nextId++;
    // The list owns the node from here on; Children pointers never free anything.
    Analysis().nodes.push_back(node);
    return node;
}

void inianalyze_build(const char* file) {
    if (Analysis().unavailable || file == nullptr) return;
    InianalyzeNode* root = inianalyze_new_node();
    if (root == nullptr) return;
    strcpy_s(root->FileName, sizeof root->FileName, file);
    Analysis().root = root;
    inianalyze_clear_visited();
    inianalyze_read_includes(root);
}

void inianalyze_read_includes(InianalyzeNode* node) {
    if (node == nullptr || node->FileName[0] == '\0') return;
    const std::string file = node->FileName;
    // The section names are collected completely before the loop, because each pass begins a
    // request of its own and GetNextSetting has no argument to tell two requests apart.
    const std::vector<std::string> sections = AllResults(file.c_str(), nullptr, "INIFILE", kMaxIncludeSections);
    for (const std::string& section : sections) {
        for (std::string value : AllResults(file.c_str(), section.c_str(), "INIFILE", UINT32_MAX)) {
            char name[kValueSize] = {};
            strcpy_s(name, sizeof name, value.c_str());
            ReplaceVariablesInFileName(name, sizeof name);
            if (name[0] != '\0') inianalyze_add_child(node, name);
        }
    }
    // Marked before the descent, so a file that names itself or one of its includers is not read
    // again. Children are attached first and read afterwards, which lets the lookup find siblings
    // already named.
    inianalyze_mark_visited(node);
    for (std::int32_t i = 0; i < node->ChildCount; ++i) {
        InianalyzeNode* child = node->Children[i];
        if (!inianalyze_is_visited(child)) inianalyze_read_includes(child);
    }
}

// Links the file under the node, reusing the node of a file already in the tree. Returns null when
// memory runs out or the node already has 20 children. A file named twice by the same node takes
// two of those places.
InianalyzeNode* inianalyze_add_child(InianalyzeNode* node, const char* file) {
    if (node == nullptr || file == nullptr) return nullptr;
    inianalyze_clear_searched();
    InianalyzeNode* child = inianalyze_find_node(Analysis().root, file);
    const bool made = child == nullptr;
    if (made) {
        child = inianalyze_new_node();
        if (child == nullptr) return nullptr;
        strcpy_s(child->FileName, sizeof child->FileName, file);
    }
    if (node->ChildCount >= static_cast<std::int32_t>(kInianalyzeMaxChildren)) {
        if (made) {
            // The new node is still the last entry in the list, so pop_back removes exactly this
            // one; a reused node stays, as others point to it. The Id is not given back.
            Analysis().nodes.pop_back();
            ts_destroy(child);
        }
        return nullptr;
    }
    node->Children[node->ChildCount++] = child;
    return child;
}

// Compares the node and its direct children before descending, ignoring case. The caller clears
// the searched flags first, otherwise branches walked by an earlier lookup would be skipped.
InianalyzeNode* inianalyze_find_node(InianalyzeNode* node, const char* file) {
    if (node == nullptr || file == nullptr) return nullptr;
    if (EqualNoCase(node->FileName, file)) return node;
    for (std::int32_t i = 0; i < node->ChildCount; ++i)
        if (EqualNoCase(node->Children[i]->FileName, file)) return node->Children[i];
    for (std::int32_t i = 0; i < node->ChildCount; ++i) {
        InianalyzeNode* child = node->Children[i];
        // Nodes without a flag count as searched and are not descended into, but their names were
        // already compared in the loop above.
        if (inianalyze_is_searched(child)) continue;
        inianalyze_mark_searched(child);
        if (InianalyzeNode* found = inianalyze_find_node(child, file)) return found;
    }
    return nullptr;
}

bool inianalyze_has_key(const char* file, const char* key) {
    char section[kValueSize] = {};
    GetIniSetting(0, file, nullptr, key, section, sizeof section);
    return section[0] != '\0';
}

// With no section given, GetIniSetting delivers the section that holds the key, and the second
// call reads the value there. A missing key is not off, and any value beginning with OFF in either
// case is.
bool inianalyze_key_is_off(const char* file, const char* key) {
    char section[kValueSize] = {};
    GetIniSetting(0, file, nullptr, key, section, sizeof section);
    if (section[0] == '\0') return false;
    char value[kValueSize] = {};
    GetIniSetting(0, file, section, key, value, sizeof value);
    return StartsNoCase(value, "OFF");
}

void inianalyze_collect_needs(InianalyzeNode* node, std::uint8_t* mask) {
    if (node == nullptr || mask == nullptr) return;
    const char* file = node->FileName;
    if ((*mask & 1) == 0) {
        // A file that lacks the switch also sets this bit. It stays clear only if every file
        // visited turns the switch off and holds none of the four search and trigger keys.
        if (!inianalyze_key_is_off(file, "QOR_SEARCHCOMMANDINDATASTREAM") ||
            inianalyze_has_key(file, "SEARCH_WINDOWS_NEW") || inianalyze_has_key(file, "SEARCH_TEXT_NEW") ||
            inianalyze_has_key(file, "TRIGGER_WINDOWS_NEW") || inianalyze_has_key(file, "TRIGGER_TEXT_NEW"))
            *mask |= 1;
    }
    if ((*mask & 2) == 0) {
        if (inianalyze_has_key(file, "INSERTONPREVIOUSPAGE") || inianalyze_has_key(file, "INSERTONTOPOFPAGE"))
            *mask |= 2;
    }
    if ((*mask & 4) == 0) {
        if (inianalyze_has_key(file, "CONVERTSOFTFONT2ISO") || inianalyze_has_key(file, "REMOVEDOWNLOADFONT"))
            *mask |= 4;
    }
    inianalyze_mark_visited(node);
    // Bits already set are not tested again, and the walk stops once all three are there: with
    // mask 5 only the insert keys are still looked up, and finding one gives 7.
    for (std::int32_t i = 0; i < node->ChildCount && *mask != 7; ++i) {
        InianalyzeNode* child = node->Children[i];
        if (!inianalyze_is_visited(child)) inianalyze_collect_needs(child, mask);
    }
}

std::uint8_t inianalyze_get_needs() {
    // Without the flag sets no tree is built, so data searching is assumed to be needed.
    if (Analysis().unavailable) return 1;
    inianalyze_clear_visited();
    std::uint8_t mask = 0;
    inianalyze_collect_needs(Analysis().root, &mask);
    return mask;
}

// Goes through the list of nodes instead of the tree, since a shared or circular child would
// otherwise be destroyed twice. The argument is therefore not used.
void inianalyze_free_tree(InianalyzeNode* /*node*/) {
    for (InianalyzeNode* n : Analysis().nodes) ts_destroy(n);
    Analysis().nodes.clear();
    Analysis().root = nullptr;
}

void inianalyze_exit() {
    inianalyze_free_tree(Analysis().root);
    ts_free(Analysis().visited);
    ts_free(Analysis().searched);
    Analysis().visited = nullptr;
    Analysis().searched = nullptr;
    Analysis().nodes.shrink_to_fit();
}

void inianalyze_mark_visited(const InianalyzeNode* node) {
    if (Counted(node) && Analysis().visited != nullptr) Analysis().visited[node->Id] = 1;
}

bool inianalyze_is_visited(const InianalyzeNode* node) {
    // Answering true for a node without a flag is what ends the recursion: the node with Id 100 is
    // linked to its parent but neither read nor asked for its keys.
    if (!Counted(node) || Analysis().visited == nullptr) return true;
    return Analysis().visited[node->Id] != 0;
}

void inianalyze_clear_visited() {
    if (Analysis().visited != nullptr) std::memset(Analysis().visited, 0, kInianalyzeMaxNodes);
}

void inianalyze_mark_searched(const InianalyzeNode* node) {
    if (Counted(node) && Analysis().searched != nullptr) Analysis().searched[node->Id] = 1;
}

bool inianalyze_is_searched(const InianalyzeNode* node) {
    if (!Counted(node) || Analysis().searched == nullptr) return true;
    return Analysis().searched[node->Id] != 0;
}

void inianalyze_clear_searched() {
    if (Analysis().searched != nullptr) std::memset(Analysis().searched, 0, kInianalyzeMaxNodes);
}

}  // namespace qor
