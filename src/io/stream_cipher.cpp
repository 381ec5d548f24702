// The enciphered stream "TSD": every byte becomes a 16-bit word, driven by a
// key string of four decimal numbers. It hides a stream from a casual look; it
// is no protection against anyone who has the program.
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/codec.h"
#include "io/codec_fields.h"

namespace qor {

namespace {

// The program's own cipher constants, all in one place. The built-in keys can
// be replaced through the environment (QOR_INI_KEY, QOR_MACRO_KEY).
constexpr std::uint8_t kCipherStep = 0x5D;                         // added to the step after each byte
constexpr const char* kBuiltInIniKey = "53917 20483 641 38206";    // configuration files
constexpr const char* kBuiltInMacroKey = "7351 2966 418 50173";    // macro and font files

constexpr char kMarker[] = "TSD";
constexpr std::uint32_t kMarkerLength = 3;

// The four numbers of a key string packed in pairs; set_key cuts these two words into the fields
// of a cipher state.
struct KeyWords {
    std::uint32_t k1 = 0;
    std::uint32_t k2 = 0;
    bool valid = false;  // the first number is not 0
};

// One number of the key string: leading white space, a sign, the digits that
// follow; computed modulo 2^32 like the key words themselves.
std::uint32_t KeyNumber(const std::string& token) {
    std::size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || (token[i] >= '\t' && token[i] <= '\r'))) ++i;
    bool negative = false;
    // Only one sign is taken: in "+-5" the minus stops the digit loop, and the number is 0.
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    std::uint32_t n = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        n = n * 10u + static_cast<std::uint32_t>(token[i] - '0');
    // A negative number wraps modulo 2^32, so "-1" becomes 4294967295.
    return negative ? 0u - n : n;
}

// Up to four numbers separated by blanks (space characters only); a missing
// number counts as 0 and text behind the fourth is ignored.
KeyWords ParseKeyString(const char* keyString) {
    KeyWords w;
    if (keyString == nullptr) return w;
    std::uint32_t n[4] = {0, 0, 0, 0};
    const char* p = keyString;
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        const char* end = std::strchr(p, ' ');
        const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        n[i] = KeyNumber(std::string(p, len));
        p += len;
    }
    // A number above 65535 carries into the upper half: 1 and 65537 give 131073, the same word as
    // 2 and 1.
    w.k1 = n[0] * 65536u + n[1];
    w.k2 = n[2] * 65536u + n[3];
    w.valid = n[0] != 0;
    return w;
}

void ResetCipherState(CipherKeyState& s) { s = CipherKeyState{}; }

// The key string of an environment variable when it holds a key, else the
// built-in one. The value itself is never logged.
const char* KeyFromEnvironment(const char* variable, const char* builtIn, std::string& storage) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
        // A value whose first number is 0 or not a number counts as no key and falls through to
        // the built-in string.
        if (ParseKeyString(value).valid) {
            storage = value;
            return storage.c_str();
        }
        LogF(10, "%s holds no key; the built-in key is used", variable);
    }
    storage = builtIn;
    return storage.c_str();
}

// Only the stream's bytes are folded to upper case, so kMarker itself must stay in capitals for
// any match to succeed.
bool StartsWithMarkerAnyCase(const std::uint8_t* bytes, std::uint32_t length) {
    if (length < kMarkerLength) return false;
    for (std::uint32_t i = 0; i < kMarkerLength; ++i) {
        const std::uint8_t b = bytes[i];
        const std::uint8_t upper = (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
        if (upper != static_cast<std::uint8_t>(kMarker[i])) return false;
    }
    return true;
}

}  // namespace

const char* ConfigurationFileKey() {
    // Owns the text behind the returned pointer. Each call reads the environment and assigns the
    // string again, so a pointer from an earlier call should not be kept across a later one.
    static std::string storage;
    return KeyFromEnvironment("QOR_INI_KEY", kBuiltInIniKey, storage);
}

const char* MacroFileKey() {
    static std::string storage;
    return KeyFromEnvironment("QOR_MACRO_KEY", kBuiltInMacroKey, storage);
}

