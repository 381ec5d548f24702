#include "config/ini_handler.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "io/codec.h"
#include "support/state_fixture.h"

namespace qor {

namespace {

class IniHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        records_.UseWorkingDirectory();
        heapBefore_ = TotalNeededHeap;
        // Each file held is read as if for the first time, unless a test
        // asks for what the handler keeps of the files it held.
        KeepLearnedIniFiles(false);
    }
    void TearDown() override {
        // Whatever the handler held is given back when it ends.
        ExitIniHandler();
        KeepLearnedIniFiles(true);
        EXPECT_EQ(TotalNeededHeap, heapBefore_);
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = files_.file(name);
        test::WriteFile(path, bytes);
        return path;
    }
    static std::string Get(const std::string& file, const char* section, const char* key, std::uint32_t size = 600) {
        std::vector<char> out(size + 1, 'x');
        GetIniSetting(0, file.c_str(), section, key, out.data(), size);
        return std::string(out.data());
    }
    static std::string Next(std::uint32_t* found = nullptr) {
        char out[600];
        std::uint32_t r = GetNextSetting(out, sizeof out);
        if (found != nullptr) *found = r;
        return r ? std::string(out) : std::string("<none>");
    }

    // The handler's state after a request, its positions as places in the
    // chain (which a new read of the file keeps), and the rest of the request.
    static std::vector<std::string> State() {
        const auto where = [](const DataBuffer* at, std::uint32_t pos) {
            int index = 0;
            for (const DataBuffer* b = PtrToIniHandler_struct->FileChain; b != nullptr && b != at; b = b->Next) ++index;
            return std::to_string(at == nullptr ? -1 : index) + ":" + std::to_string(pos);
        };
        const IniHandler_struct& h = *PtrToIniHandler_struct;
        std::string file;
        std::uint32_t line = 0;
        const bool placed = FoundValuePlace(file, line);
        std::vector<std::string> s{h.SectionName.str(), h.KeyName.str(), h.FoundKeyName.str(),
                                   h.PositionedSection.str(), std::to_string(h.ErrorCode),
                                   where(h.ReadBuffer, h.ReadPos), where(h.LineBuffer, h.LinePos),
                                   where(h.HeaderBuffer, h.HeaderPos), where(h.HeaderEndBuffer, h.HeaderEndPos),
                                   placed ? std::to_string(line) : "-"};
        for (std::uint32_t found = 1; found == 1;) s.push_back(Next(&found));
        return s;
    }

    test::StateRecords records_;
    test::TempDir files_;
    std::uint64_t heapBefore_ = 0;
};

}  // namespace

TEST_F(IniHandlerTest, LineFormat) {
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* expected;
        const char* why;
    } cases[] = {
        {"\xEF\xBB\xBF[A]\nK=v\n", "A", "K", "v", "byte-order mark before the first header"},
        {"[A]\n\xEF\xBB\xBFK=v\n", "A", "K", "v", "byte-order mark at the start of a later line"},
        {"[A]\n K=v\n", "A", "K", "", "a key indented by a blank is a comment"},
        {"[A]\n\tK=v\n", "A", "K", "", "a key indented by a tab is a comment"},
        {"[A]\n\xC4K=v\n", "A", "K", "", "a line starting with a byte of 128 or more is a comment"},
        {"[A]\n;K=v\n", "A", "K", "", "';' starts a comment"},
        {"[A]\nK  =   v  \r\n", "A", "K", "v", "blanks around '=' and behind the value"},
        {"[A]\nK=\"a b\"\n", "A", "K", "a b", "one pair of quotes goes"},
        {"[A]\nK=\"abc\n", "A", "K", "\"abc", "an opening quote alone stays"},
        {"[A]\nK=\"\n", "A", "K", "", "a single quote becomes empty"},
        {"[A]\nK=\\0x41\\0x42\n", "A", "K", "AB", "two escapes in a row"},
        {"[A]\nK=\\0x4a\n", "A", "K", "\\0x4a", "lower-case digits are no escape"},
        {"[A]\nK=\\0x5C0x41\n", "A", "K", "\\0x41", "a produced backslash is not scanned again"},
        {"[A]\nK=x\\0x4\n", "A", "K", "x\\0x4", "an escape cut short at the end stays"},
        {"[A]\nK=a\tb\t\n", "A", "K", "a\tb\t", "tabs stay"},
        {"[MiXed]\nK=v\n", "MIXED", "K", "v", "section names ignore case"},
        {"[A]\nkey=v\n", "A", "KEY", "v", "key names ignore case"},
        {"K=v\n[A]\n", "A", "K", "", "lines before the first header belong to no section"},
        {"[A]\nX=1\n[A]\nK=2\n", "A", "K", "", "only the first section of a name is searched"},
        {"[A]\nK=v", "A", "K", "v", "the last line needs no line feed"},
        {"[A]\r\nK=v\r\n", "A", "K", "v", "CR LF line ends"},
        {"[A]\nK=v\n", "B", "K", "", "missing section"},
        {"[A ]\nK=v\n", "A ", "K", "v", "blanks inside the brackets are part of the name"},
    };
    for (const auto& c : cases) {
        std::string path = Write("line.ini", c.file);
        ExitIniHandler();  // the file is read anew for each case
        EXPECT_EQ(Get(path, c.section, c.key), c.expected) << c.why;
    }
}

