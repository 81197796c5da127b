// The two passes of models 15 and 16: depth test with kept fragments, then lighting.
#include "raster/fill_phong_deferred.h"

void SamplePhongTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                         const PerPixelTarget& target, const PhongSamples& samples, SampleBox& box)
{
    WalkPerPixelTriangle(v0, v1, v2, rect, [&](const PerPixelSpan& s) {
        phong_deferred_detail::SampleSpan<F32x4>(s, rect, target, samples, box);
    });
}

void ShadePhongSamples(const SampleBox& box, ClipRect rect, float clearDepth, uint32_t surfaceColour,
                       const PerPixelLights& lights, const PerPixelTarget& target, const PhongSamples& samples)
{
    ShadePhongSamplesLanes(box, rect, clearDepth, surfaceColour, lights, target, samples);
}

void ShadePhongTexturedSamples(const SampleBox& box, ClipRect rect, float clearDepth, const uint32_t* texture,
                               const PerPixelLights& lights, const PerPixelTarget& target, const PhongSamples& samples)
{
    ShadePhongTexturedSamplesLanes(box, rect, clearDepth, texture, lights, target, samples);
}
