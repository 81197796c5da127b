// FillTextured and SpanTextured.
#include "raster/fill_textured.h"

#include "base/maps.h"
#include "raster/lane_run.h"

namespace {

// Draws a triangle, or one row of it, by stepping depth, u and v linearly across the columns and
// looking up one table entry per pixel. FillTextured checks the corners, packs each into lanes {x,
// u, v, depth} and walks the sides, passing every row to TexturedLaneRow. SpanTextured enters that
// same row code with ready-made ends, while SpanTexturedScalar goes through a separate run that
// handles one pixel at a time. Both forms divide with truncation, and they agree only as long as
// that stays so.
bool InTable(int16_t c) { return c >= 0 && c <= kMapCoordMax; }

// Per pixel: depth, u, v, each stepped by the truncated difference over the run.
enum : int { kRunDepth, kRunU, kRunV, kRunValues };
using Run = DepthRun<kRunValues>;

// Fixes the value order depth, u, v that TexelOf indexes by. A false result means there is nothing
// to draw, and the run must not be used.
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

// The row in lane form: side lanes {x, u, v, depth}, every step truncated.
using LaneSide = SideValues<4>;
// These numbers must match the argument order of the MakeI32x4 calls in LaneSideOf and LanesOf.
enum : int { kLaneU = 1, kLaneV = 2, kLaneDepth = 3 };

[[gnu::always_inline]] inline void TexturedLaneRow(int32_t y, int32_t xa, int32_t xb, const LaneSide& a,
                                                   const LaneSide& b, const uint32_t* table, const RasterTarget& t)
{
    LaneRun<4> run;
    // One division gives the steps of all four lanes: the difference between the ends over n,
    // truncated toward zero.
    if (!PrepareLaneRun(xa, xb, a, b, t.width, run, [](int, I32x4 from, I32x4 to, int32_t n) __attribute__((always_inline)) {
            return DivPositiveLanes(to - from, n);
        }))
        return;
    // The order changes here from the side's {x, u, v, depth} to depth, u, v. The strides must
    // follow the same order, and the lookup below reads u and v as l[1] and l[2].
    I32x4 lanes[3] = {PixelLanes<0, kLaneDepth>(run), PixelLanes<0, kLaneU>(run), PixelLanes<0, kLaneV>(run)};
    const I32x4 strides[3] = {PixelStride<0, kLaneDepth>(run), PixelStride<0, kLaneU>(run),
                              PixelStride<0, kLaneV>(run)};
    DrawLaneRun(run.x1, run.x2, y, t, lanes, strides, [&](const I32x4* l) __attribute__((always_inline)) {
        return GatherTexels(table, TexelIndex(l[1], l[2]));
    });
}

[[gnu::always_inline]] inline LaneSide LaneSideOf(const TexturedEnd& e)
{
    LaneSide s;
    // The x lane can stay 0 because the row receives its ends separately as xa and xb.
    s.g[0] = MakeI32x4(0, e.u, e.v, e.depth);
    return s;
}

// Lanes {x, u, v, depth} as the row takes them, every step truncated.
using Corner = CornerLanes<4>;

[[gnu::always_inline]] inline Corner LanesOf(const TexturedCorner& c)
{
    Corner l{c.p, {}};
    l.raw.g[0] = MakeI32x4(c.p.x, c.u, c.v, c.depth);
    return l;
}

[[gnu::always_inline]] inline LaneSide LaneSideStart(const Corner& c) { return SideStart24_8(c); }

[[gnu::always_inline]] inline LaneSide LaneSideStep(const Corner& top, const Corner& bottom)
{
    LaneSide s;
    // All four lanes, x among them, are divided by the same number of rows.
    s.g[0] = SideSteps24_8(LaneDeltas(top, bottom).g[0], bottom.p.y - top.p.y);
    return s;
}

} // namespace

void SpanTextured(const TexturedSpan& s, const uint32_t* table, const RasterTarget& t)
{
    // The band is tested here because TexturedLaneRow is not given one.
    if (s.y >= s.ystart && s.y < s.yend)
        TexturedLaneRow(s.y, s.first.x, s.second.x, LaneSideOf(s.first), LaneSideOf(s.second), table, t);
}

void FillTextured(const TexturedCorner& c0, const TexturedCorner& c1, const TexturedCorner& c2, int ystart, int yend,
                  const uint32_t* table, const RasterTarget& t)
{
    // One bad coordinate, say u = 512 or v = -1, drops the whole face before anything is written;
    // nothing is clamped or wrapped.
    for (const TexturedCorner* c : {&c0, &c1, &c2})
        if (!InTable(c->u) || !InTable(c->v))
            return;
    FillTriangleLanes<LaneSideStart, LaneSideStep>(
        LanesOf(c0), LanesOf(c1), LanesOf(c2), ystart, yend, t,
        [&](int y, int32_t xa, int32_t xb, const LaneSide& a, const LaneSide& b) __attribute__((always_inline)) {
            TexturedLaneRow(y, xa, xb, a, b, table, t);
        });
}
