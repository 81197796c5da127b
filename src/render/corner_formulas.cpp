// Per-corner and per-face values of the face dispatch.
#include "render/corner_formulas.h"

#include "materials/lights.h"
#include "base/maps.h"
#include "base/simd.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kSpotChannelMax = 255.f;
constexpr int kSpotSquarings = 5;       // d^32
} // namespace

namespace {
// Rounds to the nearest integer, ties to even, in extended precision and
// without a library call: adding and then removing 1.5 x 2^63 leaves an
// extended value below 2^62 in magnitude rounded to an integer. Values
// outside -1 .. 512 (and NaN) give -1 or 512, which the clamp to 0 .. 511
// that follows treats as they would be.
constexpr long double kRoundMagic = 0x1.8p63L;
constexpr int32_t kBelowMap = -1;
int32_t RoundExtendedForMap(long double v)
{
    if (!(v > static_cast<long double>(kBelowMap)))
        return kBelowMap;
    if (!(v < static_cast<long double>(kMapSize)))
        return kMapSize;
    return int32_t((v + kRoundMagic) - kRoundMagic);
}
} // namespace

namespace {
// One map coordinate of Cf from the three normal components. It is formed in
// double first; the double and the extended results both lie within 1e-12
// of the exact value, so they round alike unless that value is within
// 1e-9 of a half, and only then is the extended form computed.
constexpr double kHalfGuard = 1e-9;
int32_t MeanMapCoordGuarded(float c0, float c1, float c2)
{
    const double sum = (double(c0) + double(c1)) + double(c2);
    const double v = sum / 3.0 * kMapScale + kMapScale;
    if (v > double(kBelowMap) && v < double(kMapSize)) {
        const double below = std::floor(v);
        const double fraction = v - below;
        if (std::fabs(fraction - 0.5) > kHalfGuard)
            return int32_t(below) + (fraction > 0.5 ? 1 : 0);
    }
    using Ext = long double;
    const Ext mean = (Ext(c0) + Ext(c1) + Ext(c2)) / Ext(3);
    return RoundExtendedForMap(mean * Ext(kMapScale) + Ext(kMapScale));
}

// The same value without the division: sum x 85 + 255. Inside the map it
// lies within 1e-12 of the guarded form's double, so where it is more than
// twice that form's guard from a half both round to its nearest integer;
// everywhere else the guarded form decides. A division per coordinate sat
// at the head of every face's colour.
constexpr double kMeanScale = kMapScale / 3.0;      // 85, exact
static_assert(kMeanScale * 3.0 == kMapScale);
constexpr double kFastGuard = 2 * kHalfGuard;
constexpr double kHalf = 0.5;
[[gnu::always_inline]] inline int32_t MeanMapCoord(float c0, float c1, float c2)
{
    const double sum = (double(c0) + double(c1)) + double(c2);
    const double v = sum * kMeanScale + kMapScale;
    if (v >= 0.0 && v <= double(kMapCoordMax)) {
        const int32_t nearest = RoundToInt(v);
        const double distance = std::fabs(v - double(nearest));
        if (kHalf - distance > kFastGuard)
            return nearest;
    }
    return MeanMapCoordGuarded(c0, c1, c2);
}
} // namespace

int32_t FaceColourIndex(Float3 n0, Float3 n1, Float3 n2)
{
    // x and y side by side, each lane MeanMapCoord's multiplied form.
    const F64x2 sum = (LoadTwoFloatsAsDouble(&n0.x) + LoadTwoFloatsAsDouble(&n1.x)) + LoadTwoFloatsAsDouble(&n2.x);
    const F64x2 v = sum * SplatDouble(kMeanScale) + SplatDouble(kMapScale);
    const I32x4 nearest = RoundToInt(v);
    const F64x2 distance = Abs(v - ToDouble(nearest));
    const F64x2 fast = CmpGe(v, SplatDouble(0.0)) & CmpLe(v, SplatDouble(double(kMapCoordMax)))
                       & CmpGt(SplatDouble(kHalf) - distance, SplatDouble(kFastGuard));
    constexpr int kBothLanes = 3;
    if (MoveMask(fast) == kBothLanes)
        return MapIndex(Lane<0>(nearest), Lane<1>(nearest));
    const int32_t a = std::clamp(MeanMapCoord(n0.x, n1.x, n2.x), 0, kMapCoordMax);
    const int32_t b = std::clamp(MeanMapCoord(n0.y, n1.y, n2.y), 0, kMapCoordMax);
    return MapIndex(a, b);
}

// The extended-precision rule itself, kept for the tests.
int32_t FaceColourIndexExtended(Float3 n0, Float3 n1, Float3 n2)
{
    using Ext = long double;
    const Ext mx = (Ext(n0.x) + Ext(n1.x) + Ext(n2.x)) / Ext(3);
    const Ext my = (Ext(n0.y) + Ext(n1.y) + Ext(n2.y)) / Ext(3);
    const Ext scale = Ext(kMapScale);
    const int32_t a = std::clamp(RoundExtendedForMap(mx * scale + scale), 0, kMapCoordMax);
    const int32_t b = std::clamp(RoundExtendedForMap(my * scale + scale), 0, kMapCoordMax);
    return MapIndex(a, b);
}

FourPoints LoadFourPoints(const Float3* p)
{
    F32x4 a = Load3(&p[0].x), b = Load3(&p[1].x), c = Load3(&p[2].x), d = Load3(&p[3].x);
    Transpose4(a, b, c, d);
    return FourPoints{a, b, c};
}

void SpotColours4(const LightRecord& light, Float3 spot, const Float3* positions, const Float3* normals, uint32_t* out)
{
    // SpotColour's operations in its order, one corner a lane.
    const FourPoints p = LoadFourPoints(positions), n = LoadFourPoints(normals);
    const F32x4 lx = Splat(spot.x) - p.x, ly = Splat(spot.y) - p.y, lz = Splat(spot.z) - p.z;
    const F32x4 r = ApproxRsqrt((lx * lx + ly * ly) + lz * lz);
    const F32x4 dot = (n.x * (lx * r) + n.y * (ly * r)) + n.z * (lz * r);
    const F32x4 d = Max(dot, ZeroF());
    F32x4 s = d;
    for (int i = 0; i < kSpotSquarings; ++i)
        s = s * s;
    auto level = [&](int k) {
        const F32x4 value = (Splat(float(light.diffuse[k])) + d * Splat(float(light.ambient[k])))
                            + s * Splat(float(light.specular[k]));
        return RoundToInt(Min(value, Splat(kSpotChannelMax)));
    };
    StoreI(out, level(2) | ShiftLeft<8>(level(0)) | ShiftLeft<16>(level(1)));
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
