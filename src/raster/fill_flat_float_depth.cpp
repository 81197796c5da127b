// FillFlatFloatDepth and SpanFlatFloatDepth.
#include "raster/fill_flat_float_depth.h"

#include "raster/fixed.h"
#include "base/simd.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr float kGroupWidth = 4.f;

struct FloatFlatRun {
    int32_t x1, x2;
    float z, dz;
};

[[gnu::always_inline]] inline bool PrepareRun(const FloatFlatSpan& s, const RasterTarget& t, FloatFlatRun& run)
{
    if (s.y < 0 || s.y >= t.height)
        return false;
    int32_t x1 = s.x1, x2 = s.x2;
    float z1 = s.z1, z2 = s.z2;
    if (x1 == x2)
        return false;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(z1, z2);
    }
    if (x1 > t.width || x2 <= 0)
        return false;
    run.dz = FloatDepthStep(z1, z2, x2 - x1);
    if (x1 < 0) {
        // Float product, then float sum (never fused).
        const float advance = run.dz * float(-x1);
        z1 = z1 + advance;
        x1 = 0;
    }
    run.x1 = x1;
    run.x2 = x2 > t.width ? t.width : x2;
    run.z = z1;
    return true;
}

// The four lanes of the first group are z + dz x (0, 1, 2, 3); each later
// group adds 4 dz to every lane, so pixel x's depth depends on its lane and
// group, not on a running per-pixel sum.
void FirstGroup(const FloatFlatRun& run, float lanes[4])
{
    for (int i = 0; i < 4; ++i) {
        const float offset = run.dz * float(i);
        lanes[i] = run.z + offset;
    }
}

} // namespace

float FloatDepthStepExtended(float from, float to, int32_t count)
{
    const long double difference = static_cast<long double>(to) - static_cast<long double>(from);
    return static_cast<float>(difference / static_cast<long double>(count));
}

// The same in double where that provably rounds alike, which is nearly
// always; the extended form (slow on this processor) only otherwise.
//  - The difference of two floats is exact in double unless their exponents
//    lie far apart; the error term of the subtraction tells.
//  - With an exact difference D, double and extended quotients of D / n
//    both lie within half a double unit of the exact one, so they round to
//    the same float unless the double quotient is within a double unit of a
//    point halfway between two floats: its 29 bits below float precision
//    are then within 1 of 2^28.
float FloatDepthStep(float from, float to, int32_t count)
{
    constexpr int kBelowFloat = 52 - 23;                  // double mantissa bits a float drops
    constexpr uint64_t kBelowMask = (uint64_t(1) << kBelowFloat) - 1;
    constexpr uint64_t kHalfway = uint64_t(1) << (kBelowFloat - 1);
    constexpr double kFloatNormalMin = 0x1p-126, kFloatMax = 0x1p127;
    const double a = to, b = -double(from);
    const double d = a + b;
    // TwoSum: the exact error of a + b.
    const double bv = d - a, av = d - bv;
    const double error = (a - av) + (b - bv);
    const double q = d / double(count);
    const double magnitude = q < 0 ? -q : q;
    if (error == 0.0 && magnitude >= kFloatNormalMin && magnitude < kFloatMax) {
        uint64_t bits;
        std::memcpy(&bits, &q, sizeof bits);
        const uint64_t below = bits & kBelowMask;
        if (below + 1 < kHalfway || below > kHalfway + 1)
            return float(q);
    } else if (error == 0.0 && q == 0.0) {
        return float(q);
    }
    return FloatDepthStepExtended(from, to, count);
}

void SpanFlatFloatDepthScalar(const FloatFlatSpan& s, const RasterTarget& t)
{
    FloatFlatRun run;
    if (!PrepareRun(s, t, run))
        return;
    float* depth = FloatDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    float lanes[4];
    FirstGroup(run, lanes);
    const float stride = run.dz * kGroupWidth;
    for (int32_t x = run.x1; x < run.x2; ++x) {
        const int lane = (x - run.x1) & 3;
        if (depth[x] > lanes[lane]) {
            depth[x] = lanes[lane];
            pixels[x] = s.colour;
        }
        if (lane == 3)
            for (float& z : lanes)
                z = z + stride;
    }
}

