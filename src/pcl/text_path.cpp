// Until character conversion, Unicode text and barcode text exist, the text
// path writes every byte as it comes.
#include "pcl/text_path.h"

#include "io/output_sink.h"
#include "pcl/job_driver.h"

namespace qor {

void TextPathByte(std::uint8_t c) {
    AddOutString(1, &c, 1);
    if (c == 12) FormFeedPostProcessing();
}

void TextPathRun(const std::uint8_t* bytes, std::uint32_t length) { AddOutString(1, bytes, length); }

bool TextPathTakesRuns() { return true; }

}  // namespace qor