// Spreads all 64 key bits over the state. The top four bits of k1 set the starting counter, and
// its other 28 bits give fourteen shift counts of 0 to 3, highest pair first. For k1 = 0x30000001
// the counter starts at 3, and only the last shift count is 1, the others 0.
void set_key(std::uint32_t k1, std::uint32_t k2, CipherKeyState* state) {
    if (state == nullptr) return;
    state->Counter = static_cast<std::uint8_t>(k1 >> 28);
    for (int i = 1; i <= 14; ++i) state->ShiftCounts[i - 1] = static_cast<std::uint8_t>((k1 >> (28 - 2 * i)) & 3u);
    state->KeyByte = static_cast<std::uint16_t>(k2 >> 24);
    state->Step = static_cast<std::uint8_t>((k2 >> 16) & 0xFFu);
    state->KeyStream = static_cast<std::uint16_t>(k2 & 0xFFFFu);
    // The flip comes before the first use when the counter starts at 0, so such a key runs its
    // first cycle with 0; any other start keeps 1 until the counter wraps.
    state->Toggle = 1;
    state->PendingByte = -1;
}

namespace {

// Both directions call this once per byte, before the counter is used. The toggle thus changes
// every 16 bytes and selects the shifts at positions 14 and 15.
void FlipToggleAtCycleStart(CipherKeyState& s) {
    if (s.Counter == 0) s.Toggle = s.Toggle == 1 ? 0 : 1;
}

// The key stream takes the old step before the step itself grows, and both wrap at their width.
// From key stream 100 and step 200 the next values are 300 and 37, since 200 + 93 is 293 modulo
// 256. Swapping the two lines would make existing streams unreadable.
void Advance(CipherKeyState& s) {
    s.Counter = static_cast<std::uint8_t>((s.Counter + 1) & 15);
    s.KeyStream = static_cast<std::uint16_t>(s.KeyStream + s.Step);
    s.Step = static_cast<std::uint8_t>(s.Step + kCipherStep);
}

}  // namespace

// Places the eight bits of the byte somewhere in a 16-bit word and masks the word with the key
// byte and key stream. No shift pushes a bit out of the word, which is what makes it reversible.
// The state must not be null, and it moves on by one position per call.
std::uint16_t QORencrypt(std::uint8_t byte, CipherKeyState* state) {
    CipherKeyState& s = *state;
    FlipToggleAtCycleStart(s);
    const std::uint32_t b = byte;
    std::uint32_t v;
    if (s.Counter <= 13) {
        // With shift count 2, byte 0x41 becomes 0x410 and then 0x104; the largest count, 3, still
        // leaves the lowest bit at position 1.
        v = (b * 16u) >> s.ShiftCounts[s.Counter];
    } else if (s.Counter == 14) {
        v = s.Toggle == 1 ? b * 2u : b * 128u;
    } else {
        v = s.Toggle == 1 ? b : b * 256u;
    }
    const std::uint16_t word = static_cast<std::uint16_t>((v ^ s.KeyByte ^ s.KeyStream) & 0xFFFFu);
    Advance(s);
    return word;
}

// Undoes QORencrypt, provided the state stands at the same position as when the word was made. The
// mask comes off first, then each branch shifts the byte back to bits 4 to 11: 0x104 with shift
// count 2 becomes 0x410, and the return line takes 0x41 from it.
std::uint8_t QORdecrypt(std::uint16_t word, CipherKeyState* state) {
    CipherKeyState& s = *state;
    // Unmasking ahead of the flip is harmless, because the flip changes only the toggle; it must
    // come before Advance, which changes the key stream.
    const std::uint32_t u = (static_cast<std::uint32_t>(word) ^ s.KeyStream ^ s.KeyByte) & 0xFFFFu;
    FlipToggleAtCycleStart(s);
    std::uint32_t x;
    if (s.Counter <= 13) {
        x = u << s.ShiftCounts[s.Counter];
    } else if (s.Counter == 14) {
        x = s.Toggle == 1 ? u * 8u : u >> 3;
    } else {
        x = s.Toggle == 1 ? u * 16u : u >> 4;
    }
    Advance(s);
    // Bits outside the eight are dropped without a check, so a wrong key or a damaged word yields
    // a wrong byte, not an error.
    return static_cast<std::uint8_t>(((x & 0xFFFFu) >> 4) & 0xFFu);
}

