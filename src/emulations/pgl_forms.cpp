// PGL forms and logos: collected from the job, kept in memory and on request
// in files of the working directory, executed with dynamic texts, replayed
// line by line through the reader, and logos written as PCL raster rows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/own_files.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "emulations/pgl.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

// Declared ahead because LoadForm and LoadLogo hand these to Install before the bodies appear.
void DestroyForm(Printronix_PGL_CreateForm* form);
void DestroyLogo(Printronix_PGL_CreateLogo* logo);

// Files a new record under its name. A record the table still holds under
// that name (one the look-up by name does not find, as an empty name) is
// destroyed, not left behind.
template <class Record>
void Install(PglNamedRecords<Record>& table, Record* record, void (*destroy)(Record*)) {
    const auto [it, added] = table.try_emplace(record->name.str(), record);
    // When the table already holds this very record there is nothing to replace, and destroying it
    // would free what the table points to.
    if (added || it->second == record) return;
    // The new record goes in before the old one is destroyed, so the table never points to freed
    // memory.
    Record* old = std::exchange(it->second, record);
    destroy(old);
}

// The limit holds both for files read from disk and for lines collected from the job, so a form
// that could be collected can also be loaded again.
constexpr std::uint32_t kMaxData = 62000;
// More copies of one EXECUTE than any real job asks for are not made.
constexpr std::uint32_t kMaxCopies = 9999;

// The form and each pending execution hold one reference, and the last one to let go frees the
// bytes. The caller's pointer becomes null, so a second call through it does nothing.
void ReleaseLines(PglLines*& lines) {
    if (lines == nullptr) return;
    if (--lines->refs == 0) {
        ts_free(lines->bytes);
        ts_destroy(lines);
    }
    lines = nullptr;
}

// A name as the command gives it: up to the next semicolon or the end,
// at most limit characters.
std::string TakeName(const char* s, std::size_t limit) {
    // The callers that store names pass a limit of 19, above the 16 or 14 characters they accept.
    // A name of 25 letters is thus cut to 19 and still refused, not stored under a shortened name.
    std::size_t n = 0;
    while (s[n] != '\0' && s[n] != ';') ++n;
    return std::string(s, n < limit ? n : limit);
}

std::string Trimmed(std::string s) {
    const std::size_t first = s.find_first_not_of(' ');
    // A name of blanks only becomes empty, and FindNamed never finds an empty name.
    if (first == std::string::npos) return {};
    const std::size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// Whether a form or logo of the name would take the place of a file qor keeps
// for itself: the log and ERROR.LOG (this job's and the default names of
// others), the lock beside a shared file, the counters (OMR and the job
// counter), the FRPO settings and the variables files.
bool NamesOwnFile(const std::string& name, const std::string& path) {
    // These names are matched by themselves, because the files of other jobs are not among the
    // paths compared below.
    if (name == "log_file.txt" || name == "ERROR.LOG" || name == "COUNT.OMR" || name.ends_with(".lock") ||
        name.ends_with(".omr") || name.find(".omr_") != std::string::npos ||
        (name.starts_with("frpofile") && name.ends_with(".var")))
        return true;
    const std::string own[] = {LogFilePath(), ErrorLogFilePath(), VariablesStorePath()};
    return NameTheSameFileAsAny(path, own) || IsNotedOwnFile(path);
}

// The path of a form or logo file in the working directory; empty when
// there is none, the name could reach outside it or names one of qor's own
// files.
std::string PglFilePath(const std::string& name) {
    if (WorkingDirectory.empty()) return {};
    if (!PglNameIsSafe(name)) {
        LogF(10, "PGL file name refused: %.100s", name.c_str());
        return {};
    }
    // The two parts are joined as they are, so WorkingDirectory has to end with its separator.
    std::string path = std::string(WorkingDirectory.c_str()) + name;
    if (NamesOwnFile(name, path)) {
        LogF(10, "PGL form or logo name refused: %.100s is a file of qor's own", name.c_str());
        return {};
    }
    return path;
}

// Written beside and renamed, so a failed write never leaves a cut form; a
// link in its place is refused, never followed.
bool WriteFile(const std::string& path, const std::uint8_t* bytes, std::uint32_t n) {
    FileReplacement file;
    // The link test comes first, so nothing is begun beside a path that will be refused.
    if (NamesALink(path.c_str()) || !file.Begin(path)) return false;
    file.Write(bytes, n);
    return file.Commit(false);
}

// The results differ in what happens to a record already in memory. After kNotOpened LoadForm and
// LoadLogo keep it, so it can still be used; after kEmpty and kNoMemory it has been deleted.
enum class Load { kLoaded, kNotOpened, kEmpty, kNoMemory };

// Reads a regular file of at most kMaxData bytes whole into a tracked block.
Load ReadFileWhole(const std::string& path, std::uint8_t*& bytes, std::uint32_t& n, const char* openError) {
    bytes = nullptr;
    n = 0;
    // O_NONBLOCK keeps the open from waiting on a pipe, and O_NOFOLLOW makes it fail on a link.
    // The checks below use the open descriptor, so they apply to the file that is read and not to
    // one put in its place meanwhile.
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // A file above kMaxData counts as not opened; it is not read in part.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxData)) {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) DebugInLogFile(openError, 10);
        return Load::kNotOpened;
    }
    if (st.st_size == 0) {
        ::close(fd);
        return Load::kEmpty;
    }
    const auto size = static_cast<std::uint32_t>(st.st_size);
    // On kLoaded this block belongs to the caller, who must free it or hand it to a record. With
    // every other result the pointer is null.
    bytes = static_cast<std::uint8_t*>(ts_malloc(size));
    if (bytes == nullptr) {
        ::close(fd);
        return Load::kNoMemory;
    }
    std::uint32_t got = 0;
    // One read may return less than asked for, so the loop goes on until the size is reached. An
    // error or an early end keeps what has arrived, and n tells how much that is.
    while (got < size) {
        const ssize_t r = ::read(fd, bytes + got, size - got);
        if (r <= 0) break;
        got += static_cast<std::uint32_t>(r);
    }
    ::close(fd);
    n = got;
    if (n == 0) {
        ts_free(bytes);
        bytes = nullptr;
        return Load::kEmpty;
    }
    return Load::kLoaded;
}

