// The per-corner and per-face values the face dispatch hands to the fillers:
// P, Zi, Zf, E, Lc, Cf, the spot-light colour of model 0, and the end values
// of the line models.
#pragma once

#include "raster/screen_vertex.h"
#include "scene/types.h"

#include <cstdint>

struct LightRecord;

// P, Zi and Zf of one ViewPositions entry.
struct CornerPosition {
    ScreenVertex p;
    int16_t zi;     // integer depth: round to nearest even, low 16 bits read as signed
    float zf;       // float depth
};
CornerPosition CornerPositionOf(Float3 viewPosition);

// E: round(N.x x 255 + 255) and round(N.y x 255 + 255), 0 .. 510 for unit
// normals, as two 16-bit values (saturated; a NaN normal gives -32768).
struct EnvCoord {
    int16_t u, v;
};
EnvCoord EnvCoordOf(Float3 normal);

// The LightMap texel at (row, column), each clamped to 0 .. 511 first, so a
// normal a little longer than 1 (or NaN) never reads outside the table.
uint32_t LightMapTexel(const uint32_t* lightMap, int32_t row, int32_t column);

// Lc: the LightMap texel at row E.v, column E.u.
inline uint32_t CornerLight(const uint32_t* lightMap, EnvCoord e) { return LightMapTexel(lightMap, e.v, e.u); }

// Cf: the mean normal's x and y (sums divided by 3 in extended precision)
// give row a = round(mx x 255 + 255) and column b = round(my x 255 + 255);
// the texel there with byte 3 set to 255.
uint32_t FaceColour(const uint32_t* lightMap, Float3 n0, Float3 n1, Float3 n2);

// Model 0's corner colour lit from the spot light (a 0x00RRGGBB pixel):
// L = spot - position normalised with the approximate reciprocal square root,
// d = max(0, N . L) (0 also when L has no direction), s = d^32, and value k =
// round(min(255, diffuse k + d ambient k + s specular k)) from the record's
// triples; blue takes value 2, green value 0, red value 1.
uint32_t SpotColour(const LightRecord& light, Float3 spot, Float3 viewPosition, Float3 normal);
