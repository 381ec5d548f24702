// E-mail at the end of the job.
#include "io/email.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_helpers.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/interrupt_cleanup.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/text_helpers.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "io/refeed_files.h"

namespace qor {

namespace {

constexpr const char* kDefaultSubject = "qor print job";
constexpr std::uint32_t kValueSize = 510;

// The text with its variables replaced, once; fromOutside (when given) tells
// whether the result holds outside input.
std::string SubstituteOnce(std::string_view text, std::uint32_t size = kValueSize, bool* fromOutside = nullptr) {
    std::string buf(size, '\0');
    std::memcpy(buf.data(), text.data(), std::min<std::size_t>(text.size(), size - 1));
    const SubstitutionResult r = ReplaceVariables(buf.data(), size, SubstitutionOptions{});
    if (fromOutside != nullptr) *fromOutside = r.fromOutside;
    return buf.c_str();
}

// A mailer reads a leading '-' as an option: an argument from outside input
// may not begin with one. The mail is not sent then.
bool ArgumentAcceptable(const std::string& argument, bool fromOutside) {
    if (!fromOutside || argument.empty() || argument.front() != '-') return true;
    LogF(10, "eMail not sent: argument from the job refused: %.200s", argument.c_str());
    return false;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// The list split at ',', each item's variables replaced; an item that a
// variable changed must stay one address, and one built from outside input a
// plain address. False when one is refused: it is never rewritten.
bool ExpandRecipients(const char* list, std::string& out) {
    out.clear();
    std::string_view rest = list;
    while (true) {
        std::size_t comma = rest.find(',');
        std::string item = Trim(rest.substr(0, comma));
        bool fromOutside = false;
        std::string value = SubstituteOnce(item, 255, &fromOutside);
        if ((value != item && !MailRecipientAcceptable(value)) || (fromOutside && !MailAddressIsPlain(value))) {
            LogF(10, "eMail not sent: recipient refused: %s", value.c_str());
            return false;
        }
        if (!value.empty()) {
            if (!out.empty()) out += ',';
            out += value;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return true;
}

bool OutputIsStd() { return Commands != nullptr && EqualNoCase(OutputFileName().c_str(), "STDOUT"); }

// The command line as text, for the log and LOG_EMAIL.txt: the body file and
// the values of -t, -c, -s and -attach in double quotes.
std::string DisplayCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        bool quote = i == 1;
        if (i > 1) {
            const std::string& option = argv[i - 1];
            quote = option == "-t" || option == "-c" || option == "-s" || option == "-attach";
        }
        if (i > 0) line += ' ';
        line += quote ? "\"" + argv[i] + "\"" : argv[i];
    }
    return line;
}

// Runs the mailer with its argument vector (no shell) and waits; its standard
// output goes to outputFile when one is given. Returns its exit status, or -1.
// The mailer leads a process group of its own, which a stop of the job stops
// (with whatever the mailer started) before the mail's files are removed.
int RunMailer(const std::vector<std::string>& argv, const std::string& outputFile) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = -1;
    int slot = -1;
    {
        // A stop between the start and the note would miss the mailer.
        const InterruptsDeferred deferred;
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            deferred.RestoreInChild();
            // Outside the terminal's foreground group a read of the terminal
            // would stop the mailer, and the job with it.
            if (::isatty(0) == 1) {
                const int none = ::open("/dev/null", O_RDONLY);
                if (none >= 0) {
                    ::dup2(none, 0);
                    ::close(none);
                }
            }
            if (!outputFile.empty()) {
                int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
                if (fd >= 0) {
                    ::dup2(fd, 1);
                    ::close(fd);
                }
            }
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        if (pid > 0) {
            ::setpgid(pid, pid);  // here too: the child may not have run yet
            slot = StopGroupOnInterrupt(pid);
        }
    }
    if (pid < 0) return -1;
    // Waited for without being reaped, so that its number stays its own until
    // the note is gone.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    ForgetOnInterrupt(slot);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file of this job's mail (the attachment, the temporary mail text): made
// new under the lock of its name, so that no other job's document is ever in
// it, and removed (it and then its lock) when the mail is done, or if the job
// is stopped.
class MailFile {
public:
    explicit MailFile(std::string path) : path_(std::move(path)), lock_(path_) {}
    ~MailFile() {
        if (fd_ >= 0) ::close(fd_);
        if (made_) {
            const InterruptsDeferred deferred;
            ::unlink(path_.c_str());
            ForgetOnInterrupt(slot_);
        }
    }
    MailFile(const MailFile&) = delete;
    MailFile& operator=(const MailFile&) = delete;

    // Creates the file exclusively (mode 0600, never through a symbolic link).
    // Under the lock, a file already there was left by a job that could not
    // remove it (killed): it goes first. False (logged) when it cannot be made.
    bool Create() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            {
                const InterruptsDeferred deferred;
                fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd_ >= 0) {
                    made_ = true;
                    slot_ = RemoveOnInterrupt(path_.c_str());
                    return true;
                }
            }
            if (errno != EEXIST || !lock_.Held() || attempt > 0) break;
            LogF(50, "eMail: %s left by an earlier job is removed", path_.c_str());
            ::unlink(path_.c_str());
        }
        LogF(10, "eMail not sent: %s cannot be created, errno %u", path_.c_str(), static_cast<unsigned>(errno));
        return false;
    }
    int Descriptor() const { return fd_; }
    // Closes the file once written; false when the close reports an error.
    bool Close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    SharedFileLock lock_;
    int fd_ = -1;
    int slot_ = -1;
    bool made_ = false;
};

