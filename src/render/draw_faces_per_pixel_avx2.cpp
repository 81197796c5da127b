// DrawFacesPerPixel and model 20's shading eight pixels a group. This file alone is built with
// -mavx2 (no fused multiply-adds: -ffp-contract=off holds) and -fno-weak:
// every inline function and template it emits, the four-lane helpers it
// inlines included, stays local to it, so no other file can end up calling
// an AVX2 copy. (So nothing it includes may keep state in an inline
// variable or a function-local static: it would get copies of its own.)
// The program calls it only where EightLaneSpansUsable.
#include "render/eight_lane_spans.h"

#ifndef QUARVEL_FOUR_LANES_ONLY

#include "base/simd8.h"
#include "materials/lights.h"
#include "materials/textures.h"
#include "raster/fill_glass.h"
#include "raster/fill_glass_textured.h"
#include "raster/fill_layers_lanes.h"
#include "raster/fill_phong_deferred.h"
#include "raster/fill_weighted.h"
#include "render/frame_records.h"
#include "render/model_traits.h"
#include "render/per_pixel_corners.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"

namespace {

using Lights8 = LightsLanes<F32x8>;

void DrawPhongDeferred8(const FrameInputs& in, ClipRect rect, const Lights8& lights, const PerPixelTarget& target)
{
    const bool textured = TraitsOf(in.drawModel).fill == FaceFill::PhongTextured;
    const PhongSamples samples = KeptPhongSamples(*in.screen, textured);
    SampleBox box = EmptySampleBox(rect);
    ForEachPerPixelTriangle(*in.mesh, in.faces, rect, [&](const PerPixelCorner& c0, const PerPixelCorner& c1, const PerPixelCorner& c2) {
        SamplePhongTriangleLanes<F32x8>(c0, c1, c2, rect, target, samples, box);
    });
    if (textured)
        ShadePhongTexturedSamplesLanes(box, rect, kDepthClearFloat, in.materials->Texture, lights, target, samples);
    else
        ShadePhongSamplesLanes(box, rect, kDepthClearFloat, kPhongSurfaceColour, lights, target, samples);
}

// Two rows of at most four pixels each in one group of eight: the first
// row's pixels in the low lanes, the second's in the high ones. At 65k faces
// most rows are that short, and a row alone would leave half the lanes idle.
// Every lane is shaded on its own, so a pixel's value does not depend on
// which lanes it shares a group with.
struct AtRowPair {
    long low, high;    // row start + x1 of each row
    PixelGroup lowGroup, highGroup;    // four-lane groups

