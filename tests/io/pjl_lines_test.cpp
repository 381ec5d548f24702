// The PJL header of the job in the head buffer: lines deleted, copied and
// inserted, compared byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/data_buffer.h"
#include "io/io_fields.h"
#include "io/pjl_job_header.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::StateRecords;

const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";
const std::string L = "@PJL SET STAPLE=TOPLEFT\r\n";

// The head buffer holds the bytes; the read position stands on the last byte
// of the UEL that starts at 'at' (0 or 1).
class HeadBuffer {
public:
    explicit HeadBuffer(const std::string& bytes, std::uint32_t at = 0) {
        FreeDataBufferChain(IoParse().AnalyseChain);
        DataBuffer* buf = GetNewDataBuffer(static_cast<std::uint32_t>(bytes.size()));
        std::memcpy(buf->Data, bytes.data(), bytes.size());
        buf->HeapLen = static_cast<std::uint32_t>(bytes.size());
        buf->HeapAktLen = at + 8;
        IoParse().AnalyseChain = buf;
    }
    std::string Bytes() const {
        const DataBuffer* buf = IoParse().AnalyseChain;
        return std::string(reinterpret_cast<const char*>(buf->Data), buf->HeapLen);
    }
};

std::string Argument(const char* prefix) {
    char line[257];
    GetPJLCommandArgument(prefix, line, sizeof line);
    return line;
}

TEST(DeletePJLCommand, EmptyLinesAndPrefixes) {
    StateRecords records;
    const std::string data = "PCL data @PJL SET STAPLE=ON\n";
    HeadBuffer head(UEL + "@PJL\r\n@PJL SET X=1\r\n@PJL   \r\n@PJL set stapleoption=ON\r\n@PJL SET STAPLE=ON\n" +
                    "@pjl SET STAPLE=OFF\n" + data);
    DeletePJLCommand("@PJL");
    EXPECT_EQ(head.Bytes(), UEL + "@PJL SET X=1\r\n@PJL set stapleoption=ON\r\n@PJL SET STAPLE=ON\n" +
                                "@pjl SET STAPLE=OFF\n" + data);
    // Without regard to case, a prefix takes every line that begins with it;
    // a lower-case "@pjl" ends the header, so nothing behind it changes.
    EXPECT_STREQ(DeletePJLCommand("@PJL SET STAPLE"), "@PJL SET STAPLE");
    EXPECT_EQ(head.Bytes(), UEL + "@PJL SET X=1\r\n@pjl SET STAPLE=OFF\n" + data);
}

TEST(DeletePJLCommand, ALineWithoutItsEndStays) {
    StateRecords records;
    HeadBuffer head(UEL + "@PJL SET QTY=2\n@PJL SET QTY=3");
    DeletePJLCommand("@PJL SET QTY");
    EXPECT_EQ(head.Bytes(), UEL + "@PJL SET QTY=3");
}

TEST(GetPJLCommandArgument, CopiesTheFirstMatchingLine) {
    StateRecords records;
    HeadBuffer head(UEL + "@PJL SET JOBATTR=\"x\"\r\n@PJL JOB NAME=\"a\"\r\n@PJL JOB NAME=\"b\"\n" + E + "E");
    EXPECT_EQ(Argument("@PJL JOB"), "@PJL JOB NAME=\"a\"\r\n");  // JOBATTR is no JOB line
    EXPECT_EQ(Argument("@pjl job name"), "@PJL JOB NAME=\"a\"\r\n");
    EXPECT_EQ(Argument("@PJL EOJ"), "");

    HeadBuffer longLine(UEL + "@PJL COMMENT " + std::string(300, 'c') + "\n");
    const std::string line = Argument("@PJL COMMENT");
    EXPECT_EQ(line, "@PJL COMMENT " + std::string(255 - 13, 'c') + "\n");

    HeadBuffer unended(" " + UEL + "@PJL SET RET=ON", 1);
    EXPECT_EQ(Argument("@PJL SET RET"), "@PJL SET RET=ON\n");
}

TEST(AddStapleCommandInPJL, ReplacesTheFinishingLines) {
    StateRecords records;
    const std::string data = E + "E" + E + "&l1O text";
    for (std::uint32_t at : {0u, 1u}) {
        const std::string front(at, '\n');
        HeadBuffer head(front + UEL + "@PJL JOB NAME=X\r\n@PJL SET STAPLE=ON\r\n@PJL ENTER LANGUAGE=PCL\r\n" + data, at);
        EXPECT_EQ(AddStapleCommandInPJL(L.c_str(), 0, 0), 1);
        EXPECT_EQ(head.Bytes(), front + UEL + "@PJL JOB NAME=X\r\n" + L + "@PJL ENTER LANGUAGE=PCL\r\n" + data);
    }
    HeadBuffer behind(UEL + "@PJL JOB NAME=X\r\n@PJL SET STAPLE=ON\r\n@PJL ENTER LANGUAGE=PCL\r\n" + data);
    EXPECT_EQ(AddStapleCommandInPJL(L.c_str(), 0, 1), 1);
    EXPECT_EQ(behind.Bytes(), UEL + "@PJL ENTER LANGUAGE=PCL\r\n@PJL JOB NAME=X\r\n" + L + data);
}

