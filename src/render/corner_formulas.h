// The per-corner and per-face values the face dispatch hands to the fillers:
// P, Zi, Zf, E, Lc, Cf, the spot-light colour of model 0, and the end values
// of the line models.
#pragma once

#include "base/maps.h"
#include "raster/screen_vertex.h"
#include "base/simd.h"
#include "base/types.h"

#include <algorithm>
#include <cstdint>

struct LightRecord;

// P, Zi and Zf of one ViewPositions entry.
struct CornerPosition {
    ScreenVertex p;
    int16_t zi;     // integer depth: round to nearest even, low 16 bits read as signed
    float zf;       // float depth
};
inline CornerPosition CornerPositionOf(Float3 v)
{
    const I32x4 r = RoundToInt(Load3(&v.x));
    return CornerPosition{ScreenVertex{SaturateToInt16(Lane<0>(r)), SaturateToInt16(Lane<1>(r))},
                          int16_t(uint16_t(uint32_t(Lane<2>(r)))), v.z};
}

// E: round(N.x x 255 + 255) and round(N.y x 255 + 255), 0 .. 510 for unit
// normals, as two 16-bit values (saturated; a NaN normal gives -32768).
struct EnvCoord {
    int16_t u, v;
};
// round(n x 255 + 255) as the extended-precision unit computes it. The
// product of a float and 255 needs at most 32 significant bits and adding 255
// keeps it exact in double wherever the result can sit near a half, so double
// rounds exactly as extended precision does (pinned by a test).
constexpr double kMapScale = 255.0;     // normal component -1 .. 1 to 0 .. 510
inline int32_t MapCoord(float n) { return RoundToInt(double(n) * kMapScale + kMapScale); }
inline EnvCoord EnvCoordOf(Float3 n) { return EnvCoord{SaturateToInt16(MapCoord(n.x)), SaturateToInt16(MapCoord(n.y))}; }

// The LightMap texel at (row, column), each clamped to 0 .. 511 first, so a
// normal a little longer than 1 (or NaN) never reads outside the table.
inline uint32_t LightMapTexel(const uint32_t* lightMap, int32_t row, int32_t column)
{
    row = std::clamp(row, 0, kMapCoordMax);
    column = std::clamp(column, 0, kMapCoordMax);
    return lightMap[MapIndex(row, column)];
}

// Lc: the LightMap texel at row E.v, column E.u.
inline uint32_t CornerLight(const uint32_t* lightMap, EnvCoord e) { return LightMapTexel(lightMap, e.v, e.u); }

// The LightMap index of Cf: the mean normal's x and y (sums divided by 3 in
// extended precision) give row round(mx x 255 + 255) and column
// round(my x 255 + 255), each clamped to the map.
int32_t FaceColourIndex(Float3 n0, Float3 n1, Float3 n2);
// The same computed in extended precision throughout: FaceColourIndex's oracle.
int32_t FaceColourIndexExtended(Float3 n0, Float3 n1, Float3 n2);
// Cf is the texel at that index with byte 3 set.
constexpr uint32_t kFaceColourByte3 = 0xFF000000u;

// Model 0's corner colour lit from the spot light (a 0x00RRGGBB pixel):
// L = spot - position normalised with the approximate reciprocal square root,
// d = max(0, N . L) (0 also when L has no direction), s = d^32, and value k =
// round(min(255, diffuse k + d ambient k + s specular k)) from the record's
// triples; blue takes value 2, green value 0, red value 1.
uint32_t SpotColour(const LightRecord& light, Float3 spot, Float3 viewPosition, Float3 normal);
// Four points (x, y, z) as a lane each of x, of y and of z.
struct FourPoints {
    F32x4 x, y, z;
};
FourPoints LoadFourPoints(const Float3* points);

// SpotColour of four corners at once, the same bits lane by lane, into out[0 .. 3].
void SpotColours4(const LightRecord& light, Float3 spot, const Float3* viewPositions, const Float3* normals,
                  uint32_t* out);
