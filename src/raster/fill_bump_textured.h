// FillBumpTextured and SpanBumpTextured: the bump-shifted EnvMap texel times
// the Texture texel, both read at the same texture coordinates (model 8).
#pragma once

#include "raster/fixed.h"
#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct BumpTexturedCorner {
    ScreenVertex p;
    int16_t depth;      // integer depth
    int16_t tu, tv;     // TexCoord into the BumpMap
    int16_t eu, ev;     // environment coordinates
    int16_t tu2, tv2;   // the same TexCoord again, walked separately, into the Texture
};

struct BumpTexturedEnd {
    int32_t x;
    Fix24_8 tu, tv, eu, ev, depth, tu2, tv2;
};

struct BumpTexturedSpan {
    int32_t y;
    BumpTexturedEnd first, second;
    int32_t ystart, yend;
};

struct BumpTexturedTables {
    const uint8_t* bumpMap;
    const uint32_t* envMap;
    const uint32_t* texture;
    // BuildBumpSlopes of bumpMap, or null: the four-wide rows then read the
    // four heights per pixel instead (the pixels are the same).
    const uint32_t* slopes = nullptr;
};

// Every side step, x and depth included, is delta x 255 / dy rounded, so x
// and depth too fall delta / 256 short of the lower corner.
void FillBumpTextured(const BumpTexturedCorner& v0, const BumpTexturedCorner& v1, const BumpTexturedCorner& v2,
                      int ystart, int yend, const BumpTexturedTables& tables, const RasterTarget& target);

void SpanBumpTextured(const BumpTexturedSpan& span, const BumpTexturedTables& tables, const RasterTarget& target);
void SpanBumpTexturedScalar(const BumpTexturedSpan& span, const BumpTexturedTables& tables,
                            const RasterTarget& target);
