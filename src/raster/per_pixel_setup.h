// Triangle and row setup shared by the fillers of the quarter models
// (15 to 19): corners in row order, 22.10 sides, float attributes stepped per
// row and per pixel, everything clipped to the region's ClipRect.
#pragma once

#include "raster/fixed.h"
#include "raster/regions.h"
#include "raster/screen_vertex.h"
#include "base/simd.h"

#include <cstdint>
#include <utility>

// One corner: its screen position, and the attributes interpolated across
// the face: the normal (x, y, z, 0) and (depth, u, v, 0). Untextured fillers
// leave u and v at 0; they cost nothing since the lanes step together.
struct PerPixelCorner {
    ScreenVertex p;
    F32x4 normal;
    F32x4 zuv;
};

// One end of a row as the side walk hands it over: the integer part of the
// side's x and the side's attributes.
struct PerPixelSpanEnd {
    int x;
    F32x4 normal;
    F32x4 zuv;
};

// The row record a triangle routine hands to its span routine; end 1 comes
// from the long side, end 2 from the short side.
struct PerPixelSpan {
    int y;
    PerPixelSpanEnd e1, e2;
};

// A row after the span setup: pixels [x1, x2) of row y are visited, the
// values at x1 are n and zuv and they step by dn and dzuv per pixel.
struct PerPixelSpanWalk {
    int y, x1, x2;
    F32x4 n, dn;
    F32x4 zuv, dzuv;
};

// What the per-pixel fillers draw into. `depth` is the ZBuffer read as
// floats: one per pixel (models 15 to 18) or a DepthList of four (model 19).
struct PerPixelTarget {
    uint32_t* frameBuffer;
    float* depth;
    int width, height;    // W and H
};

// Span setup: band test, ordering of the ends, the tests against xstart and
// xend, the per-pixel increments and the clips. Returns false when the row
// draws nothing.
inline bool SetUpPerPixelSpan(const PerPixelSpan& s, ClipRect rect, PerPixelSpanWalk& w)
{
    if (s.y < rect.ystart || s.y >= rect.yend)
        return false;
    if (s.e1.x == s.e2.x)
        return false;
    const bool swap = s.e1.x > s.e2.x;
    const PerPixelSpanEnd& a = swap ? s.e2 : s.e1;
    const PerPixelSpanEnd& b = swap ? s.e1 : s.e2;
    if (a.x >= rect.xend || b.x <= rect.xstart)
        return false;
    const F32x4 width = Splat(float(b.x - a.x));
    w.y = s.y;
    w.dn = (b.normal - a.normal) / width;
    w.dzuv = (b.zuv - a.zuv) / width;
    w.x1 = a.x;
    w.n = a.normal;
    w.zuv = a.zuv;
    // One advance by the number of columns cut off, from the unclipped end,
    // so that the two regions sharing a row meet without a seam.
    if (w.x1 < rect.xstart) {
        const F32x4 cut = Splat(float(rect.xstart - w.x1));
        w.n = w.n + w.dn * cut;
        w.zuv = w.zuv + w.dzuv * cut;
        w.x1 = rect.xstart;
    }
    w.x2 = b.x > rect.xend ? rect.xend : b.x;
    return true;
}

// The scalar rule's walk of a prepared row: pixel(x, n, a) for x = x1 ..
// x2 - 1, with the normal n and (depth, u, v, 0) in a as single floats, each
// lane stepped by one float add per pixel.
template <typename PixelFn> inline void WalkPerPixelSpanScalar(const PerPixelSpanWalk& w, PixelFn&& pixel)
{
    alignas(16) float n[4], dn[4], a[4], da[4];
    StoreAlignedF(n, w.n);
    StoreAlignedF(dn, w.dn);
    StoreAlignedF(a, w.zuv);
    StoreAlignedF(da, w.dzuv);
    for (int x = w.x1; x < w.x2; ++x) {
        pixel(x, static_cast<const float*>(n), static_cast<const float*>(a));
        for (int c = 0; c < 4; ++c) {
            n[c] += dn[c];
            a[c] += da[c];
        }
    }
}

// The whole view as the pre-passes and the layer counter clip it (row 0 is
// skipped by their row rule, not by the rect).
inline ClipRect WholeView(int viewWidth, int viewHeight) { return ClipRect{0, viewHeight, 0, viewWidth}; }

// The row rule of the pre-passes, of model 19 and of the layer passes: row 0
// is never drawn.
inline bool LayerRowIsDrawn(int y, int viewHeight) { return y > 0 && y < viewHeight; }

// True when the triangle cannot touch the rect: every row before ystart or
// at or after yend, or every column at or left of xstart or at or right of
// xend. Only saves work; the rows and spans are clipped anyway.
inline bool TriangleMissesRect(ScreenVertex a, ScreenVertex b, ScreenVertex c, ClipRect rect)
{
    const int minY = a.y < b.y ? (a.y < c.y ? a.y : c.y) : (b.y < c.y ? b.y : c.y);
    const int maxY = a.y > b.y ? (a.y > c.y ? a.y : c.y) : (b.y > c.y ? b.y : c.y);
    if (maxY <= rect.ystart || minY >= rect.yend)
        return true;
    if (a.x <= rect.xstart && b.x <= rect.xstart && c.x <= rect.xstart)
        return true;
    return a.x >= rect.xend && b.x >= rect.xend && c.x >= rect.xend;
}

