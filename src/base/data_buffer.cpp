#include "base/data_buffer.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "base/base_fields.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/language_detection.h"
#include "io/output_sink.h"

namespace qor {

namespace {

constexpr std::uint32_t kDefaultReadBlock = 4096;
constexpr std::uint32_t kDefaultMaxHeap = 1000000000u;
// Room that a rest buffer leaves under the memory ceiling.
constexpr std::int64_t kRestBufferReserve = 200000;

DataBuffer* LastOf(DataBuffer* chain) {
    while (chain != nullptr && chain->Next != nullptr) chain = chain->Next;
    return chain;
}

// The job's cipher state, which a file reader borrows for one file.
struct SavedCipherState {
    std::uint8_t EncryptionFoundKeys;
    CipherKeyState DecryptState;
    std::uint8_t DoDecryption;
    std::uint8_t DoDecryptionFirstBytesRead;
    std::uint8_t EncryptOutput;
    CipherKeyState EncryptState;
    std::uint8_t EncryptHeaderWritten;

    static SavedCipherState Take() {
        return {CodecParse().EncryptionFoundKeys, CodecParse().DecryptState,  CodecParse().DoDecryption,
                CodecParse().DoDecryptionFirstBytesRead, CodecParse().EncryptOutput, CodecParse().EncryptState,
                CodecParse().EncryptHeaderWritten};
    }
    void PutBack() const {
        CodecParse().EncryptionFoundKeys = EncryptionFoundKeys;
        CodecParse().DecryptState = DecryptState;
        CodecParse().DoDecryption = DoDecryption;
        CodecParse().DoDecryptionFirstBytesRead = DoDecryptionFirstBytesRead;
        CodecParse().EncryptOutput = EncryptOutput;
        CodecParse().EncryptState = EncryptState;
        CodecParse().EncryptHeaderWritten = EncryptHeaderWritten;
    }
};

// Reads up to size bytes, going on after short reads; false on a read error.
bool ReadBlock(int fd, std::uint8_t* into, std::uint32_t size, std::uint32_t* got) {
    *got = 0;
    while (*got < size) {
        const ssize_t r = ::read(fd, into + *got, size - *got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        *got += static_cast<std::uint32_t>(r);
    }
    return true;
}

// Deciphers a chain that holds a whole file beginning with the marker, when
// a key is loaded, and drops the records left empty.
DataBuffer* DecipherFileChain(DataBuffer* head, const char* keyText) {
    if (head == nullptr || head->HeapLen <= 2 || std::memcmp(head->Data, "TSD", 3) != 0) return head;
    if (keyText != nullptr) {
        DecryptCompleteArray(head, keyText);
    } else if (CodecParse().EncryptionFoundKeys != 0) {
        // The file is a stream of its own: its marker must be found again.
        CodecParse().DoDecryption = 0;
        CodecParse().DoDecryptionFirstBytesRead = 0;
        CodecParse().DecryptState.PendingByte = -1;
        for (DataBuffer* d = head; d != nullptr; d = d->Next) d->HeapLen = DecryptArray(d->Data, d->HeapLen);
    } else {
        return head;
    }
    DataBuffer** link = &head;
    while (DataBuffer* d = *link) {
        if (d->HeapLen == 0) {
            *link = d->Next;
            ts_free(d);
        } else {
            link = &d->Next;
        }
    }
    return head;
}

}  // namespace

DataBuffer* GetNewDataBuffer(std::uint32_t n) {
    if (Commands != nullptr && BaseCommands().LogMode > 100) LogF(102, "GetNewDataBuffer(%u)", n);
    if (n == 0) return nullptr;
    void* block = ts_malloc(sizeof(DataBuffer) + static_cast<std::uint64_t>(n) + 4);
    if (block == nullptr) {
        LogF(10, "Heap could not be created %u\n", n + 33u);
        return nullptr;
    }
    DataBuffer* d = std::construct_at(static_cast<DataBuffer*>(block));
    d->HeapLen = n;
    d->Data = reinterpret_cast<std::uint8_t*>(d + 1);
    std::memset(d->Data + n, 0, 4);
    return d;
}

void FreeDataBufferChain(DataBuffer* head) {
    while (head != nullptr) {
        DataBuffer* next = head->Next;
        ts_free(head);
        head = next;
    }
}

DataBuffer* AddStringToReFeed(const void* first, std::uint32_t firstLength, const void* second,
                              std::uint32_t secondLength, std::uint8_t kind) {
    const std::uint64_t len1 =
        first == nullptr ? 0 : (firstLength != 0 ? firstLength : std::strlen(static_cast<const char*>(first)));
    const std::uint64_t len2 =
        second == nullptr ? 0 : (secondLength != 0 ? secondLength : std::strlen(static_cast<const char*>(second)));
    const std::uint64_t total = len1 + len2;
    if (total == 0 || ParseStruct == nullptr) return nullptr;
    if (total > UINT32_MAX) {
        LogF(10, "Heap could not be created %u\n", static_cast<std::uint32_t>(total + 33));
        return nullptr;
    }
    DataBuffer* d = GetNewDataBuffer(static_cast<std::uint32_t>(total));
    if (d == nullptr) return nullptr;
    d->Kind = kind;
    if (len1 != 0) std::memcpy(d->Data, first, len1);
    if (len2 != 0) std::memcpy(d->Data + len1, second, len2);
    if (Commands != nullptr && BaseCommands().LogMode > 100) {
        const std::string shown(reinterpret_cast<const char*>(d->Data), std::min<std::uint64_t>(total, 100));
        LogF(101, "AddStringToReFeed Length: %u String: %s", d->HeapLen, shown.c_str());
    }
    if (DataBuffer* last = LastOf(BaseParse().ReFeedChain)) {
        last->Next = d;
    } else {
        BaseParse().ReFeedChain = d;
    }
    return d;
}

DataBuffer* ReadFileToHeap(const char* fileName, std::uint8_t mode, const char* keyText) {
    if (fileName == nullptr) fileName = "";
    if (std::strlen(fileName) > 194) {
        DebugInLogFile("ReadFileToHeap(...)", 100);
    } else if (keyText != nullptr) {
        // The key itself never goes into the log.
        LogF(100, "ReadFileToHeap(%s, %u, %s)", fileName, static_cast<unsigned>(mode), "****");
    } else {
        LogF(100, "ReadFileToHeap(%s, %u, NULL)", fileName, static_cast<unsigned>(mode));
    }
    if (ParseStruct == nullptr || Commands == nullptr) return nullptr;

    const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        DebugInLogFile("macro file not found", 100);
        return nullptr;
    }
    const SavedCipherState saved = SavedCipherState::Take();
    CodecParse().DoDecryptionFirstBytesRead = 0;

