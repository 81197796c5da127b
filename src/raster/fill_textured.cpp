// FillTextured and SpanTextured.
#include "raster/fill_textured.h"

#include "materials/maps.h"
#include "raster/depth_run.h"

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

// Per pixel: depth, u, v, each stepped by the truncated difference over the run.
enum : int { kRunDepth, kRunU, kRunV, kRunValues };
using Run = DepthRun<kRunValues>;

[[gnu::always_inline]] inline bool PrepareRun(const TexturedSpan& s, int width, Run& run)
{
    return PrepareDepthRun(
        s, width, run,
        [](const TexturedEnd& e) __attribute__((always_inline)) { return RunValues<kRunValues>{{e.depth, e.u, e.v}}; },
        TruncatedRunSteps<kRunValues>());
}

[[gnu::always_inline]] inline uint32_t TexelOf(const uint32_t* table, const int32_t* value)
{
    return table[TexelIndex(value[kRunU], value[kRunV])];
}

} // namespace

void SpanTexturedScalar(const TexturedSpan& s, const uint32_t* table, const RasterTarget& t)
{
    Run run;
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return TexelOf(table, value); });
}

namespace {

[[gnu::always_inline]] inline void SpanTexturedRow(const TexturedSpan& s, const uint32_t* table, const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    DrawDepthRun(
        run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return TexelOf(table, value); },
        [&](const I32x4* lanes) __attribute__((always_inline)) {
            return GatherTexels(table, TexelIndex(lanes[kRunU], lanes[kRunV]));
        });
}

} // namespace

void SpanTextured(const TexturedSpan& s, const uint32_t* table, const RasterTarget& t) { SpanTexturedRow(s, table, t); }

void FillTextured(const TexturedCorner& c0, const TexturedCorner& c1, const TexturedCorner& c2, int ystart, int yend,
                  const uint32_t* table, const RasterTarget& t)
{
    for (const TexturedCorner* c : {&c0, &c1, &c2})
        if (!InTable(c->u) || !InTable(c->v))
            return;
    FillTriangleRows<SideStart, SideStep, EndOf>(
        c0, c1, c2, ystart, yend, t, [&](int y, const TexturedEnd& a, const TexturedEnd& b) __attribute__((always_inline)) {
            SpanTexturedRow(TexturedSpan{y, a, b, ystart, yend}, table, t);
        });
}
