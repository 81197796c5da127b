// DepthOnlyTriangle, DepthListTriangle and the pre-pass over all faces.
#include "render/depth_prepass.h"

#include "raster/per_pixel_shading.h"

#include "platform/workers.h"
#include "render/per_pixel_corners.h"
#include "render/frame_records.h"
#include "render/model_traits.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"

#include <algorithm>

namespace {

constexpr int kDepthListLength = 4;

// One clipped row of the depth walk: pixels [x1, x2) of the row starting at
// `base`, depth z at x1 stepping by dz.
struct DepthRow {
    long base;
    int x1, x2;
    float z, dz;
};

constexpr int kRowsInterleaved = 4;
constexpr int kWordsPerLine = 16;       // 64-byte cache lines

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

// Asks for the lines of a row's pixels in `warm` ahead of the drawing that
// follows the pre-pass.
void WarmRow(const uint32_t* warm, const DepthRow& row)
{
    const uint32_t* first = warm + row.base + row.x1;
    const uint32_t* last = warm + row.base + row.x2 - 1;
    for (const uint32_t* at = first; at < last; at += kWordsPerLine)
        Prefetch(at);
    Prefetch(last);
}

// A clipped row handed to the depth rows: the four-row batches of
// RunDepthRows, and the warming of `warm`.
template <typename PixelFn> struct DepthRowBatch {
    const uint32_t* warm;
    PixelFn& pixel;
    DepthRow pending[kRowsInterleaved];
    int count = 0;

    DepthRowBatch(const uint32_t* warmLines, PixelFn& pixelFn) : warm(warmLines), pixel(pixelFn) {}

    void Add(const DepthRow& row)
    {
        if (warm)
            WarmRow(warm, row);
        pending[count++] = row;
        if (count == kRowsInterleaved) {
            RunDepthRows(pending, count, pixel);
            count = 0;
        }
    }
    void Finish() { RunDepthRows(pending, count, pixel); }
};

// The rule of the depth rows, from the per-pixel walk: pixel(index, z)
// over the covered pixels of rows 1 .. H - 1 inside `rect`, each row left
// to right with z stepping by one float add per pixel. The rows keep the
// whole view's clips at columns 0 and W: a row starting left of xstart
// steps its depth pixel by pixel up to xstart, so that every pixel gets the
// depth of the walk over the whole view. With `warm` set, the lines of those
// pixels in that buffer are asked for ahead of the drawing that follows.
template <typename PixelFn>
void WalkDepthsRule(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, int viewWidth, int viewHeight,
                    ClipRect rect, const uint32_t* warm, PixelFn&& pixel)
{
    // Rows outside [ystart, yend) change no depth of the others: the sides
    // are stepped from the top either way.
    const ClipRect rows{rect.ystart, rect.yend, 0, viewWidth};
    DepthRowBatch<PixelFn> batch(warm, pixel);
    WalkPerPixelTriangle(v0, v1, v2, rows, [&](const PerPixelSpan& s) {
        PerPixelSpanWalk w;
        if (!LayerRowIsDrawn(s.y, viewHeight) || !SetUpPerPixelSpan(s, rows, w))
            return;
        const int x2 = w.x2 < rect.xend ? w.x2 : rect.xend;
        if (w.x1 >= x2 || x2 <= rect.xstart)
            return;
        DepthRow row{long(w.y) * viewWidth, w.x1, x2, Lane0(w.zuv), Lane0(w.dzuv)};
        for (; row.x1 < rect.xstart; ++row.x1)
            row.z += row.dz;
        batch.Add(row);
    });
    batch.Finish();
}

// One corner of the depth walk: its position and depth (lane 0 of zuv).
struct DepthCorner {
    ScreenVertex p;
    float z;
};

// WalkDepthsRule on the depth alone: every float operation of lane 0 of the
// per-pixel walk (the corner order, the sides' and rows' divisions, the
// clip at column 0 by one multiply and add, the adds per row and pixel), in
// the same order, without the other lanes. Each lane of the four-wide
// operations is rounded on its own, so the depths are the same to the bit.
template <typename PixelFn>
void WalkDepths(const DepthCorner& c0, const DepthCorner& c1, const DepthCorner& c2, int viewWidth, int viewHeight,
                ClipRect rect, const uint32_t* warm, PixelFn&& pixel)
{
    const ClipRect rows{rect.ystart, rect.yend, 0, viewWidth};
    DepthRowBatch<PixelFn> batch(warm, pixel);
    // The span of row y between the sides' ends (end 1 on the long side).
    auto span = [&](int y, const DepthSide& e1, const DepthSide& e2) {
        if (!LayerRowIsDrawn(y, viewHeight))
            return;
        const int x1 = FloorFix22_10(e1.x), x2 = FloorFix22_10(e2.x);
        if (x1 == x2)
            return;
        const bool swap = x1 > x2;
        const int ax = swap ? x2 : x1, bx = swap ? x1 : x2;
        const float az = swap ? e2.z : e1.z, bz = swap ? e1.z : e2.z;
        if (ax >= rows.xend || bx <= rows.xstart)
            return;
        const float dz = (bz - az) / float(bx - ax);
        DepthRow row{long(y) * viewWidth, ax, 0, az, dz};
        if (row.x1 < rows.xstart) {
            row.z = row.z + dz * float(rows.xstart - row.x1);
            row.x1 = rows.xstart;
        }
        const int clipped = bx > rows.xend ? rows.xend : bx;
        row.x2 = clipped < rect.xend ? clipped : rect.xend;
        if (row.x1 >= row.x2 || row.x2 <= rect.xstart)
            return;
        for (; row.x1 < rect.xstart; ++row.x1)
            row.z += row.dz;
        batch.Add(row);
    };
    WalkTriangleSides<DepthSide>(c0, c1, c2, rows, span);
    batch.Finish();
}

DepthCorner DepthCornerOf(const PerPixelCorner& c) { return DepthCorner{c.p, Lane0(c.zuv)}; }

// MinF(z, D) is "z < D ? z : D": the stored depth changes only for a nearer one.
struct KeepNearest {
    float* depth;
    void operator()(long i, float z) const { depth[i] = MinF(z, depth[i]); }
};
struct InsertIntoList {
    float* lists;
    void operator()(long i, float z) const { InsertIntoDepthList4(lists + kDepthListLength * i, z); }
};

} // namespace

void DepthOnlyTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* depth,
                       int viewWidth, int viewHeight, ClipRect rect)
{
    WalkDepths(DepthCornerOf(v0), DepthCornerOf(v1), DepthCornerOf(v2), viewWidth, viewHeight, rect, nullptr,
               KeepNearest{depth});
}

void DepthListTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* lists,
                       int viewWidth, int viewHeight, ClipRect rect)
{
    WalkDepths(DepthCornerOf(v0), DepthCornerOf(v1), DepthCornerOf(v2), viewWidth, viewHeight, rect, nullptr,
               InsertIntoList{lists});
}

void DepthOnlyTriangleRule(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* depth,
                           int viewWidth, int viewHeight, ClipRect rect)
{
    WalkDepthsRule(v0, v1, v2, viewWidth, viewHeight, rect, nullptr, KeepNearest{depth});
}

void DepthListTriangleRule(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* lists,
                           int viewWidth, int viewHeight, ClipRect rect)
{
    WalkDepthsRule(v0, v1, v2, viewWidth, viewHeight, rect, nullptr, InsertIntoList{lists});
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
    const I32x4 afterPrevious = Shuffle<0, 0, 1, 2>(after) & MakeI32x4(0, kAllLaneBits, kAllLaneBits, kAllLaneBits);
    StoreAlignedF(list, Select(after, Select(afterPrevious, Shuffle<0, 0, 1, 2>(l), zz), l));
}

namespace {

bool HasPrePass(int model) { return TraitsOf(model).depthPrePass; }

// `warm`: the FrameBuffer when the same thread draws the faces over these
// pixels next (its lines are then fetched during the pre-pass), else null.
void PrePassIn(const FrameInputs& in, ClipRect rect, const uint32_t* warm)
{
    const Mesh& mesh = *in.mesh;
    float* depth = FloatDepths(*in.screen);
    const int W = in.screen->W, H = in.screen->H;
    const VertexCorner* corners = mesh.ViewCorners;
    const bool lists = TraitsOf(in.drawModel).depth == DepthKind::FloatList;
    ForEachFaceTouching(mesh, in.faces, rect, [&](const Face& f, ScreenVertex p0, ScreenVertex p1, ScreenVertex p2) {
        const DepthCorner c0{p0, corners[f.i0].at.zf};
        const DepthCorner c1{p1, corners[f.i1].at.zf};
        const DepthCorner c2{p2, corners[f.i2].at.zf};
        if (lists)
            WalkDepths(c0, c1, c2, W, H, rect, warm, InsertIntoList{depth});
        else
            WalkDepths(c0, c1, c2, W, H, rect, warm, KeepNearest{depth});
    });
}

} // namespace

void RunDepthPrePass(const FrameInputs& in)
{
    if (HasPrePass(in.drawModel))
        PrePassIn(in, WholeView(in.screen->W, in.screen->H), nullptr);
}

void RunDepthPrePassIn(const FrameInputs& in, ClipRect rect)
{
    if (HasPrePass(in.drawModel))
        PrePassIn(in, rect, in.screen->FrameBuffer);
}

void RunDepthPrePassInBands(const FrameInputs& in, Workers& workers, int bands)
{
    if (!HasPrePass(in.drawModel))
        return;
    const int W = in.screen->W, H = in.screen->H;
    auto body = [&in, bands, W, H](int k) {
        const Band b = BandFor(k, bands, H);
        PrePassIn(in, ClipRect{b.ystart, b.yend, 0, W}, nullptr);
    };
    RunWorkers(workers, bands, body);
}
