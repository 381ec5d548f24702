// The adaptive arithmetic coder of the compressed stream ("TSECD"): its state
// records. The operations the rest of the program calls are in codec.h.
#pragma once

#include <cstdint>

namespace qor {

// The order-0 frequency model, the same in encoder and decoder. Index 0 is a
// sentinel, 1..256 are the byte values, 257 is the end of the stream.
struct CoderModel {
    std::int32_t ByteToIndex[256];
    std::uint8_t IndexToByte[258];
    std::int32_t CumFreq[258];   // sum of the counts of the indices above i
    std::int32_t Freq[258];
};

struct EncodeStruct {
    CoderModel Model;
    std::int32_t Low = 0;
    std::int32_t High = 0;
    std::int32_t PendingBits = 0;
    std::int32_t BitBuffer = 0;
    std::int32_t BitsToGo = 0;
    // The coded bytes of the block being encoded (a tracked block).
    std::uint8_t* Output = nullptr;
    std::uint32_t OutputFill = 0;
    std::uint32_t OutputSize = 0;
};

struct DecodeStruct {
    CoderModel Model;
    std::int32_t Value = 0;
    std::int32_t Low = 0;
    std::int32_t High = 0;
    std::int32_t BitsToGo = 0;
    std::int32_t BitBuffer = 0;
    // Coded bytes received and not yet consumed (a tracked block).
    std::uint8_t* Store = nullptr;
    std::uint32_t StoreLength = 0;
    std::uint32_t StoreReadPos = 0;
    std::int32_t StartBitsRead = 0;
    std::uint8_t Resume = 0;
    std::int32_t CurrentSymbol = 0;
    // Bytes of the stream taken into the bit buffer so far (marker excluded):
    // with the bits consumed they fix where the stream ends.
    std::uint32_t BytesTaken = 0;
    // 1 once the end symbol came: the store then holds plain bytes that
    // followed the stream, and ClosingBytesLeft closing bytes are still due.
    std::uint8_t Ended = 0;
    std::uint32_t ClosingBytesLeft = 0;
};

extern EncodeStruct* EncodeStructPtr;
// The decoder's state, kept by the road's decoder stage.
DecodeStruct*& DecoderState();

}  // namespace qor
