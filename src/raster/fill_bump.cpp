// FillBump and SpanBump.
#include "raster/fill_bump.h"

#include "raster/bump_lookup.h"
#include "raster/paired_coordinates.h"

namespace {

using paired::kRunU, paired::kRunV, paired::kRunEu, paired::kRunEv, paired::PrepareRun;
using Run = paired::Run;

// The depth is stored whether or not the lookup stayed on the map.
uint32_t BumpPixel(const BumpTables& m, const int32_t* value)
{
    bool onMap;
    return BumpedEnvTexel(m.bumpMap, m.envMap, value[kRunU], value[kRunV], value[kRunEu], value[kRunEv], onMap);
}

} // namespace

void SpanBumpScalar(const BumpSpan& s, const BumpTables& m, const RasterTarget& t)
{
    Run run;
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return BumpPixel(m, value); });
}

namespace {

[[gnu::always_inline]] inline void SpanBumpRow(const BumpSpan& s, const BumpTables& m, const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    DrawDepthRun(
        run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return BumpPixel(m, value); },
        [&](const I32x4* lanes) __attribute__((always_inline)) {
            I32x4 onMap;
            return m.slopes ? BumpedEnvTexelsFromSlopes(m.slopes, m.envMap, lanes[kRunU], lanes[kRunV],
                                                        lanes[kRunEu], lanes[kRunEv], onMap)
                            : BumpedEnvTexels(m.bumpMap, m.envMap, lanes[kRunU], lanes[kRunV], lanes[kRunEu],
                                              lanes[kRunEv], onMap);
        });
}

} // namespace

void SpanBump(const BumpSpan& s, const BumpTables& m, const RasterTarget& t) { SpanBumpRow(s, m, t); }

void FillBump(const BumpCorner& c0, const BumpCorner& c1, const BumpCorner& c2, int ystart, int yend,
              const BumpTables& m, const RasterTarget& t)
{
    FillTriangleRows<paired::SideStart<BumpCorner>, paired::SideStep<BumpCorner>, paired::EndOf<BumpEnd>>(
        c0, c1, c2, ystart, yend, t, [&](int y, const BumpEnd& a, const BumpEnd& b) __attribute__((always_inline)) {
            SpanBumpRow(BumpSpan{y, a, b, ystart, yend}, m, t);
        });
}
