// The FRPO settings of the job under way, over the settings file: the state
// of one cycle, kept outside the records as it is no part of what the memory
// ceiling counts. The end of the PRESCRIBE state stores it into the file and
// empties it (StoreFrpoSettings); the life cycle makes it anew with the
// cycle's records, so nothing of one cycle reaches the next.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/state_slice.h"
#include "config/ini_handler.h"

namespace qor {

// The settings as the job sees them: the file with the job's own settings
// over it. FRPO does not write the file at once (a job of many settings would
// rewrite it, synced, for each): its settings stand in front of the file's
// lines until the job ends, when StoreFrpoSettings writes them into the file
// as it then stands, as the changes one after the other would have left it.
struct FrpoLine {
    std::string name;   // as written
    std::string key;    // upper case, trailing blanks cut: what a lookup compares
    std::string value;  // as a lookup gives it
    bool listed = true;  // a listing of the section's names reaches it
};
struct FrpoSetting {
    std::string key;
    bool present = false;  // false: the name's lines went, no new line came
    IniKeyLine line;
};
struct FrpoOverlay {
    std::string path;
    bool removed = false;  // FRPO INIT: the file goes
    bool changed = false;
    std::list<FrpoSetting> settings;  // newest first, one for each name
    std::unordered_map<std::string, std::list<FrpoSetting>::iterator> byKey;
    // The file's section as last read, and which file that was.
    bool loaded = false;
    bool exists = false;
    struct stat identity {};
    std::vector<FrpoLine> file;
    std::unordered_map<std::string, std::vector<std::size_t>> fileByKey;
};

inline FrpoOverlay& FrpoOverlayOfCycle() { return *StateSlice<FrpoOverlay>::fields; }

}  // namespace qor
