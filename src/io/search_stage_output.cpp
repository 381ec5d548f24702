#include "io/search_stage_output.h"

#include "base/tracked_memory.h"

namespace qor {

void SearchStageOutput::CutRestTo(std::uint32_t n) {
    if (n < RestLength()) Fields().Search_ReplaceRestBufferLen = n;
}

void SearchStageOutput::DropRest() {
    IoCommandsShared& c = Fields();
    ts_free(c.Search_ReplaceRestBuffer);
    c.Search_ReplaceRestBuffer = nullptr;
    c.Search_ReplaceRestBufferLen = 0;
}

}  // namespace qor