TEST_F(IniHandlerTest, RepeatedKeysAndTheFourRequestKinds) {
    std::string path = Write("rep.ini",
                             "top=0\n[A]\nK=1\nX =0\nK=\nK=2\n[B]\nK=3\n[C]\nk=4\nbad line\nL=5\n[A]\nK=6\n");
    // Values of one key, in file order, up to the next header; an empty value counts.
    EXPECT_EQ(Get(path, "A", "K"), "1");
    EXPECT_EQ(Next(), "");
    EXPECT_EQ(Next(), "2");
    EXPECT_EQ(Next(), "<none>");
    // Key names of a section, as written, up to a line without '='.
    EXPECT_EQ(Get(path, "C", nullptr), "k");
    EXPECT_EQ(Next(), "<none>");
    EXPECT_EQ(Get(path, "a", nullptr), "K");
    EXPECT_EQ(Next(), "X ");
    // Sections holding a key, each once; the second [A] is listed as well.
    EXPECT_EQ(Get(path, nullptr, "K"), "A");
    EXPECT_EQ(Next(), "B");
    EXPECT_EQ(Next(), "C");
    EXPECT_EQ(Next(), "A");
    EXPECT_EQ(Next(), "<none>");
    // Every section of the file.
    EXPECT_EQ(Get(path, nullptr, nullptr), "A");
    EXPECT_EQ(Next(), "B");
    EXPECT_EQ(Next(), "C");
    EXPECT_EQ(Next(), "A");
    EXPECT_EQ(Next(), "<none>");
    EXPECT_EQ(Next(), "<none>");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniNotFound);
}

TEST_F(IniHandlerTest, LineLimitIs509BytesWithTheLineFeed) {
    const std::string fits = "K=" + std::string(506, 'v');  // 508 characters and the line feed
    std::string path = Write("long.ini", "[A]\n" + fits + "\n");
    EXPECT_EQ(Get(path, "A", "K"), std::string(506, 'v'));
    EXPECT_EQ(records_.ErrorLog().find("line too long"), std::string::npos);

    path = Write("longer.ini", "[A]\n" + fits + "v\nK=after\n");
    EXPECT_EQ(Get(path, "A", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniLineTooLong);
    EXPECT_EQ(Next(), "<none>");
    EXPECT_NE(records_.ErrorLog().find("ini file line too long max 511 chars allowed"), std::string::npos);

    // The last line, without a line feed, is bounded the same way.
    path = Write("last.ini", "[A]\n" + fits + "v");
    EXPECT_EQ(Get(path, "A", "K"), std::string(507, 'v'));
    path = Write("last2.ini", "[A]\n" + fits + "vv");
    EXPECT_EQ(Get(path, "A", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniLineTooLong);
}

// A last line without its line feed may hold 509 bytes, one more than a line
// with one: a change that must end it first would leave it, and everything
// after it, unread. Such a change is refused and the file kept as it was; one
// byte less, the line takes its CR LF and the change reads back.
TEST_F(IniHandlerTest, AChangeThatWouldEndALastLineTooLongIsRefused) {
    const struct {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
        bool written;
    } cases[] = {
        {"comment508.ini", std::string(508, 'x'), "NEW", "K", false},
        {"comment509.ini", std::string(509, 'x'), "NEW", "K", false},
        {"comment507.ini", std::string(507, 'x'), "NEW", "K", true},
        {"key508.ini", "[A]\nK=" + std::string(506, 'v'), "NEW", "K", false},
        {"header508.ini", "[A]" + std::string(505, ' '), "A", "K", false},
        {"header507.ini", "[A]" + std::string(504, ' '), "A", "K", true},
        {"nokey508.ini", std::string(508, 'x'), "NEW", nullptr, false},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.name, c.text);
        EXPECT_EQ(ModifyIniFile(path.c_str(), c.section, c.key, "added", nullptr), c.written ? 1u : 0u) << c.name;
        if (!c.written) {
            EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniLineTooLong) << c.name;
            EXPECT_EQ(test::ReadFile(path), c.text) << c.name;
            continue;
        }
        EXPECT_EQ(Get(path, c.section, c.key), "added") << c.name;
    }
    // The key line that stood last is still read.
    EXPECT_EQ(Get(files_.file("key508.ini"), "A", "K"), std::string(506, 'v'));
    EXPECT_NE(records_.ErrorLog().find("is too long to be ended, not written"), std::string::npos);
}

TEST_F(IniHandlerTest, ResultThatDoesNotFitIsEmptyButFound) {
    std::string path = Write("fit.ini", "[A]\nK=abcd\nK=ab\n");
    EXPECT_EQ(Get(path, "A", "K", 5), "abcd");
    EXPECT_EQ(Get(path, "A", "K", 4), "");
    char out[3];
    EXPECT_EQ(GetNextSetting(out, sizeof out), 1u);
    EXPECT_STREQ(out, "ab");
    EXPECT_NE(records_.ErrorLog().find("cText in GetNextSetting 3 too long"), std::string::npos);
}

// Tests and fuzz targets serve a file from memory: it is read as the file of
// that name would be, in buffers of 1,024 bytes (lines cross them).
const std::string* ServeLongFile(std::string_view name) {
    static const std::string bytes = [] {
        std::string b = "[A]\n";
        for (int i = 0; i < 80; ++i) b += "K" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
        return b + "[B]\nL=x\n";
    }();
    return name == "/served/qor.ini" ? &bytes : nullptr;
}

TEST_F(IniHandlerTest, AFileServedFromMemoryIsReadAsTheFile) {
    ServeIniFilesFrom(&ServeLongFile);
    const std::string k = Get("/served/qor.ini", "A", "K79");
    const std::string l = Get("/served/qor.ini", "B", "L");
    const std::string other = Get("/served/other.ini", "B", "L");
    ServeIniFilesFrom(nullptr);
    EXPECT_EQ(k, "value79");
    EXPECT_EQ(l, "x");
    EXPECT_EQ(other, "") << "a name not served is read from disk";
}

