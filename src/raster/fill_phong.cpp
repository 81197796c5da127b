// FillPhong and SpanPhong: model 15.
#include "raster/fill_phong.h"

namespace {

// Splits the packed colour into floats, lowest byte first, so 0x00204080 gives s = {128, 64, 32,
// 0}: blue, green, red and the fourth byte.
void SurfaceChannels(uint32_t colour, float s[4])
{
    for (int c = 0; c < 4; ++c)
        s[c] = float((colour >> (8 * c)) & kChannelMask);
}

} // namespace

uint32_t PhongColour(const float N[4], uint32_t surfaceColour, const LightVector lights[kLightCount])
{
    float n[4], s[4];
    NormalizeApprox(N, n);
    SurfaceChannels(surfaceColour, s);
    float best[3] = {0.f, 0.f, 0.f};
    // The lights are not summed: each channel keeps its largest value over the lights, so blue and
    // red may come from different ones. Starting at 0 also turns a negative result into black.
    for (int k = 0; k < kLightCount; ++k) {
        const LightVector& lv = lights[k];
        const float d = Dot4(lv.direction, n);      // not clamped: the highlight shows from behind too
        const float d8 = Power8(d);
        for (int c = 0; c < 3; ++c) {
            const float t = d * lv.halfDiffuse[c] + lv.halfAmbient[c] + d8 * lv.specular[c];
            // The cap comes after the surface factor and holds the product to 16 bits, whose upper
            // byte becomes the channel: 65535 gives 255, 32768 gives 128.
            best[c] = MaxF(best[c], MinF(kPhongValueMax, t * s[c]));
        }
    }
    // Byte 3 is the fourth channel, which the surface's fourth byte of 0 keeps at 0.
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c)
        pixel |= ChannelByte(RoundToInt(best[c])) << (8 * c);
    return pixel;
}

void SpanPhongScalar(const PerPixelSpan& span, ClipRect rect, uint32_t surfaceColour, const PerPixelLights& lights,
                     const PerPixelTarget& target)
{
    DrawDepthTestedPerPixelSpanScalar(span, rect, target, [&](const float* n, const float*) {
        return PhongColour(n, surfaceColour, lights.vectors);
    });
}

void SpanPhong(const PerPixelSpan& span, ClipRect rect, uint32_t surfaceColour, const PerPixelLights& lights,
               const PerPixelTarget& target)
{
    F32x4 surface[3];
    PhongSurface4(surfaceColour, surface);
    DrawDepthTestedPerPixelSpan(span, rect, target, [&](const Pixels4& p) __attribute__((always_inline)) {
        return PhongColour4(p, surface, lights);
    });
}

void FillPhong(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
               uint32_t surfaceColour, const PerPixelLights& lights, const PerPixelTarget& target)
{
    WalkPerPixelTriangle(v0, v1, v2, rect,
                     [&](const PerPixelSpan& s) { SpanPhong(s, rect, surfaceColour, lights, target); });
}
