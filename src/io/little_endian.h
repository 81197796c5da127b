// Little-endian stores, the byte order of the 3DS, binary STL and binary PLY
// files, for the writers and the sample generator alike.
#pragma once

#include <cstdint>
#include <cstring>

// Wider values byte by byte through the sink's U8, so the files come out
// the same on any host; a float goes bit for bit.
template <class Sink>
struct LittleEndianStores {
    void U16(uint16_t v)
    {
        Sink& sink = static_cast<Sink&>(*this);
        sink.U8(uint8_t(v));
        sink.U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
};

// Stores at a pointer that moves past them; the caller has made the room.
struct LittleEndianOut : LittleEndianStores<LittleEndianOut> {
    uint8_t* p;
    explicit LittleEndianOut(uint8_t* at) : p(at) {}
    void U8(uint8_t v) { *p++ = v; }
};