    template <typename F> F32x8 LoadFloats(const float* buffer) const
    {
        return Combine(LoadFloatLanes<F32x4>(buffer + low, lowGroup), LoadFloatLanes<F32x4>(buffer + high, highGroup));
    }
    template <typename F> I32x8 LoadPixels(const uint32_t* buffer) const
    {
        return Combine(LoadPixelLanes<F32x4>(buffer + low, lowGroup), LoadPixelLanes<F32x4>(buffer + high, highGroup));
    }
    template <typename F> I32x8 Span() const { return Combine(SpanLanes(lowGroup), SpanLanes(highGroup)); }
    void StoreWhere(I32x8 mask, uint32_t* buffer, I32x8 value) const
    {
        StorePixelsWhere(LowHalf(mask), buffer + low, LowHalf(value), lowGroup);
        StorePixelsWhere(HighHalf(mask), buffer + high, HighHalf(value), highGroup);
    }
    int LanesUsed() const { return 8; }
};

constexpr int kPairedRowMax = 4;

// The four pixels' attributes of a short row in one accumulator [n | zuv],
// stepped as StepPixels8 steps a group's first four (one add per pixel),
// turned in halves: s0 = (nx | z), s1 = (ny | u), s2 = (nz | v).
inline void StepShortRow(const PerPixelSpanWalk& w, F32x8& s0, F32x8& s1, F32x8& s2)
{
    const F32x8 d = Combine(w.dn, w.dzuv);
    s0 = Combine(w.n, w.zuv);
    s1 = s0 + d;
    s2 = s1 + d;
    F32x8 s3 = s2 + d;
    Transpose4InHalves(s0, s1, s2, s3);
}

inline PixelLanes<F32x8> StepRowPair(const PerPixelSpanWalk& a, const PerPixelSpanWalk& b)
{
    F32x8 a0, a1, a2, b0, b1, b2;
    StepShortRow(a, a0, a1, a2);
    StepShortRow(b, b0, b1, b2);
    return PixelLanes<F32x8>{LowHalves(a0, b0), LowHalves(a1, b1), LowHalves(a2, b2),
                             HighHalves(a0, b0), HighHalves(a1, b1), HighHalves(a2, b2)};
}

inline AtRowPair PlaceRowPair(const PerPixelSpanWalk& a, const PerPixelSpanWalk& b, ClipRect rect, int width)
{
    const int na = a.x2 - a.x1, nb = b.x2 - b.x1;
    return AtRowPair{long(a.y) * width + a.x1, long(b.y) * width + b.x1,
                     PixelGroup{a.x1, na, GroupIsOurs<4>(a.x1, na, rect)},
                     PixelGroup{b.x1, nb, GroupIsOurs<4>(b.x1, nb, rect)}};
}

// A short row waiting for a second one.
struct HeldRow {
    PerPixelSpanWalk w;
    bool held = false;
};

// The faces' rows (those for which drawn(y)) in face and row order: rows
// longer than kPairedRowMax by one(w), the others two by two by pair(a, b),
// a row held over to the next face when its own face has no second short
// row, the last one left alone by one(w). Two rows of one face never share
// a row; a held row is paired only with one of another row, and may share
// pixels with the next faces, which then add their light to them first: the models' only write there is a saturating add of
// non-negative bytes, min(255, p + a + b) in either order, and every lane is
// shaded on its own, so the picture is that of the rows one by one.
template <typename DrawnFn, typename OneFn, typename PairFn>
inline void DrawRowsPaired(const FrameInputs& in, ClipRect rect, DrawnFn&& drawn, OneFn&& one, PairFn&& pair)
{
    HeldRow held;
    ForEachPerPixelTriangle(*in.mesh, in.faces, rect, [&](const PerPixelCorner& c0, const PerPixelCorner& c1, const PerPixelCorner& c2) {
        WalkPerPixelTriangle(c0, c1, c2, rect, [&](const PerPixelSpan& s) {
            PerPixelSpanWalk w;
            if (!drawn(s.y) || !SetUpPerPixelSpan(s, rect, w))
                return;
            if (w.x2 - w.x1 > kPairedRowMax) {
                one(w);
                return;
            }
            if (!held.held) {
                held.w = w;
                held.held = true;
                return;
            }
            if (held.w.y == w.y) {
                // Two faces' parts of one row: the pair would read both
                // before writing either, and their groups may overlap.
                one(held.w);
                held.w = w;
                return;
            }
            held.held = false;
            pair(held.w, w);
        });
    });
    if (held.held)
        one(held.w);
}

// One row of each one-pass model, out of line so that the triangle walk
// stays small.
[[gnu::noinline]] void GlassRow8(const PerPixelSpanWalk& w, ClipRect rect, const Lights8& lights, const PerPixelTarget& target)
{
    GlassRowLanes(w, rect, lights, target);
}
[[gnu::noinline]] void GlassRowPair8(const PerPixelSpanWalk& a, const PerPixelSpanWalk& b, ClipRect rect,
                                     const Lights8& lights, const PerPixelTarget& target)
{
    PrefetchRowsAhead(target.depth, 1, a, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, a, target.width, rect);
    PrefetchRowsAhead(target.depth, 1, b, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, b, target.width, rect);
    PixelLanes<F32x8> p = StepRowPair(a, b);
    GlassGroupLanes(PlaceRowPair(a, b, rect, target.width), p, lights, target);
}
[[gnu::noinline]] void GlassTexturedRow8(const PerPixelSpanWalk& w, ClipRect rect, const uint32_t* texture,
                                         const Lights8& lights, const PerPixelTarget& target)
{
    GlassTexturedRowLanes(w, rect, texture, lights, target);
}
[[gnu::noinline]] void GlassTexturedRowPair8(const PerPixelSpanWalk& a, const PerPixelSpanWalk& b, ClipRect rect,
                                             const uint32_t* texture, const Lights8& lights, const PerPixelTarget& target)
{
    PrefetchRowsAhead(target.depth, 1, a, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, a, target.width, rect);
    PrefetchRowsAhead(target.depth, 1, b, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, b, target.width, rect);
    PixelLanes<F32x8> p = StepRowPair(a, b);
    GlassTexturedGroupLanes(PlaceRowPair(a, b, rect, target.width), p, texture, lights, target);
}
[[gnu::noinline]] void WeightedRow8(const PerPixelSpanWalk& w, ClipRect rect, const uint32_t* texture,
                                    const Lights8& lights, const PerPixelTarget& target)
{
    WeightedRowLanes(w, rect, texture, lights, target);
}
[[gnu::noinline]] void WeightedRowPair8(const PerPixelSpanWalk& a, const PerPixelSpanWalk& b, ClipRect rect,
                                        const uint32_t* texture, const Lights8& lights, const PerPixelTarget& target)
{
    PrefetchRowsAhead(target.depth, weighted_detail::kDepthListLength, a, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, a, target.width, rect);
    PrefetchRowsAhead(target.depth, weighted_detail::kDepthListLength, b, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, b, target.width, rect);
    PixelLanes<F32x8> p = StepRowPair(a, b);
    NormalizeApproxLanes(p);
    const AtRowPair at = PlaceRowPair(a, b, rect, target.width);
    F32x4 lo[4], hi[4];
    weighted_detail::TurnedLists4(target.depth + weighted_detail::kDepthListLength * at.low, at.lowGroup.ours, at.lowGroup.count, lo);
    weighted_detail::TurnedLists4(target.depth + weighted_detail::kDepthListLength * at.high, at.highGroup.ours, at.highGroup.count, hi);
    F32x8 d[4];
    for (int k = 0; k < 4; ++k)
        d[k] = Combine(lo[k], hi[k]);
    WeightedGroupLanes(at, p, d, texture, lights, target);
}

[[gnu::noinline]] void ShadeLayers8(const PerPixelCorner& c0, const PerPixelCorner& c1, const PerPixelCorner& c2,
                                    ClipRect rect, const uint32_t* texture, const Lights8& lights,
                                    const LayerTarget& target)
{
    ShadeLayersTriangleLanes<F32x8>(c0, c1, c2, rect, texture, lights, target);
}

} // namespace

