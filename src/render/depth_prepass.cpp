// DepthOnlyTriangle, DepthListTriangle and the pre-pass over all faces.
#include "render/depth_prepass.h"

#include "render/draw_faces.h"
#include "scene/mesh.h"
#include "shell/layout.h"

namespace {

constexpr int kDepthListLength = 4;
constexpr int kGlassModel = 17, kGlassTexturedModel = 18, kWeightedModel = 19;

// Runs pixel(x, z) over every covered pixel of rows 1 .. H - 1, in row order
// and left to right, z stepping by one float add per pixel.
template <typename PixelFn>
void WalkDepths(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, int viewWidth, int viewHeight,
                PixelFn&& pixel)
{
    const ClipRect view = WholeView(viewWidth, viewHeight);
    WalkQuadTriangle(v0, v1, v2, view, [&](const QuadSpan& s) {
        QuadSpanWalk w;
        if (!LayerRowIsDrawn(s.y, viewHeight) || !SetUpQuadSpan(s, view, w))
            return;
        float z = Lane0(w.zuv);
        const float dz = Lane0(w.dzuv);
        const long row = long(w.y) * viewWidth;
        for (int x = w.x1; x < w.x2; ++x) {
            pixel(row + x, z);
            z += dz;
        }
    });
}

QuadCorner DepthCorner(const Float3& position)
{
    return QuadCorner{MakeScreenVertex(position), ZeroF(), MakeF32x4(position.z, 0.f, 0.f, 0.f)};
}

} // namespace

void DepthOnlyTriangle(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, float* depth,
                       int viewWidth, int viewHeight)
{
    // MinF(z, D) is "z < D ? z : D": the stored depth changes only for a nearer one.
    WalkDepths(v0, v1, v2, viewWidth, viewHeight, [&](long i, float z) { depth[i] = MinF(z, depth[i]); });
}

void InsertIntoDepthList(float list[4], float z)
{
    int j = 0;
    while (j < kDepthListLength && !(z < list[j]))
        ++j;
    for (int i = kDepthListLength - 1; i > j; --i)
        list[i] = list[i - 1];
    if (j < kDepthListLength)
        list[j] = z;
}

void DepthListTriangle(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, float* lists,
                       int viewWidth, int viewHeight)
{
    WalkDepths(v0, v1, v2, viewWidth, viewHeight,
               [&](long i, float z) { InsertIntoDepthList(lists + kDepthListLength * i, z); });
}

void RunDepthPrePass(const FrameInputs& in)
{
    if (in.drawModel != kGlassModel && in.drawModel != kGlassTexturedModel && in.drawModel != kWeightedModel)
        return;
    const Mesh& mesh = *in.mesh;
    float* depth = reinterpret_cast<float*>(in.screen->ZBuffer);
    const int W = in.screen->W, H = in.screen->H;
    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face face = mesh.Faces[f];
        const QuadCorner c0 = DepthCorner(mesh.ViewPositions[face.i0]);
        const QuadCorner c1 = DepthCorner(mesh.ViewPositions[face.i1]);
        const QuadCorner c2 = DepthCorner(mesh.ViewPositions[face.i2]);
        if (in.drawModel == kWeightedModel)
            DepthListTriangle(c0, c1, c2, depth, W, H);
        else
            DepthOnlyTriangle(c0, c1, c2, depth, W, H);
    }
}
