// Face dispatch of the quarter models 15 to 19.
#include "materials/lights.h"
#include "materials/textures.h"
#include "raster/fill_glass.h"
#include "raster/fill_glass_textured.h"
#include "raster/fill_phong_deferred.h"
#include "raster/fill_weighted.h"
#include "render/draw_faces.h"
#include "render/eight_lane_spans.h"
#include "render/model_traits.h"
#include "render/per_pixel_corners.h"
#include "render/screen_buffers.h"
#include "render/span_lanes.h"
#include "scene/mesh.h"

namespace {

// Models 15 and 16 in two passes (raster/fill_phong_deferred.h), the kept
// fragments where KeptPhongSamples puts them.
void DrawPhongDeferred(const FrameInputs& in, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target)
{
    const bool textured = TraitsOf(in.drawModel).fill == FaceFill::PhongTextured;
    const PhongSamples samples = KeptPhongSamples(*in.screen, textured);
    SampleBox box = EmptySampleBox(rect);
    ForEachPerPixelTriangle(*in.mesh, in.faces, rect, [&](const PerPixelCorner& c0, const PerPixelCorner& c1, const PerPixelCorner& c2) {
        SamplePhongTriangle(c0, c1, c2, rect, target, samples, box);
    });
    if (textured)
        ShadePhongTexturedSamples(box, rect, kDepthClearFloat, in.materials->Texture, lights, target, samples);
    else
        ShadePhongSamples(box, rect, kDepthClearFloat, kPhongSurfaceColour, lights, target, samples);
}

} // namespace

void DrawFacesPerPixel(const FrameInputs& in, ClipRect rect)
{
    if (in.spanLanes == kEightLanes) {
        DrawFacesPerPixelEightWide(in, rect);
        return;
    }
    const Mesh& mesh = *in.mesh;
    const PerPixelLights lights = PreparePerPixelLights(in.lights->LightVectors);
    const PerPixelTarget target{in.screen->FrameBuffer, FloatDepths(*in.screen), in.screen->W, in.screen->H};
    const FaceFill fill = TraitsOf(in.drawModel).fill;
    if (fill == FaceFill::Phong || fill == FaceFill::PhongTextured) {
        DrawPhongDeferred(in, rect, lights, target);
        return;
    }
    const uint32_t* texture = in.materials->Texture;
    ForEachPerPixelTriangle(mesh, in.faces, rect, [&](const PerPixelCorner& c0, const PerPixelCorner& c1, const PerPixelCorner& c2) {
        switch (fill) {
        case FaceFill::Glass: FillGlass(c0, c1, c2, rect, lights, target); break;
        case FaceFill::GlassTextured: FillGlassTextured(c0, c1, c2, rect, texture, lights, target); break;
        case FaceFill::Weighted: FillWeighted(c0, c1, c2, rect, texture, lights, target); break;
        default: break;
        }
    });
}