// The temporary mail text's name: the working directory, the output's name
// without a three-letter extension, and "_tmp.txt".
std::string TemporaryBodyName() {
    char name[255];
    GetVariable("#OUT_QOR_FILENAMEWITHOUTPATH#", name, sizeof name);
    std::string base = name[0] ? name : "NULL";
    if (base.size() >= 4 && base[base.size() - 4] == '.') base.resize(base.size() - 4);
    return std::string(WorkingDirectory.c_str()) + base + "_tmp.txt";
}

enum class Body { kWritten, kNotRead, kFailed };

// The mail text read (searched, deciphered when enciphered) and written to
// the temporary body file. Not read: the mail names the body file itself;
// failed (logged): nothing is sent.
Body PrepareBodyFile(const char* bodyName, std::optional<MailFile>& temp) {
    if (ParseStruct == nullptr) return Body::kNotRead;
    DataBuffer* saved = ReFeedChain();
    ReFeedChain() = nullptr;
    DataBuffer* chain = ReadFileToHeap(bodyName, 2, nullptr);
    ReFeedChain() = saved;
    if (chain == nullptr) return Body::kNotRead;
    temp.emplace(TemporaryBodyName());
    bool ok = temp->Create();
    if (ok && (!WriteChainToDescriptor(temp->Descriptor(), chain) || !temp->Close())) {
        LogF(10, "WriteHeapToFile() write error errno %u: %s", static_cast<unsigned>(errno), temp->Path().c_str());
        ok = false;
    }
    FreeDataBufferChain(chain);
    return ok ? Body::kWritten : Body::kFailed;
}

// A file name for the mailer's command line, its variables replaced (outside
// input loses its path characters); whether outside input is in it.
bool FileNameArgument(char* name, std::uint32_t size) {
    SubstitutionOptions options;
    options.fileName = true;
    return ReplaceVariables(name, size, options).fromOutside;
}

void LogCommandLine(const std::string& line) {
    for (std::size_t at = 0; at < line.size(); at += 250) LogF(100, "%s...", line.substr(at, 250).c_str());
}

}  // namespace

Text255& EmailAddressList() { return IoParse().EMAILADRESS; }

