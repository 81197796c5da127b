// FillShadow: darkens the floor under one shadow triangle, once per pixel and
// frame (model 0).
#pragma once

#include "raster/fixed.h"
#include "raster/raster_target.h"
#include "raster/regions.h"
#include "raster/screen_vertex.h"
#include "raster/triangle_setup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct ShadowTarget {
    uint32_t* frameBuffer;
    uint8_t* shadowMask;    // one byte per pixel: 0 not darkened yet, 1 darkened
    int width, height;
};

constexpr uint32_t kShadowDarkening = 0xFFAFAFAF;   // subtracted byte by byte, stopping at 0
constexpr uint8_t kShadowMaskDarkened = 1;

// Sides in 16.16, rows top-inclusive and bottom-exclusive; row 0 is never
// darkened. Leaves the depth buffer alone.
void FillShadow(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, uint32_t darkening, const ShadowTarget& target);

// The same rows restricted to [ystart, yend), so that tasks owning disjoint
// row bands together darken exactly what one FillShadow call does.
void FillShadowRows(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, uint32_t darkening, int ystart, int yend,
                    const ShadowTarget& target);

// Model 0's shadow marks: one bit per pixel (bit x % 64 of word x / 64 of
// the row), rows `stride` 64-bit words apart.
struct ShadowBits {
    uint64_t* words;
    int stride;
    int width, height;
};

constexpr int ShadowBitsStride(int width) { return (width + 63) / 64; }

// What FillShadowRows of many triangles darkens, in two steps: each
// triangle's rows only mark their pixels, and one pass over the rows then
// darkens every marked pixel once. A pixel is darkened when any triangle
// covers it, whatever their order, so the picture is the same; the marks of
// [ystart, yend) must be cleared before the first mark.
void ClearShadowRows(int ystart, int yend, const ShadowBits& marks);
inline void MarkShadowRows(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, int ystart, int yend,
                           const ShadowBits& marks);
void DarkenMarkedRows(uint32_t darkening, int ystart, int yend, uint32_t* frameBuffer, const ShadowBits& marks);

// The marking and darkening of a floor kept from an earlier frame, in one
// pass: in rows [ystart, yend) from row `first` on, the pixels from column
// `first` on take the kept floor (`floor`, the frame buffer's layout) and
// its depth, darkened where marked; the marked pixels left of `first` are
// darkened in place. Equals drawing that floor over a cleared depth buffer,
// then DarkenMarkedRows.
void DrawKeptFloorRows(const uint32_t* floor, int32_t floorDepth, int first, uint32_t darkening, int ystart,
                       int yend, const RasterTarget& target, const ShadowBits& marks);
void DrawKeptFloorRowsScalar(const uint32_t* floor, int32_t floorDepth, int first, uint32_t darkening, int ystart,
                             int yend, const RasterTarget& target, const ShadowBits& marks);

// What DrawKeptFloorRows draws over a cleared picture, drawn over one that
// already holds it for the marks `before` everywhere but in `redo` (where
// anything may be): in rows [ystart, yend) the pixels of `redo` are made
// anew (those left of or above `first` black at `clearDepth`), and
// elsewhere only the pixels whose mark differs in `now` and `before` take
// the kept floor, darkened where `now` marks them.
void RestoreKeptFloorRows(const uint32_t* floor, int32_t floorDepth, int32_t clearDepth, int first,
                          uint32_t darkening, int ystart, int yend, ClipRect redo, const RasterTarget& target,
                          const ShadowBits& now, const ShadowBits& before);

// One row from xa to xb (either order; xa = xb draws nothing).
void SpanShadow(int32_t y, int32_t xa, int32_t xb, uint32_t darkening, const ShadowTarget& target);
void SpanShadowScalar(int32_t y, int32_t xa, int32_t xb, uint32_t darkening, const ShadowTarget& target);

// ---- MarkShadowRows, inline: the floor pass calls it once per face ----

