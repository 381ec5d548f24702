// libFuzzer target: the lines of a job's PJL header as the filter and the
// command language edit them in the head buffer (the header stands behind
// the job's UEL), and the length of a job's set-up head. The first byte
// chooses a prefix and a line; the rest is the header and what follows it.
// A line copied must fit its buffer; once the lines of a prefix are deleted
// none is found again (but a last line without its line end, which stays;
// the bare "@PJL" deletes only empty lines);
// a line inserted is found (but behind a header line that an ESC ends, which
// it continues); the set-up head lies within the job.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/data_buffer.h"
#include "base/pcl_bytes.h"
#include "io/io_fields.h"
#include "io/pjl_job_header.h"
#include "support.h"

namespace {

using namespace qor;
using namespace qor::fuzz;

constexpr const char* kPrefixes[] = {"@PJL", "@PJL SET", "@PJL SET STAPLE", "@PJL JOB", "@PJL EOJ",
                                     "@PJL SET QTY", "@PJL COMMENT", "@PJL ENTER LANGUAGE", "@pjl set copies",
                                     "@PJL SET DUPLEX"};
constexpr const char* kLines[] = {"@PJL SET STAPLE=TOPLEFT\r\n", "@PJL SET QTY=2\n", "@PJL JOB NAME=\"X\"\n",
                                  "@PJL COMMENT \"qor\"\r\n"};

// The head buffer holds the UEL and the bytes, its read position on the
// UEL's last byte.
void PutHead(std::string_view bytes) {
    FreeDataBufferChain(IoParse().AnalyseChain);
    const std::string all = std::string(kUel) + std::string(bytes);
    DataBuffer* buf = GetNewDataBuffer(static_cast<std::uint32_t>(all.size()));
    QOR_FUZZ_CHECK(buf != nullptr, "no head buffer");
    std::memcpy(buf->Data, all.data(), all.size());
    buf->HeapLen = static_cast<std::uint32_t>(all.size());
    buf->HeapAktLen = static_cast<std::uint32_t>(kUel.size()) - 1;
    IoParse().AnalyseChain = buf;
}

std::string_view Head() {
    const DataBuffer* buf = IoParse().AnalyseChain;
    return {reinterpret_cast<const char*>(buf->Data), buf->HeapLen};
}

std::string Line(const char* prefix) {
    char line[257];
    std::memset(line, 'x', sizeof line);
    GetPJLCommandArgument(prefix, line, sizeof line);
    QOR_FUZZ_CHECK(std::memchr(line, '\0', sizeof line) != nullptr, "a line copied without its end");
    return line;
}

// The prefix a line is found by: its text up to '=' or its end.
std::string PrefixOf(const char* line) {
    std::string p(line);
    p = p.substr(0, p.find_first_of("=\r\n"));
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* prefix = kPrefixes[selector % std::size(kPrefixes)];
    const char* line = kLines[(selector >> 4) % std::size(kLines)];
    Cycle cycle(nullptr);

    PutHead(bytes);
    (void)Line(prefix);
    DeletePJLCommand(prefix);
    const std::string left = Line(prefix);
    // The bare prefix deletes only empty lines.
    if (std::strcmp(prefix, "@PJL") != 0 && !left.empty() && left.size() < 256) {
        // Only a line the buffer ends inside of stays. The copy is a text:
        // a zero byte in the line cuts it short, so the copy need only begin
        // a line that no line feed follows.
        const std::string_view head = Head();
        const std::string text = left.substr(0, left.size() - 1);
        const std::size_t at = head.rfind(text);
        QOR_FUZZ_CHECK(at != std::string_view::npos && head.find('\n', at) == std::string_view::npos,
                       "a line of a deleted prefix is found again");
    }

    PutHead(bytes);
    const bool afterHeader = ((selector >> 7) & 1) != 0;
    if (AddStapleCommandInPJL(line, (selector >> 6) & 1, afterHeader ? 1 : 0) == 1 &&
        Line(PrefixOf(line).c_str()).empty()) {
        // Behind the header, the walk that places the line ends a header line
        // at an ESC as well; a header line that ends there, without its line
        // feed, runs on into the inserted line for the walk that finds lines.
        const std::string_view head = Head();
        const std::size_t at = head.find(line);
        QOR_FUZZ_CHECK(afterHeader && at != std::string_view::npos && at > 0 && head[at - 1] != '\n',
                       "a line inserted is not found");
    }

    const auto* job = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t head = GetDataStreamInitialisation(job, length, '~', selector & 1);
    QOR_FUZZ_CHECK(head <= length, "the set-up head reaches beyond the job");
    QOR_FUZZ_CHECK(SequenceOpenAtHeadEnd(job, head) <= head, "an open sequence behind the head's end");
    return 0;
}