bool MailAddressIsPlain(std::string_view address) {
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= address.size()) return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(local.front()) || !alnum(domain.front()) || !alnum(domain.back())) return false;
    for (char c : local) {
        if (!alnum(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
    }
    for (char c : domain) {
        if (!alnum(c) && c != '.' && c != '-') return false;
    }
    return true;
}

bool MailRecipientAcceptable(std::string_view recipient) {
    if (!recipient.empty() && recipient.front() == '-') return false;
    for (char c : recipient) {
        if (c == ',' || c == ';' || c == ' ' || c == '"' || c == '\'' || static_cast<unsigned char>(c) < 32) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitArgumentWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::vector<std::string> BuildMailerArguments(const std::string& bodyFile, const std::string& attachment) {
    std::string mailer = IoParse().MailerCommand.str();
    std::string own;
    if (std::size_t blank = mailer.find(' '); blank != std::string::npos) {
        own = mailer.substr(blank + 1);
        mailer.resize(blank);
    }
    std::string to, cc;
    if (!ExpandRecipients(IoParse().EMAILADRESS.c_str(), to) ||
        !ExpandRecipients(IoParse().EMAILCCADRESS.c_str(), cc)) {
        return {};
    }
    char subject[255];
    GetVariable("#EMAILSUBJECT#", subject, sizeof subject);
    std::vector<std::string> argv{mailer, bodyFile, "-t", to};
    if (!cc.empty()) {
        argv.push_back("-c");
        argv.push_back(cc);
    }
    bool acceptable = true;
    auto add = [&](std::string_view text, bool fromOutside) {
        bool derived = false;
        argv.push_back(SubstituteOnce(text, kValueSize, &derived));
        acceptable = acceptable && ArgumentAcceptable(argv.back(), fromOutside || derived);
    };
    argv.push_back("-s");
    add(subject[0] ? subject : kDefaultSubject, subject[0] && VariableIsFromOutside("#EMAILSUBJECT#"));
    for (const std::string& w : SplitArgumentWords(own)) add(w, false);
    for (const std::string& w : SplitArgumentWords(IoParse().EMAILARGUMENTS.c_str())) add(w, false);
    argv.push_back("-attach");
    argv.push_back(attachment);
    if (!acceptable) return {};
    return argv;
}

void SendOuteMail() {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    const char* outName = OutputFileName().c_str();
    LogF(101, "SendOuteMail(%s, %s, %s)", WorkingDirectory.c_str(), outName, GetFileNameOutOfFullPath(outName));

    char illegal = IllegalCharInFileName() ? IllegalCharInFileName() : '_';
    char attachment[kValueSize];
    bool attachmentFromOutside = false;
    if (!IoParse().EMAILATTACHMENTFILENAME.empty()) {
        ConvertFromHexToAscii(0, IoParse().EMAILATTACHMENTFILENAME.data());
        std::snprintf(attachment, sizeof attachment, "%s%s", WorkingDirectory.c_str(),
                      IoParse().EMAILATTACHMENTFILENAME.c_str());
        attachmentFromOutside = FileNameArgument(attachment, sizeof attachment);
        CheckFileName(attachment, static_cast<std::uint32_t>(WorkingDirectory.size()), nullptr, 1, illegal);
    } else {
        std::snprintf(attachment, sizeof attachment, "%s%s.TMP", WorkingDirectory.c_str(),
                      GetFileNameOutOfFullPath(outName));
    }

    if (IoParse().ENABLE_EMAIL != 1 || IoParse().EMAILADRESS.empty() || IoParse().MailerCommand.empty() ||
        OutputIsStd()) {
        DebugInLogFile("  No eMail to be sent", 101);
        return;
    }
    if (IoParse().MailRecipientRefused) {
        DebugInLogFile("eMail not sent: a recipient from a table was refused", 10);
        return;
    }
    if (!ArgumentAcceptable(attachment, attachmentFromOutside)) return;
    if (IoParse().WriteBufferList != nullptr) OutputWriteBufferToFile();

    // Another job of the same names waits here until this one's mail is done.
    const unsigned long limit = IoParse().EMAILONLYONECOPY ? IoParse().QOR_FirstCopyLength : 0;
    MailFile attached(attachment);
    if (!attached.Create()) return;
    if (!CopyFileToDescriptor(OutputFilePath(), attached.Descriptor(), attachment, limit) || !attached.Close()) {
        DebugInLogFile("Error copying file to temp", 10);
        return;
    }

    if (IoParse().EMAILBODYFILE.empty() && !WorkingDirectory.empty()) {
        IoParse().EMAILBODYFILE.format("%seMail.txt", WorkingDirectory.c_str());
    }
    if (IoParse().EMAILBODYFILE.empty()) return;  // no mail text: nothing is sent
    char body[kValueSize];
    std::snprintf(body, sizeof body, "%s", IoParse().EMAILBODYFILE.c_str());
    if (!ArgumentAcceptable(body, FileNameArgument(body, sizeof body))) return;
    if (TemporaryBodyName() == attachment) {
        LogF(10, "eMail not sent: the attachment %s is the mail text's temporary file", attachment);
        return;
    }
    std::optional<MailFile> tempBody;
    const Body prepared = PrepareBodyFile(body, tempBody);
    if (prepared == Body::kFailed) return;

    std::vector<std::string> argv =
        BuildMailerArguments(prepared == Body::kWritten ? tempBody->Path() : std::string(body), attachment);
    if (!argv.empty()) {
        std::string redirect;
        if (LogMode() > 10) {
            char path[kValueSize] = "#QOR_FORMS_PATH#eMailcmd.txt";
            ReplaceVariablesInFileName(path, sizeof path);
            redirect = path;
            DebugInLogFile("See eMailcmd.txt for more blat execution info", 100);
        }
        std::string line = DisplayCommandLine(argv);
        if (!redirect.empty()) line += " > \"" + redirect + "\"";
        int status = RunMailer(argv, redirect);
        if (LogMode() > 10) LogCommandLine(line);
        if (status != 0) {
            LogF(10, "Mailer %s failed: status %i", argv[0].c_str(), status);
            OperatorWarning("mailer %s failed with status %i: the e-mail of this job is not sent", argv[0].c_str(),
                            status);
        }

        if (IoParse().EMAILLOG) {
            char date[255], time[255];
            GetVariable("#DATENUM#", date, sizeof date);
            GetVariable("#ACTTIME#", time, sizeof time);
            std::string sent;
            if (GetIntVariable("!DIMM_EMULATION!") == -1) sent = std::string("  sent: ") + date + " " + time + " ";
            std::string entry = line.size() + sent.size() < 510 ? line + sent : sent;
            AddStringToLogFile("LOG_EMAIL.txt", WorkingDirectory.c_str(), entry.c_str());
        }
    }
}

}  // namespace qor
