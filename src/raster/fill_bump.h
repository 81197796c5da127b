// FillBump and SpanBump: the EnvMap seen through the BumpMap's slope (model 4).
#pragma once

#include "raster/fixed.h"
#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct BumpCorner {
    ScreenVertex p;
    int16_t depth;      // integer depth
    int16_t tu, tv;     // TexCoord into the BumpMap
    int16_t eu, ev;     // environment coordinates
};

struct BumpEnd {
    int32_t x;
    Fix24_8 tu, tv, eu, ev, depth;
};

struct BumpSpan {
    int32_t y;
    BumpEnd first, second;
    int32_t ystart, yend;
};

// The maps a bump span reads.
struct BumpTables {
    const uint8_t* bumpMap;
    const uint32_t* envMap;
    // BuildBumpSlopes of bumpMap, or null: the four-wide rows then read the
    // four heights per pixel instead (the pixels are the same).
    const uint32_t* slopes = nullptr;
};

void FillBump(const BumpCorner& v0, const BumpCorner& v1, const BumpCorner& v2, int ystart, int yend,
              const BumpTables& tables, const RasterTarget& target);

void SpanBump(const BumpSpan& span, const BumpTables& tables, const RasterTarget& target);
void SpanBumpScalar(const BumpSpan& span, const BumpTables& tables, const RasterTarget& target);