void InitEncryptionVars(const char* keyString) {
    if (ParseStruct == nullptr) return;
    // The key itself stays out of the log.
    DebugInLogFile(keyString != nullptr ? "InitEncryptionVars(****)" : "InitEncryptionVars(NULL)", 101);
    // Everything is cleared before the key is parsed, so a missing or invalid key leaves the
    // cipher off instead of keeping the previous key.
    CodecParse().EncryptionFoundKeys = 0;
    CodecParse().DoDecryption = 0;
    CodecParse().DoDecryptionFirstBytesRead = 0;
    CodecParse().EncryptOutput = 0;
    CodecParse().EncryptHeaderWritten = 0;
    ResetCipherState(CodecParse().EncryptState);
    ResetCipherState(CodecParse().DecryptState);
    const KeyWords w = ParseKeyString(keyString);
    if (!w.valid) return;
    // Both directions start from the same key but advance separately, so reading and writing can
    // be interleaved.
    set_key(w.k1, w.k2, &CodecParse().EncryptState);
    set_key(w.k1, w.k2, &CodecParse().DecryptState);
    CodecParse().EncryptionFoundKeys = 1;
    DebugInLogFile("   ParseStruct->EncryptionFoundKeys = TRUE", 101);
}

// Deciphers in place and returns the new length; a stream without a key or marker keeps its bytes
// and length. State carries over between calls, so buffers must be passed in stream order.
std::uint32_t DecryptArray(std::uint8_t* buffer, std::uint32_t length) {
    if (ParseStruct == nullptr || CodecParse().EncryptionFoundKeys == 0 || buffer == nullptr) return length;
    std::uint32_t from = 0;
    if (CodecParse().DoDecryption == 0) {
        // An empty buffer leaves the decision open for the next one. The marker must lie whole
        // within the first buffer that has bytes.
        if (CodecParse().DoDecryptionFirstBytesRead != 0 || length == 0) return length;
        // Decided once, on the first bytes: a later block that happens to
        // begin with the marker is job data, not the start of a cipher.
        CodecParse().DoDecryptionFirstBytesRead = 1;
        if (!StartsWithMarkerAnyCase(buffer, length)) return length;
        CodecParse().DoDecryption = 1;
        LogF(101, "DoDecryptionFirstBytesRead=%u  ParseStruct->DoDecryption=%u",
             static_cast<unsigned>(CodecParse().DoDecryptionFirstBytesRead),
             static_cast<unsigned>(CodecParse().DoDecryption));
        from = kMarkerLength;
    }
    CipherKeyState& s = CodecParse().DecryptState;
    std::uint32_t out = 0;
    for (std::uint32_t i = from; i < length; ++i) {
        // A word may be split between two buffers, so its first byte waits in the state. A first
        // buffer of the marker and five bytes yields two bytes, and the fifth is joined with the
        // start of the next buffer.
        if (s.PendingByte < 0) {
            s.PendingByte = buffer[i];
        } else {
            const auto word = static_cast<std::uint16_t>((s.PendingByte << 8) | buffer[i]);
            s.PendingByte = -1;
            // Two bytes are read for each one written, so the output never overtakes the input.
            buffer[out++] = QORdecrypt(word, &s);
        }
    }
    return out;
}