namespace per_pixel_detail {

struct Side {
    Fix22_10 x, dx;
    F32x4 n, dn;
    F32x4 zuv, dzuv;

    static Side From(const PerPixelCorner& top, const PerPixelCorner& bottom)
    {
        Side s{ToFix22_10(top.p.x), 0, top.normal, ZeroF(), top.zuv, ZeroF()};
        const int dy = bottom.p.y - top.p.y;
        if (dy > 0) {
            s.dx = DivTrunc(ToFix22_10(bottom.p.x - top.p.x), dy);
            const F32x4 rows = Splat(float(dy));
            s.dn = (bottom.normal - top.normal) / rows;
            s.dzuv = (bottom.zuv - top.zuv) / rows;
        }
        return s;
    }

    void Advance()
    {
        x = WrapAdd(x, dx);
        n += dn;
        zuv += dzuv;
    }
};

inline PerPixelSpanEnd EndOf(const Side& s) { return PerPixelSpanEnd{FloorFix22_10(s.x), s.n, s.zuv}; }

} // namespace per_pixel_detail

// Three corners, by pointer, in row order as the triangle walks take them:
// exchanges only on a strict ">", repeating from the first pair after a swap
// of the second, so corners on one row keep their order.
template <typename Corner> inline void OrderByRow(const Corner*& v0, const Corner*& v1, const Corner*& v2)
{
    for (;;) {
        if (v0->p.y > v1->p.y)
            std::swap(v0, v1);
        if (v1->p.y > v2->p.y) {
            std::swap(v1, v2);
            continue;
        }
        return;
    }
}

// A side of the walks that need the columns alone (the layer counting):
// the per-pixel walk's side without its floats, so its rows cover the same
// pixels.
struct EdgeSide {
    Fix22_10 x, dx;

    template <typename Corner> static EdgeSide From(const Corner& top, const Corner& bottom)
    {
        EdgeSide s{ToFix22_10(top.p.x), 0};
        const int dy = bottom.p.y - top.p.y;
        if (dy > 0)
            s.dx = DivTrunc(ToFix22_10(bottom.p.x - top.p.x), dy);
        return s;
    }

    void Advance() { x = WrapAdd(x, dx); }
};

// A side of the walks that need the depth alone (the depth pre-pass, the
// layer insertion): the per-pixel walk's side with the depth lane only, the
// same integer and float steps on one float, so its depths are the bits of
// lane 0 of the full walk.
struct DepthSide {
    Fix22_10 x, dx;
    float z, dz;

    template <typename Corner> static DepthSide From(const Corner& top, const Corner& bottom)
    {
        DepthSide s{ToFix22_10(top.p.x), 0, top.z, 0.f};
        const int dy = bottom.p.y - top.p.y;
        if (dy > 0) {
            s.dx = DivTrunc(ToFix22_10(bottom.p.x - top.p.x), dy);
            s.dz = (bottom.z - top.z) / float(dy);
        }
        return s;
    }

    void Advance()
    {
        x = WrapAdd(x, dx);
        z += dz;
    }
};

// The triangle walk every walk of the per-pixel models shares: corners
// ordered by row (equal rows keep their order), the long side V0-V2 and the
// short side V0-V1 then V1-V2, rows V0.y up to V2.y - 1, each handed to
// row(y, longSide, shortSide). Rows before the rect still step the sides
// (the float sums must be those of the full walk); the walk stops at the
// rect's last row. `Side` is made by Side::From(top, bottom) and stepped by
// Advance(); a Corner has its ScreenVertex in `p`.
template <typename Side, typename Corner, typename RowFn>
inline void WalkTriangleSides(const Corner& c0, const Corner& c1, const Corner& c2, ClipRect rect, RowFn&& row)
{
    const Corner* v0 = &c0;
    const Corner* v1 = &c1;
    const Corner* v2 = &c2;
    OrderByRow(v0, v1, v2);
    if (TriangleMissesRect(v0->p, v1->p, v2->p, rect))
        return;
    Side longSide = Side::From(*v0, *v2);
    Side shortSide = Side::From(*v0, *v1);
    int y = v0->p.y;
    for (int half = 0; half < 2; ++half) {
        const int yEnd = half == 0 ? v1->p.y : v2->p.y;
        for (; y < yEnd; ++y) {
            if (y >= rect.yend)
                return;
            if (y >= rect.ystart)
                row(y, longSide, shortSide);
            longSide.Advance();
            shortSide.Advance();
        }
        if (half == 0)
            shortSide = Side::From(*v1, *v2);
    }
}

// The full walk: each row handed to span(const PerPixelSpan&), end 1 from
// the long side.
template <typename SpanFn>
inline void WalkPerPixelTriangle(const PerPixelCorner& c0, const PerPixelCorner& c1, const PerPixelCorner& c2,
                                 ClipRect rect, SpanFn&& span)
{
    using per_pixel_detail::EndOf;
    WalkTriangleSides<per_pixel_detail::Side>(
        c0, c1, c2, rect, [&](int y, const per_pixel_detail::Side& longSide, const per_pixel_detail::Side& shortSide) {
            span(PerPixelSpan{y, EndOf(longSide), EndOf(shortSide)});
        });
}
