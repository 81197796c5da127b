// DepthOnlyTriangle, DepthListTriangle and the pre-pass over all faces.
#include "render/depth_prepass.h"

#include "raster/quad_shading.h"

#include "render/draw_faces.h"
#include "render/face_corners.h"
#include "scene/mesh.h"
#include "shell/layout.h"

#include <algorithm>

namespace {

constexpr int kDepthListLength = 4;
constexpr int kGlassModel = 17, kGlassTexturedModel = 18, kWeightedModel = 19;

// One clipped row of the depth walk: pixels [x1, x2) of the row starting at
// `base`, depth z at x1 stepping by dz.
struct DepthRow {
    long base;
    int x1, x2;
    float z, dz;
};

constexpr int kRowsInterleaved = 4;

// Runs the rows one after another. Each row's depths are a chain of float
// adds, so a lone row waits on every add; four rows step side by side over
// their common length, then each finishes alone. Rows never share a pixel,
// so the order of the pixels across rows does not matter.
template <typename PixelFn> void RunDepthRows(DepthRow* rows, int count, PixelFn& pixel)
{
    int done[kRowsInterleaved] = {};
    if (count == kRowsInterleaved) {
        int common = rows[0].x2 - rows[0].x1;
        for (int r = 1; r < kRowsInterleaved; ++r)
            common = std::min(common, rows[r].x2 - rows[r].x1);
        DepthRow& a = rows[0];
        DepthRow& b = rows[1];
        DepthRow& c = rows[2];
        DepthRow& d = rows[3];
        for (int k = 0; k < common; ++k) {
            pixel(a.base + a.x1 + k, a.z);
            pixel(b.base + b.x1 + k, b.z);
            pixel(c.base + c.x1 + k, c.z);
            pixel(d.base + d.x1 + k, d.z);
            a.z += a.dz;
            b.z += b.dz;
            c.z += c.dz;
            d.z += d.dz;
        }
        for (int& n : done)
            n = common;
    }
    for (int r = 0; r < count; ++r) {
        DepthRow& row = rows[r];
        for (int x = row.x1 + done[r]; x < row.x2; ++x) {
            pixel(row.base + x, row.z);
            row.z += row.dz;
        }
    }
}

// Runs pixel(index, z) over every covered pixel of rows 1 .. H - 1, each
// row left to right with z stepping by one float add per pixel.
template <typename PixelFn>
void WalkDepths(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, int viewWidth, int viewHeight,
                Band band, PixelFn&& pixel)
{
    // A band of whole rows changes no depth: the sides are stepped from the
    // top either way and every row keeps its clip at columns 0 and W.
    const ClipRect view{band.ystart, band.yend, 0, viewWidth};
    DepthRow rows[kRowsInterleaved];
    int count = 0;
    WalkQuadTriangle(v0, v1, v2, view, [&](const QuadSpan& s) {
        QuadSpanWalk w;
        if (!LayerRowIsDrawn(s.y, viewHeight) || !SetUpQuadSpan(s, view, w))
            return;
        rows[count++] = DepthRow{long(w.y) * viewWidth, w.x1, w.x2, Lane0(w.zuv), Lane0(w.dzuv)};
        if (count == kRowsInterleaved) {
            RunDepthRows(rows, count, pixel);
            count = 0;
        }
    });
    RunDepthRows(rows, count, pixel);
}

QuadCorner DepthCorner(ScreenVertex p, float z) { return QuadCorner{p, ZeroF(), MakeF32x4(z, 0.f, 0.f, 0.f)}; }

} // namespace

void DepthOnlyTriangle(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, float* depth,
                       int viewWidth, int viewHeight, Band rows)
{
    // MinF(z, D) is "z < D ? z : D": the stored depth changes only for a nearer one.
    WalkDepths(v0, v1, v2, viewWidth, viewHeight, rows, [&](long i, float z) { depth[i] = MinF(z, depth[i]); });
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

void InsertIntoDepthList4(float* list, float z)
{
    // All four entries at once: the lanes where z < d_i are a suffix of the
    // ascending list (lanes j .. 3); lane j takes z, the lanes after it the
    // entry before them, which drops d3. Equal depths go after.
    const F32x4 l = LoadAlignedF(list);
    const F32x4 zz = Splat(z);
    const I32x4 after = CmpLt(zz, l);
    const I32x4 afterPrevious = Shuffle<0, 0, 1, 2>(after) & MakeI32x4(0, kLaneSet, kLaneSet, kLaneSet);
    StoreAlignedF(list, Select(after, Select(afterPrevious, Shuffle<0, 0, 1, 2>(l), zz), l));
}

void DepthListTriangle(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, float* lists,
                       int viewWidth, int viewHeight, Band rows)
{
    WalkDepths(v0, v1, v2, viewWidth, viewHeight, rows,
               [&](long i, float z) { InsertIntoDepthList4(lists + kDepthListLength * i, z); });
}

namespace {

bool HasPrePass(int model) { return model == kGlassModel || model == kGlassTexturedModel || model == kWeightedModel; }

void PrePassRows(const FrameInputs& in, Band rows)
{
    const Mesh& mesh = *in.mesh;
    float* depth = reinterpret_cast<float*>(in.screen->ZBuffer);
    const int W = in.screen->W, H = in.screen->H;
    const VertexCorner* corners = mesh.ViewCorners;
    const bool lists = in.drawModel == kWeightedModel;
    ForEachFaceTouching(mesh, ClipRect{rows.ystart, rows.yend, 0, W},
                        [&](const Face& f, ScreenVertex p0, ScreenVertex p1, ScreenVertex p2) {
                            const QuadCorner c0 = DepthCorner(p0, corners[f.i0].at.zf);
                            const QuadCorner c1 = DepthCorner(p1, corners[f.i1].at.zf);
                            const QuadCorner c2 = DepthCorner(p2, corners[f.i2].at.zf);
                            if (lists)
                                DepthListTriangle(c0, c1, c2, depth, W, H, rows);
                            else
                                DepthOnlyTriangle(c0, c1, c2, depth, W, H, rows);
                        });
}

} // namespace

void RunDepthPrePass(const FrameInputs& in)
{
    if (HasPrePass(in.drawModel))
        PrePassRows(in, Band{0, in.screen->H});
}

void RunDepthPrePassInBands(const FrameInputs& in, Workers& workers, int bands)
{
    if (!HasPrePass(in.drawModel))
        return;
    const int H = in.screen->H;
    auto body = [&in, bands, H](int k) { PrePassRows(in, BandFor(k, bands, H)); };
    RunWorkers(workers, bands, body);
}