TEST_F(IniHandlerTest, FilesThatAreNotRead) {
    std::string never = Write("abcxxxxxxxxx.xxxTS", "[A]\nK=v\n");
    EXPECT_EQ(Get(never, "A", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniCannotRead);

    EXPECT_EQ(Get(files_.file("missing.ini"), "A", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniCannotRead);

    std::string empty = Write("empty.ini", "");
    EXPECT_EQ(Get(empty, "A", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniNoError);

    ExitIniHandler();
    EXPECT_EQ(Get("", "A", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniNoFileName);

    EXPECT_EQ(Get(std::string(255, 'f'), "A", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniArgumentTooLong);
}

TEST_F(IniHandlerTest, FilesBeyondSixteenMiBAreRefused) {
    constexpr std::size_t kLimit = 16u * 1024 * 1024;
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    // Exactly the limit is read.
    std::string bytes = "[A]\nK=v\n";
    const std::string comment = ";" + std::string(98, '-') + "\n";
    while (bytes.size() + comment.size() <= kLimit) bytes += comment;
    bytes += std::string(kLimit - bytes.size() - 1, ';') + "\n";
    ASSERT_EQ(bytes.size(), kLimit);
    EXPECT_EQ(Get(Write("limit.ini", bytes), "A", "K"), "v");
    ExitIniHandler();

    // One byte more is refused whole, with one level-10 line however often it
    // is asked for, and a writer does not take it for a missing file.
    const std::string big = Write("big.ini", "[A]\nK=v\n");
    ASSERT_EQ(::truncate(big.c_str(), kLimit + 1), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Get(big, "A", "K"), "");
        EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniNoMemory);
    }
    EXPECT_EQ(ModifyIniFile(big.c_str(), "A", "K2", "w", ""), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), kLimit + 1);
    EXPECT_EQ(count(records_.ErrorLog(), "Configuration file " + big + " is larger than 16777216 bytes"), 1u);

    // A device has no size: it is read up to the limit and then refused.
    EXPECT_EQ(Get("/dev/zero", "A", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniNoMemory);
    EXPECT_EQ(Get("/dev/zero", "A", "K"), "");
    EXPECT_EQ(count(records_.ErrorLog(), "Configuration file /dev/zero is larger"), 1u);
}

TEST_F(IniHandlerTest, ConfigurationFileThatCannotBeOpenedIsAnError) {
    ReportUnreadableConfigurationFile(Write("here.ini", "[A]\n").c_str());
    ReportUnreadableConfigurationFile("");
    EXPECT_EQ(records_.ErrorLog(), "");
    for (const std::string& name : {files_.file("missing.ini"), files_.path()}) {
        ReportUnreadableConfigurationFile(name.c_str());
        EXPECT_NE(records_.ErrorLog().find("Configuration file " + name + " cannot be opened"), std::string::npos)
            << name;
    }
    // A file served from memory is read from there, whatever lies on disk.
    ServeIniFilesFrom(&ServeLongFile);
    ReportUnreadableConfigurationFile("/served/qor.ini");
    ServeIniFilesFrom(nullptr);
    EXPECT_EQ(records_.ErrorLog().find("/served/qor.ini"), std::string::npos);
}

TEST_F(IniHandlerTest, NamesArePreparedLikeValues) {
    std::string path = Write("q.ini", "[A]\nK=v\n");
    EXPECT_EQ(Get("  \"" + path + "\"", "\"A\"", " K"), "v");
    // An empty file name means the file held.
    EXPECT_EQ(Get("", "A", "K"), "v");
}

TEST_F(IniHandlerTest, BlockInMemoryStaysUntilTheHandlerEnds) {
    const std::string block = "[GLOBAL]\nK=memory\n";
    std::string other = Write("other.ini", "[GLOBAL]\nK=disk\n");
    SetMemoryIniFile(reinterpret_cast<const std::uint8_t*>(block.data()), static_cast<std::uint32_t>(block.size()));
    EXPECT_EQ(Get("", "GLOBAL", "K"), "memory");
    EXPECT_EQ(Get(other, "GLOBAL", "K"), "disk");
    EXPECT_EQ(Get(kMemoryIniFileName, "GLOBAL", "K"), "memory");
    // It is never written.
    EXPECT_EQ(ModifyIniFile(kMemoryIniFileName, "GLOBAL", "K", "x", nullptr), 0u);
    EXPECT_EQ(DeleteIniSetting(kMemoryIniFileName, "GLOBAL", "K", nullptr), 0);
    EXPECT_EQ(Get(kMemoryIniFileName, "GLOBAL", "K"), "memory");

    ExitIniHandler();
    EXPECT_EQ(Get(kMemoryIniFileName, "GLOBAL", "K"), "");
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniCannotRead);
}

TEST_F(IniHandlerTest, EncipheredFileIsReadThroughTheCipher) {
    const std::string plain = "[A]\r\nK=secret value\r\n";
    DataBuffer* chain = GetNewDataBuffer(static_cast<std::uint32_t>(plain.size()));
    ASSERT_NE(chain, nullptr);
    std::memcpy(chain->Data, plain.data(), plain.size());
    DataBuffer* coded = EncryptCompleteArray(chain, ConfigurationFileKey());
    if (coded == chain) {
        ts_free(chain);
        GTEST_SKIP() << "the cipher does not encipher yet";
    }
    std::string bytes;
    for (DataBuffer* b = coded; b != nullptr; b = b->Next) bytes.append(reinterpret_cast<char*>(b->Data), b->HeapLen);
    for (DataBuffer* b = coded; b != nullptr;) {
        DataBuffer* n = b->Next;
        ts_free(b);
        b = n;
    }
    ts_free(chain);
    ASSERT_EQ(bytes.substr(0, 3), "TSD");
    std::string path = Write("coded.ini", bytes);
    EXPECT_EQ(Get(path, "A", "K"), "secret value");

    // A handler started with a key of its own writes enciphered and reads back.
    StartIniHandler("12345 67890 123 45678");
    std::string own = files_.file("own.ini");
    ASSERT_EQ(ModifyIniFile(own.c_str(), "A", "K", "v", nullptr), 1u);
    EXPECT_EQ(test::ReadFile(own).substr(0, 3), "TSD");
    EXPECT_EQ(Get(own, "A", "K"), "v");
}

TEST_F(IniHandlerTest, ModifyWritesTheLineFirstInTheSection) {
    struct Case {
        const char* before;  // null: no file
        const char* section;
        const char* key;
        const char* value;
        const char* old;
        const char* after;
    } cases[] = {
        {nullptr, "SEC", "KEY", "v", nullptr, ";New ini file generated\r\n\r\n[SEC]\r\nKEY=v\r\n"},
        {"[A]\nK=old\n", "a", "K", "new", nullptr, "[A]\nK=new\r\nK=old\n"},
        {"[A]\nK=1\nK=2\n", "A", "K", "3", "2", "[A]\nK=3\r\nK=1\n"},
        {"[A]", "A", "K", "v", nullptr, "[A]\r\nK=v\r\n"},
        {"[A]\n", "B", "K", "\"q\"", nullptr, "[A]\n\r\n[B]\r\nK=\"q\"\r\n"},
        {"[A]\nK=1\n", "A", nullptr, nullptr, nullptr, "[A]\nK=1\n\r\n[A]\r\n"},
    };
    for (const auto& c : cases) {
        std::string path = files_.file("mod.ini");
        std::remove(path.c_str());
        if (c.before) test::WriteFile(path, c.before);
        EXPECT_EQ(ModifyIniFile(path.c_str(), c.section, c.key, c.value, c.old), 1u) << c.after;
        EXPECT_EQ(test::ReadFile(path), c.after);
        EXPECT_EQ(PtrToIniHandler_struct->IniFileName.size(), 0u);
    }
    if (const char* key = "K"; true) {
        std::string path = Write("rt.ini", "[A]\nK=old\n");
        ASSERT_EQ(ModifyIniFile(path.c_str(), "A", key, "\"x y\"", nullptr), 1u);
        EXPECT_EQ(Get(path, "A", key), "x y");
    }
}

// A section found once is found again without reading from the top; what
// is found must still be the file as it stands after it changed.
TEST_F(IniHandlerTest, SectionsLookedUpAgainAfterTheFileChanged) {
    std::string path = Write("s.ini", "[A]\nK=1\n[B]\nK=2\nL=x\n[B]\nK=second\n");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Get(path, "B", "K"), "2");
        EXPECT_EQ(Get(path, "b", "L"), "x");
        EXPECT_EQ(Get(path, "A", "K"), "1");
        EXPECT_EQ(Get(path, "C", "K"), "");
    }
    ASSERT_EQ(ModifyIniFile(path.c_str(), "A", "NEW", "a much longer line than before", nullptr), 1u);
    EXPECT_EQ(Get(path, "B", "L"), "x");
    EXPECT_EQ(Get(path, "A", "NEW"), "a much longer line than before");
    EXPECT_EQ(DeleteIniSetting(path.c_str(), "A", nullptr, nullptr), 1);
    EXPECT_EQ(Get(path, "B", "K"), "2");
    EXPECT_EQ(Get(path, "A", "K"), "");
    std::string other = Write("o.ini", "[B]\nK=other\n");
    EXPECT_EQ(Get(other, "B", "K"), "other");
    EXPECT_EQ(Get(path, "B", "K"), "2");
}

