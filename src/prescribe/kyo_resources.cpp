// The files the emulation keeps between jobs (macro files, the auto-macro
// value) and the commands that write macro files without recording them:
// RWER and the JEIDA macro block's file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/base_fields.h"
#include "base/file_helpers.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_macros.h"

namespace qor {

namespace {

char FileNameReplacement() {
    char c = Commands != nullptr ? IllegalCharInFileName() : '_';
    if (c == '\0' || c == '/' || c == '\\' || c == '.') c = '_';
    return c;
}

std::string PrinterName() {
    const char* printer = GetPtrToVariable("#PRINTERNAME#", kKindVariable);
    return printer != nullptr && printer[0] != '\0' ? printer : "NULL";
}

// The directory, then the name with every character a file name may not
// hold replaced, so that neither the job nor the printer's name can move the
// file out of the directory.
std::string InStartupDirectory(std::string name) {
    CheckFileName(name.data(), 0, nullptr, 1, FileNameReplacement());
    return std::string(InitWorkingDirectory.c_str()) + name;
}

// Writes the bytes as the whole file, through a temporary file renamed over it.
bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = OpenKyoMacroFile(path);
    if (f == nullptr) return false;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    CloseKyoMacroFile(f);
    return true;
}

// A name between quotes at the position (the quote of either kind first);
// empty when there is no closing quote within the command.
std::string QuotedName(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\'' && text[i] != '"' && text[i] != ';') ++i;
    if (i >= text.size() || text[i] == ';') return {};
    const char quote = text[i];
    const std::size_t end = text.find(quote, i + 1);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(i + 1, end - i - 1));
}

std::string UpperFour(std::string_view name) {
    std::string s(name.substr(0, 4));
    for (char& c : s) c = UpperForNoCase(c);
    return s;
}

}  // namespace

std::string KyoMacroFilePath(std::string_view name, bool withPrinter) {
    std::string file = "Prescribe_macro_";
    if (withPrinter) file += PrinterName();
    file += '_';
    file += name;
    return InStartupDirectory(std::move(file));
}

std::string KyoMacroFileKey(std::string_view name) {
    // Each part ends at a zero byte, which none of them holds.
    std::string key(1, FileNameReplacement());
    key += name;
    key += '\0';
    const char* printer = GetPtrToVariable("#PRINTERNAME#", kKindVariable);
    key += printer != nullptr && printer[0] != '\0' ? printer : "NULL";
    key += '\0';
    key += InitWorkingDirectory.c_str();
    return key;
}

std::FILE* OpenKyoMacroFile(const std::string& path) {
    FileReplacement file;
    std::FILE* f = file.Begin(path) ? file.Stream() : nullptr;
    if (f == nullptr) return nullptr;
    Kyo().PendingFiles.push_back(std::move(file));
    return f;
}

void CloseKyoMacroFile(std::FILE*& file) {
    if (file == nullptr) return;
    // The file stands on disk from here: a CALL that missed it looks again.
    Kyo().MacroFilesMissing.Forget();
    std::vector<FileReplacement>& pending = Kyo().PendingFiles;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->Stream() != file) continue;
        if (!it->Commit(false))
            LogF(10, "Error writing prescribe file: %s Error %u", it->Target().c_str(),
                 static_cast<unsigned>(it->Error()));
        pending.erase(it);
        file = nullptr;
        return;
    }
    std::fclose(file);
    file = nullptr;
}

std::FILE* OpenWriteJeidaMAcro(std::string_view name) {
    const std::string path = KyoMacroFilePath(UpperFour(name), true);
    std::FILE* f = OpenKyoMacroFile(path);
    if (f == nullptr) LogF(10, "Error open for writing: %s Error %u", path.c_str(), static_cast<unsigned>(errno));
    return f;
}

void WriteJeidaMark(std::FILE* file, char mark) {
    std::string line = "CMNT JeidaChar ";
    line += mark;
    line += ";\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
}