// With a key loaded, target needs twice length bytes and must not overlap source, as writing runs
// ahead of reading; length must stay below 2^31 for the returned count to fit. The marker is not
// written here.
std::uint32_t EncryptArray(std::uint8_t* target, const std::uint8_t* source, std::uint32_t length) {
    if (target == nullptr || source == nullptr || length == 0) return 0;
    if (ParseStruct == nullptr || CodecParse().EncryptionFoundKeys == 0) {
        std::memmove(target, source, length);
        return length;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint16_t w = QORencrypt(source[i], &CodecParse().EncryptState);
        // High byte first, the order in which the decipher loops join the two bytes again.
        target[2 * i] = static_cast<std::uint8_t>(w >> 8);
        target[2 * i + 1] = static_cast<std::uint8_t>(w & 0xFF);
    }
    return 2 * length;
}

// Deciphers a whole chain in place with a state of its own, leaving the job's cipher state alone.
// The marker is skipped, not tested, so the caller must have checked for it. Buffers may end up
// with length 0 and stay linked.
void DecryptCompleteArray(DataBuffer* chain, const char* keyString) {
    if (chain == nullptr || keyString == nullptr || keyString[0] == '\0') return;
    const KeyWords w = ParseKeyString(keyString);
    if (!w.valid) return;
    CipherKeyState s;
    set_key(w.k1, w.k2, &s);
    bool first = true;
    for (DataBuffer* d = chain; d != nullptr; d = d->Next) {
        std::uint32_t i = 0;
        if (first) {
            i = d->HeapLen < kMarkerLength ? d->HeapLen : kMarkerLength;
            first = false;
        }
        std::uint32_t out = 0;
        // The pending byte carries over from buffer to buffer; a single byte left at the end of
        // the chain is dropped.
        for (; i < d->HeapLen; ++i) {
            if (s.PendingByte < 0) {
                s.PendingByte = d->Data[i];
            } else {
                const auto word = static_cast<std::uint16_t>((s.PendingByte << 8) | d->Data[i]);
                s.PendingByte = -1;
                d->Data[out++] = QORdecrypt(word, &s);
            }
        }
        d->HeapLen = out;
    }
}

// Builds a new chain and leaves the given one unchanged and unfreed. A result equal to the
// argument means nothing was enciphered; otherwise the caller has two chains to release.
DataBuffer* EncryptCompleteArray(DataBuffer* chain, const char* keyString) {
    if (chain == nullptr || keyString == nullptr || keyString[0] == '\0' || chain->HeapLen == 0) return chain;
    const KeyWords w = ParseKeyString(keyString);
    if (!w.valid) return chain;
    CipherKeyState s;
    set_key(w.k1, w.k2, &s);
    DataBuffer* head = nullptr;
    DataBuffer* tail = nullptr;
    for (const DataBuffer* src = chain; src != nullptr; src = src->Next) {
        // Two bytes per source byte, with room for the marker: 100 bytes ask for 204, of which the
        // first buffer uses 203. The sum is 64 bits wide so that a huge buffer is refused, not
        // wrapped to a small size.
        const std::uint64_t room = 2ull * src->HeapLen + 4;
        DataBuffer* d = room <= 0xFFFFFFFFull ? GetNewDataBuffer(static_cast<std::uint32_t>(room)) : nullptr;
        if (d == nullptr) {
            // The file is then written plain.
            while (head != nullptr) {
                // The link is read before its buffer is freed; the partial copy goes whole, so no
                // half-enciphered chain is returned.
                DataBuffer* next = head->Next;
                ts_free(head);
                head = next;
            }
            return chain;
        }
        std::uint32_t out = 0;
        if (head == nullptr) {
            std::memcpy(d->Data, kMarker, kMarkerLength);
            out = kMarkerLength;
        }
        for (std::uint32_t i = 0; i < src->HeapLen; ++i) {
            // One state runs through all the buffers, so the chain forms a single stream and must
            // be deciphered from its start.
            const std::uint16_t word = QORencrypt(src->Data[i], &s);
            d->Data[out++] = static_cast<std::uint8_t>(word >> 8);
            d->Data[out++] = static_cast<std::uint8_t>(word & 0xFF);
        }
        d->HeapLen = out;
        if (head == nullptr) {
            head = d;
        } else {
            tail->Next = d;
        }
        tail = d;
    }
    return head;
}

}  // namespace qor
