#include "startup/codec.h"

#include "startup/state_records.h"

namespace qor {

void InitEncryptionVars(const char* /*keyString*/) {
    if (ParseStruct == nullptr) return;
    ParseStruct->EncryptionFoundKeys = 0;
    ParseStruct->DoDecryption = 0;
    ParseStruct->DoDecryptionFirstBytesRead = 0;
    ParseStruct->EncryptOutput = 0;
    ParseStruct->EncryptHeaderWritten = 0;
}

void ExitCodecStreams(std::uint8_t /*mode*/) {}

}  // namespace qor
