#include "io/config_block_stage.h"

#include <cstring>

#include "base/base_fields.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "io/input_reader.h"
#include "io/input_road_stages.h"

namespace qor {

namespace {

constexpr auto kUelLength = static_cast<std::uint32_t>(kUel.size());

// The configuration block being collected, in one tracked block that grows.
class BlockBytes {
public:
    BlockBytes() = default;
    BlockBytes(const BlockBytes&) = delete;
    BlockBytes& operator=(const BlockBytes&) = delete;
    ~BlockBytes() { ts_free(data_); }
    bool Add(const std::uint8_t* bytes, std::uint32_t n) {
        if (n == 0) return true;
        const std::uint64_t need = static_cast<std::uint64_t>(length_) + n;
        if (need > MaxHeap()) return false;
        if (need > capacity_) {
            std::uint64_t grown = capacity_ < 1024 ? 1024 : static_cast<std::uint64_t>(capacity_) * 2;
            if (grown < need) grown = need;
            if (grown > MaxHeap()) grown = MaxHeap();
            void* p = data_ == nullptr ? ts_malloc(grown) : ts_realloc(data_, grown);
            if (p == nullptr) return false;
            data_ = static_cast<std::uint8_t*>(p);
            capacity_ = static_cast<std::uint32_t>(grown);
        }
        std::memcpy(data_ + length_, bytes, n);
        length_ += n;
        return true;
    }
    std::span<const std::uint8_t> bytes() const { return {data_, length_}; }

private:
    std::uint8_t* data_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
};

}  // namespace

bool StartsWithBlockUel(const std::uint8_t* bytes, std::uint32_t length) {
    return bytes != nullptr && length >= kUelLength && std::memcmp(bytes, kUel.data(), kUelLength) == 0;
}

std::uint32_t ConfigBlockStage::ReadBlock(std::span<std::uint8_t> buffer, std::uint32_t length, bool fromJob) {
    DebugInLogFile("ReadIniFiletoMemory()", 100);
    std::uint8_t* const data = buffer.data();
    if (ParseStruct == nullptr || !StartsWithBlockUel(data, length)) return length;
    const std::uint32_t capacity =
        buffer.size() < length ? length : static_cast<std::uint32_t>(buffer.size() < UINT32_MAX ? buffer.size() : UINT32_MAX);

    std::uint32_t held = length;
    auto take = [&](std::uint32_t n) {
        std::memmove(data, data + n, held - n);
        held -= n;
    };
    // The room behind the bytes held is filled again, as much as one pull
    // gives: the bytes after the block stay as the reader delivered them.
    auto topUp = [&]() {
        if (held >= capacity) return false;
        const std::size_t got = PullBefore({data + held, capacity - held});
        if (got == 0) return false;
        held += static_cast<std::uint32_t>(got <= capacity - held ? got : capacity - held);
        return true;
    };

    take(kUelLength);
    BlockBytes block;
    bool failed = false;
    for (;;) {
        // The bytes up to the next ESC belong to the block.
        const void* esc = std::memchr(data, 0x1B, held);
        const std::uint32_t run =
            esc == nullptr ? held : static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(esc) - data);
        // A block that cannot be kept is still read to its end and dropped
        // whole: left in the input, it would be met again and again.
        if (!failed && !block.Add(data, run)) failed = true;
        take(run);
        if (held > 0) {
            // An ESC: the closing UEL ends the block, also right after the
            // opening one; any other ESC belongs to the block.
            if (fromJob) {
                bool more = topUp();
                while (more && held < kUelLength) more = topUp();
            }
            if (held >= kUelLength && std::memcmp(data, kUel.data(), kUelLength) == 0) {
                take(kUelLength);
                break;
            }
            if (!failed && !block.Add(data, 1)) failed = true;
            take(1);
            continue;
        }
        if (!fromJob || !topUp()) break;
    }
    if (failed) {
        LogF(10, "ReadIniFiletoMemory(): no memory for the configuration block (%u bytes kept), block dropped",
             static_cast<unsigned>(block.bytes().size()));
        return held;
    }
    ReadConfigurationBlock(block.bytes(), fromJob ? 1 : 0);
    return held;
}

std::uint32_t ReadIniFiletoMemory(std::uint8_t* buffer, std::uint32_t length, std::uint32_t capacity,
                                  std::uint8_t mode) {
    const std::span<std::uint8_t> whole{buffer, capacity < length ? length : capacity};
    if (mode == 1) return JobInputStages().configBlock.ReadBlock(whole, length, true);
    ConfigBlockStage alone;
    return alone.ReadBlock(whole, length, false);
}

}  // namespace qor
