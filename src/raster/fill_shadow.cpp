// FillShadow and SpanShadow.
#include "raster/fill_shadow.h"

#include "raster/fixed.h"
#include "base/simd.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Darkens the frame buffer under shadow triangles so that overlapping triangles still darken a
// pixel only once. One route walks a triangle's rows and consults a byte mask, darkening a pixel
// and setting its byte in the same step. The other works from bit marks: ClearShadowRows empties
// them, MarkShadowRows sets them for the triangles, and a final pass darkens the marked pixels,
// either in place or while copying a kept floor. The row loops work four pixels at a time and fall
// back to the scalar Darken at the ends, so both must subtract alike.
constexpr int kFirstShadowRow = 1;      // row 0 is never darkened

// The mask bytes to set for each 4-bit set of fresh lanes (lane 0 in bit 0):
// OR-ing them in turns exactly the fresh (zero) bytes into 1s.
constexpr uint32_t SpreadLanes(int bits)
{
    // Lanes 0 and 2 fresh is bits = 5, which gives 0x00010001.
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        if (bits & (1 << i))
            out |= uint32_t(kShadowMaskDarkened) << (8 * i);
    return out;
}
constexpr uint32_t kFreshLaneBytes[16] = {
    SpreadLanes(0),  SpreadLanes(1),  SpreadLanes(2),  SpreadLanes(3),  SpreadLanes(4),  SpreadLanes(5),
    SpreadLanes(6),  SpreadLanes(7),  SpreadLanes(8),  SpreadLanes(9),  SpreadLanes(10), SpreadLanes(11),
    SpreadLanes(12), SpreadLanes(13), SpreadLanes(14), SpreadLanes(15)};

struct ShadowCorner {
    ScreenVertex p;
};

using ShadowSide = SideValues<1>;       // x in 16.16

// ((bottom x - top x) x 65536) / dy truncated (the product wraps), 0 when dy = 0.
ShadowSide Slope(ScreenVertex top, ScreenVertex bottom)
{
    // With top x 10, bottom x 13 and dy 2 the slope is 3 x 65536 / 2 = 98304, or 1.5 columns per
    // row.
    const int32_t dy = bottom.y - top.y;
    return {{dy > 0 ? DivPositive(ToFix16_16(bottom.x - top.x), dy) : 0}};
}

// Orders and clips the ends in the caller's variables and returns false when the row has nothing
// to darken. On true, 0 <= xa < xb <= width holds, which the pixel loops rely on for staying
// inside the row. At width 640, the ends 700 and -5 become 0 and 640.
bool PrepareRow(int32_t y, int32_t& xa, int32_t& xb, const ShadowTarget& t)
{
    if (y < kFirstShadowRow || y >= t.height || xa == xb)
        return false;
    if (xa > xb)
        std::swap(xa, xb);
    // xb is exclusive, so xb = 0 already covers no column. Rejecting these rows first is what
    // keeps the clamps below from producing an empty or reversed range.
    if (xa >= t.width || xb <= 0)
        return false;
    if (xa < 0)
        xa = 0;
    if (xb > t.width)
        xb = t.width;
    return true;
}

uint32_t Darken(uint32_t pixel, uint32_t darkening)
{
    uint32_t out = 0;
    // All four bytes are treated alike, the top one included. Without the test against d, a
    // negative difference would spill ones into the higher channels through the OR: 0xFF less 0xAF
    // gives 0x50, while 0x80 less 0xAF stops at 0.
    for (int k = 0; k < 4; ++k) {
        const int32_t p = ChannelOf(pixel, k), d = ChannelOf(darkening, k);
        out |= uint32_t(p > d ? p - d : 0) << (kBitsPerChannel * k);
    }
    return out;
}