char* GetAMCR_FileName(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    const std::string path = InStartupDirectory("Prescribe_AMCR_" + PrinterName() + ".val");
    const std::size_t n = std::min(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return buffer;
}

void ReadAMCRValueFromFile() {
    KYO& k = Kyo();
    k.iAmcrValue = -1;
    char path[512];
    GetAMCR_FileName(path, sizeof path);
    if (::access(path, F_OK) != 0) return;
    // The pages the value counts are counted down by this job and stored at
    // its end: no other job of the printer may count them meanwhile.
    HoldSharedFile(path);
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    char text[256] = {};
    const ssize_t n = fd >= 0 ? ::read(fd, text, 255) : -1;
    if (fd >= 0) ::close(fd);
    if (n > 0) {
        k.iAmcrValue = ts_atoi(text);
    } else {
        ReleaseSharedFile(path);
    }
}

void StoreAMCRValueToFile() {
    if (!KyoStateMade()) return;
    char path[512];
    GetAMCR_FileName(path, sizeof path);
    const SharedFileLock lock(path);
    const std::string value = std::to_string(Kyo().iAmcrValue);
    if (!WriteWholeFile(path, value)) LogF(101, "  Create error file %s errno: %u", path, static_cast<unsigned>(errno));
}

void RemoveAMCR_File() {
    Kyo().iAmcrValue = -1;
    char path[512];
    GetAMCR_FileName(path, sizeof path);
    if (::access(path, F_OK) != 0) return;
    const SharedFileLock lock(path);
    ::unlink(path);
}

// RWER: W writes the commands that follow into a macro file, D removes such
// a file, T sets the word that ends the writing.
void KyoRwer(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    call.pos += SkipBlank(call.Rest());
    const std::uint32_t end = call.pos + KyoSkipToSemicolon(call.data, call.pos, call.length);
    const std::string_view command(reinterpret_cast<const char*>(call.data) + call.pos, end - call.pos);
    const char letter = command.empty() ? '\0' : UpperForNoCase(command[0]);
    const std::size_t comma1 = command.find(',');
    if (letter == 'F' || letter == 'I' || letter == 'L') {
        call.pos = end;
        return;
    }
    if (letter == 'T') {
        if (comma1 != std::string_view::npos) {
            const std::string word = QuotedName(command.substr(comma1 + 1));
            if (!word.empty() && word.size() <= 4) {
                const std::string up = UpperFour(word);
                std::memcpy(k.cRwerEndWord, up.c_str(), up.size() + 1);
            }
        }
        call.pos = end;
        return;
    }
    if (letter != 'W' && letter != 'D') {
        DebugInLogFile("Error KYO RWER Mode not yet implemented", 10);
        call.pos = end;
        return;
    }
    const std::size_t comma2 = comma1 == std::string_view::npos ? comma1 : command.find(',', comma1 + 1);
    if (comma2 == std::string_view::npos) {
        call.pos = end;
        return;
    }
    const std::string_view afterType = command.substr(comma2 + 1);
    char number[16] = {};
    for (std::size_t i = 0; i < afterType.size() && i + 1 < sizeof number; ++i) number[i] = afterType[i];
    if (ts_atoi(number) != 16) {
        DebugInLogFile("Error KYO RWER Mode D, Data type not implemented, only 16 allowed", 10);
        call.pos = end;
        return;
    }
    std::string name = QuotedName(afterType);
    name = name.size() >= 2 ? UpperFour(name) : std::string();
    if (letter == 'D') {
        if (!name.empty()) {
            ::unlink(KyoMacroFilePath(name, true).c_str());
            k.MacroFilesMissing.Forget();
        }
        call.pos = end;
        return;
    }
    if (name.empty()) name = "0000";
    const std::string path = KyoMacroFilePath(name, true);
    if (k.pRwerFile != nullptr) CloseKyoMacroFile(k.pRwerFile);
    k.pRwerFile = OpenKyoMacroFile(path);
    if (k.pRwerFile == nullptr) {
        LogF(10, "Error open for writing: %s Error %u", path.c_str(), static_cast<unsigned>(errno));
        call.pos = end;
        return;
    }
    k.cSubState = 20;
    call.pos = end;
    char mark = '%';
    constexpr std::uint32_t kJeidaHeader = 237;
    if (call.Left() > 0 && call.data[call.pos] == 0xAE) {
        // A JEIDA header follows: its parameter mark, and it is skipped.
        if (call.Left() >= kJeidaHeader) {
            mark = static_cast<char>(call.data[call.pos + 236]);
            call.pos += kJeidaHeader;
        } else {
            call.pos = call.length;
        }
    }
    WriteJeidaMark(k.pRwerFile, mark);
    std::string line = "CMNT MCRO ";
    line += name.c_str();
    line += ";\r\n";
    std::fwrite(line.data(), 1, line.size(), k.pRwerFile);
}

void KyoRwerWriteStep(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t i = call.pos + SkipBlank(call.Rest());
    const std::string_view word(reinterpret_cast<const char*>(call.data) + i, std::min<std::uint32_t>(4, call.length - i));
    const std::string_view endWord(k.cRwerEndWord, std::strlen(k.cRwerEndWord));
    if (!endWord.empty() && StartsNoCase(word, endWord)) {
        call.pos = i + KyoSkipToSemicolon(call.data, i, call.length);
        k.cSubState = 0;
        CloseKyoMacroFile(k.pRwerFile);
        return;
    }
    std::uint32_t end = i + KyoSkipToSemicolon(call.data, i, call.length);
    if (end == call.pos) end = call.length;  // nothing but blanks: they go
    if (k.pRwerFile != nullptr) std::fwrite(call.data + call.pos, 1, end - call.pos, k.pRwerFile);
    call.pos = end;
}

}  // namespace qor
