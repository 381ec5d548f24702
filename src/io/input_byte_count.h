// The count of input bytes delivered in a cycle and its text, the value of
// #VAR_INFILESIZE#, set for every block read.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "config/variables.h"

namespace qor {

// The count's decimal text as last set. A block adds a few bytes to it when
// an emulation reads a command at a time: the addition is done on the digits
// instead of writing the number out again.
struct CountText {
    std::uint32_t value = 0;
    bool valid = false;
    char text[24] = {};
    std::uint32_t length = 0;

    std::string_view Set(std::uint32_t before, std::uint32_t now) {
        if (!valid || value != before || now < before || !AddDigits(now - before)) Write(now);
        value = now;
        valid = true;
        return {text, length};
    }

private:
    // Out of the way of the addition, which is all most blocks need.
    [[gnu::noinline]] void Write(std::uint32_t now) {
        *std::to_chars(text, text + sizeof text - 1, static_cast<unsigned long>(now)).ptr = '\0';
        length = static_cast<std::uint32_t>(std::strlen(text));
    }

    // False (the text spoilt) when the sum has more digits than the text.
    // A sum on the last one or two digits, and then a carry of one through
    // the nines, the usual cases, take no division of the text's digits.
    bool AddDigits(std::uint32_t add) {
        if (add < 10 && length > 0) {
            std::uint32_t i = length - 1;
            const std::uint32_t sum = static_cast<std::uint32_t>(text[i] - '0') + add;
            if (sum < 10) {
                text[i] = static_cast<char>('0' + sum);
                return true;
            }
            text[i] = static_cast<char>('0' + sum - 10);
            return CarryOne(i);
        }
        if (add < 100 && length > 1) {
            std::uint32_t i = length - 2;
            std::uint32_t sum = static_cast<std::uint32_t>(text[i] - '0') * 10 +
                                static_cast<std::uint32_t>(text[i + 1] - '0') + add;
            const bool carry = sum >= 100;
            if (carry) sum -= 100;
            text[i] = static_cast<char>('0' + sum / 10);
            text[i + 1] = static_cast<char>('0' + sum % 10);
            return !carry || CarryOne(i);
        }
        std::uint64_t carry = add;
        for (std::uint32_t i = length; carry != 0 && i > 0;) {
            --i;
            carry += static_cast<std::uint32_t>(text[i] - '0');
            text[i] = static_cast<char>('0' + carry % 10);
            carry /= 10;
        }
        return carry == 0;
    }

    // Adds one to the digits in front of digit i.
    bool CarryOne(std::uint32_t i) {
        while (i > 0) {
            --i;
            if (text[i] != '9') {
                ++text[i];
                return true;
            }
            text[i] = '0';
        }
        return false;
    }
};

struct InputByteCount {
    std::uint32_t InFileLength = 0;  // input bytes delivered so far in the cycle
    CountText text;
    // The record is found once, not on each block.
    KeptVariable variable;
};

}  // namespace qor
