// Text stores into a block of known bound, for the OBJ, OFF and glTF images.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

// The caller has reserved the room; `end` only bounds the number stores.
struct CharOut {
    char* p;
    char* end;
    void Put(std::string_view s)
    {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
    void Unsigned(uint64_t v) { p = std::to_chars(p, end, v).ptr; }
};
