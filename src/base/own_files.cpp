#include "base/own_files.h"

#include <string>
#include <vector>

#include "base/file_helpers.h"

namespace qor {

namespace {

// A handful at most: a job counter and a variables file or two.
std::vector<std::string> g_ownFiles;

}  // namespace

void NoteOwnFile(std::string_view path) {
    if (path.empty()) return;
    for (const std::string& noted : g_ownFiles)
        if (noted == path) return;
    g_ownFiles.emplace_back(path);
}

bool IsNotedOwnFile(std::string_view path) {
    const std::string name(path);
    for (const std::string& noted : g_ownFiles)
        if (NameTheSameFile(name, noted)) return true;
    return false;
}

}  // namespace qor