    const std::uint32_t blockSize = IoParse().MAX_READBUFFER != 0 ? IoParse().MAX_READBUFFER : kDefaultReadBlock;
    DataBuffer* head = nullptr;
    DataBuffer* tail = nullptr;
    for (;;) {
        DataBuffer* d = GetNewDataBuffer(blockSize);
        if (d == nullptr) {
            DebugInLogFile("MALLOC Error ReadFileToHeap", 100);
            break;
        }
        std::uint32_t got = 0;
        const bool readOk = ReadBlock(fd, d->Data, blockSize, &got);
        if (got == 0) {
            ts_free(d);
        } else {
            d->HeapLen = got;
            (tail != nullptr ? tail->Next : head) = d;
            tail = d;
        }
        if (!readOk) {
            // What was read up to the error is kept, as after a memory shortage.
            LogF(10, "ReadFileToHeap read error %s errno %u", fileName, static_cast<unsigned>(errno));
            break;
        }
        if (got == 0) break;
    }

    head = DecipherFileChain(head, keyText);

    if (mode == 1) {
        // Blocks of a language that is not converted go to the output as they
        // are; the next block is then tested in their place.
        while (head != nullptr) {
            const Text255 savedInputName = BaseCommands().InputFileName;
            BaseCommands().InputFileName = fileName;
            const std::int32_t language = TestLanguage(head->Data, &head->HeapLen, 0, "ReadFileToHeap", 1);
            BaseCommands().InputFileName = savedInputName;
            if (language <= 3 || language == 5) break;
            AddOutString(1, head->Data, head->HeapLen);
            DataBuffer* next = head->Next;
            ts_free(head);
            head = next;
        }
    }

    std::uint64_t loaded = 0;
    if (head != nullptr) {
        if (mode != 0) head = VariableSearchHeap(head);
        for (const DataBuffer* d = head; d != nullptr; d = d->Next) loaded += d->HeapLen;
        DataBuffer*& refeed = BaseParse().ReFeedChain;
        if (refeed == nullptr) {
            refeed = head;
        } else if (mode == 3) {
            LastOf(refeed)->Next = head;
        } else {
            LastOf(head)->Next = refeed;
            refeed = head;
        }
    }

