// The floors of the source tree (docs/ARCHITECTURE.md): a file never includes
// a header of a higher floor. A lower floor that must call up does so through
// a hook that the higher floor registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Folder of src/ and its floor, from the bottom up.
const std::map<std::string, int> kFloorOfFolder = {
    {"base", 0},
    {"config", 1},
    {"io", 2},
    {"pcl", 3}, {"barcode", 3}, {"triggers", 3}, {"prescribe", 3}, {"emulations", 3},
    {"road", 3},
    {"job", 4},
    {"", 4},  // main.cpp
};

fs::path SourceDir() { return fs::path(QOR_SOURCE_DIR) / "src"; }

std::string FolderOf(const fs::path& relative) {
    return relative.has_parent_path() ? relative.begin()->string() : std::string();
}

struct Include {
    std::string file;  // relative to src/
    int line = 0;
    std::string target;
};

// The quoted name of a line '#include "name"' (blanks allowed around '#'), or
// nothing.
std::string QuotedInclude(std::string_view line) {
    auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skipBlanks();
    if (line.empty() || line.front() != '#') return {};
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include")) return {};
    line.remove_prefix(7);
    skipBlanks();
    if (line.empty() || line.front() != '"') return {};
    line.remove_prefix(1);
    const std::size_t end = line.find('"');
    return end == std::string_view::npos || end == 0 ? std::string() : std::string(line.substr(0, end));
}

std::vector<Include> ProjectIncludes() {
    std::vector<Include> all;
    for (const auto& entry : fs::recursive_directory_iterator(SourceDir())) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            if (std::string target = QuotedInclude(text); !target.empty())
                all.push_back({fs::relative(entry.path(), SourceDir()).generic_string(), n, std::move(target)});
        }
    }
    return all;
}

TEST(Floors, EveryFolderOfTheSourceTreeHasAFloor) {
    for (const auto& entry : fs::directory_iterator(SourceDir())) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(kFloorOfFolder.count(name) == 1) << "src/" << name << " is on no floor";
    }
}

TEST(Floors, NoFileIncludesAHeaderOfAHigherFloor) {
    const std::vector<Include> includes = ProjectIncludes();
    ASSERT_FALSE(includes.empty());
    for (const Include& inc : includes) {
        const auto from = kFloorOfFolder.find(FolderOf(inc.file));
        const auto to = kFloorOfFolder.find(FolderOf(inc.target));
        ASSERT_NE(from, kFloorOfFolder.end()) << inc.file;
        ASSERT_NE(to, kFloorOfFolder.end()) << inc.file << ":" << inc.line << " includes " << inc.target;
        EXPECT_LE(to->second, from->second)
            << "src/" << inc.file << ":" << inc.line << " includes " << inc.target << " (floor " << to->second
            << " above floor " << from->second << ")";
    }
}

// A subsystem reads another one's state through the named functions of the
// owner's state or services header, never by including the owner's field
// group, so that a change to a field rebuilds the owner and not the program.
// The job floor joins the records and may see every group; the base floor's
// group holds only fields that every floor reads (through named functions).
TEST(Floors, NoSubsystemIncludesAnothersFieldGroup) {
    for (const Include& inc : ProjectIncludes()) {
        const std::string from = FolderOf(inc.file);
        if (!inc.target.ends_with("_fields.h")) continue;
        const std::string owner = FolderOf(inc.target);
        if (kFloorOfFolder.at(from) == 4 || owner == "base") continue;
        EXPECT_EQ(owner, from) << "src/" << inc.file << ":" << inc.line << " includes " << inc.target;
    }
}

// Pieces of one floor that call each other one way: the caller includes the
// callee, never the other way round (what both need sits with the callee).
TEST(Floors, OneWayPiecesDoNotIncludeTheirCallers) {
    struct OneWay {
        std::string_view from;    // a folder ("pcl/") or a file without extension
        std::string_view target;  // a header or a folder
    };
    constexpr OneWay kOneWay[] = {
        {"pcl/", "triggers/"},  // the filter declares what it calls of the command language
        {"barcode/", "pcl/"},   // the engine declares what it reads of the filter
        {"triggers/search_queue", "triggers/input_search.h"},
        {"triggers/search_queue", "triggers/search_actions.h"},
        {"triggers/search_queue", "triggers/trigger_engine.h"},
        {"triggers/search_actions", "triggers/input_search.h"},
        {"triggers/trigger_rules", "triggers/input_search.h"},
        {"triggers/trigger_rules", "triggers/search_actions.h"},
    };
    for (const Include& inc : ProjectIncludes()) {
        for (const OneWay& rule : kOneWay) {
            const bool fromMatches = rule.from.ends_with('/')
                                         ? inc.file.starts_with(rule.from)
                                         : inc.file == std::string(rule.from) + ".cpp" ||
                                               inc.file == std::string(rule.from) + ".h";
            const bool targetMatches =
                rule.target.ends_with('/') ? inc.target.starts_with(rule.target) : inc.target == rule.target;
            EXPECT_FALSE(fromMatches && targetMatches)
                << "src/" << inc.file << ":" << inc.line << " includes " << inc.target;
        }
    }
}

}  // namespace
