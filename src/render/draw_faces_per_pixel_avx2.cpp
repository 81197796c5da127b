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

// Model 15's surface, as draw_faces_per_pixel.cpp gives it.
constexpr uint32_t kPhongSurfaceColour = 0x00AA3333;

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

// One row of each one-pass model, out of line so that the triangle walk
// stays small.
[[gnu::noinline]] void SpanGlass8(const PerPixelSpan& s, ClipRect rect, const Lights8& lights, const PerPixelTarget& target)
{
    SpanGlassLanes(s, rect, lights, target);
}
[[gnu::noinline]] void SpanGlassTextured8(const PerPixelSpan& s, ClipRect rect, const uint32_t* texture,
                                          const Lights8& lights, const PerPixelTarget& target)
{
    SpanGlassTexturedLanes(s, rect, texture, lights, target);
}
[[gnu::noinline]] void SpanWeighted8(const PerPixelSpan& s, ClipRect rect, const uint32_t* texture,
                                     const Lights8& lights, const PerPixelTarget& target)
{
    SpanWeightedLanes(s, rect, texture, lights, target);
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
    const Mesh& mesh = *in.mesh;
    const Lights8 lights = WidenLights<F32x8>(PreparePerPixelLights(in.lights->LightVectors));
    const PerPixelTarget target{in.screen->FrameBuffer, FloatDepths(*in.screen), in.screen->W, in.screen->H};
    const FaceFill fill = TraitsOf(in.drawModel).fill;
    if (fill == FaceFill::Phong || fill == FaceFill::PhongTextured) {
        DrawPhongDeferred8(in, rect, lights, target);
        return;
    }
    const uint32_t* texture = in.materials->Texture;
    ForEachPerPixelTriangle(mesh, in.faces, rect, [&](const PerPixelCorner& c0, const PerPixelCorner& c1, const PerPixelCorner& c2) {
        switch (fill) {
        case FaceFill::Glass:
            WalkPerPixelTriangle(c0, c1, c2, rect, [&](const PerPixelSpan& s) { SpanGlass8(s, rect, lights, target); });
            break;
        case FaceFill::GlassTextured:
            WalkPerPixelTriangle(c0, c1, c2, rect,
                                 [&](const PerPixelSpan& s) { SpanGlassTextured8(s, rect, texture, lights, target); });
            break;
        case FaceFill::Weighted:
            WalkPerPixelTriangle(c0, c1, c2, rect,
                                 [&](const PerPixelSpan& s) { SpanWeighted8(s, rect, texture, lights, target); });
            break;
        default: break;
        }
    });
}

ApproxFingerprint MeasureEightLaneApproxFingerprint()
{
    auto rcp = [](const float* in, float* out) { StoreF8(out, ApproxRcp(LoadF8(in))); };
    auto rsqrt = [](const float* in, float* out) { StoreF8(out, ApproxRsqrt(LoadF8(in))); };
    return ApproxFingerprint{approx_detail::HashOver<8>(rcp), approx_detail::HashOver<8>(rsqrt)};
}

#else

#include <cstdlib>

// Built without AVX2 (a compiler that cannot keep the shared inline
// functions local): EightLaneSpansUsable is false, so these never run.
void DrawFacesPerPixelEightWide(const FrameInputs&, ClipRect) { std::abort(); }
void ShadeLayersEightWide(const FrameInputs&, FaceList, ClipRect, const LayerTarget&) { std::abort(); }
ApproxFingerprint MeasureEightLaneApproxFingerprint() { return {}; }

#endif