// A key the section does not hold is answered without reading the section
// again; the read position still ends where that read would end it, so the
// next step of the request goes on behind the next header.
TEST_F(IniHandlerTest, AKeyTheSectionDoesNotHoldEndsBehindTheNextHeader) {
    std::string path = Write("k.ini", "[A]\nK =1\n; Z=comment\n[B]\nZ=2\n[C]\nQ=" + std::string(600, 'q') + "\n[D]\n");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Get(path, "A", "Z"), "") << round;
        std::uint32_t found = 0;
        EXPECT_EQ(Next(&found), "2") << round;
        EXPECT_EQ(Get(path, "A", "k"), "1") << round;
        EXPECT_EQ(Get(path, "B", "Z"), "2") << round;
        EXPECT_EQ(Next(&found), "<none>") << round;
        EXPECT_EQ(Get(path, "C", "Z"), "") << "a line too long: " << round;
        EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniLineTooLong) << round;
        EXPECT_EQ(Get(path, "D", "Z"), "") << round;
        EXPECT_EQ(Next(&found), "<none>") << round;
    }
}

TEST_F(IniHandlerTest, ModifyKeepsModeAndRefusesLinesThatWouldBreakTheFile) {
    std::string path = Write("m.ini", "[A]\nK=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(ModifyIniFile(path.c_str(), "A", "K", "2", nullptr), 1u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left; the lock between jobs stays.
    EXPECT_EQ(test::ListDir(files_.path()), (std::vector<std::string>{"m.ini", "m.ini.lock"}));

    const std::string before = test::ReadFile(path);
    const char* refused[] = {"a\nb", "a\rb", "\\0x0A[X]", "a\x01"};
    for (const char* v : refused) {
        EXPECT_EQ(ModifyIniFile(path.c_str(), "A", "K", v, nullptr), 0u) << v;
        EXPECT_EQ(test::ReadFile(path), before) << v;
    }
    EXPECT_EQ(ModifyIniFile(path.c_str(), "A\nB", "K", "v", nullptr), 0u);
    // A line that would not fit its 255-byte field is refused whole.
    EXPECT_EQ(ModifyIniFile(path.c_str(), "A", std::string(100, 'k').c_str(), std::string(152, 'v').c_str(), nullptr),
              0u);
    EXPECT_EQ(ModifyIniFile(path.c_str(), "A", std::string(100, 'k').c_str(), std::string(151, 'v').c_str(), nullptr),
              1u);
    EXPECT_EQ(ModifyIniFile(path.c_str(), nullptr, "K", "v", nullptr), 0u);
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniNoFileName);
    EXPECT_EQ(test::ListDir(files_.path()), (std::vector<std::string>{"m.ini", "m.ini.lock"}));
}