Load LoadForm(const std::string& name) {
    const std::string path = PglFilePath(name);
    if (path.empty()) return Load::kNotOpened;
    std::uint8_t* bytes = nullptr;
    std::uint32_t n = 0;
    const Load load = ReadFileWhole(path, bytes, n, "Could not open to read FORM file");
    if (load == Load::kNotOpened) return load;
    // The stored form goes only after the file could be opened. Executions that are already
    // pending keep its lines through their own reference.
    Printronix_PGL_DeleteCreateForm(Printronix_PGL_GetCreateForm(name.c_str()));
    if (load != Load::kLoaded) return load;
    auto* form = ts_create<Printronix_PGL_CreateForm>();
    auto* lines = ts_create<PglLines>();
    if (form == nullptr || lines == nullptr) {
        ts_destroy(form);
        ts_destroy(lines);
        ts_free(bytes);
        return Load::kNoMemory;
    }
    // This first reference is the form's own; PglExecute adds one for each execution.
    lines->refs = 1;
    lines->bytes = bytes;
    lines->len = n;
    // The file holds the collected lines but not the CREATE line, so length is not restored here
    // and keeps its default value.
    form->name = name;
    form->disk = 1;
    form->data = lines;
    Install(Printronix_PGL().FormList, form, DestroyForm);
    return Load::kLoaded;
}

Load LoadLogo(const std::string& name) {
    const std::string path = PglFilePath(name);
    if (path.empty()) return Load::kNotOpened;
    std::uint8_t* bytes = nullptr;
    std::uint32_t n = 0;
    const Load load = ReadFileWhole(path, bytes, n, "Could not open to read Logo file");
    if (load == Load::kNotOpened) return load;
    Printronix_PGL_DeleteCreateLogo(Printronix_PGL_GetCreateLogo(name.c_str()));
    if (load != Load::kLoaded) return load;
    auto* logo = ts_create<Printronix_PGL_CreateLogo>();
    if (logo == nullptr) {
        ts_free(bytes);
        return Load::kNoMemory;
    }
    logo->name = name;
    logo->disk = 1;
    // Unlike the lines of a form, this block is not shared: the logo owns it alone and DestroyLogo
    // frees it.
    logo->data = bytes;
    logo->dataLen = n;
    Install(Printronix_PGL().LogoList, logo, DestroyLogo);
    return Load::kLoaded;
}

// Appends a collected line (and its line feed) to a growing block.
bool AppendLine(std::uint8_t*& data, std::uint32_t& len, const char* line) {
    const auto n = static_cast<std::uint32_t>(std::strlen(line));
    if (len + n + 1 > kMaxData) return false;
    auto* grown = static_cast<std::uint8_t*>(data == nullptr ? ts_malloc(len + n + 1) : ts_realloc(data, len + n + 1));
    if (grown == nullptr) return false;
    data = grown;
    std::memcpy(data + len, line, n);
    data[len + n] = '\n';
    len += n + 1;
    return true;
}