// The rows ystart .. yend - 1 (held to the shadow rows of the view) of the
// triangle: row(y, xa, xb) with the floored ends of the long and short side.
template <typename RowFn>
[[gnu::always_inline]] inline void WalkShadowRows(ScreenVertex p0, ScreenVertex p1, ScreenVertex p2, int ystart,
                                                  int yend, const ShadowTarget& t, RowFn&& row)
{
    if (ystart < kFirstShadowRow)
        ystart = kFirstShadowRow;
    if (yend > t.height)
        yend = t.height;
    ShadowCorner v0{p0}, v1{p1}, v2{p2};
    OrderCornersByRow(v0, v1, v2);
    // Only a triangle wholly left of or wholly above the view is dropped here; one that straddles
    // an edge is clipped row by row later.
    if ((v0.p.x < 0 && v1.p.x < 0 && v2.p.x < 0) || (v0.p.y < 0 && v1.p.y < 0 && v2.p.y < 0))
        return;
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))     // no row to walk: skip the slopes
        return;
    // The long side runs from the first to the last corner, while the short side changes slope at
    // the middle one. Which of them lies on the left depends on the triangle, so the row function
    // has to accept its ends in either order.
    WalkSides<1>(v0.p.y, v1.p.y, v2.p.y, ShadowSide{{ToFix16_16(v0.p.x)}}, ShadowSide{{ToFix16_16(v1.p.x)}},
                 Slope(v0.p, v2.p), Slope(v0.p, v1.p), Slope(v1.p, v2.p), ystart, yend,
                 [&](int y, const ShadowSide& longSide, const ShadowSide& shortSide) {
                     row(y, FloorFix16_16(longSide.Get<0>()), FloorFix16_16(shortSide.Get<0>()));
                 });
}

} // namespace

void SpanShadowScalar(int32_t y, int32_t xa, int32_t xb, uint32_t darkening, const ShadowTarget& t)
{
    if (!PrepareRow(y, xa, xb, t))
        return;
    const size_t row = size_t(y) * size_t(t.width);
    for (int32_t x = xa; x < xb; ++x) {
        if (t.shadowMask[row + x] == 0) {
            t.frameBuffer[row + x] = Darken(t.frameBuffer[row + x], darkening);
            t.shadowMask[row + x] = kShadowMaskDarkened;
        }
    }
}

void SpanShadow(int32_t y, int32_t xa, int32_t xb, uint32_t darkening, const ShadowTarget& t)
{
    if (!PrepareRow(y, xa, xb, t))
        return;
    const size_t row = size_t(y) * size_t(t.width);
    uint32_t* pixels = t.frameBuffer + row;
    uint8_t* mask = t.shadowMask + row;
    const I32x4 dark = Splat(int32_t(darkening));
    int32_t x = xa;
    // Groups start at xa whatever its alignment; the mask bytes go through memcpy, which needs
    // none.
    for (; x + 4 <= xb; x += 4) {
        uint32_t four;
        std::memcpy(&four, mask + x, 4);
        // A lane is all ones where its mask byte is still 0, so the Select below leaves pixels
        // darkened by an earlier triangle as they were.
        const I32x4 fresh = CmpEq(UnpackPixel(four), ZeroI());
        const I32x4 old = LoadI(pixels + x);
        StoreI(pixels + x, Select(fresh, SubBytesSaturate(old, dark), old));
        // Mask bytes 1, 0, 0, 1 make lanes 1 and 2 fresh: the index is 6 and 0x00010100 is OR-ed
        // in, leaving four 1s.
        four |= kFreshLaneBytes[MoveMask(fresh)];
        std::memcpy(mask + x, &four, 4);
    }
    // The last one to three pixels, or the whole row if it is shorter than four.
    for (; x < xb; ++x) {
        if (mask[x] == 0) {
            pixels[x] = Darken(pixels[x], darkening);
            mask[x] = kShadowMaskDarkened;
        }
    }
}

void FillShadow(ScreenVertex p0, ScreenVertex p1, ScreenVertex p2, uint32_t darkening, const ShadowTarget& t)
{
    FillShadowRows(p0, p1, p2, darkening, kFirstShadowRow, t.height, t);
}

void FillShadowRows(ScreenVertex p0, ScreenVertex p1, ScreenVertex p2, uint32_t darkening, int ystart, int yend,
                    const ShadowTarget& t)
{
    WalkShadowRows(p0, p1, p2, ystart, yend, t,
                   [&](int y, int32_t xa, int32_t xb) { SpanShadow(y, xa, xb, darkening, t); });
}