    saved.PutBack();
    ::close(fd);
    LogF(100, "%u real printing bytes loaded", static_cast<unsigned>(std::min<std::uint64_t>(loaded, UINT32_MAX)));
    return BaseParse().ReFeedChain;
}

void WriteHeapToFile(const char* fileName, DataBuffer* chain, std::uint8_t freeChain) {
    if (chain != nullptr && fileName != nullptr) {
        const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            DebugInLogFile("Could not open to write HPS file", 10);
        } else {
            bool ok = true;
            for (const DataBuffer* d = chain; d != nullptr && ok; d = d->Next)
                ok = WriteAllBytes(fd, d->Data, d->HeapLen);
            if (::close(fd) != 0) ok = false;
            if (!ok) LogF(10, "WriteHeapToFile() write error errno %u: %s", static_cast<unsigned>(errno), fileName);
        }
    } else if (chain != nullptr) {
        DebugInLogFile("Could not open to write HPS file", 10);
    }
    if (freeChain == 1) FreeDataBufferChain(chain);
}

std::uint32_t AddToRestBuffer(std::uint8_t** block, std::uint32_t length, const std::uint8_t* bytes,
                              std::uint32_t count, std::uint8_t mode) {
    LogF(100, "AddToRestBuffer(%u, Mode %i)", count, static_cast<int>(mode));
    if (block == nullptr) return 0;
    const std::uint32_t current = *block != nullptr ? length : 0;
    if (bytes == nullptr || count == 0) return current;

    // Signed: a ceiling below the reserve must refuse everything, not wrap
    // round to an enormous limit.
    const std::int64_t ceiling = ParseStruct != nullptr ? BaseParse().QOR_MAX_HEAP : kDefaultMaxHeap;
    if (static_cast<std::int64_t>(current) + 1 > ceiling - kRestBufferReserve - static_cast<std::int64_t>(count)) {
        DebugInLogFile("AddToRestBuffer() out of range", 10);
        return current;
    }
    const std::uint64_t total = static_cast<std::uint64_t>(current) + count;

    // The new bytes may be a piece of the rest buffer itself, which the
    // reallocation below could move.
    std::unique_ptr<std::uint8_t[]> ownCopy;
    if (*block != nullptr) {
        const std::uint8_t* begin = *block;
        const std::uint8_t* end = begin + ts_blocksize(begin);
        if (!std::less<const std::uint8_t*>()(bytes, begin) && std::less<const std::uint8_t*>()(bytes, end)) {
            ownCopy = std::make_unique<std::uint8_t[]>(count);
            std::memcpy(ownCopy.get(), bytes, count);
            bytes = ownCopy.get();
        }
    }

    if (mode == 1 || *block == nullptr) {
        auto* fresh = static_cast<std::uint8_t*>(ts_malloc(total));
        if (fresh == nullptr) {
            LogF(10, "Malloc Error AddToSearch_ReplaceRestBuffer %u", count);
            return current;
        }
        std::memcpy(fresh, bytes, count);
        if (current != 0) std::memcpy(fresh + count, *block, current);
        ts_free(*block);
        *block = fresh;
    } else {
        auto* grown = static_cast<std::uint8_t*>(ts_realloc(*block, total));
        if (grown == nullptr) {
            LogF(10, "Malloc Error AddToSearch_ReplaceRestBuffer %u", count);
            return current;
        }
        std::memcpy(grown + current, bytes, count);
        *block = grown;
    }
    return static_cast<std::uint32_t>(total);
}

std::uint32_t MoveRestHeapBufferToHeapBuffer(std::uint8_t* destination, std::uint32_t space, std::uint8_t** block,
                                             std::uint32_t* length) {
    if (block == nullptr || length == nullptr) return 0;
    const std::uint32_t held = *block != nullptr ? *length : 0;
    if (destination == nullptr) space = 0;
    if (held <= space) {
        if (held != 0) std::memcpy(destination, *block, held);
        ts_free(*block);
        *block = nullptr;
        *length = 0;
        return held;
    }
    if (space == 0) return 0;
    std::memcpy(destination, *block, space);
    std::memmove(*block, *block + space, held - space);
    *length = held - space;
    return space;
}

}  // namespace qor