namespace {

[[gnu::always_inline]] inline void SpanFlatFloatDepthRow(const FloatFlatSpan& s, const RasterTarget& t)
{
    FloatFlatRun run;
    if (!PrepareRun(s, t, run))
        return;
    float* depth = FloatDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    F32x4 z = Splat(run.z) + Splat(run.dz) * Lanes0123f();
    const F32x4 stride = Splat(run.dz * kGroupWidth);
    const I32x4 colour = Splat(int32_t(s.colour));
    int32_t x = run.x1;
    // The partial last group keeps the lane values of the next group, as the
    // rule gives them to the pixels after the last full group.
    for (; x + kGroupLanes <= run.x2; x += kGroupLanes) {
        const F32x4 stored = LoadF(depth + x);
        const I32x4 pass = CmpGt(stored, z);
        if (AnyLane(pass))
            StoreGroup(pass, depth + x, AsInt(z), AsInt(stored), pixels + x, colour);
        z += stride;
    }
    if (x < run.x2 && x + kGroupLanes <= t.width) {
        // The last, partial group, masked with no branch on what passes
        // (the rows of small faces are mostly this one group).
        const F32x4 stored = LoadF(depth + x);
        const I32x4 pass = CmpGt(stored, z) & FirstLanes(run.x2 - x);
        StoreI(depth + x, Select(pass, AsInt(z), AsInt(stored)));
        StoreWhere(pass, pixels + x, colour);
        return;
    }
    alignas(16) float rest[4];
    StoreAlignedF(rest, z);
    for (int lane = 0; x < run.x2; ++x, ++lane) {
        if (depth[x] > rest[lane]) {
            depth[x] = rest[lane];
            pixels[x] = s.colour;
        }
    }
}

} // namespace

void SpanFlatFloatDepth(const FloatFlatSpan& s, const RasterTarget& t) { SpanFlatFloatDepthRow(s, t); }

void FillFlatFloatDepth(const FloatFlatCorner& c0, const FloatFlatCorner& c1, const FloatFlatCorner& c2,
                        uint32_t colour, const RasterTarget& t)
{
    FillFlatFloatDepthRows(c0, c1, c2, colour, 0, t.height, t);
}

void FillFlatFloatDepthRows(const FloatFlatCorner& c0, const FloatFlatCorner& c1, const FloatFlatCorner& c2,
                            uint32_t colour, int ystart, int yend, const RasterTarget& t)
{
    FloatFlatCorner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if ((v0.p.y < 0 && v1.p.y < 0 && v2.p.y < 0) || (v0.p.x < 0 && v1.p.x < 0 && v2.p.x < 0))
        return;
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    const int rowsFrom = std::max(ystart, 0), rowsTo = std::min(yend, t.height);
    const uint32_t opaque = colour | kOpaqueByte3;
    auto sideXStep = [](const FloatFlatCorner& top, const FloatFlatCorner& bottom) {
        return SideStep24_8(bottom.p.x - top.p.x, bottom.p.y - top.p.y);
    };
    auto sideZStep = [](const FloatFlatCorner& top, const FloatFlatCorner& bottom) {
        const int32_t dy = bottom.p.y - top.p.y;
        return dy > 0 ? FloatDepthStep(top.depth, bottom.depth, dy) : 0.f;
    };
    const Fix24_8 dx02 = sideXStep(v0, v2), dx01 = sideXStep(v0, v1), dx12 = sideXStep(v1, v2);
    const float dz02 = sideZStep(v0, v2), dz01 = sideZStep(v0, v1), dz12 = sideZStep(v1, v2);

    // The float depths are rounded after every row, so rows above the view
    // or the band are stepped one at a time (x too, for simplicity); rows from
    // its end on draw nothing and end the walk.
    Fix24_8 longX = ToFix24_8(v0.p.x), shortX = longX;
    float longZ = v0.depth, shortZ = v0.depth;
    auto walk = [&](int yFrom, int yTo, Fix24_8 shortDx, float shortDz) {
        for (int y = yFrom; y < yTo && y < rowsTo; ++y) {
            if (y >= rowsFrom)
                SpanFlatFloatDepthRow(FloatFlatSpan{y, FloorFix24_8(longX), longZ, FloorFix24_8(shortX), shortZ, opaque},
                                   t);
            longX = WrapAdd(longX, dx02);
            shortX = WrapAdd(shortX, shortDx);
            longZ = longZ + dz02;
            shortZ = shortZ + shortDz;
        }
    };
    walk(v0.p.y, v1.p.y, dx01, dz01);
    shortX = ToFix24_8(v1.p.x);
    shortZ = v1.depth;
    walk(v1.p.y, v2.p.y, dx12, dz12);
}