namespace {

using shadow_marks::kBitInWord;
using shadow_marks::kWordShift;
constexpr int kGroupMarks = (1 << kGroupLanes) - 1;

// Column 70 is bit 6 of word 1.
bool Marked(const uint64_t* row, int32_t x) { return (row[x >> kWordShift] >> (x & kBitInWord)) & 1; }

// The four marks of the group at x (a multiple of 4, so the group lies in one word), lane 0 in bit 0.
int GroupMarks(const uint64_t* row, int32_t x) { return int(row[x >> kWordShift] >> (x & kBitInWord)) & kGroupMarks; }

// All-ones lanes where the four marks are set.
I32x4 MarkedLanes(int marks)
{
    // Each lane tests its own bit of the same value: marks = 5 fills lanes 0 and 2.
    const I32x4 bits = MakeI32x4(1, 2, 4, 8);
    return CmpEq(Splat(int32_t(marks)) & bits, bits);
}

uint64_t* MarksRow(const ShadowBits& m, int y) { return m.words + size_t(y) * size_t(m.stride); }

// Marked pixels [xa, xb) of one row darkened in place, four at a time from
// the first multiple of 4.
void DarkenMarkedSpan(uint32_t* pixels, const uint64_t* marks, int32_t xa, int32_t xb, uint32_t darkening)
{
    const I32x4 dark = Splat(int32_t(darkening));
    int32_t x = xa;
    // Single pixels up to a multiple of 4, so that no later group straddles two words, as
    // GroupMarks requires.
    for (; x < xb && x % kGroupLanes != 0; ++x)
        if (Marked(marks, x))
            pixels[x] = Darken(pixels[x], darkening);
    while (x + kGroupLanes <= xb) {
        // The shift discards marks left of x, so zero means the rest of the word is empty and x
        // can jump to the next word: from 68, (68 | 63) + 1 = 128. The jump may pass xb, in which
        // case both remaining loops simply end.
        if (marks[x >> kWordShift] >> (x & kBitInWord) == 0) {     // nothing marked to the word's end
            x = (x | kBitInWord) + 1;
            continue;
        }
        const int four = GroupMarks(marks, x);
        // Unmarked groups are neither loaded nor stored.
        if (four != 0) {
            const I32x4 old = LoadI(pixels + x);
            StoreI(pixels + x, Select(MarkedLanes(four), SubBytesSaturate(old, dark), old));
        }
        x += kGroupLanes;
    }
    for (; x < xb; ++x)
        if (Marked(marks, x))
            pixels[x] = Darken(pixels[x], darkening);
}

} // namespace

void ClearShadowRows(int ystart, int yend, const ShadowBits& m)
{
    // Unlike the darkening, this starts from row 0 and covers the full stride, padding bits
    // included.
    ystart = std::max(ystart, 0);
    yend = std::min(yend, m.height);
    // The test also guards the size: a negative row count cast to size_t would become enormous.
    if (yend > ystart)
        std::memset(MarksRow(m, ystart), 0, size_t(yend - ystart) * size_t(m.stride) * sizeof(uint64_t));
}

void DarkenMarkedRows(uint32_t darkening, int ystart, int yend, uint32_t* frameBuffer, const ShadowBits& m)
{
    ystart = std::max(ystart, kFirstShadowRow);
    yend = std::min(yend, m.height);
    for (int y = ystart; y < yend; ++y)
        DarkenMarkedSpan(frameBuffer + size_t(y) * size_t(m.width), MarksRow(m, y), 0, m.width, darkening);
}

// The pixel-by-pixel form of DrawKeptFloorRows; both must leave the same colours and depths.
void DrawKeptFloorRowsScalar(const uint32_t* floor, int32_t floorDepth, int first, uint32_t darkening, int ystart,
                             int yend, const RasterTarget& t, const ShadowBits& m)
{
    ystart = std::max(ystart, 0);
    yend = std::min(yend, t.height);
    for (int y = ystart; y < yend; ++y) {
        uint32_t* pixels = PixelRow(t, y);
        int32_t* depth = IntDepthRow(t, y);
        const uint32_t* kept = floor + size_t(y) * size_t(t.width);
        const uint64_t* marks = MarksRow(m, y);
        const bool shadowRow = y >= kFirstShadowRow;
        for (int32_t x = 0; x < t.width; ++x) {
            // The floor is copied before the mark is looked at, so the darkening applies to the
            // kept colour and not to the one it replaces.
            if (y >= first && x >= first) {
                pixels[x] = kept[x];
                depth[x] = floorDepth;
            }
            if (shadowRow && Marked(marks, x))
                pixels[x] = Darken(pixels[x], darkening);
        }
    }
}

