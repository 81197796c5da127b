// FillGlass and SpanGlass: model 17.
#include "raster/fill_glass.h"

#include <cmath>

// Each light gives a value per channel, and the brightest one is added to the pixel, not the sum
// of the lights. If three lights give 40, 90 and 60 in blue, blue rises by 90.
uint32_t GlassPixel(uint32_t pixel, const float N[4], float z, float D, const LightVector lights[kLightCount])
{
    float n[4];
    NormalizeApprox(N, n);
    n[2] = std::fabs(n[2]);       // faces seen from behind are lit like front faces
    // Missing the window does not reject the fragment: with z = 10 and D = 5 it still adds its
    // ambient and diffuse light, just without the highlight.
    const bool near = IsNearest(z, D);
    float best[3] = {0.f, 0.f, 0.f};
    for (int k = 0; k < kLightCount; ++k) {
        const LightVector& lv = lights[k];
        const float d = Dot4(lv.direction, n);
        const float d8 = Power8(d);
        for (int c = 0; c < 3; ++c) {
            float t = d * lv.halfDiffuse[c] + lv.halfAmbient[c];
            if (near)
                t = t + d8 * lv.specular[c];
            // The cap at 255 comes before the comparison, and best starts at 0, so a light whose t
            // is negative can never darken the pixel.
            best[c] = MaxF(best[c], MinF(255.f, t));
        }
    }
    uint32_t add[3];
    for (int c = 0; c < 3; ++c)
        add[c] = ClampByte(RoundToInt(best[c]));
    return AddColourSaturate(pixel, add, 0);
}

void SpanGlassScalar(const PerPixelSpan& span, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    WalkPerPixelSpanScalar(w, [&](int x, const float* n, const float* a) {
        uint32_t& pixel = target.frameBuffer[row + x];
        pixel = GlassPixel(pixel, n, a[0], target.depth[row + x], lights.vectors);
    });
}

void SpanGlass(const PerPixelSpan& span, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target)
{
    SpanGlassLanes(span, rect, lights, target);
}

void FillGlass(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
               const PerPixelLights& lights, const PerPixelTarget& target)
{
    WalkPerPixelTriangle(v0, v1, v2, rect, [&](const PerPixelSpan& s) { SpanGlass(s, rect, lights, target); });
}
