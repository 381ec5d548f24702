// libFuzzer target: the reader of configuration files on the input as the
// text of one (served from memory, in the buffers of 1,024 bytes a file is
// read in). Every section it lists, every key of those, and every value of
// those keys is asked for twice: first with nothing known of the file (the
// request reads it from its top), then again, when the handler answers from
// the places it learnt; both answers must be the same, and a key the listing
// gave must be found. With the first byte odd, a key is also added to and
// removed from a copy of the text written to a file, each change read back.
#include <cstdint>
#include <string>
#include <vector>

#include "config/ini_handler.h"
#include "support.h"

namespace {

using namespace qor;
using namespace qor::fuzz;

constexpr std::size_t kMaxSections = 16;
constexpr std::size_t kMaxKeys = 16;
constexpr std::size_t kMaxValues = 8;

// Every answer of a request: its first, then GetNextSetting's.
std::vector<std::string> Answers(const char* file, const char* section, const char* key, std::size_t limit) {
    std::vector<std::string> answers;
    char out[512];
    GetIniSetting(0, file, section, key, out, sizeof out);
    // A value found may be empty, or begin with a zero byte, which reads as
    // empty: the handler tells it from an absent key by the key it found.
    const bool found =
        out[0] != '\0' || (PtrToIniHandler_struct != nullptr && !PtrToIniHandler_struct->FoundKeyName.empty());
    if (!found) return answers;
    answers.emplace_back(out);
    while (answers.size() < limit && GetNextSetting(out, sizeof out) == 1) answers.emplace_back(out);
    return answers;
}

// The value of a key, read with the handler started afresh (nothing known
// of the file) and then again.
void AskTwice(const char* file, const std::string& section, const std::string& key, bool mustFind) {
    StartIniHandler("");
    const std::vector<std::string> cold = Answers(file, section.c_str(), key.c_str(), kMaxValues);
    const std::vector<std::string> warm = Answers(file, section.c_str(), key.c_str(), kMaxValues);
    QOR_FUZZ_CHECK(cold == warm, "a key read again gave another answer");
    if (mustFind) QOR_FUZZ_CHECK(!cold.empty(), "a key of the section's listing was not found");
}

// Whether a name comes through the preparation of a request's arguments as
// it is: no leading blank or quote, no escape, not too long, no trailing blank.
bool AskedAsListed(const std::string& name) {
    return !name.empty() && name.size() <= 254 && name.front() != ' ' && name.front() != '"' &&
           name.back() != ' ' && name.find('\\') == std::string::npos;
}

// The writer also drops a section name's trailing CRs and line feeds: a
// header "[GLOBAL\r]" takes the key in the first "[GLOBAL]" section, where a
// read of "GLOBAL\r" does not look.
bool WrittenAsListed(const std::string& name) {
    return AskedAsListed(name) && name.back() != '\r' && name.back() != '\n';
}

void Read(const char* file) {
    StartIniHandler("");
    const std::vector<std::string> sections = Answers(file, nullptr, nullptr, kMaxSections);
    for (const std::string& section : sections) {
        StartIniHandler("");
        const std::vector<std::string> keys = Answers(file, section.c_str(), nullptr, kMaxKeys);
        for (const std::string& key : keys) AskTwice(file, section, key, AskedAsListed(section) && AskedAsListed(key));
        AskTwice(file, section, "QOR_FUZZ_NO_SUCH_KEY", false);
        StartIniHandler("");
        (void)Answers(file, nullptr, keys.empty() ? "QOR_FUZZ_NO_SUCH_KEY" : keys.front().c_str(), kMaxSections);
    }
}

// A key added to the first section and read back, then removed.
void Change(const std::string& text) {
    const std::string path = ScratchDir() + "change.ini";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        QOR_FUZZ_CHECK(f != nullptr, "cannot write the file to change");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    StartIniHandler("");
    const std::vector<std::string> sections = Answers(path.c_str(), nullptr, nullptr, 1);
    const std::string section = sections.empty() ? "QORFUZZ" : sections.front();
    if (!WrittenAsListed(section)) return;
    if (ModifyIniFile(path.c_str(), section.c_str(), "QORFUZZKEY", "added", nullptr) != 1) return;
    StartIniHandler("");
    const std::vector<std::string> added = Answers(path.c_str(), section.c_str(), "QORFUZZKEY", kMaxValues);
    QOR_FUZZ_CHECK(!added.empty() && added.front() == "added", "a key added was not read back first");
    if (DeleteIniSetting(path.c_str(), section.c_str(), "QORFUZZKEY", nullptr) != 1) return;
    StartIniHandler("");
    QOR_FUZZ_CHECK(Answers(path.c_str(), section.c_str(), "QORFUZZKEY", 1).empty(), "a key removed was read back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::string kName = "/qor_fuzz/input.ini";
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    ServeFile(kName, text);
    {
        Cycle cycle(nullptr);
        Read(kName.c_str());
        if ((data[0] & 1) != 0) Change(text);
        ExitIniHandler();
    }
    // An input is a job of its own: what the handler learned of its text
    // would serve no later input, and its mistakes are told once a job, as
    // the program's own cycle of jobs forgets them. Either kept from one
    // input to the next leaves more blocks allocated than freed, which has
    // libFuzzer run the input again to look for a leak.
    ForgetLearnedIniFiles();
    ForgetConfigurationReports();
    ClearScratchDir();
    return 0;
}
