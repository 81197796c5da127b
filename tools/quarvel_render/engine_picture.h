// The engine's picture (RGBA bytes) as the tool's writers take it.
#pragma once

#include "engine/engine.h"
#include "picture.h"

#include <cstddef>
#include <cstdint>

// 0xAARRGGBB words, opaque unless the request was transparent.
inline void ToolPicture(const quarvel::Picture& from, Picture& to)
{
    to.width = from.width;
    to.height = from.height;
    to.alpha = from.alpha;
    const size_t n = size_t(from.width) * size_t(from.height);
    to.pixels.resize(n);
    const uint8_t* c = from.rgba.data();
    for (size_t i = 0; i < n; ++i, c += 4)
        to.pixels[i] = uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
}