void ShadeLayersEightWide(const FrameInputs& in, FaceList faces, ClipRect rect, const LayerTarget& target)
{
    const Lights8 lights = WidenLights<F32x8>(PreparePerPixelLights(in.lights->LightVectors));
    const uint32_t* texture = in.materials->Texture;
    ForEachPerPixelTriangle(*in.mesh, faces, rect, [&](const PerPixelCorner& c0, const PerPixelCorner& c1, const PerPixelCorner& c2) {
        ShadeLayers8(c0, c1, c2, rect, texture, lights, target);
    });
}

void DrawFacesPerPixelEightWide(const FrameInputs& in, ClipRect rect)
{
    const Lights8 lights = WidenLights<F32x8>(PreparePerPixelLights(in.lights->LightVectors));
    const PerPixelTarget target{in.screen->FrameBuffer, FloatDepths(*in.screen), in.screen->W, in.screen->H};
    const FaceFill fill = TraitsOf(in.drawModel).fill;
    if (fill == FaceFill::Phong || fill == FaceFill::PhongTextured) {
        DrawPhongDeferred8(in, rect, lights, target);
        return;
    }
    const uint32_t* texture = in.materials->Texture;
    auto everyRow = [](int) { return true; };
    auto layerRows = [H = target.height](int y) { return LayerRowIsDrawn(y, H); };
    switch (fill) {
    case FaceFill::Glass:
        DrawRowsPaired(
            in, rect, everyRow, [&](const PerPixelSpanWalk& w) { GlassRow8(w, rect, lights, target); },
            [&](const PerPixelSpanWalk& a, const PerPixelSpanWalk& b) { GlassRowPair8(a, b, rect, lights, target); });
        break;
    case FaceFill::GlassTextured:
        DrawRowsPaired(
            in, rect, everyRow, [&](const PerPixelSpanWalk& w) { GlassTexturedRow8(w, rect, texture, lights, target); },
            [&](const PerPixelSpanWalk& a, const PerPixelSpanWalk& b) {
                GlassTexturedRowPair8(a, b, rect, texture, lights, target);
            });
        break;
    case FaceFill::Weighted:
        DrawRowsPaired(
            in, rect, layerRows, [&](const PerPixelSpanWalk& w) { WeightedRow8(w, rect, texture, lights, target); },
            [&](const PerPixelSpanWalk& a, const PerPixelSpanWalk& b) {
                WeightedRowPair8(a, b, rect, texture, lights, target);
            });
        break;
    default: break;
    }
}

ApproxFingerprint MeasureEightLaneApproxFingerprint()
{
    auto rcp = [](const float* in, float* out) { StoreF8(out, ApproxRcp(LoadF8(in))); };
    auto rsqrt = [](const float* in, float* out) { StoreF8(out, ApproxRsqrt(LoadF8(in))); };
    return ApproxFingerprint{approx_detail::HashOver<8>(rcp), approx_detail::HashOver<8>(rsqrt)};
}

#else

#include "render/frame_records.h"

#include <cstdlib>

// Built without AVX2 (a compiler that cannot keep the shared inline
// functions local): EightLaneSpansUsable is false, so these never run.
void DrawFacesPerPixelEightWide(const FrameInputs&, ClipRect) { std::abort(); }
void ShadeLayersEightWide(const FrameInputs&, FaceList, ClipRect, const LayerTarget&) { std::abort(); }
ApproxFingerprint MeasureEightLaneApproxFingerprint() { return {}; }

#endif