TEST(AddStapleCommandInPJL, JobAndEndOfJobLines) {
    StateRecords records;
    const std::string data = E + "E";
    // Every finishing prefix goes, also a line that merely begins with one.
    HeadBuffer eojOnly(UEL + "@PJL SET PUNCHHOLE=ON\n@PJL COMMENT CANPJL SET SORTERMODE=x\n@PJL SET OUTBIN=UPPER\n"
                             "@PJL EOJ\n" + data);
    EXPECT_EQ(AddStapleCommandInPJL(L.c_str(), 0, 0), 0);
    EXPECT_EQ(eojOnly.Bytes(), UEL + "@PJL EOJ\n" + data);

    HeadBuffer neither(UEL + "@PJL\n@PJL SET JOBATTR=\"JobAcct1=a\"\n@PJL ENTER LANGUAGE=PCL\n" + data);
    EXPECT_EQ(AddStapleCommandInPJL(L.c_str(), 0, 0), 1);
    EXPECT_EQ(neither.Bytes(), UEL + "@PJL JOB NAME=\"QOR_JOB\" DISPLAY=\"MYQORJOB\"\n" + L +
                                   "@PJL SET JOBATTR=\"JobAcct1=a\"\n@PJL ENTER LANGUAGE=PCL\n" + data);

    // keep: the header stays as it is and only the line goes in.
    HeadBuffer kept(UEL + "@PJL SET STAPLE=ON\n" + data);
    EXPECT_EQ(AddStapleCommandInPJL("@PJL SET ECONOMODE=ON\n", 1, 0), 1);
    EXPECT_EQ(kept.Bytes(), UEL + "@PJL SET ECONOMODE=ON\n@PJL SET STAPLE=ON\n" + data);
}

TEST(AddStapleCommandInPJL, AJobLineHoldingAZeroByteGoesBackWhole) {
    StateRecords records;
    const std::string job = std::string("@PJL JOB NAME=\"a\0" "b\"\r\n", 21);
    HeadBuffer head(UEL + job + "@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    EXPECT_EQ(AddStapleCommandInPJL(L.c_str(), 0, 0), 1);
    EXPECT_EQ(head.Bytes(), UEL + job + L + "@PJL ENTER LANGUAGE=PCL\n" + E + "E");
}

TEST(AddStapleCommandInPJL, NothingWhenNoHeaderCanFollow) {
    StateRecords records;
    for (std::uint32_t at : {0u, 1u}) {
        const std::string front(at, ' ');
        for (const std::string& bytes : {front + UEL, front + UEL + UEL + "@PJL SET STAPLE=ON\n"}) {
            HeadBuffer head(bytes, at);
            EXPECT_EQ(AddStapleCommandInPJL(L.c_str(), 0, 0), 0);
            EXPECT_EQ(head.Bytes(), bytes);
        }
    }
    // After the header: a header that runs to the end of the data takes nothing.
    HeadBuffer unended(UEL + "@PJL JOB\n@PJL SET X=1");
    EXPECT_EQ(AddStapleCommandInPJL(L.c_str(), 1, 1), 0);
    EXPECT_EQ(unended.Bytes(), UEL + "@PJL JOB\n@PJL SET X=1");
}

TEST(AddStapleCommandInPJL, TheHeadBufferGrows) {
    StateRecords records;
    HeadBuffer head(UEL + "@PJL ENTER LANGUAGE=PCL\n");
    std::string line = "@PJL COMMENT " + std::string(3000, 'z') + "\n";
    EXPECT_EQ(AddStapleCommandInPJL(line.c_str(), 1, 1), 0);  // the header reaches the end of the data
    HeadBuffer withData(UEL + "@PJL ENTER LANGUAGE=PCL\n" + E + "E");
    EXPECT_EQ(AddStapleCommandInPJL(line.c_str(), 1, 1), 1);
    EXPECT_EQ(withData.Bytes(), UEL + "@PJL ENTER LANGUAGE=PCL\n" + line + E + "E");
}

}  // namespace
}  // namespace qor
