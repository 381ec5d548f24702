// Whole files read onto the refeed chain: macro and form files, files that
// programs and searches hand back, each optionally deciphered and, for the
// first blocks, tested for their printer language.
#include "io/refeed_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/language_detection.h"
#include "io/output_sink.h"

namespace qor {

namespace {

constexpr std::uint32_t kDefaultReadBlock = 4096;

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
            const Text255 savedInputName = InputFileName();
            InputFileName() = fileName;
            const std::int32_t language = TestLanguage(head->Data, &head->HeapLen, 0, "ReadFileToHeap", 1);
            InputFileName() = savedInputName;
            if (language <= 3 || language == 5) break;
            AddOutString(1, head->Data, head->HeapLen);
            DataBuffer* next = head->Next;
            ts_free(head);
            head = next;
        }
    }

    std::uint64_t loaded = 0;
    if (head != nullptr) {
        if (mode != 0) head = SearchFileChain(head);
        for (const DataBuffer* d = head; d != nullptr; d = d->Next) loaded += d->HeapLen;
        DataBuffer*& refeed = ReFeedChain();
        if (refeed == nullptr) {
            refeed = head;
        } else if (mode == 3) {
            ReFeedChainEnd()->Next = head;
            NoteReFeedChainEnd(LastBufferOf(head));
        } else {
            LastBufferOf(head)->Next = refeed;
            refeed = head;
        }
    }

    saved.PutBack();
    ::close(fd);
    LogF(100, "%u real printing bytes loaded", static_cast<unsigned>(std::min<std::uint64_t>(loaded, UINT32_MAX)));
    return ReFeedChain();
}

}  // namespace qor
