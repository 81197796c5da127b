// FillDoubleTextured and SpanDoubleTextured.
#include "raster/fill_double_textured.h"

#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <utility>

namespace {

// Side quantities: x and depth stepped by (delta x 256) / dy, the four
// coordinates by the rounded delta x 255 / dy.
enum : int { kX, kDepth, kU, kV, kEu, kEv, kQuantities };
using Side = SideValues<kQuantities>;

[[gnu::always_inline]] inline Side SideStart(const DoubleTexturedCorner& c)
{
    return {{ToFix24_8(c.p.x), ToFix24_8(c.depth), ToFix24_8(c.u), ToFix24_8(c.v), ToFix24_8(c.eu),
             ToFix24_8(c.ev)}};
}

[[gnu::always_inline]] inline Side SideStep(const DoubleTexturedCorner& top, const DoubleTexturedCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    const float f = ApproxSideFactor(dy);
    return {{SideStep24_8(bottom.p.x - top.p.x, dy), SideStep24_8(bottom.depth - top.depth, dy),
             ApproxShortStep(bottom.u - top.u, f), ApproxShortStep(bottom.v - top.v, f),
             ApproxShortStep(bottom.eu - top.eu, f), ApproxShortStep(bottom.ev - top.ev, f)}};
}

DoubleTexturedEnd EndOf(const Side& s)
{
    return {FloorFix24_8(s.Get<kX>()), s.Get<kU>(), s.Get<kV>(), s.Get<kEu>(), s.Get<kEv>(), s.Get<kDepth>()};
}

enum : int { kRunDepth, kRunU, kRunV, kRunEu, kRunEv, kRunValues };
struct Run {
    int32_t x1, x2;
    int32_t start[kRunValues], step[kRunValues];
};

[[gnu::always_inline]] inline bool PrepareRun(const DoubleTexturedSpan& s, int width, Run& run)
{
    if (s.y < s.ystart || s.y >= s.yend)
        return false;
    DoubleTexturedEnd a = s.first, b = s.second;
    if (a.x == b.x)
        return false;
    if (a.x > b.x)
        std::swap(a, b);
    if (b.x <= 0 || a.x >= width)
        return false;
    const int32_t n = b.x - a.x;
    const int32_t from[kRunValues] = {a.depth, a.u, a.v, a.eu, a.ev};
    const int32_t to[kRunValues] = {b.depth, b.u, b.v, b.eu, b.ev};
    run.step[kRunDepth] = DivPositive(WrapSub(to[kRunDepth], from[kRunDepth]), n);
    static_assert(kRunEv - kRunU == 3);
    StoreI(run.step + kRunU, RoundedRunSteps(LoadI(from + kRunU), LoadI(to + kRunU), n));
    for (int i = 0; i < kRunValues; ++i)
        run.start[i] = from[i];
    run.x1 = a.x;
    if (run.x1 < 0) {
        for (int i = 0; i < kRunValues; ++i)
            run.start[i] = WrapAdd(run.start[i], WrapMul(run.step[i], -run.x1));
        run.x1 = 0;
    }
    run.x2 = b.x > width ? width : b.x;
    return true;
}

int32_t ValueAt(const Run& run, int i, int32_t k) { return WrapAdd(run.start[i], WrapMul(run.step[i], k)); }

uint32_t TintedTexel(const uint32_t* envMap, const uint32_t* texture, const int32_t value[kRunValues])
{
    const uint32_t tex = texture[TexelIndex(value[kRunU], value[kRunV])];
    const uint32_t env = envMap[TexelIndex(value[kRunEu], value[kRunEv])];
    return ModulatePixel(tex, env) | kOpaqueByte3;
}

} // namespace

void SpanDoubleTexturedScalar(const DoubleTexturedSpan& s, const uint32_t* envMap, const uint32_t* texture,
                              const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    int32_t value[kRunValues];
    for (int i = 0; i < kRunValues; ++i)
        value[i] = run.start[i];
    for (int32_t x = run.x1; x < run.x2; ++x) {
        if (value[kRunDepth] < depth[x]) {
            depth[x] = value[kRunDepth];
            pixels[x] = TintedTexel(envMap, texture, value);
        }
        for (int i = 0; i < kRunValues; ++i)
            value[i] = WrapAdd(value[i], run.step[i]);
    }
}

namespace {

[[gnu::always_inline]] inline void SpanDoubleTexturedRow(const DoubleTexturedSpan& s, const uint32_t* envMap, const uint32_t* texture,
                        const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    I32x4 lanes[kRunValues], strides[kRunValues];
    for (int i = 0; i < kRunValues; ++i) {
        lanes[i] = RunLanes(run.start[i], run.step[i]);
        strides[i] = RunStride(run.step[i]);
    }
    const I32x4 opaque = Splat(int32_t(kOpaqueByte3));
    int32_t x = run.x1;
    for (; GroupFits(x, run.x2, t.width); x += kGroupLanes) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = LanesInside(CmpLt(lanes[kRunDepth], stored), x, run.x2);
        if (AnyLane(pass)) {
            const I32x4 tex = GatherTexels(texture, TexelIndex(lanes[kRunU], lanes[kRunV]));
            const I32x4 env = GatherTexels(envMap, TexelIndex(lanes[kRunEu], lanes[kRunEv]));
            StoreGroup(pass, depth + x, lanes[kRunDepth], stored, pixels + x, ModulatePixels(tex, env) | opaque);
        }
        for (int i = 0; i < kRunValues; ++i)
            lanes[i] += strides[i];
    }
    for (; x < run.x2; ++x) {
        const int32_t k = x - run.x1;
        int32_t value[kRunValues];
        for (int i = 0; i < kRunValues; ++i)
            value[i] = ValueAt(run, i, k);
        if (value[kRunDepth] < depth[x]) {
            depth[x] = value[kRunDepth];
            pixels[x] = TintedTexel(envMap, texture, value);
        }
    }
}

} // namespace

void SpanDoubleTextured(const DoubleTexturedSpan& s, const uint32_t* envMap, const uint32_t* texture,
                        const RasterTarget& t) { SpanDoubleTexturedRow(s, envMap, texture, t); }

void FillDoubleTextured(const DoubleTexturedCorner& c0, const DoubleTexturedCorner& c1,
                        const DoubleTexturedCorner& c2, int ystart, int yend, const uint32_t* envMap,
                        const uint32_t* texture, const RasterTarget& t)
{
    DoubleTexturedCorner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    WalkSides<kQuantities>(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
                           SideStep(v1, v2), ystart, yend, [&](int y, const Side& longSide, const Side& shortSide) {
                               const DoubleTexturedSpan span{y, EndOf(longSide), EndOf(shortSide), ystart, yend};
                               PrefetchRow(t, y + kPrefetchRowsAhead, span.first.x, span.second.x);
                               SpanDoubleTexturedRow(span, envMap, texture, t);
                           });
}
