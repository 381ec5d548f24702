// Reading configuration keys in tests: a cycle's records with a working
// directory, an INI file written into it, and sections read through the real
// section reader.
#pragma once

#include <initializer_list>
#include <string>

#include "base/globals.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "support/state_fixture.h"

namespace qor::test {

class KeyReading {
public:
    KeyReading() { records_.UseWorkingDirectory(); }
    ~KeyReading() {
        ExitIniHandler();
        Command_FileName.clear();
    }
    KeyReading(const KeyReading&) = delete;
    KeyReading& operator=(const KeyReading&) = delete;

    // Writes the configuration file (the handler forgets a file it held).
    std::string Ini(const std::string& text, const std::string& name = "keys.ini") {
        ExitIniHandler();
        const std::string path = Dir().file(name);
        WriteFile(path, text);
        Command_FileName = path.c_str();
        return path;
    }
    // Reads the sections in order, with mode 0.
    void Read(std::initializer_list<const char*> sections) {
        for (const char* s : sections) ReadKeysFromINIFile(s, 0);
    }
    // Writes "[GLOBAL]" with the lines and reads it.
    void Global(const std::string& lines) {
        Ini("[GLOBAL]\n" + lines + "\n");
        Read({"GLOBAL"});
    }

    const TempDir& Dir() const { return dir_; }
    std::string Log() const { return records_.Log(); }
    static std::string Variable(const char* name) {
        char value[255];
        return GetVariable(name, value, sizeof value);
    }

private:
    StateRecords records_;
    TempDir dir_;  // for the files the keys name; the working directory is the records' own
};

}  // namespace qor::test
