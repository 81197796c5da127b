// The motion blur's smear, whole or as a chain of row chunks.
#include "render/motion_blur.h"

#include "base/simd.h"
#include "base/vec.h"

#include <cassert>
#include <cstring>
#include <thread>

namespace {

constexpr uint32_t kBlack = 0;
constexpr int kPixelsPerGroup = 4;

// One blurred group of four pixels (16 bytes): avg(avg(below, above),
// avg(left 4, right 4)) - 1 per byte, saturated at 0.
inline I32x4 BlurGroup(I32x4 above, I32x4 below, I32x4 left, I32x4 right, I32x4 ones)
{
    return SubBytesSaturate(AverageBytes(AverageBytes(below, above), AverageBytes(left, right)), ones);
}

// One row of the smear: `row` and `below` hold the old picture, `above`
// this pass's row above (black when kBlackAbove) and `left` this pass's
// group before the row (the row above's last). Writes `dst`, which may be
// `row` (each group is read as the right neighbour before it is written),
// and returns its last group.
template <bool kBlackAbove = false>
I32x4 BlurRow(uint32_t* dst, const uint32_t* above, const uint32_t* row, const uint32_t* below, I32x4 left,
              int W)
{
    const I32x4 ones = Splat(int32_t(0x01010101));
    auto aboveAt = [above](int x) { return kBlackAbove ? Splat(int32_t(kBlack)) : LoadAlignedI(above + x); };
    int x = 0;
    for (; x + kPixelsPerGroup < W; x += kPixelsPerGroup) {
        left = BlurGroup(aboveAt(x), LoadAlignedI(below + x), left, LoadAlignedI(row + x + kPixelsPerGroup), ones);
        StoreAlignedI(dst + x, left);
    }
    // The last group's right neighbour is the next row's first, still old.
    left = BlurGroup(aboveAt(x), LoadAlignedI(below + x), left, LoadAlignedI(below), ones);
    StoreAlignedI(dst + x, left);
    return left;
}

I32x4 LastGroup(const uint32_t* row, int W) { return LoadAlignedI(row + W - kPixelsPerGroup); }

void WaitFor(const std::atomic<bool>& done)
{
    for (int round = 0; !done.load(std::memory_order_acquire); ++round) {
        __builtin_ia32_pause();     // the spin-wait hint
        if ((round & 63) == 63)
            std::this_thread::yield();
    }
}

} // namespace

void MotionBlur(uint32_t* fb, int W, int H, int passes)
{
    assert(W % kPixelsPerGroup == 0);
    const I32x4 ones = Splat(int32_t(0x01010101));
    const size_t stride = size_t(W);
    for (int pass = 0; pass < passes; ++pass) {
        FillWords(fb, stride, kBlack);
        if (H < 3)
            continue;           // two rows: both are kept rows apart from row 0
        // In memory order: the group to the left (the previous row's last
        // group at a row's start) and the row above already hold this pass's
        // values, so each group feeds the next.
        uint32_t* g = fb + stride;
        uint32_t* const end = fb + size_t(H - 3) * stride;
        I32x4 left = LoadAlignedI(g - kPixelsPerGroup);
        for (; g < end; g += kPixelsPerGroup) {
            const I32x4 above = LoadAlignedI(g - stride);
            const I32x4 below = LoadAlignedI(g + stride);
            const I32x4 right = LoadAlignedI(g + kPixelsPerGroup);
            left = BlurGroup(above, below, left, right, ones);
            StoreAlignedI(g, left);
        }
        FillWords(end, stride, kBlack);
    }
}

void BlurChain::Run(int c)
{
    auto picRow = [this](int y) { return fb + size_t(y) * size_t(W); };
    auto scratchRow = [this](int y) { return scratch + size_t(y) * size_t(W); };
    const int a = RowOf(c), b = RowOf(c + 1);
    const size_t rowBytes = size_t(W) * sizeof(uint32_t);
    int agreed = b;     // the first row whose smear ahead was right, b if none
    if (c == 0) {
        FillWords(fb, size_t(W), kBlack);
        I32x4 left = LastGroup(fb, W);
        for (int y = a; y < b; ++y)
            left = BlurRow(picRow(y), picRow(y - 1), picRow(y), picRow(y + 1), left, W);
    } else {
        if (a < b) {
            I32x4 left = BlurRow<true>(scratchRow(a), nullptr, picRow(a), picRow(a + 1), Splat(int32_t(kBlack)), W);
            for (int y = a + 1; y < b; ++y)
                left = BlurRow(scratchRow(y), scratchRow(y - 1), picRow(y), picRow(y + 1), left, W);
        }
        WaitFor(done[c - 1]);
        for (int y = a; y < b; ++y) {
            BlurRow(picRow(y), picRow(y - 1), picRow(y), picRow(y + 1), LastGroup(picRow(y - 1), W), W);
            if (std::memcmp(picRow(y), scratchRow(y), rowBytes) == 0) {
                agreed = y;
                break;
            }
        }
        // The next chunk starts from this one's last row.
        if (agreed < b - 1)
            std::memcpy(picRow(b - 1), scratchRow(b - 1), rowBytes);
    }
    if (c == chunks - 1 && H >= 3)
        FillWords(picRow(H - 3), size_t(W), kBlack);
    done[c].store(true, std::memory_order_release);
    if (c == 0)
        return;
    if (agreed + 1 < b - 1)
        std::memcpy(picRow(agreed + 1), scratchRow(agreed + 1), size_t(b - 2 - agreed) * rowBytes);
    FillWords(scratchRow(a), size_t(b - a) * size_t(W), scratchFill);
}
