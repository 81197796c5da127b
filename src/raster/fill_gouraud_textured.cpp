// FillGouraudTextured and SpanGouraudTextured.
#include "raster/fill_gouraud_textured.h"

#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <utility>

namespace {

// Side quantities: x, u, v, blue, green, red in 24.8, depth in 25.7.
enum : int { kX, kU, kV, kBlue, kGreen, kRed, kDepth, kQuantities };
using Side = SideValues<kQuantities>;

// (delta x 128) / dy truncated; 0 on a side with dy = 0.
constexpr Fix25_7 SideStep25_7(int32_t delta, int32_t dy) { return dy > 0 ? DivPositive(ToFix25_7(delta), dy) : 0; }

[[gnu::always_inline]] inline Side SideStart(const GouraudTexturedCorner& c)
{
    return {{ToFix24_8(c.p.x), ToFix24_8(c.u), ToFix24_8(c.v), ToFix24_8(c.blue), ToFix24_8(c.green),
             ToFix24_8(c.red), ToFix25_7(c.depth)}};
}

[[gnu::always_inline]] inline Side SideStep(const GouraudTexturedCorner& top, const GouraudTexturedCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    return {{SideStep24_8(bottom.p.x - top.p.x, dy), SideStep24_8(bottom.u - top.u, dy),
             SideStep24_8(bottom.v - top.v, dy), SideStep24_8(bottom.blue - top.blue, dy),
             SideStep24_8(bottom.green - top.green, dy), SideStep24_8(bottom.red - top.red, dy),
             SideStep25_7(bottom.depth - top.depth, dy)}};
}

GouraudTexturedEnd EndOf(const Side& s)
{
    return {FloorFix24_8(s.Get<kX>()), s.Get<kDepth>(), s.Get<kRed>(), s.Get<kGreen>(), s.Get<kBlue>(), s.Get<kU>(), s.Get<kV>()};
}

// Per pixel: depth, blue, green, red, u, v, each with its start and step.
enum : int { kRunDepth, kRunBlue, kRunGreen, kRunRed, kRunU, kRunV, kRunValues };
struct Run {
    int32_t x1, x2;
    int32_t start[kRunValues], step[kRunValues];
};

[[gnu::always_inline]] inline bool PrepareRun(const GouraudTexturedSpan& s, int width, Run& run)
{
    if (s.y < s.ystart || s.y >= s.yend)
        return false;
    GouraudTexturedEnd a = s.first, b = s.second;
    if (a.x == b.x)
        return false;
    if (a.x > b.x)
        std::swap(a, b);
    if (b.x <= 0 || a.x >= width)
        return false;
    const int32_t n = b.x - a.x;
    const int32_t from[kRunValues] = {a.depth, a.blue, a.green, a.red, a.u, a.v};
    const int32_t to[kRunValues] = {b.depth, b.blue, b.green, b.red, b.u, b.v};
    run.x1 = a.x;
    for (int i = 0; i < kRunValues; ++i) {
        run.step[i] = DivPositive(WrapSub(to[i], from[i]), n);
        run.start[i] = from[i];
    }
    if (run.x1 < 0) {
        for (int i = 0; i < kRunValues; ++i)
            run.start[i] = WrapAdd(run.start[i], WrapMul(run.step[i], -run.x1));
        run.x1 = 0;
    }
    run.x2 = b.x > width ? width : b.x;
    return true;
}

int32_t ValueAt(const Run& run, int i, int32_t k) { return WrapAdd(run.start[i], WrapMul(run.step[i], k)); }

// Texel channel times the clamped Gouraud level, >> 8; byte 3 becomes 0.
uint32_t ShadedTexel(uint32_t texel, Fix24_8 blue, Fix24_8 green, Fix24_8 red)
{
    return ModulatePixel(texel, PackBgr(ClampChannel(blue), ClampChannel(green), ClampChannel(red)));
}

} // namespace

void SpanGouraudTexturedScalar(const GouraudTexturedSpan& s, const uint32_t* texture, const RasterTarget& t)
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
            pixels[x] = ShadedTexel(texture[TexelIndex(value[kRunU], value[kRunV])], value[kRunBlue],
                                    value[kRunGreen], value[kRunRed]);
        }
        for (int i = 0; i < kRunValues; ++i)
            value[i] = WrapAdd(value[i], run.step[i]);
    }
}

namespace {

[[gnu::always_inline]] inline void SpanGouraudTexturedRow(const GouraudTexturedSpan& s, const uint32_t* texture, const RasterTarget& t)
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
    int32_t x = run.x1;
    for (; GroupFits(x, run.x2, t.width); x += kGroupLanes) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = LanesInside(CmpLt(lanes[kRunDepth], stored), x, run.x2);
        if (AnyLane(pass)) {
            const I32x4 texels = GatherTexels(texture, TexelIndex(lanes[kRunU], lanes[kRunV]));
            const I32x4 shade = PixelsFromChannels(lanes[kRunBlue], lanes[kRunGreen], lanes[kRunRed]);
            StoreGroup(pass, depth + x, lanes[kRunDepth], stored, pixels + x, ModulatePixels(texels, shade));
        }
        for (int i = 0; i < kRunValues; ++i)
            lanes[i] += strides[i];
    }
    for (; x < run.x2; ++x) {
        const int32_t k = x - run.x1;
        const int32_t z = ValueAt(run, kRunDepth, k);
        if (z < depth[x]) {
            depth[x] = z;
            pixels[x] = ShadedTexel(texture[TexelIndex(ValueAt(run, kRunU, k), ValueAt(run, kRunV, k))],
                                    ValueAt(run, kRunBlue, k), ValueAt(run, kRunGreen, k), ValueAt(run, kRunRed, k));
        }
    }
}

} // namespace

void SpanGouraudTextured(const GouraudTexturedSpan& s, const uint32_t* texture, const RasterTarget& t) { SpanGouraudTexturedRow(s, texture, t); }

void FillGouraudTextured(const GouraudTexturedCorner& c0, const GouraudTexturedCorner& c1,
                         const GouraudTexturedCorner& c2, int ystart, int yend, const uint32_t* texture,
                         const RasterTarget& t)
{
    GouraudTexturedCorner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    WalkSides<kQuantities>(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
                           SideStep(v1, v2), ystart, yend, [&](int y, const Side& longSide, const Side& shortSide) {
                               const GouraudTexturedSpan span{y, EndOf(longSide), EndOf(shortSide), ystart, yend};
                               PrefetchRow(t, y + kPrefetchRowsAhead, span.first.x, span.second.x);
                               SpanGouraudTexturedRow(span, texture, t);
                           });
}