namespace shadow_marks {

constexpr int kFirstRow = 1;                    // row 0 is never darkened
constexpr int kWordShift = 6;                   // 64 marks per word
constexpr int kBitInWord = (1 << kWordShift) - 1;
constexpr uint64_t kAll = ~uint64_t(0);

// Pixels [xa, xb) of a row, xa < xb.
[[gnu::always_inline]] inline void MarkSpan(uint64_t* row, int32_t xa, int32_t xb)
{
    const int32_t w0 = xa >> kWordShift, w1 = (xb - 1) >> kWordShift;
    const uint64_t head = kAll << (xa & kBitInWord);
    const uint64_t tail = kAll >> (kBitInWord - ((xb - 1) & kBitInWord));
    if (w0 == w1) {
        row[w0] |= head & tail;
        return;
    }
    row[w0] |= head;
    for (int32_t w = w0 + 1; w < w1; ++w)
        row[w] = kAll;
    row[w1] |= tail;
}

// Rows [lo, hi) between two sides in 16.16 starting at `a` and `b` on row
// lo: the floored ends in either order, held to the view's columns (unless
// `inView` says the corners lie in them, and so every end: a side stepped
// by its truncated slope stays between its corners).
// The marks' shape comes as values, which the marks' own stores cannot change.
template <bool inView>
[[gnu::always_inline]] inline void MarkRows(int lo, int hi, Fix16_16 a, Fix16_16 stepA, Fix16_16 b, Fix16_16 stepB,
                                            uint64_t* words, size_t stride, int32_t width)
{
    uint64_t* row = words + size_t(lo) * stride;
    for (int y = lo; y < hi; ++y, row += stride) {
        const int32_t xa = FloorFix16_16(a), xb = FloorFix16_16(b);
        const int32_t left = inView ? std::min(xa, xb) : std::max(std::min(xa, xb), 0);
        const int32_t right = inView ? std::max(xa, xb) : std::min(std::max(xa, xb), width);
        if (left < right)
            MarkSpan(row, left, right);
        a = WrapAdd(a, stepA);
        b = WrapAdd(b, stepB);
    }
}

// ((bottom x - top x) x 65536) / dy truncated (the product wraps), 0 when dy = 0.
[[gnu::always_inline]] inline Fix16_16 Slope(ScreenVertex top, ScreenVertex bottom)
{
    const int32_t dy = bottom.y - top.y;
    return dy > 0 ? DivPositive(ToFix16_16(bottom.x - top.x), dy) : 0;
}

} // namespace shadow_marks

// The rows of FillShadowRows: the long side from the top corner to the
// bottom one, the short side through the middle corner, each side stepped
// from the top corner by its truncated slope.
[[gnu::always_inline]] inline void MarkShadowRows(ScreenVertex p0, ScreenVertex p1, ScreenVertex p2, int ystart,
                                                  int yend, const ShadowBits& m)
{
    using namespace shadow_marks;
    uint64_t* const words = m.words;
    const size_t stride = size_t(m.stride);
    const int32_t width = m.width;
    ystart = std::max(ystart, kFirstRow);
    yend = std::min(yend, m.height);
    struct Corner {
        ScreenVertex p;
    } v0{p0}, v1{p1}, v2{p2};
    OrderCornersByRow(v0, v1, v2);
    if ((v0.p.x < 0 && v1.p.x < 0 && v2.p.x < 0) || v2.p.y < 0)
        return;
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    const bool inView = std::min({v0.p.x, v1.p.x, v2.p.x}) >= 0 && std::max({v0.p.x, v1.p.x, v2.p.x}) <= width;
    auto rows = [&](auto inViewTag) __attribute__((always_inline)) {
        constexpr bool kInView = decltype(inViewTag)::value;
        const Fix16_16 top = ToFix16_16(v0.p.x), slope02 = Slope(v0.p, v2.p);
        int lo = std::max<int>(v0.p.y, ystart), hi = std::min<int>(v1.p.y, yend);
        if (lo < hi) {
            const Fix16_16 slope01 = Slope(v0.p, v1.p);
            const int32_t skipped = lo - v0.p.y;
            MarkRows<kInView>(lo, hi, WrapAdd(top, WrapMul(slope02, skipped)), slope02,
                              WrapAdd(top, WrapMul(slope01, skipped)), slope01, words, stride, width);
        }
        lo = std::max<int>(v1.p.y, ystart);
        hi = std::min<int>(v2.p.y, yend);
        if (lo < hi) {
            const Fix16_16 slope12 = Slope(v1.p, v2.p);
            MarkRows<kInView>(lo, hi, WrapAdd(top, WrapMul(slope02, lo - v0.p.y)), slope02,
                              WrapAdd(ToFix16_16(v1.p.x), WrapMul(slope12, lo - v1.p.y)), slope12, words, stride,
                              width);
        }
    };
    if (inView)
        rows(std::true_type{});
    else
        rows(std::false_type{});
}
