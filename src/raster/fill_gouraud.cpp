// FillGouraud and SpanGouraud.
#include "raster/fill_gouraud.h"

#include "raster/depth_run.h"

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

// 32768 / d for the run lengths and side heights of a view, looked up: the
// division sits at the head of every row's dependency chain.
constexpr int32_t kReciprocalTableSize = 2048;
struct ReciprocalTable {
    int32_t r[kReciprocalTableSize];
};
constexpr ReciprocalTable MakeReciprocalTable()
{
    ReciprocalTable t{};
    for (int32_t d = 1; d < kReciprocalTableSize; ++d)
        t.r[d] = kGouraudReciprocalNumerator / d;
    return t;
}
constexpr ReciprocalTable kReciprocals = MakeReciprocalTable();

// 32768 / d truncated, for d > 0.
inline int32_t ReciprocalOf(int32_t d)
{
    return d < kReciprocalTableSize ? kReciprocals.r[d] : DivPositive(kGouraudReciprocalNumerator, d);
}
inline int32_t TruncatedReciprocal(int32_t d) { return d > 0 ? ReciprocalOf(d) : 0; }
constexpr int32_t LevelStep(int32_t delta, int32_t r) { return WrapMul(delta, r) >> kLevelStepShift; }
constexpr int32_t DepthStep(Fix24_8 delta, int32_t r) { return WrapMul(delta, r) >> kDepthStepShift; }

// Side quantities, all 24.8: depth, blue, green, red in the first group of
// four (the layout of a row end, below), x in the second.
using GouraudSide = SideValues<5>;
enum : int { kSideDepth, kSideBlue, kSideGreen, kSideRed, kSideX };

[[gnu::always_inline]] inline GouraudSide SideStart(const GouraudCorner& c)
{
    return {{ToFix24_8(c.depth), ToFix24_8(c.blue), ToFix24_8(c.green), ToFix24_8(c.red), ToFix24_8(c.p.x)}};
}

[[gnu::always_inline]] inline GouraudSide SideStep(const GouraudCorner& top, const GouraudCorner& bottom)
{
    const int32_t r = TruncatedReciprocal(bottom.p.y - top.p.y);
    return {{LevelStep(bottom.depth - top.depth, r), LevelStep(bottom.blue - top.blue, r),
             LevelStep(bottom.green - top.green, r), LevelStep(bottom.red - top.red, r),
             LevelStep(bottom.p.x - top.p.x, r)}};
}

// A row end in one register: the 24.8 depth in lane 0 and the integer blue,
// green and red levels in lanes 1 .. 3, with its integer x beside it.
struct PackedEnd {
    int32_t x;
    I32x4 values;
};

inline I32x4 Lane0Mask() { return MakeI32x4(kAllLaneBits, 0, 0, 0); }

// The walk passes the integer parts of x and the colours, the depth in full.
inline PackedEnd EndOf(const GouraudSide& s)
{
    const I32x4 v = s.g[0];
    return {FloorFix24_8(s.Get<kSideX>()), Select(Lane0Mask(), v, ShiftRightArith<kFix24_8Shift>(v))};
}

inline PackedEnd PackedEndOf(const GouraudEnd& e) { return {e.x, MakeI32x4(e.depth, e.blue, e.green, e.red)}; }

// A row after ordering, clipping and the per-pixel steps: the depth (24.8)
// and the blue, green and red accumulators (24.8) with their steps.
enum : int { kRunDepth, kRunBlue, kRunGreen, kRunRed, kRunValues };
using GouraudRun = DepthRun<kRunValues>;

// Steps 1 to 7 of the row rule. Returns false when the row draws nothing.
[[gnu::always_inline]] inline bool PrepareRun(const GouraudSpan& s, int width, GouraudRun& run)
{
    GouraudEnd a, b;
    if (!OrderedRunEnds(s, width, a, b))
        return false;
    const int32_t r = DivPositive(kGouraudReciprocalNumerator, b.x - a.x);
    run.step[kRunDepth] = DepthStep(WrapSub(b.depth, a.depth), r);
    const int32_t c1[3] = {a.blue, a.green, a.red};
    const int32_t c2[3] = {b.blue, b.green, b.red};
    for (int k = 0; k < 3; ++k)
        run.step[kRunBlue + k] = LevelStep(WrapSub(c2[k], c1[k]), r);
    int32_t start[3] = {c1[0], c1[1], c1[2]};
    run.start[kRunDepth] = a.depth;
    run.x1 = a.x;
    if (run.x1 < 0) {
        // The clipped colour advance loses its fraction: whole levels only.
        const int32_t n = -run.x1;
        run.start[kRunDepth] = WrapAdd(run.start[kRunDepth], WrapMul(run.step[kRunDepth], n));
        for (int k = 0; k < 3; ++k)
            start[k] = WrapAdd(start[k], WrapMul(run.step[kRunBlue + k], n) >> kFix24_8Shift);
        run.x1 = 0;
    }
    run.x2 = b.x > width ? width : b.x;
    for (int k = 0; k < 3; ++k)
        run.start[kRunBlue + k] = ToFix24_8(start[k]);
    return true;
}

} // namespace

