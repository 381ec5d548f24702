// Placeholder bodies: the coder and cipher replace them.
#include "startup/codec.h"

#include <cstring>

#include "startup/state_records.h"

namespace qor {

// Puts the five cipher switches back to 0 and leaves CompressionState alone. Because
// EncryptionFoundKeys ends at 0 whatever key text was passed, ReadCipherKeys does not go on to
// read ENCRYPT. DoDecryptionFirstBytesRead is cleared too, which is why that caller saves it
// before the call and restores it afterwards.
void InitEncryptionVars(const char* /*keyString*/) {
    if (ParseStruct == nullptr) return;
    ParseStruct->EncryptionFoundKeys = 0;
    ParseStruct->DoDecryption = 0;
    ParseStruct->DoDecryptionFirstBytesRead = 0;
    ParseStruct->EncryptOutput = 0;
    ParseStruct->EncryptHeaderWritten = 0;
}

void set_key(std::uint32_t, std::uint32_t, CipherKeyState*) {}
// The byte is widened without change, so QORdecrypt gets it back by dropping the high half: 0x41
// becomes 0x0041 and then 0x41 again.
std::uint16_t QORencrypt(std::uint8_t byte, CipherKeyState*) { return byte; }
std::uint8_t QORdecrypt(std::uint16_t word, CipherKeyState*) { return static_cast<std::uint8_t>(word); }
std::uint32_t DecryptArray(std::uint8_t*, std::uint32_t length) { return length; }
std::uint32_t EncryptArray(std::uint8_t* target, const std::uint8_t* source, std::uint32_t length) {
    // memmove allows target and source to overlap, so a caller may pass the same array for both.
    std::memmove(target, source, length);
    return length;
}
void DecryptCompleteArray(DataBuffer*, const char*) {}
// Hands back the chain it was given and allocates nothing, so argument and result are the same
// buffers and must not be released twice.
DataBuffer* EncryptCompleteArray(DataBuffer* chain, const char*) { return chain; }
int DoEncode(std::uint8_t**, std::uint32_t*) { return 1; }
std::uint32_t DecodeMain(std::uint8_t*, std::uint32_t length, std::uint32_t) { return length; }
void ExitCodecStreams(std::uint8_t) {}
const char* ConfigurationFileKey() { return ""; }
const char* MacroFileKey() { return ""; }

}  // namespace qor
