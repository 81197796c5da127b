// FillGouraud and SpanGouraud.
#include "raster/fill_gouraud.h"

#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <utility>

namespace {

// Side and span steps use one truncated reciprocal r = 32768 / d. A level
// difference times r, shifted right by 7, is the per-step change in 24.8
// (delta x 256 / d, rounded toward minus infinity after the truncated r).
// A 24.8 depth difference times r is shifted by 15 instead (7 + 8).
// The products are signed 32-bit and wrap.
constexpr int kLevelStepShift = 7;
constexpr int kDepthStepShift = 15;
static_assert(kDepthStepShift == kLevelStepShift + kFix24_8Shift);

constexpr int32_t TruncatedReciprocal(int32_t d) { return d > 0 ? DivPositive(kGouraudReciprocalNumerator, d) : 0; }
constexpr int32_t LevelStep(int32_t delta, int32_t r) { return WrapMul(delta, r) >> kLevelStepShift; }
constexpr int32_t DepthStep(Fix24_8 delta, int32_t r) { return WrapMul(delta, r) >> kDepthStepShift; }

// Side quantities: x, depth, blue, green, red, all 24.8.
using GouraudSide = SideValues<5>;

GouraudSide SideStart(const GouraudCorner& c)
{
    return {{ToFix24_8(c.p.x), ToFix24_8(c.depth), ToFix24_8(c.blue), ToFix24_8(c.green), ToFix24_8(c.red)}};
}

GouraudSide SideStep(const GouraudCorner& top, const GouraudCorner& bottom)
{
    const int32_t r = TruncatedReciprocal(bottom.p.y - top.p.y);
    return {{LevelStep(bottom.p.x - top.p.x, r), LevelStep(bottom.depth - top.depth, r),
             LevelStep(bottom.blue - top.blue, r), LevelStep(bottom.green - top.green, r),
             LevelStep(bottom.red - top.red, r)}};
}

GouraudEnd EndOf(const GouraudSide& s)
{
    return {FloorFix24_8(s.q[0]), s.q[1], FloorFix24_8(s.q[2]), FloorFix24_8(s.q[3]), FloorFix24_8(s.q[4])};
}

// A row after ordering, clipping and the per-pixel steps: pixel k of the run
// (x = x1 + k) has depth z + k dz and accumulators acc + k inc.
struct GouraudRun {
    int32_t x1, x2;
    Fix24_8 z, dz;
    Fix24_8 acc[3], inc[3];
};

// Steps 1 to 7 of the row rule. Returns false when the row draws nothing.
bool PrepareRun(const GouraudSpan& s, int width, GouraudRun& run)
{
    if (s.y < s.ystart || s.y >= s.yend)
        return false;
    GouraudEnd a = s.first, b = s.second;
    if (a.x == b.x)
        return false;
    if (a.x > b.x)
        std::swap(a, b);
    if (a.x >= width || b.x <= 0)
        return false;
    const int32_t r = DivPositive(kGouraudReciprocalNumerator, b.x - a.x);
    run.dz = DepthStep(WrapSub(b.depth, a.depth), r);
    const int32_t c1[3] = {a.blue, a.green, a.red};
    const int32_t c2[3] = {b.blue, b.green, b.red};
    for (int k = 0; k < 3; ++k)
        run.inc[k] = LevelStep(WrapSub(c2[k], c1[k]), r);
    int32_t start[3] = {c1[0], c1[1], c1[2]};
    run.z = a.depth;
    run.x1 = a.x;
    if (run.x1 < 0) {
        // The clipped colour advance loses its fraction: whole levels only.
        const int32_t n = -run.x1;
        run.z = WrapAdd(run.z, WrapMul(run.dz, n));
        for (int k = 0; k < 3; ++k)
            start[k] = WrapAdd(start[k], WrapMul(run.inc[k], n) >> kFix24_8Shift);
        run.x1 = 0;
    }
    run.x2 = b.x > width ? width : b.x;
    for (int k = 0; k < 3; ++k)
        run.acc[k] = ToFix24_8(start[k]);
    return true;
}

uint32_t RunPixel(const GouraudRun& run, int32_t k)
{
    return PackBgr(ClampChannel(WrapAdd(run.acc[0], WrapMul(run.inc[0], k))),
                   ClampChannel(WrapAdd(run.acc[1], WrapMul(run.inc[1], k))),
                   ClampChannel(WrapAdd(run.acc[2], WrapMul(run.inc[2], k))));
}

} // namespace

void SpanGouraudScalar(const GouraudSpan& s, const RasterTarget& t)
{
    GouraudRun run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    Fix24_8 z = run.z;
    Fix24_8 acc[3] = {run.acc[0], run.acc[1], run.acc[2]};
    for (int32_t x = run.x1; x < run.x2; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            pixels[x] = PackBgr(ClampChannel(acc[0]), ClampChannel(acc[1]), ClampChannel(acc[2]));
        }
        z = WrapAdd(z, run.dz);
        for (int k = 0; k < 3; ++k)
            acc[k] = WrapAdd(acc[k], run.inc[k]);
    }
}

void SpanGouraud(const GouraudSpan& s, const RasterTarget& t)
{
    GouraudRun run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    int32_t x = run.x1;
    I32x4 z = RunLanes(run.z, run.dz);
    I32x4 blue = RunLanes(run.acc[0], run.inc[0]);
    I32x4 green = RunLanes(run.acc[1], run.inc[1]);
    I32x4 red = RunLanes(run.acc[2], run.inc[2]);
    const I32x4 zStride = RunStride(run.dz);
    const I32x4 blueStride = RunStride(run.inc[0]), greenStride = RunStride(run.inc[1]), redStride = RunStride(run.inc[2]);
    for (; x + 4 <= run.x2; x += 4) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = CmpLt(z, stored);
        if (AnyLane(pass)) {
            StoreI(depth + x, Select(pass, z, stored));
            StoreWhere(pass, pixels + x, PixelsFromChannels(blue, green, red));
        }
        z += zStride;
        blue += blueStride;
        green += greenStride;
        red += redStride;
    }
    for (; x < run.x2; ++x) {
        const int32_t k = x - run.x1;
        const Fix24_8 zk = WrapAdd(run.z, WrapMul(run.dz, k));
        if (zk < depth[x]) {
            depth[x] = zk;
            pixels[x] = RunPixel(run, k);
        }
    }
}

void FillGouraud(const GouraudCorner& c0, const GouraudCorner& c1, const GouraudCorner& c2, int ystart, int yend,
                 const RasterTarget& t)
{
    GouraudCorner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    WalkSides<5>(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
                 SideStep(v1, v2), ystart, yend, [&](int y, const GouraudSide& longSide, const GouraudSide& shortSide) {
                     SpanGouraud(GouraudSpan{y, EndOf(longSide), EndOf(shortSide), ystart, yend}, t);
                 });
}