TEST_F(IniHandlerTest, AChangeIsMadeToTheFileAsItIsNow) {
    // The file was read (and is held) before another job changed it: a
    // change made from the copy held would write the other job's line away.
    std::string path = Write("frpo.var", "[FRPO]\r\nA1=1\r\n");
    EXPECT_EQ(Get(path, "FRPO", "A1"), "1");
    test::WriteFile(path, "[FRPO]\r\nA1=1\r\nB8=600\r\n");
    ASSERT_EQ(ModifyIniFile(path.c_str(), "FRPO", "U2", "10", nullptr), 1u);
    EXPECT_EQ(test::ReadFile(path), "[FRPO]\r\nU2=10\r\nA1=1\r\nB8=600\r\n");
    EXPECT_EQ(Get(path, "FRPO", "A1"), "1");
    test::WriteFile(path, "[FRPO]\r\nA1=1\r\nC5=3\r\n");
    ASSERT_EQ(DeleteIniSetting(path.c_str(), "FRPO", "A1", nullptr), 1);
    EXPECT_EQ(test::ReadFile(path), "[FRPO]\r\nC5=3\r\n");
}

TEST_F(IniHandlerTest, DeleteRemovesLinesAndKeepsComments) {
    StartIniHandler("");
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        std::int32_t result;
        const char* after;
    } cases[] = {
        {"[A]\nK=1\nK=2\nK=3\n", "A", "K", "2", 1, "[A]\nK=1\nK=3\n"},
        {"[A]\nK=\"two\"\n", "A", "K", "\"two\"", 1, "[A]\n"},
        {"[A]\nK=1\nK=\nK=3\nX=9\n[B]\nK=5\n", "A", "K", nullptr, 1, "[A]\nX=9\n[B]\nK=5\n"},
        {"; c\n[A]\n;comment\nK=1\n\nL=2\nstray\nM=3\n[B]\nM=3\n", "A", nullptr, nullptr, 1,
         "; c\n;comment\n\nstray\n[B]\nM=3\n"},
        {"[B]\nX=1\n[A]\nK=1", "A", nullptr, nullptr, 1, "[B]\nX=1\n"},
        {"[A]\nK=1\n", "A", "Z", nullptr, 0, "[A]\nK=1\n"},
        {"[A]\nK=1\n", "C", nullptr, nullptr, 0, "[A]\nK=1\n"},
    };
    for (const auto& c : cases) {
        std::string path = Write("del.ini", c.before);
        EXPECT_EQ(DeleteIniSetting(path.c_str(), c.section, c.key, c.value), c.result) << c.before;
        EXPECT_EQ(test::ReadFile(path), c.after) << c.before;
        EXPECT_TRUE(PtrToIniHandler_struct->IniFileName.empty());
    }
    EXPECT_EQ(DeleteIniSetting(files_.file("del.ini").c_str(), nullptr, "K", nullptr), 0);
    EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, kIniNoSection);
    ExitIniHandler();
    EXPECT_EQ(DeleteIniSetting(files_.file("del.ini").c_str(), "A", "K", nullptr), 0);
}

// The second look for the same absent key is answered from what the first
// learnt of the section; it must leave the handler exactly as the first did,
// whatever request ran in between and however the names are written.
TEST_F(IniHandlerTest, AnAbsentKeyAnsweredAgainLeavesTheSameState) {
    const std::string path = Write("same.ini", "[Top]\nX=0\n[Sect]\nK=1\nL=2\n[Next]\nZ=3\n");
    const auto snapshot = [] {
        const IniHandler_struct& h = *PtrToIniHandler_struct;
        return std::vector<std::string>{
            h.IniFileName.str(), h.SectionName.str(), h.KeyName.str(), h.FoundKeyName.str(),
            h.PositionedSection.str(), h.ScanSection.str(), std::to_string(h.ErrorCode),
            std::to_string(h.ModifyFlag), std::to_string(reinterpret_cast<std::uintptr_t>(h.ReadBuffer)),
            std::to_string(h.ReadPos), std::to_string(reinterpret_cast<std::uintptr_t>(h.LineBuffer)),
            std::to_string(h.LinePos), std::to_string(reinterpret_cast<std::uintptr_t>(h.HeaderBuffer)),
            std::to_string(h.HeaderPos), std::to_string(reinterpret_cast<std::uintptr_t>(h.HeaderEndBuffer)),
            std::to_string(h.HeaderEndPos)};
    };
    const struct {
        const char* section;
        const char* key;
    } asked[] = {{"Sect", "absent"}, {"SECT", "Absent"}, {"sect", "ABSENT"}, {"\"Sect\"", "absent"}};
    EXPECT_EQ(Get(path, "Sect", "absent"), "");
    const std::vector<std::string> first = snapshot();
    for (const auto& a : asked) {
        for (const char* between : {"K", "Z", "nothing"}) {
            EXPECT_EQ(Get(path, between[0] == 'Z' ? "Next" : "Top", between), between[0] == 'Z' ? "3" : "");
            char out[16] = "x";
            GetIniSetting(7, path.c_str(), a.section, a.key, out, sizeof out);
            PtrToIniHandler_struct->ModifyFlag = 0;
            EXPECT_STREQ(out, "");
            EXPECT_EQ(snapshot(), first) << a.section << " " << a.key << " after " << between;
            EXPECT_EQ(Next(), "<none>");
        }
    }
    EXPECT_EQ(Get(path, "Sect", "l"), "2");
}

