// Model 0's floor (the Texture stretched over the view, transposed) and the
// object's shadow on it.
#include "render/floor_shadow.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "raster/fill_shadow.h"
#include "raster/fill_textured.h"
#include "raster/simd.h"
#include "render/draw_faces.h"
#include "render/screen_buffers.h"
#include "render/vertex_corners.h"
#include "scene/mesh.h"
#include "scene/vec.h"

#include <cstring>

namespace {

constexpr int16_t kFloorDepth = 5500;       // behind every face at the normal zoom
constexpr int16_t kFloorCornerLow = 1;      // corners start at 1: row 0 and column 0 stay uncovered
constexpr int16_t kFloorTexelLow = 1, kFloorTexelHigh = 511;
constexpr float kHomogeneousOne = 1.f;

} // namespace

// The light direction L from the spot light, the ShadowMatrix rows S_k L'
// with S . L' added on the diagonal, applied to p without a division by a
// fourth coordinate.
ScreenVertex ShadowPoint(const Lights& lights, Float3 p, int viewWidth, int viewHeight)
{
    const F32x4 d = Load3(&p.x) - Load3(&lights.SpotLight.x);
    const float dx = Lane<0>(d), dy = Lane<1>(d), dz = Lane<2>(d);
    const float lengthSquared = (dx * dx + dy * dy) + dz * dz;
    const F32x4 unit = d * Splat(ApproxRsqrt(lengthSquared));
    const F32x4 l = MakeF32x4(Lane<0>(unit), Lane<1>(unit), Lane<2>(unit), kHomogeneousOne);
    const float* s = lights.ShadowLight;
    const float dot = ((s[0] * Lane<0>(l) + s[1] * Lane<1>(l)) + s[2] * Lane<2>(l)) + s[3];
    alignas(16) float rows[4][4];
    for (int k = 0; k < 4; ++k) {
        StoreAlignedF(rows[k], Splat(s[k]) * l);
        rows[k][k] = rows[k][k] + dot;
    }
    Float3 q;
    TransformPointsAffine(&p, &q, 1, rows);
    const I32x4 r = RoundToInt(Load3(&q.x));
    return ScreenVertex{SaturateToInt16(WrapAdd(Lane<0>(r), viewWidth / 2)),
                        SaturateToInt16(WrapAdd(Lane<1>(r), viewHeight / 2))};
}

void DrawFloorAndShadows(const FrameInputs& in)
{
    ComputeShadowPoints(in, 0, in.mesh->VertexCount);
    DrawFloorAndShadowsBand(in, Band{0, in.screen->H});
}

void DrawFloorAndShadowsBand(const FrameInputs& in, Band band)
{
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W, H = screen.H;
    const RasterTarget target{screen.FrameBuffer, screen.ZBuffer, W, H};
    const int16_t right = int16_t(W), bottom = int16_t(H);
    // Texel column u runs down the view, row v across it.
    const TexturedCorner topLeft{{kFloorCornerLow, kFloorCornerLow}, kFloorDepth, kFloorTexelLow, kFloorTexelLow};
    const TexturedCorner topRight{{right, kFloorCornerLow}, kFloorDepth, kFloorTexelLow, kFloorTexelHigh};
    const TexturedCorner bottomLeft{{kFloorCornerLow, bottom}, kFloorDepth, kFloorTexelHigh, kFloorTexelLow};
    const TexturedCorner bottomRight{{right, bottom}, kFloorDepth, kFloorTexelHigh, kFloorTexelHigh};
    const uint32_t* texture = in.materials->Texture;
    FillTextured(topLeft, topRight, bottomLeft, band.ystart, band.yend, texture, target);
    FillTextured(topRight, bottomRight, bottomLeft, band.ystart, band.yend, texture, target);
    std::memset(screen.ShadowMask + size_t(band.ystart) * size_t(W), 0, size_t(W) * size_t(band.yend - band.ystart));
    const ShadowTarget shadow{screen.FrameBuffer, screen.ShadowMask, W, H};
    const Mesh& mesh = *in.mesh;
    const VertexCorner* corners = mesh.ViewCorners;
    for (int32_t k = 0, count = in.faces.CountIn(mesh.FaceCount); k < count; ++k) {
        const Face face = mesh.Faces[in.faces.FaceAt(k)];
        MarkShadowRows(corners[face.i0].shadow, corners[face.i1].shadow, corners[face.i2].shadow, band.ystart,
                       band.yend, shadow);
    }
    DarkenMarkedRows(kShadowDarkening, band.ystart, band.yend, shadow);
}

void ComputeShadowPoints(const FrameInputs& in, int32_t first, int32_t end)
{
    const Mesh& mesh = *in.mesh;
    const int W = in.screen->W, H = in.screen->H;
    for (int32_t i = first; i < end; ++i)
        mesh.ViewCorners[i].shadow = ShadowPoint(*in.lights, mesh.ViewPositions[i], W, H);
}