namespace {

// Pixels [xa, xb) of one shadow row take the kept floor and its depth,
// darkened where marked, four at a time from the first multiple of 4.
void CopyKeptSpan(uint32_t* pixels, int32_t* depth, const uint32_t* kept, const uint64_t* marks, int32_t xa,
                  int32_t xb, bool shadowRow, uint32_t darkening, int32_t floorDepth)
{
    const I32x4 dark = Splat(int32_t(darkening)), depthLanes = Splat(floorDepth);
    auto one = [&](int32_t x) {
        const uint32_t c = kept[x];
        pixels[x] = shadowRow && Marked(marks, x) ? Darken(c, darkening) : c;
        depth[x] = floorDepth;
    };
    int32_t x = xa;
    for (; x < xb && x % kGroupLanes != 0; ++x)
        one(x);
    for (; x + kGroupLanes <= xb; x += kGroupLanes) {
        const I32x4 c = LoadI(kept + x);
        const I32x4 marked = MarkedLanes(shadowRow ? GroupMarks(marks, x) : 0);
        StoreI(pixels + x, Select(marked, SubBytesSaturate(c, dark), c));
        StoreI(depth + x, depthLanes);
    }
    for (; x < xb; ++x)
        one(x);
}

// The bits of word w standing for columns [xa, xb).
uint64_t ColumnBits(int32_t w, int32_t xa, int32_t xb)
{
    const int32_t lo = std::max(xa - (w << kWordShift), 0), hi = std::min(xb - (w << kWordShift), kBitInWord + 1);
    if (lo >= hi)
        return 0;
    const uint64_t upTo = hi > kBitInWord ? ~uint64_t(0) : (uint64_t(1) << hi) - 1;
    return upTo & ~((uint64_t(1) << lo) - 1);
}

} // namespace

void DrawKeptFloorRows(const uint32_t* floor, int32_t floorDepth, int first, uint32_t darkening, int ystart,
                       int yend, const RasterTarget& t, const ShadowBits& m)
{
    ystart = std::max(ystart, 0);
    yend = std::min(yend, t.height);
    for (int y = ystart; y < yend; ++y) {
        uint32_t* pixels = PixelRow(t, y);
        const uint64_t* marks = MarksRow(m, y);
        const bool shadowRow = y >= kFirstShadowRow;
        if (y < first || first >= t.width) {
            if (shadowRow)
                DarkenMarkedSpan(pixels, marks, 0, t.width, darkening);
            continue;
        }
        if (shadowRow)
            DarkenMarkedSpan(pixels, marks, 0, first, darkening);
        CopyKeptSpan(pixels, IntDepthRow(t, y), floor + size_t(y) * size_t(t.width), marks, first, t.width, shadowRow,
                     darkening, floorDepth);
    }
}

void RestoreKeptFloorRows(const uint32_t* floor, int32_t floorDepth, int32_t clearDepth, int first,
                          uint32_t darkening, int ystart, int yend, ClipRect redo, const RasterTarget& t,
                          const ShadowBits& now, const ShadowBits& before)
{
    ystart = std::max(ystart, 0);
    yend = std::min(yend, t.height);
    const int32_t W = t.width, start = std::clamp(first, 0, W);
    for (int y = ystart; y < yend; ++y) {
        uint32_t* pixels = PixelRow(t, y);
        int32_t* depth = IntDepthRow(t, y);
        const bool inRedo = y >= redo.ystart && y < redo.yend;
        const int32_t r0 = inRedo ? std::clamp(redo.xstart, 0, W) : 0;
        const int32_t r1 = inRedo ? std::clamp(redo.xend, r0, W) : 0;
        // Left of the floor and above it: the clear values.
        const int32_t c1 = y < first ? r1 : std::min(r1, start);
        for (int32_t x = r0; x < c1; ++x) {
            pixels[x] = 0;
            depth[x] = clearDepth;
        }
        if (y < first)
            continue;
        const uint32_t* kept = floor + size_t(y) * size_t(W);
        const uint64_t* marks = MarksRow(now, y);
        const bool shadowRow = y >= kFirstShadowRow;
        if (std::max(r0, start) < r1)
            CopyKeptSpan(pixels, depth, kept, marks, std::max(r0, start), r1, shadowRow, darkening, floorDepth);
        if (!shadowRow)
            continue;
        // Elsewhere only the pixels whose mark changed.
        const uint64_t* old = MarksRow(before, y);
        for (int32_t w = 0; w < now.stride; ++w) {
            uint64_t changed = marks[w] ^ old[w];
            if (changed == 0)
                continue;
            changed &= ColumnBits(w, start, W) & ~ColumnBits(w, r0, r1);
            while (changed != 0) {
                const int32_t x = (w << kWordShift) + __builtin_ctzll(changed);
                changed &= changed - 1;
                pixels[x] = Marked(marks, x) ? Darken(kept[x], darkening) : kept[x];
            }
        }
    }
}