// A key of a section already read is answered from what the first read
// noted: the value, the place of its line and where reading goes on must be
// those a read of the lines gives.
TEST_F(IniHandlerTest, AKeyAnsweredAgainLeavesTheSameState) {
    const std::string path =
        Write("keys.ini", "[Top]\nX=0\n[Sect]\nK=1\n;K=no\nDup = \"quoted\"\nL  =  t\\0x41o \nDup=second\n[Next]\nZ=3\n"
                          "[sect]\nLate=1\nK=2\n");
    // A second header of the section is never reached: its keys are not the section's.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"K", "1"}, {"dup", "quoted"}, {"l", "tAo"}, {"Z", ""}, {"late", ""}};
    for (const auto& c : cases) {
        ExitIniHandler();
        EXPECT_EQ(Get(path, "Sect", c.key), c.value) << c.key;
        const std::vector<std::string> read = State();
        EXPECT_EQ(Get(path, "Top", "X"), "0");
        EXPECT_EQ(Get(path, "Sect", c.key), c.value) << c.key;
        EXPECT_EQ(State(), read) << c.key;
    }
}

// The trigger and search items ask at every cycle for the sections that hold
// each of their keys: asked again, a request noted before must leave the
// handler as the scan of the file leaves it after the same request before it
// (its flag and the header the scan last passed included), and the sections
// that follow must be the same.
TEST_F(IniHandlerTest, SectionsHoldingAKeyAnsweredAgainLeaveTheSameState) {
    const std::string path = Write("holding.ini", "[Top]\nX=0\n[A]\nK=1\n[B]\nL=2\n[C]\nk = 3\n[Tail]\nZ=4\n");
    const auto ask = [&](const char* key) {
        char out[64] = "x";
        GetIniSetting(3, path.c_str(), nullptr, key, out, sizeof out);
        const IniHandler_struct& h = *PtrToIniHandler_struct;
        std::vector<std::string> s = State();
        for (const std::string& more : {std::string(out), h.ScanSection.str(), std::to_string(h.ModifyFlag)})
            s.insert(s.begin(), more);
        return s;
    };
    const struct {
        const char* key;
        const char* first;  // the first section holding it, "" for none
    } cases[] = {{"K", "A"}, {"l", "B"}, {"absent", ""}, {"T ", ""}};
    for (const auto& c : cases) {
        for (const char* before : {"Top", "Tail"}) {
            const std::string x = before[1] == 'o' ? "0" : "";
            // Held afresh: the file is scanned for the key.
            ExitIniHandler();
            EXPECT_EQ(Get(path, before, "X"), x);
            const std::vector<std::string> scanned = ask(c.key);
            EXPECT_EQ(scanned[2], c.first) << c.key;
            // The same requests again in the same hold: answered from the note.
            EXPECT_EQ(Get(path, before, "X"), x);
            EXPECT_EQ(ask(c.key), scanned) << c.key << " after " << before;
        }
    }
}

// Many sections and keys whose names share their length and their first,
// middle and last letters: each request answered from the noted places must
// find its own section and key, and leave the state a first read leaves.
TEST_F(IniHandlerTest, NamesAlikeAnsweredAgainFindTheirOwnSectionAndKey) {
    std::string text;
    for (char s = 'A'; s <= 'Z'; ++s) {
        text += std::string("[S") + s + "0X]\n";
        for (char k = 'A'; k <= 'Z'; k += 2) text += std::string("K") + k + "0Y=" + s + k + "\n";
    }
    const std::string path = Write("alike.ini", text);
    for (const char s : {'A', 'M', 'Z'}) {
        const std::string section = std::string("s") + s + "0x";
        for (const char k : {'A', 'U', 'B'}) {  // B: a key no section holds
            const std::string key = std::string("k") + k + "0y";
            const std::string value = (k - 'A') % 2 == 0 ? std::string{s, k} : "";
            ExitIniHandler();
            EXPECT_EQ(Get(path, section.c_str(), key.c_str()), value) << section << " " << key;
            const std::vector<std::string> read = State();
            // A look for an absent key notes every section and its keys.
            for (char other = 'A'; other <= 'Z'; ++other)
                EXPECT_EQ(Get(path, (std::string("S") + other + "0X").c_str(), "KB0Y"), "");
            EXPECT_EQ(Get(path, "SQ0X", "KK0Y"), "QK");
            EXPECT_EQ(Get(path, section.c_str(), key.c_str()), value) << section << " " << key;
            EXPECT_EQ(State(), read) << section << " " << key;
        }
    }
}

