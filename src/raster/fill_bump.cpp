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
    // BumpedEnvTexel already returns black for a lookup off the map, so the flag it fills is not
    // needed for the colour.
    bool onMap;
    return BumpedEnvTexel(m.bumpMap, m.envMap, value[kRunU], value[kRunV], value[kRunEu], value[kRunEv], onMap);
}

} // namespace

// One pixel at a time: PrepareRun sets up the run, then DrawDepthRunScalar compares value 0, the
// depth, and calls BumpPixel just for pixels that pass.
void SpanBumpScalar(const BumpSpan& s, const BumpTables& m, const RasterTarget& t)
{
    Run run;
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return BumpPixel(m, value); });
}

namespace {

// The row body shared by SpanBump and FillBump. It does not test y against a band itself, so
// SpanBump does that before the call.
[[gnu::always_inline]] inline void BumpLaneRow(int32_t y, int32_t xa, int32_t xb, const paired::Side& a,
                                               const paired::Side& b, const BumpTables& m, const RasterTarget& t)
{
    LaneRun<paired::kQuantities> run;
    if (!paired::PrepareLaneRun(xa, xb, a, b, t.width, run))
        return;
    using namespace paired;
    I32x4 lanes[kLanes], strides[kLanes];
    RunPixelLanes(run, lanes, strides);
    DrawLaneRun(run.x1, run.x2, y, t, lanes, strides, [&](const I32x4* l) __attribute__((always_inline)) {
        I32x4 onMap;
        // Both branches end in EnvTexelsAtSlope and give the same colours; the table costs one
        // read per lane instead of four. Lanes off the map are already zeroed there, so onMap goes
        // no further.
        return m.slopes ? BumpedEnvTexelsFromSlopes(m.slopes, m.envMap, l[kLaneU], l[kLaneV], l[kLaneEu], l[kLaneEv],
                                                    onMap)
                        : BumpedEnvTexels(m.bumpMap, m.envMap, l[kLaneU], l[kLaneV], l[kLaneEu], l[kLaneEv], onMap);
    });
}

} // namespace

void SpanBump(const BumpSpan& s, const BumpTables& m, const RasterTarget& t)
{
    // The band is half-open: with ystart 10 and yend 20, row 10 is drawn and row 20 is not, so
    // adjoining bands never draw a row twice.
    if (s.y >= s.ystart && s.y < s.yend)
        BumpLaneRow(s.y, s.first.x, s.second.x, paired::LaneSideOf(s.first), paired::LaneSideOf(s.second), m, t);
}

void FillBump(const BumpCorner& c0, const BumpCorner& c1, const BumpCorner& c2, int ystart, int yend,
              const BumpTables& m, const RasterTarget& t)
{
    FillTriangleLanes<paired::SideStart, paired::SideStep>(
        paired::LanesOf(c0), paired::LanesOf(c1), paired::LanesOf(c2), ystart, yend, t,
        [&](int y, int32_t xa, int32_t xb, const paired::Side& a, const paired::Side& b) __attribute__((always_inline)) {
            BumpLaneRow(y, xa, xb, a, b, m, t);
        });
}
