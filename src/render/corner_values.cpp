// Per-corner and per-face values of the face dispatch.
#include "render/corner_values.h"

#include "materials/lights.h"
#include "materials/maps.h"
#include "raster/simd.h"

#include <algorithm>

namespace {
constexpr double kMapScale = 255.0;     // normal component -1 .. 1 to 0 .. 510
constexpr float kSpotChannelMax = 255.f;
constexpr int kSpotSquarings = 5;       // d^32

// round(n x 255 + 255) as the extended-precision unit computes it. The
// product of a float and 255 needs at most 32 significant bits and adding 255
// keeps it exact in double wherever the result can sit near a half, so double
// rounds exactly as extended precision does (pinned by a test).
int32_t MapCoord(float n) { return RoundToInt(double(n) * kMapScale + kMapScale); }
} // namespace

CornerPosition CornerPositionOf(Float3 v)
{
    const I32x4 r = RoundToInt(Load3(&v.x));
    return CornerPosition{ScreenVertex{SaturateToInt16(Lane<0>(r)), SaturateToInt16(Lane<1>(r))},
                          int16_t(uint16_t(uint32_t(Lane<2>(r)))), v.z};
}

EnvCoord EnvCoordOf(Float3 n) { return EnvCoord{SaturateToInt16(MapCoord(n.x)), SaturateToInt16(MapCoord(n.y))}; }

uint32_t LightMapTexel(const uint32_t* lightMap, int32_t row, int32_t column)
{
    row = std::clamp(row, 0, kMapCoordMax);
    column = std::clamp(column, 0, kMapCoordMax);
    return lightMap[MapIndex(row, column)];
}

uint32_t FaceColour(const uint32_t* lightMap, Float3 n0, Float3 n1, Float3 n2)
{
    using Ext = long double;
    const Ext mx = (Ext(n0.x) + Ext(n1.x) + Ext(n2.x)) / Ext(3);
    const Ext my = (Ext(n0.y) + Ext(n1.y) + Ext(n2.y)) / Ext(3);
    const Ext scale = Ext(kMapScale);
    // lrint rounds to nearest even in the default mode; NaN or out of range
    // gives LONG_MIN, which the clamp turns into 0.
    const long a = std::clamp<long>(__builtin_lrintl(mx * scale + scale), 0, kMapCoordMax);
    const long b = std::clamp<long>(__builtin_lrintl(my * scale + scale), 0, kMapCoordMax);
    return LightMapTexel(lightMap, int32_t(a), int32_t(b)) | 0xFF000000u;
}

uint32_t SpotColour(const LightRecord& light, Float3 spot, Float3 position, Float3 normal)
{
    const F32x4 l = Load3(&spot.x) - Load3(&position.x);
    const float lengthSquared = (Lane<0>(l) * Lane<0>(l) + Lane<1>(l) * Lane<1>(l)) + Lane<2>(l) * Lane<2>(l);
    const F32x4 unit = l * Splat(ApproxRsqrt(lengthSquared));
    const float dot = (normal.x * Lane<0>(unit) + normal.y * Lane<1>(unit)) + normal.z * Lane<2>(unit);
    // maxss returns its second operand when the first is NaN: a corner at the
    // light itself gets d = 0.
    const float d = MaxF(dot, 0.f);
    float s = d;
    for (int i = 0; i < kSpotSquarings; ++i)
        s = s * s;
    const F32x4 diffuse = MakeF32x4(light.diffuse[0], light.diffuse[1], light.diffuse[2], 0.f);
    const F32x4 ambient = MakeF32x4(light.ambient[0], light.ambient[1], light.ambient[2], 0.f);
    const F32x4 specular = MakeF32x4(light.specular[0], light.specular[1], light.specular[2], 0.f);
    const F32x4 value = Min((diffuse + Splat(d) * ambient) + Splat(s) * specular, Splat(kSpotChannelMax));
    const I32x4 level = RoundToInt(value);
    return uint32_t(Lane<2>(level)) | (uint32_t(Lane<0>(level)) << 8) | (uint32_t(Lane<1>(level)) << 16);
}