// A request answered at once compares its names in upper case as a request
// read from the top does: only 'a' to 'z' change, not the bytes beside them
// ('`' and '{' are not '@' and '[') nor those from 0x80 on, in names shorter
// and longer than eight bytes.
TEST_F(IniHandlerTest, NamesAnsweredAgainChangeOnlyTheLettersAToZ) {
    const std::string path = Write("cases.ini", "[Grp`{@x]\nk=1\nKey`{z\xE1=2\nA_long`{key@[name\xE1z=3\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"grp`{@X", "K", "1"},
        {"GRP`{@x", "kEY`{Z\xE1", "2"},
        {"grp`{@x", "a_LONG`{KEY@[NAME\xE1Z", "3"},
        {"GRP@[@X", "k", ""},
        {"grp`{@x", "KEY@[Z\xE1", ""},
        {"grp`{@x", "KEY`{Z\xC1", ""},
        {"grp`{@x", "A_LONG`{KEY@[NAME\xC1Z", ""},
        {"grp`{@x", "A_LONG@[KEY@[NAME\xE1Z", ""},
    };
    for (const Case& c : cases) {
        ExitIniHandler();
        EXPECT_EQ(Get(path, c.section, c.key), c.value) << c.section << " " << c.key;
        // An absent key notes the section's keys: the next request is answered at once.
        EXPECT_EQ(Get(path, "GRP`{@X", "ABSENT"), "");
        EXPECT_EQ(Get(path, c.section, c.key), c.value) << c.section << " " << c.key;
    }
}

// Configuration groups ask key by key for sections a file may not hold (a
// user's, a printer's): once a scan found none, a request for it leaves the
// handler where the scan to the end of the file leaves it, and a section
// added later is found.
TEST_F(IniHandlerTest, ASectionTheFileDoesNotHoldAnsweredAgainLeavesTheSameState) {
    const std::string longLine = "[Long]\nQ=" + std::string(600, 'q') + "\n";
    const struct {
        const char* name;
        std::string text;
        bool changed;  // a file with a line too long is not written
    } files[] = {{"feed.ini", "[Top]\nX=0\n[Sect]\nK=1\n", true},
                 {"nofeed.ini", "[Top]\nX=0\n; last line without its feed", true},
                 {"long.ini", "[Top]\nX=0\n" + longLine + "[Tail]\n", false},
                 {"nothing.ini", "; no section at all\n", true}};
    for (const auto& f : files) {
        const std::string path = Write(f.name, f.text);
        const char* const keys[] = {"K", "other", nullptr};  // nullptr: the section's key names
        const std::string x = f.text.find("X=0") != std::string::npos ? "0" : "";
        for (const char* key : keys) {
            // The same requests before, once with the scan and once answered.
            ExitIniHandler();
            EXPECT_EQ(Get(path, "Top", "X"), x) << f.name;
            EXPECT_EQ(Get(path, "Missing", key), "") << f.name;
            const std::vector<std::string> read = State();
            ExitIniHandler();
            EXPECT_EQ(Get(path, "Missing", key), "") << f.name;
            EXPECT_EQ(Get(path, "Top", "X"), x) << f.name;
            EXPECT_EQ(Get(path, "missing", key), "") << f.name;
            EXPECT_EQ(State(), read) << f.name << " " << (key != nullptr ? key : "(keys)");
        }
        if (!f.changed) continue;
        ASSERT_EQ(ModifyIniFile(path.c_str(), "Missing", "K", "found", nullptr), 1u) << f.name;
        EXPECT_EQ(Get(path, "Missing", "K"), "found") << f.name;
    }
}

TEST_F(IniHandlerTest, LinesRunningOverBufferBoundaries) {
    // Files are held in 1,024-byte buffers; lines that cross them must read,
    // take an inserted line and be removed like any other.
    std::string text = "[A]\n";
    for (int i = 0; text.size() < 3000; ++i) text += "KEY" + std::to_string(i) + "=" + std::string(37, 'v') + "\n";
    text += "[B]\nLAST=end\n";
    std::string path = Write("big.ini", text);
    EXPECT_EQ(Get(path, "B", "LAST"), "end");
    ASSERT_EQ(DeleteIniSetting(path.c_str(), "A", nullptr, nullptr), 1);
    EXPECT_EQ(test::ReadFile(path), "[B]\nLAST=end\n");
    test::WriteFile(path, text);
    ASSERT_EQ(ModifyIniFile(path.c_str(), "B", "NEW", "1", nullptr), 1u);
    EXPECT_EQ(test::ReadFile(path), text.substr(0, text.size() - 9) + "NEW=1\r\nLAST=end\n");

    // The line limit holds where the line feed falls into the next buffer.
    const std::string comment = std::string(397, ';') + "\n";
    const std::string head = "[A]\n" + comment + comment;  // the line starts at byte 800
    for (const std::size_t length : {508u, 509u}) {
        const std::string line = "K=" + std::string(length - 2, 'v');
        path = Write("edge" + std::to_string(length) + ".ini", head + line + "\nL=1\n");
        EXPECT_EQ(Get(path, "A", "K"), length == 508 ? line.substr(2) : "") << length;
        EXPECT_EQ(PtrToIniHandler_struct->ErrorCode, length == 508 ? kIniNoError : kIniLineTooLong) << length;
    }
}

// What the handler learned of a file, kept when it lets the file go, must
// answer each kind of request as a fresh read of the file does: the same
// results, positions and errors, whether the request is the first of the
// file held again or follows others.
TEST_F(IniHandlerTest, AFileHeldAgainAnswersAsAFreshReadOfIt) {
    std::string text = "\xEF\xBB\xBF; head\nstray=1\n[Top]\nX=0\nT=top\n[Sect]\nK=1\n;K=no\nDup = \"q\"\nDup=second\n"
                       "T=sect\n[Next]junk\nT=loose\n[Empty]\n[Big]\n";
    for (int i = 0; text.size() < 2600; ++i) text += "KEY" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
    text += "T=big\n[sect]\nT=second of the name\n[Long]\nQ=" + std::string(600, 'q') + "\nT=after\n[Tail]\nT=tail";
    const std::string path = Write("learned.ini", text);
    const struct {
        const char* section;
        const char* key;
    } requests[] = {{"Sect", "K"},      {"sect", "dup"},     {"Sect", "absent"}, {"Missing", "K"},
                    {"Big", "KEY40"},   {"Big", "T"},        {"Empty", "T"},     {"Tail", "T"},
                    {"Long", "T"},      {"Tail", "T"},       {nullptr, "T"},     {nullptr, "dup"},
                    {nullptr, "none"},  {nullptr, "stray"},  {"Sect", nullptr},  {"Missing", nullptr},
                    {nullptr, nullptr}, {"Next", "T"},       {"\"Sect\"", "K"}, {"Top", "T "}};
    // Each request in one hold of the file, and each as the first of a hold.
    const auto run = [&](bool held) {
        std::vector<std::vector<std::string>> states;
        for (const auto& r : requests) {
            if (!held) ExitIniHandler();
            char out[600] = "x";
            GetIniSetting(0, path.c_str(), r.section, r.key, out, sizeof out);
            std::vector<std::string> state = State();
            state.insert(state.begin(), out);
            states.push_back(std::move(state));
        }
        ExitIniHandler();
        return states;
    };
    // (A request leaves the header of the section it positioned in to the
    // next, so the two ways differ there.)
    const auto freshHeld = run(true);
    const auto freshEach = run(false);
    KeepLearnedIniFiles(true);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(run(true), freshHeld) << round;
        EXPECT_EQ(run(false), freshEach) << round;
    }
}

// The file is read at every hold; what was learned of it counts only while
// its bytes are the same, whatever its size and time say.
TEST_F(IniHandlerTest, AFileWhoseBytesChangedIsReadAfresh) {
    KeepLearnedIniFiles(true);
    const std::string path = Write("changed.ini", "[A]\nK=1\n[B]\nK=2\n");
    EXPECT_EQ(Get(path, "B", "K"), "2");
    EXPECT_EQ(Get(path, "C", "K"), "");
    EXPECT_EQ(Get(path, "", "K"), "A");
    struct stat learned {};
    ASSERT_EQ(stat(path.c_str(), &learned), 0);
    // The same size and time, the sections moved and one added.
    for (const char* now : {"[B]\nK=3\n[A]\nK=1\n", "[C]\nK=4\n[B]\nK=5\n"}) {
        ExitIniHandler();
        test::WriteFile(path, now);
        const timespec times[2] = {learned.st_atim, learned.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_EQ(st.st_size, learned.st_size);
        ASSERT_EQ(st.st_mtim.tv_nsec, learned.st_mtim.tv_nsec);
        const bool second = now[1] == 'C';
        EXPECT_EQ(Get(path, "B", "K"), second ? "5" : "3") << now;
        EXPECT_EQ(Get(path, "C", "K"), second ? "4" : "") << now;
        EXPECT_EQ(Get(path, "A", "K"), second ? "" : "1") << now;
        EXPECT_EQ(Get(path, "", "K"), second ? "C" : "B") << now;
    }
    // A change the handler writes is read back, and what it learned of the
    // file as it stood before is not taken for it.
    ASSERT_EQ(ModifyIniFile(path.c_str(), "A", "K", "6", nullptr), 1u);
    ExitIniHandler();
    EXPECT_EQ(Get(path, "A", "K"), "6");
    EXPECT_EQ(Get(path, "", "K"), "C");
    EXPECT_EQ(Next(), "B");
    EXPECT_EQ(Next(), "A");
}

// A section is told missing only from a read of the very file held.
TEST_F(IniHandlerTest, ASectionIsToldMissingOnceARequestFoundNone) {
    KeepLearnedIniFiles(true);
    const std::string path = Write("lacks.ini", "[A]\nK=1\n");
    const std::string other = Write("other.ini", "[A]\nK=1\n");
    EXPECT_FALSE(HeldIniLacksSection(path.c_str(), "B")) << "nothing held";
    EXPECT_EQ(Get(path, "A", "K"), "1");
    EXPECT_FALSE(HeldIniLacksSection(path.c_str(), "B")) << "not looked for yet";
    EXPECT_EQ(Get(path, "B", "K"), "");
    EXPECT_TRUE(HeldIniLacksSection(path.c_str(), "b"));
    EXPECT_FALSE(HeldIniLacksSection(path.c_str(), "A"));
    EXPECT_FALSE(HeldIniLacksSection(other.c_str(), "B"));
    ExitIniHandler();
    EXPECT_FALSE(HeldIniLacksSection(path.c_str(), "B"));
    EXPECT_EQ(Get(path, "A", "K"), "1");
    EXPECT_TRUE(HeldIniLacksSection(path.c_str(), "B")) << "the file held again, its bytes the same";
    // Forgotten, the file is learned anew, and learning goes on.
    ExitIniHandler();
    ForgetLearnedIniFiles();
    EXPECT_EQ(Get(path, "A", "K"), "1");
    EXPECT_FALSE(HeldIniLacksSection(path.c_str(), "B")) << "forgotten";
    EXPECT_EQ(Get(path, "B", "K"), "");
    ExitIniHandler();
    EXPECT_EQ(Get(path, "A", "K"), "1");
    EXPECT_TRUE(HeldIniLacksSection(path.c_str(), "B")) << "learned again";
}

TEST(DeleteLeadingBlank, PreparesValues) {
    struct Case {
        const char* in;
        std::uint8_t keep;
        const char* out;
    } cases[] = {
        {"   a b ", 0, "a b "},     {"\"x\"", 0, "x"},      {"\"x\"", 1, "\"x\""},
        {"\"", 0, ""},              {"\"x", 0, "\"x"},      {"\\0x41\\0x42", 1, "AB"},
        {"\\0x2G", 0, "\\0x2G"},    {"\\0X41", 0, "\\0X41"}, {"\\0x5C0x5C0x41", 0, "\\0x5C0x41"},
    };
    for (const auto& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        Delete_Leading_Blank(buf, sizeof buf, c.keep);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    char r[] = "value \r\n \n";
    ReduceString(r);
    EXPECT_STREQ(r, "value");
}

}  // namespace qor
