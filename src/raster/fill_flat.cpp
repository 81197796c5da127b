// FillFlat and SpanFlat.
#include "raster/fill_flat.h"

#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <utility>

namespace {

// Side quantities: x in 22.10, depth in 24.8.
using FlatSide = SideValues<2>;

[[gnu::always_inline]] inline FlatSide SideStart(const FlatCorner& c) { return {{ToFix22_10(c.p.x), ToFix24_8(c.depth)}}; }

[[gnu::always_inline]] inline FlatSide SideStep(const FlatCorner& top, const FlatCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    if (dy <= 0)
        return {{0, 0}};
    return {{DivPositive(ToFix22_10(bottom.p.x - top.p.x), dy), DivPositive(ToFix24_8(bottom.depth - top.depth), dy)}};
}

struct FlatRun {
    int32_t x1, x2;
    Fix24_8 z, dz;
};

[[gnu::always_inline]] inline bool PrepareRun(const FlatSpan& s, int width, FlatRun& run)
{
    if (s.y < s.ystart || s.y >= s.yend)
        return false;
    int32_t x1 = s.x1, x2 = s.x2;
    Fix24_8 z1 = s.z1, z2 = s.z2;
    if (x1 == x2)
        return false;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(z1, z2);
    }
    // x1 = W passes this test and draws no pixel.
    if (x1 > width || x2 <= 0)
        return false;
    run.dz = DivPositive(WrapSub(z2, z1), x2 - x1);
    if (x1 < 0) {
        z1 = WrapAdd(z1, WrapMul(run.dz, -x1));
        x1 = 0;
    }
    run.x1 = x1;
    run.x2 = x2 > width ? width : x2;
    run.z = z1;
    return true;
}

} // namespace

void SpanFlatScalar(const FlatSpan& s, const RasterTarget& t)
{
    FlatRun run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    Fix24_8 z = run.z;
    for (int32_t x = run.x1; x < run.x2; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            pixels[x] = s.colour;
        }
        z = WrapAdd(z, run.dz);
    }
}

namespace {

[[gnu::always_inline]] inline void SpanFlatRow(const FlatSpan& s, const RasterTarget& t)
{
    FlatRun run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    int32_t x = run.x1;
    I32x4 z = RunLanes(run.z, run.dz);
    const I32x4 zStride = RunStride(run.dz);
    const I32x4 colour = Splat(int32_t(s.colour));
    for (; GroupFits(x, run.x2, t.width); x += kGroupLanes) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = LanesInside(CmpLt(z, stored), x, run.x2);
        if (AnyLane(pass))
            StoreGroup(pass, depth + x, z, stored, pixels + x, colour);
        z += zStride;
    }
    for (; x < run.x2; ++x) {
        const Fix24_8 zk = WrapAdd(run.z, WrapMul(run.dz, x - run.x1));
        if (zk < depth[x]) {
            depth[x] = zk;
            pixels[x] = s.colour;
        }
    }
}

} // namespace

void SpanFlat(const FlatSpan& s, const RasterTarget& t) { SpanFlatRow(s, t); }

void FillFlat(const FlatCorner& c0, const FlatCorner& c1, const FlatCorner& c2, int ystart, int yend, uint32_t colour,
              const RasterTarget& t)
{
    FlatCorner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    const uint32_t opaque = colour | kOpaqueByte3;
    WalkSides<2>(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
                 SideStep(v1, v2), ystart, yend, [&](int y, const FlatSide& longSide, const FlatSide& shortSide) {
                     PrefetchRow(t, y + kPrefetchRowsAhead, FloorFix22_10(longSide.Get<0>()), FloorFix22_10(shortSide.Get<0>()));
                     SpanFlatRow(FlatSpan{y, FloorFix22_10(longSide.Get<0>()), longSide.Get<1>(), FloorFix22_10(shortSide.Get<0>()),
                                       shortSide.Get<1>(), opaque, ystart, yend},
                              t);
                 });
}