template <class Record>
Record* FindNamed(const PglNamedRecords<Record>& table, const char* name) {
    // Null and empty names match nothing, so a record stored under an empty name cannot be reached
    // this way. Install deals with such a record when the name is used again.
    if (name == nullptr || name[0] == '\0') return nullptr;
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// Takes the record out of its table; false when the table holds another
// record (or none) under its name.
template <class Record>
bool Unlink(PglNamedRecords<Record>& table, const Record* record) {
    const auto it = table.find(record->name.str());
    // The pointer is compared as well as the name, so a different record filed under the same name
    // stays in the table.
    if (it == table.end() || it->second != record) return false;
    table.erase(it);
    return true;
}

}  // namespace

bool PglNameEqual::operator()(const std::string& a, const std::string& b) const {
    // The count of comparisons is kept in the PGL state; the result itself is plain equality that
    // heeds case.
    ++Printronix_PGL().NameComparisons;
    return a == b;
}

// Two points in a row are refused anywhere, so A..B fails as well as a bare parent directory.
// Separators of both kinds, control characters and the empty name fail too.
bool PglNameIsSafe(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        // Without the cast, bytes above 0x7F could be negative where char is signed and would be
        // taken for control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

Printronix_PGL_CreateForm* Printronix_PGL_GetCreateForm(const char* name) {
    return FindNamed(Printronix_PGL().FormList, name);
}

Printronix_PGL_CreateLogo* Printronix_PGL_GetCreateLogo(const char* name) {
    return FindNamed(Printronix_PGL().LogoList, name);
}

namespace {

// Frees a record taken out of its table, and forgets it where it is in use.
void DestroyForm(Printronix_PGL_CreateForm* form) {
    Printronix_PGLState& p = Printronix_PGL();
    // Otherwise PglCollectLine would go on appending to a freed record.
    if (p.FormToCreate == form) p.FormToCreate = nullptr;
    ReleaseLines(form->data);  // pending executions keep their own reference
    ts_destroy(form);
}

void DestroyLogo(Printronix_PGL_CreateLogo* logo) {
    Printronix_PGLState& p = Printronix_PGL();
    if (p.LogoToCreate == logo) p.LogoToCreate = nullptr;
    if (p.LogoToPrint == logo) {
        p.LogoToPrint = nullptr;
        // Without its logo the row output cannot go on, so the mode falls back to waiting for a
        // logo line.
        if (p.ElementMode == kPglLogoRows) p.ElementMode = kPglLogo;
    }
    ts_free(logo->data);
    ts_destroy(logo);
}

}  // namespace

void Printronix_PGL_DeleteCreateForm(Printronix_PGL_CreateForm* form) {
    // Null is accepted, so the result of a look-up can be passed straight in. A record that is not
    // in the table is left alone, which keeps it from being freed twice.
    if (form != nullptr && Unlink(Printronix_PGL().FormList, form)) DestroyForm(form);
}

void Printronix_PGL_DeleteCreateLogo(Printronix_PGL_CreateLogo* logo) {
    if (logo != nullptr && Unlink(Printronix_PGL().LogoList, logo)) DestroyLogo(logo);
}

void FreePglFormsAndLogos() {
    Printronix_PGLState& p = Printronix_PGL();
    // DestroyForm does not touch the table. Erasing entries inside the loop would upset the
    // iteration, so the table is cleared in one go afterwards.
    for (const auto& [name, form] : p.FormList) DestroyForm(form);
    p.FormList.clear();
    for (const auto& [name, logo] : p.LogoList) DestroyLogo(logo);
    p.LogoList.clear();
}

void FreePglFormStack() {
    Printronix_PGLState& p = Printronix_PGL();
    while (p.FormStack != nullptr) {
        Printronix_PGL_ExecuteForm* head = p.FormStack;
        // The record leaves the stack before it is freed, so the stack never starts with a dead
        // entry.
        p.FormStack = head->next;
        ReleaseLines(head->data);
        ts_destroy(head);
    }
}

void FreePglDynData() {
    Printronix_PGLState& p = Printronix_PGL();
    while (p.DynDataList != nullptr) {
        Printronix_PGL_DynamicField* d = p.DynDataList;
        p.DynDataList = d->next;
        ts_destroy(d);
    }
}

const Printronix_PGL_DynamicField* PglDynText(std::uint8_t kind, std::uint32_t number) {
    // PglDynamicData adds new fields at the front, so when a number was sent twice the search
    // meets the later text first.
    for (const auto* d = Printronix_PGL().DynDataList; d != nullptr; d = d->next) {
        if (d->kind == kind && d->number == number) return d;
    }
    return nullptr;
}

// CREATE;TEST;6.5;DISK gives the name TEST, a length of 6.5 and disk set. The lines that follow go
// to PglCollectLine until END arrives. A form of the same name is deleted before the new one is
// made, so it is gone even if memory then runs out.
PglStep PglCreate(const char* line) {
    const char* s = line + std::strlen("CREATE;");
    if (*s == '\\') ++s;
    const std::string raw = TakeName(s, 19);
    const std::string name = Trimmed(raw);
    if (name.size() > 16) {
        LogF(50, "PGL form name too long: %s", name.c_str());
        return PglStep::kGiveUp;
    }
    Printronix_PGL_DeleteCreateForm(Printronix_PGL_GetCreateForm(name.c_str()));
    auto* form = ts_create<Printronix_PGL_CreateForm>();
    auto* lines = ts_create<PglLines>();
    if (form == nullptr || lines == nullptr) {
        ts_destroy(form);
        ts_destroy(lines);
        return PglStep::kGiveUp;
    }
    lines->refs = 1;
    form->name = name;
    form->data = lines;
    // The untrimmed name is measured here, because its blanks are part of the line and have to be
    // stepped over.
    const char* after = s + raw.size();
    if (*after == ';') ++after;
    if (*after == ' ') ++after;
    if (*after >= '0' && *after <= '9') form->length = ts_atof(after);
    // The search starts behind the name, so a form whose own name contains DISK is not written to
    // disk for that reason.
    form->disk = std::strstr(s + raw.size(), "DISK") != nullptr ? 1 : 0;
    Install(Printronix_PGL().FormList, form, DestroyForm);
    // From here on FormToCreate points to a record the table owns; DestroyForm clears it if that
    // record goes away.
    Printronix_PGL().FormToCreate = form;
    return PglStep::kGoOn;
}

// LOGO;SIGN;2;3;DISK gives SIGN with size1 2 and size2 3, to be written to disk at its END. The
// record starts without data; AppendLine allocates the block with the first line.
PglStep PglLogoDefine(const char* line) {
    const char* s = line + std::strlen("LOGO;");
    const std::string raw = TakeName(s, 19);
    const std::string name = Trimmed(raw);
    if (name.size() > 14) {
        LogF(50, "PGL logo name too long: %s", name.c_str());
        return PglStep::kGiveUp;
    }
    Printronix_PGL_DeleteCreateLogo(Printronix_PGL_GetCreateLogo(name.c_str()));
    auto* logo = ts_create<Printronix_PGL_CreateLogo>();
    if (logo == nullptr) return PglStep::kGiveUp;
    logo->name = name;
    const char* after = s + raw.size();
    if (*after == ';') ++after;
    logo->size1 = ts_atof(after);
    const char* second = std::strchr(after, ';');
    // Without a second value this points at the closing zero of the line, so the reads and
    // searches below still have a valid, empty text.
    second = second == nullptr ? after + std::strlen(after) : second + 1;
    logo->size2 = ts_atof(second);
    logo->disk = std::strstr(second, "DISK") != nullptr ? 1 : 0;
    logo->dot = std::strstr(second, "DOT") != nullptr ? 1 : 0;
    Install(Printronix_PGL().LogoList, logo, DestroyLogo);
    Printronix_PGL().LogoToCreate = logo;
    return PglStep::kGoOn;
}

// Takes one line per call and reports in used how many bytes it consumed, line ends included, so
// the next call starts on a fresh line. A form being created takes precedence over a logo. END is
// stored like any other line before it closes the record, and PglLogoRow relies on finding it.
PglStep PglCollectLine(std::span<const std::uint8_t> data, std::uint32_t& used, char* line) {
    Printronix_PGLState& p = Printronix_PGL();
    std::uint32_t pos = 0;
    const auto n = static_cast<std::uint32_t>(data.size());
    GetPGLCommandLine(&pos, n, line, data.data());
    while (pos < n && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
    // At least one byte is consumed whenever there is data; otherwise the caller could offer the
    // same byte again without end.
    if (pos == 0 && n > 0) pos = 1;  // a zero byte: passed over
    used = pos;
    // Empty lines and lines starting with a slash are not stored and do not count towards the size
    // limit.
    if (line[0] == '\0' || line[0] == '/') return PglStep::kGoOn;
    const bool end = std::strcmp(line, "END") == 0;
    if (p.FormToCreate != nullptr) {
        Printronix_PGL_CreateForm* form = p.FormToCreate;
        if (!AppendLine(form->data->bytes, form->data->len, line)) {
            LogF(50, "PGL form %s too large", form->name.c_str());
            return PglStep::kGiveUp;
        }
        if (end) {
            // Collecting ends before the file is written. A failed write is logged only, and the
            // form stays usable from memory.
            p.FormToCreate = nullptr;
            if (form->disk != 0 && !WorkingDirectory.empty()) {
                const std::string path = PglFilePath(form->name.str());
                if (path.empty() || !WriteFile(path, form->data->bytes, form->data->len)) {
                    DebugInLogFile("Could not open to write PGL form file", 10);
                }
            }
        }
        return PglStep::kGoOn;
    }
    Printronix_PGL_CreateLogo* logo = p.LogoToCreate;
    if (logo == nullptr) return PglStep::kGoOn;
    if (!AppendLine(logo->data, logo->dataLen, line)) {
        LogF(50, "PGL logo %s too large", logo->name.c_str());
        return PglStep::kGiveUp;
    }
    if (end) {
        p.LogoToCreate = nullptr;
        if (logo->disk != 0 && !WorkingDirectory.empty()) {
            const std::string path = PglFilePath(logo->name.str());
            if (path.empty() || !WriteFile(path, logo->data, logo->dataLen)) {
                DebugInLogFile("Could not open to write PGL logo file", 10);
            }
        }
    }
    return PglStep::kGoOn;
}

namespace {

// With DISK only the file is removed and a record in memory stays; without it only the record
// goes. The argument keyword is the length of the command word in front of the name.
PglStep DeleteNamed(const char* line, std::size_t keyword, std::size_t longest, bool form) {
    const char* s = line + keyword;
    const std::string raw = TakeName(s, 19);
    const std::string name = Trimmed(raw);
    if (name.size() > longest) {
        LogF(50, "PGL name too long: %s", name.c_str());
        return PglStep::kGiveUp;
    }
    if (std::strstr(s + raw.size(), "DISK") != nullptr) {
        if (name == "*ALL") {
            DebugInLogFile(form ? "DELETE FORM; *ALL; not implemented" : "DELETE LOGO; *ALL; not implemented", 10);
        } else if (const std::string path = PglFilePath(name); !path.empty()) {
            ::unlink(path.c_str());  // a link is removed itself, never what it points to
        }
        return PglStep::kGoOn;
    }
    if (form) Printronix_PGL_DeleteCreateForm(Printronix_PGL_GetCreateForm(name.c_str()));
    else Printronix_PGL_DeleteCreateLogo(Printronix_PGL_GetCreateLogo(name.c_str()));
    return PglStep::kGoOn;
}

}  // namespace

PglStep PglDeleteForm(const char* line) { return DeleteNamed(line, std::strlen("DELETE FORM;"), 16, true); }
PglStep PglDeleteLogo(const char* line) { return DeleteNamed(line, std::strlen("DELETE LOGO;"), 14, false); }

// Pushes a record on FormStack, from which PglNextFormLine replays the lines and which PglEnd
// steps on or removes. The record takes its length, lines and font now, so deleting or redefining
// the form later does not disturb it.
PglStep PglExecute(const char* line, PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL();
    // At the top of the stack, state 0 waits for dynamic data, 1 replays with output and 2 is a
    // pass that only measures.
    if (p.FormStack != nullptr && p.FormStack->state != 0) {
        // A form executing a form would replay without end.
        DebugInLogFile("PGL EXECUTE inside a form ignored", 50);
        return PglStep::kGoOn;
    }
    const char* s = line + std::strlen("EXECUTE;");
    const std::string name = TakeName(s, 255);
    if (name.empty()) return PglStep::kGoOn;
    if (name.size() > 18) return PglStep::kGoOn;  // no stored form has such a name
    const char* items = s + name.size();
    if (std::strstr(items, ";DISK") != nullptr && !WorkingDirectory.empty()) {
        // A file that cannot be opened is no reason to stop: a form of that name already in memory
        // is used instead.
        const Load load = LoadForm(name);
        if (load == Load::kNoMemory) return PglStep::kGiveUp;
        if (load == Load::kEmpty) return PglStep::kGoOn;
    }
    Printronix_PGL_CreateForm* form = Printronix_PGL_GetCreateForm(name.c_str());
    if (form == nullptr || form->data == nullptr) return PglStep::kGoOn;
    auto* exec = ts_create<Printronix_PGL_ExecuteForm>();
    if (exec == nullptr) return PglStep::kGoOn;
    exec->length = form->length;
    exec->data = form->data;
    // This reference keeps the lines alive until PglEnd or FreePglFormStack releases it, even if
    // the form is deleted meanwhile.
    ++form->data->refs;
    exec->font = p.ActFont;
    // With 0 the typeface is looked up again at the first ALPHA keyword of the form. It is cleared
    // before startFont is taken, so each copy begins with the same font.
    exec->font.Typeface = 0;
    exec->startFont = exec->font;
    std::string command(line);
    if (command.size() > 254) {
        command.resize(254);
        while (!command.empty() && command.back() != ';') command.pop_back();
    }
    exec->command = command;
    // EXECUTE;TEST;3;SAVEDYN sets copies to 3 and saveDyn to 1. If several positive numbers occur,
    // the last one counts.
    for (const char* item = std::strchr(items, ';'); item != nullptr; item = std::strchr(item + 1, ';')) {
        const std::int32_t n = ts_atoi(item + 1);
        if (n > 0) exec->copies = static_cast<std::uint32_t>(n);
        else if (PglStartsWith(item + 1, "SAVEDYN")) exec->saveDyn = 1;
        else if (PglStartsWith(item + 1, "PAGE ")) exec->page = static_cast<std::uint32_t>(ts_atoi(item + 6));
    }
    if (exec->copies > kMaxCopies) {
        LogF(10, "PGL EXECUTE: %u copies cut to %u", exec->copies, kMaxCopies);
        exec->copies = kMaxCopies;
    }
    // The first run is not counted: 3 copies leave 2 more for PglEnd to start.
    exec->moreCopies = exec->copies - 1;
    exec->next = p.FormStack;
    p.FormStack = exec;
    // The height of this form is found from the positions it reaches, so the value left by earlier
    // output must go.
    p.MaxVerPos = 0.0f;
    // Only a form that follows earlier output needs its height before it starts. A known length is
    // used at once; otherwise a second record is put on top to run first.
    if (p.ActVerPos > 0.0f) {
        if (exec->length > 0.0f) {
            std::string text;
            out.Append(SetComingTopPos(text));
        } else {
            // The height is measured first by a replay whose output is dropped.
            auto* dry = ts_create<Printronix_PGL_ExecuteForm>();
            if (dry != nullptr) {
                exec->state = 2;
                *dry = *exec;
                // The second record shares the lines and is released by itself in PglEnd, so it
                // needs its own reference. Without it the bytes would be freed under the record
                // that prints.
                ++dry->data->refs;
                dry->state = 2;
                // One pass is enough to measure, so PglEnd removes this record at its first END
                // and the printing record below becomes the top.
                dry->moreCopies = 0;
                dry->copies = exec->copies > 1 ? exec->copies - 1 : 0;
                dry->next = exec;
                p.FormStack = dry;
            }
        }
    }
    return PglStep::kGoOn;
}

// Closes one run of the top form. The same record is rewound for another copy or removed, and
// whatever is then on top gets the measured height and state 0, so that it takes dynamic data
// before it runs.
PglStep PglEnd(PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL();
    Printronix_PGL_ExecuteForm* head = p.FormStack;
    if (head == nullptr) return PglStep::kGoOn;
    const float line = PglLine();
    // The measuring pass prints nothing and so must not move the position on the page.
    if (head->state != 2) {
        p.ActVerPos += head->length > 0.0f ? head->length * p.VerScale / 10.0f - line : p.MaxVerPos - line;
    }
    if (head->state != 2 && head->moreCopies > 0) {
        // The next copy runs in the same record.
        --head->moreCopies;
        if (head->copies > 1) --head->copies;
        head->readPos = 0;
        // Font commands inside the form changed font during the run; without this the next copy
        // would begin with what the last one left.
        head->font = head->startFont;
    } else {
        p.FormStack = head->next;
        // From here head is gone, so the code below goes through p.FormStack again.
        ReleaseLines(head->data);
        ts_destroy(head);
    }
    if (p.FormStack == nullptr) return PglStep::kGoOn;
    p.FormStack->measured = p.MaxVerPos - line;
    std::string text;
    out.Append(SetComingTopPos(text));
    p.FormStack->state = 0;
    return PglStep::kGoOn;
}

// Gives the next line that is not blank, cut to size - 1 characters and trimmed, or false when the
// form has no more. The room must be at least one byte for the closing zero.
bool PglNextFormLine(char* line, std::uint32_t size) {
    Printronix_PGL_ExecuteForm* head = Printronix_PGL().FormStack;
    if (head == nullptr || head->data == nullptr) return false;
    const std::uint8_t* d = head->data->bytes;
    const std::uint32_t len = head->data->len;
    while (head->readPos < len) {
        // A line longer than the room is cut; the rest of it is skipped.
        std::uint32_t i = PglLineEnd(d, head->readPos, len);
        const std::uint32_t k = std::min(i - head->readPos, size - 1);
        std::memcpy(line, d + head->readPos, k);
        line[k] = '\0';
        while (i < len && (d[i] == '\r' || d[i] == '\n')) ++i;
        // The position moves on before the line is judged, so blank lines cannot hold up the loop.
        head->readPos = i;
        TrimString(line);
        if (line[0] != '\0') return true;
    }
    return false;
}

namespace {

// The cursor where it is: a relative move of nothing.
void HoldPosition(PglOut& out) {
    out.Clear();
    out.Pcl([](PclFixedWriter& w) { w.MoveRight(0); });
}

}  // namespace

// Handles one item per call while the top form waits in state 0: leading blanks, a line end, a
// dynamic field, or the command that ends the waiting. needMore asks to be called again, with pos
// telling how far the data was used. FormStack must not be empty.
PglStep PglDynamicData(std::span<const std::uint8_t> data, std::uint32_t& pos, PglOut& out, bool& needMore) {
    Printronix_PGLState& p = Printronix_PGL();
    const auto n = static_cast<std::uint32_t>(data.size());
    const std::uint32_t start = pos;
    while (pos < n && data[pos] < '!' && data[pos] != '\n') ++pos;
    if (pos >= n || pos > start) {
        needMore = true;  // the line is read from the front of a full buffer
        return PglStep::kGoOn;
    }
    if (data[pos] == '\n') {
        ++pos;
        needMore = true;
        return PglStep::kGoOn;
    }
    if (!IsCommandChar(data[pos])) {
        LogF(50, "PGL: data without a command character while form %s waits for its data",
             p.FormStack->command.c_str());
        return PglStep::kGiveUp;
    }
    const std::uint8_t* t = data.data() + pos + 1;
    const std::uint32_t left = n - pos - 1;
    // AF fills kind 0, which PglAlphaLine reads, and BF fills kind 1. After the command character,
    // AF1;*Hello* stores Hello as number 1.
    if (left >= 2 && (t[0] == 'A' || t[0] == 'B') && t[1] == 'F') {
        const std::uint8_t kind = t[0] == 'A' ? 0 : 1;
        char number[16] = {};
        std::uint32_t i = 2;
        // At most 15 digits are kept, leaving room for the zero; the loop after it passes over the
        // rest up to the semicolon.
        for (std::uint32_t k = 0; i < left && k < sizeof number - 1 && t[i] >= '0' && t[i] <= '9'; ++i, ++k) {
            number[k] = static_cast<char>(t[i]);
        }
        while (i < left && t[i] != ';' && t[i] > ' ') ++i;
        bool closed = false;
        std::string text;
        if (i < left && t[i] == ';') {
            ++i;
            while (i < left && t[i] <= ' ') ++i;
            if (i < left) {
                const std::uint8_t delimiter = t[i++];
                for (; i < left; ++i) {
                    if (t[i] == delimiter) {
                        closed = true;
                        break;
                    }
                    // A control byte from 1 to 5 ends the text without closing it, so the field is
                    // dropped while its bytes are still used up.
                    if (t[i] >= 1 && t[i] <= 5) break;
                    // Zero bytes are left out, and beyond 510 characters the text is read on to
                    // its delimiter but not kept.
                    if (t[i] != 0 && text.size() < 510) text.push_back(static_cast<char>(t[i]));
                }
            }
        }
        if (closed) {
            auto* d = ts_create<Printronix_PGL_DynamicField>();
            if (d == nullptr) return PglStep::kGiveUp;
            d->kind = kind;
            d->number = static_cast<std::uint32_t>(ts_atoi(number));
            d->text = text;
            // Put in front, so that PglDynText finds the newest text of a number first.
            d->next = p.DynDataList;
            p.DynDataList = d;
        }
        while (i < left && t[i] != '\n' && !IsCommandChar(t[i]) && t[i] != 0) ++i;
        if (i < left && t[i] == '\n') ++i;
        // The 1 is the command character in front of t.
        pos += 1 + i;
        needMore = true;
        return PglStep::kGoOn;
    }
    char head[8] = {};
    // Seven characters at most, so the last byte stays zero and ends the text.
    for (std::uint32_t k = 0; k < 7 && k < left; ++k) head[k] = static_cast<char>(t[k]);
    PglOut emitted;
    const std::uint32_t len = LineCommandFound(head, p.LineCommandsOn, emitted);
    if (len > 0) {
        pos += len;
        // A line command that gives no output is replaced by the empty move, so out is never left
        // with older content.
        if (emitted.Empty()) HoldPosition(out);
        else out.Set(emitted.text);
        return PglStep::kEnd;
    }
    // Any other command ends the waiting and starts the replay. pos still points at it, so it is
    // not used up here.
    p.FormStack->state = 1;
    HoldPosition(out);
    return PglStep::kEnd;
}

PglStep PglLogoElementLine(const char* line, PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL();
    const float row = ts_atof(line);
    const char* s = std::strchr(line, ';');
    if (s == nullptr) return PglStep::kGoOn;
    const float column = ts_atof(s + 1);
    s = std::strchr(s + 1, ';');
    if (s == nullptr) return PglStep::kGoOn;
    const std::string name = TakeName(s + 1, 255);
    // A file that cannot be opened leaves a logo in memory usable. LoadLogo deletes the old record
    // of that name, so the look-up has to come after it.
    if (std::strstr(s + 1 + name.size(), ";DISK") != nullptr && !WorkingDirectory.empty() && name.size() <= 15) {
        if (LoadLogo(name) == Load::kNoMemory) return PglStep::kGiveUp;
    }
    Printronix_PGL_CreateLogo* logo = name.size() <= 15 ? Printronix_PGL_GetCreateLogo(name.c_str()) : nullptr;
    if (logo == nullptr) return PglStep::kGoOn;
    // Printing starts from the first line again, so the same logo can be placed several times.
    logo->readPos = 0;
    logo->row = 0;
    p.LogoToPrint = logo;
    if (logo->dot != 0) {
        DebugInLogFile("Logo using DOT not implemented", 10);
        return PglStep::kGoOn;
    }
    // In this mode PglLogoRow delivers the rows one at a time, starting at the cursor position set
    // here.
    p.ElementMode = kPglLogoRows;
    PGL_Position(row, column, out);
    return PglStep::kGoOn;
}

// Each call that returns true leaves one piece of output: a raster row, or the end of the raster
// once the data is used up. Lines without a positive row number are passed over within the call.
// False means there is no logo to print.
bool PglLogoRow(std::string& out) {
    Printronix_PGLState& p = Printronix_PGL();
    Printronix_PGL_CreateLogo* logo = p.LogoToPrint;
    if (logo == nullptr) {
        p.ElementMode = kPglLogo;
        return false;
    }
    const std::uint8_t* d = logo->data;
    const std::uint32_t len = logo->dataLen;
    while (true) {
        const std::uint32_t begin = logo->readPos;
        std::uint32_t end = begin;
        while (end < len && d[end] != '\n' && d[end] != '\r') ++end;
        std::string line(reinterpret_cast<const char*>(d) + begin, end - begin);
        // Data that stops without END closes the raster in the same way, so the printer is not
        // left in raster mode.
        if (begin >= len || line.compare(0, 3, "END") == 0) {
            // The logo's end (or the end of its data) ends the raster graphics.
            out.clear();
            PclWriter(out).EndRaster();
            p.ElementMode = kPglLogo;
            return true;
        }
        std::uint32_t next = end;
        while (next < len && (d[next] == '\n' || d[next] == '\r')) ++next;
        // Advanced before the line is examined, so the continue below always moves on.
        logo->readPos = next;
        const std::int32_t rowNumber = ts_atoi(line.c_str());
        if (rowNumber <= 0) continue;
        // 255 bytes hold 2040 dots, the same limit c2 is cut to below.
        std::uint8_t bits[255] = {};
        std::uint32_t count = 0;
        // For 5;1-3;10 the row is 5. Dots 1 to 3 make the first byte 0xE0, dot 10 makes the second
        // 0x40, and count is 2.
        for (std::size_t at = line.find(';'); at != std::string::npos; at = line.find(';', at + 1)) {
            const char* item = line.c_str() + at + 1;
            std::int32_t c1 = ts_atoi(item);
            std::int32_t c2 = c1;
            const char* dash = std::strchr(item, '-');
            const char* semi = std::strchr(item, ';');
            // A dash counts only before the next semicolon; one further on belongs to a later
            // item.
            if (dash != nullptr && (semi == nullptr || dash < semi)) c2 = ts_atoi(dash + 1);
            // Both ends are brought into 1 to 2040, so the byte index stays within bits. A range
            // that runs backwards sets no dots.
            if (c1 < 1) c1 = 1;
            if (c2 > 2040) c2 = 2040;
            for (std::int32_t c = c1; c <= c2; ++c) {
                const auto byte = static_cast<std::uint32_t>(c - 1) / 8;
                bits[byte] |= static_cast<std::uint8_t>(0x80u >> ((c - 1) % 8));
                // Only the bytes up to the last dot set are sent, not the full width.
                if (byte + 1 > count) count = byte + 1;
            }
        }
        out.clear();
        PclWriter w(out);
        // row is 0 only before the first row, so the raster is opened once and a logo without rows
        // never opens it here.
        if (logo->row == 0) {
            w.Raster().StartRaster(1);
            w.RasterCompression(0);
        }
        const auto rowNumberU = static_cast<std::uint32_t>(rowNumber);
        // Rows missing from the data are skipped: when row 5 follows row 2, 5 - 2 - 1 = 2 rows are
        // passed over. A number that is not above the last one skips nothing, and its dots go to
        // the next row.
        if (rowNumberU > logo->row + 1) {
            w.RasterSkip(rowNumberU - logo->row - 1);
            logo->row = rowNumberU - 1;
        }
        w.RasterRow(std::span<const std::uint8_t>(bits, count));
        ++logo->row;
        return true;
    }
}

}  // namespace qor
