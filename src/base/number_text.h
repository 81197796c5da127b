// The one reader of unsigned decimal numbers typed on a command line or in a
// variable: the thread choice and the headless tool's counts and lists.
#pragma once

#include <cstdint>
#include <string_view>

// Digits only (no sign, no blanks, not empty), at most `max`; false on
// anything else, before the value could overflow.
inline bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value)
{
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        if (digit > max || v > (max - digit) / 10)     // max - digit must not wrap
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}