void SpanGouraudScalar(const GouraudSpan& s, const RasterTarget& t)
{
    GouraudRun run;
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t, [](const int32_t* value) __attribute__((always_inline)) {
            return PackBgr(ClampChannel(value[kRunBlue]), ClampChannel(value[kRunGreen]), ClampChannel(value[kRunRed]));
        });
}

namespace {

// The row rule with the depth and the three colours side by side in one
// register: one reciprocal, one four-lane product and shift for all four
// steps, one for the left clip.
struct PackedRun {
    int32_t x1, x2;
    I32x4 start;    // depth, blue, green, red accumulators (24.8) at x1
    I32x4 step;     // their per-pixel steps
};

[[gnu::always_inline]] inline bool PreparePackedRun(int32_t y, PackedEnd a, PackedEnd b, int32_t ystart,
                                                    int32_t yend, int width, PackedRun& run)
{
    if (y < ystart || y >= yend || a.x == b.x)
        return false;
    if (a.x > b.x)
        std::swap(a, b);
    if (a.x >= width || b.x <= 0)
        return false;
    const I32x4 lane0 = Lane0Mask();
    const I32x4 scaled = ShiftRightArith<kLevelStepShift>((b.values - a.values) * Splat(ReciprocalOf(b.x - a.x)));
    // The depth is already 24.8: its product shifts by 15 = 7 + 8.
    run.step = Select(lane0, ShiftRightArith<kFix24_8Shift>(scaled), scaled);
    I32x4 start = a.values;
    run.x1 = a.x;
    if (run.x1 < 0) {
        // The clipped colour advance loses its fraction: whole levels only.
        const I32x4 advance = run.step * Splat(-run.x1);
        start = start + Select(lane0, advance, ShiftRightArith<kFix24_8Shift>(advance));
        run.x1 = 0;
    }
    run.start = Select(lane0, start, ShiftLeft<kFix24_8Shift>(start));
    run.x2 = b.x > width ? width : b.x;
    return true;
}

template <int lane> inline I32x4 Broadcast(I32x4 v) { return Shuffle<lane, lane, lane, lane>(v); }

[[gnu::always_inline]] inline void DrawPackedRow(int32_t y, PackedEnd a, PackedEnd b, int32_t ystart, int32_t yend,
                                                 const RasterTarget& t)
{
    PackedRun run;
    if (!PreparePackedRun(y, a, b, ystart, yend, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, y);
    uint32_t* pixels = PixelRow(t, y);
    const I32x4 lanes = Lanes0123();
    I32x4 z = Broadcast<0>(run.start) + lanes * Broadcast<0>(run.step);
    I32x4 blue = Broadcast<1>(run.start) + lanes * Broadcast<1>(run.step);
    I32x4 green = Broadcast<2>(run.start) + lanes * Broadcast<2>(run.step);
    I32x4 red = Broadcast<3>(run.start) + lanes * Broadcast<3>(run.step);
    const I32x4 stride = ShiftLeft<2>(run.step);    // four pixels' worth
    const I32x4 zStride = Broadcast<0>(stride), blueStride = Broadcast<1>(stride);
    const I32x4 greenStride = Broadcast<2>(stride), redStride = Broadcast<3>(stride);
    int32_t x = run.x1;
    for (; GroupFits(x, run.x2, t.width); x += kGroupLanes) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = LanesInside(CmpLt(z, stored), x, run.x2);
        if (AnyLane(pass))
            StoreGroup(pass, depth + x, z, stored, pixels + x, PixelsFromChannels(blue, green, red));
        z += zStride;
        blue += blueStride;
        green += greenStride;
        red += redStride;
    }
    if (x >= run.x2)
        return;
    // Pixels at the view's right edge that a group would carry past W.
    alignas(16) int32_t start[4], step[4];
    StoreAlignedI(start, run.start);
    StoreAlignedI(step, run.step);
    for (; x < run.x2; ++x) {
        const int32_t k = x - run.x1;
        const Fix24_8 zk = WrapAdd(start[0], WrapMul(step[0], k));
        if (zk < depth[x]) {
            depth[x] = zk;
            pixels[x] = PackBgr(ClampChannel(WrapAdd(start[1], WrapMul(step[1], k))),
                                ClampChannel(WrapAdd(start[2], WrapMul(step[2], k))),
                                ClampChannel(WrapAdd(start[3], WrapMul(step[3], k))));
        }
    }
}

} // namespace

void SpanGouraud(const GouraudSpan& s, const RasterTarget& t)
{
    DrawPackedRow(s.y, PackedEndOf(s.first), PackedEndOf(s.second), s.ystart, s.yend, t);
}

void FillGouraud(const GouraudCorner& c0, const GouraudCorner& c1, const GouraudCorner& c2, int ystart, int yend,
                 const RasterTarget& t)
{
    FillTriangleRows<SideStart, SideStep, EndOf>(c0, c1, c2, ystart, yend, t,
                                                 [&](int y, const PackedEnd& a, const PackedEnd& b) __attribute__((always_inline)) {
                                                     DrawPackedRow(y, a, b, ystart, yend, t);
                                                 });
}
