// FillTextured and SpanTextured.
#include "raster/fill_textured.h"

#include "materials/maps.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <utility>

namespace {

// Side quantities: x, u, v, depth, all 24.8.
using TexturedSide = SideValues<4>;

[[gnu::always_inline]] inline TexturedSide SideStart(const TexturedCorner& c)
{
    return {{ToFix24_8(c.p.x), ToFix24_8(c.u), ToFix24_8(c.v), ToFix24_8(c.depth)}};
}

[[gnu::always_inline]] inline TexturedSide SideStep(const TexturedCorner& top, const TexturedCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    return {{SideStep24_8(bottom.p.x - top.p.x, dy), SideStep24_8(bottom.u - top.u, dy),
             SideStep24_8(bottom.v - top.v, dy), SideStep24_8(bottom.depth - top.depth, dy)}};
}

TexturedEnd EndOf(const TexturedSide& s) { return {FloorFix24_8(s.Get<0>()), s.Get<1>(), s.Get<2>(), s.Get<3>()}; }

bool InTable(int16_t c) { return c >= 0 && c <= kMapCoordMax; }

struct TexturedRun {
    int32_t x1, x2;
    Fix24_8 u, v, z;
    Fix24_8 du, dv, dz;
};

[[gnu::always_inline]] inline bool PrepareRun(const TexturedSpan& s, int width, TexturedRun& run)
{
    if (s.y < s.ystart || s.y >= s.yend)
        return false;
    TexturedEnd a = s.first, b = s.second;
    if (a.x == b.x)
        return false;
    if (a.x > b.x)
        std::swap(a, b);
    if (a.x >= width || b.x <= 0)
        return false;
    const int32_t n = b.x - a.x;
    run.du = DivPositive(WrapSub(b.u, a.u), n);
    run.dv = DivPositive(WrapSub(b.v, a.v), n);
    run.dz = DivPositive(WrapSub(b.depth, a.depth), n);
    run.u = a.u;
    run.v = a.v;
    run.z = a.depth;
    run.x1 = a.x;
    if (run.x1 < 0) {
        const int32_t clipped = -run.x1;
        run.u = WrapAdd(run.u, WrapMul(run.du, clipped));
        run.v = WrapAdd(run.v, WrapMul(run.dv, clipped));
        run.z = WrapAdd(run.z, WrapMul(run.dz, clipped));
        run.x1 = 0;
    }
    run.x2 = b.x > width ? width : b.x;
    return true;
}

} // namespace

void SpanTexturedScalar(const TexturedSpan& s, const uint32_t* table, const RasterTarget& t)
{
    TexturedRun run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    Fix24_8 u = run.u, v = run.v, z = run.z;
    for (int32_t x = run.x1; x < run.x2; ++x) {
        if (z < depth[x]) {
            depth[x] = z;
            pixels[x] = table[TexelIndex(u, v)];
        }
        u = WrapAdd(u, run.du);
        v = WrapAdd(v, run.dv);
        z = WrapAdd(z, run.dz);
    }
}

namespace {

[[gnu::always_inline]] inline void SpanTexturedRow(const TexturedSpan& s, const uint32_t* table, const RasterTarget& t)
{
    TexturedRun run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    int32_t x = run.x1;
    I32x4 u = RunLanes(run.u, run.du), v = RunLanes(run.v, run.dv), z = RunLanes(run.z, run.dz);
    const I32x4 uStride = RunStride(run.du), vStride = RunStride(run.dv), zStride = RunStride(run.dz);
    for (; GroupFits(x, run.x2, t.width); x += kGroupLanes) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = LanesInside(CmpLt(z, stored), x, run.x2);
        if (AnyLane(pass))
            StoreGroup(pass, depth + x, z, stored, pixels + x, GatherTexels(table, TexelIndex(u, v)));
        u += uStride;
        v += vStride;
        z += zStride;
    }
    for (; x < run.x2; ++x) {
        const int32_t k = x - run.x1;
        const Fix24_8 zk = WrapAdd(run.z, WrapMul(run.dz, k));
        if (zk < depth[x]) {
            depth[x] = zk;
            pixels[x] = table[TexelIndex(WrapAdd(run.u, WrapMul(run.du, k)), WrapAdd(run.v, WrapMul(run.dv, k)))];
        }
    }
}

} // namespace

void SpanTextured(const TexturedSpan& s, const uint32_t* table, const RasterTarget& t) { SpanTexturedRow(s, table, t); }

void FillTextured(const TexturedCorner& c0, const TexturedCorner& c1, const TexturedCorner& c2, int ystart, int yend,
                  const uint32_t* table, const RasterTarget& t)
{
    TexturedCorner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    for (const TexturedCorner* c : {&v0, &v1, &v2})
        if (!InTable(c->u) || !InTable(c->v))
            return;
    WalkSides<4>(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
                 SideStep(v1, v2), ystart, yend,
                 [&](int y, const TexturedSide& longSide, const TexturedSide& shortSide) {
                     const TexturedSpan span{y, EndOf(longSide), EndOf(shortSide), ystart, yend};
                     PrefetchRow(t, y + kPrefetchRowsAhead, span.first.x, span.second.x);
                     SpanTexturedRow(span, table, t);
                 });
}
