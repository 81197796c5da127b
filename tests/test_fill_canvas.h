// A small picture and depth buffer for the filler tests, with helpers to
// print coverage as text and to compare two canvases.
#pragma once

#include "raster/raster_target.h"
#include "render/screen_buffers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

struct Canvas {
    int W, H;
    std::vector<uint32_t> frame, depth;

    Canvas(int w, int h, uint32_t depthClear = uint32_t(kDepthClearInt)) : W(w), H(h), frame(size_t(w) * h, 0), depth(size_t(w) * h, depthClear) {}
    static Canvas FloatDepth(int w, int h)
    {
        uint32_t bits;
        std::memcpy(&bits, &kDepthClearFloat, 4);
        return Canvas(w, h, bits);
    }

    RasterTarget Target() { return RasterTarget{frame.data(), depth.data(), W, H}; }
    uint32_t Pixel(int x, int y) const { return frame[size_t(y) * W + x]; }
    int32_t Depth(int x, int y) const { return int32_t(depth[size_t(y) * W + x]); }
    float FloatDepthAt(int x, int y) const
    {
        float f;
        std::memcpy(&f, &depth[size_t(y) * W + x], 4);
        return f;
    }

    // Rows y0 .. y1 - 1, columns 0 .. W - 1: '#' where the pixel differs from
    // `background`, '.' elsewhere; rows separated by '|'.
    std::string Mask(int y0, int y1, uint32_t background = 0) const
    {
        std::string s;
        for (int y = y0; y < y1; ++y) {
            if (y > y0)
                s += '|';
            for (int x = 0; x < W; ++x)
                s += Pixel(x, y) != background ? '#' : '.';
        }
        return s;
    }

    bool operator==(const Canvas& o) const { return W == o.W && H == o.H && frame == o.frame && depth == o.depth; }

    // Fills the depth buffer with random values in [lo, hi) so that spans
    // pass the depth test at some pixels and fail at others.
    void RandomDepth(std::mt19937& rng, int32_t lo, int32_t hi)
    {
        std::uniform_int_distribution<int32_t> d(lo, hi - 1);
        for (uint32_t& z : depth)
            z = uint32_t(d(rng));
        for (uint32_t& p : frame)
            p = uint32_t(rng());
    }
};

// The first pixel where two canvases differ, as text (empty when equal).
inline std::string FirstDifference(const Canvas& a, const Canvas& b)
{
    for (int y = 0; y < a.H; ++y)
        for (int x = 0; x < a.W; ++x) {
            const size_t i = size_t(y) * a.W + x;
            if (a.frame[i] != b.frame[i] || a.depth[i] != b.depth[i])
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a.frame[i]) +
                       "/" + std::to_string(int32_t(a.depth[i])) + " vs " + std::to_string(b.frame[i]) + "/" +
                       std::to_string(int32_t(b.depth[i]));
        }
    return "";
}

// Runs the four-wide and the scalar form of a span routine on the same random
// rows over the same random buffers and reports the first row where the
// pictures or depths differ, printed by `describe`.
template <typename Span, typename MakeSpan, typename Fast, typename Scalar, typename Describe>
::testing::AssertionResult SpanFormsAgree(int trials, uint32_t seed, Canvas blank, MakeSpan makeSpan, Fast fast,
                                          Scalar scalar, Describe describe, int32_t depthLo, int32_t depthHi)
{
    std::mt19937 rng(seed);
    for (int trial = 0; trial < trials; ++trial) {
        Canvas a = blank;
        a.RandomDepth(rng, depthLo, depthHi);
        Canvas b = a;
        const Span span = makeSpan(rng);
        fast(span, a.Target());
        scalar(span, b.Target());
        if (!(a == b))
            return ::testing::AssertionFailure() << "trial " << trial << " " << describe(span) << ": "
                                                 << FirstDifference(a, b);
    }
    return ::testing::AssertionSuccess();
}

// An x end for random spans: mostly inside a view of width w, sometimes far
// outside on either side, sometimes exactly at 0 or w.
inline int32_t RandomSpanX(std::mt19937& rng, int w)
{
    switch (rng() % 8) {
    case 0:
        return std::uniform_int_distribution<int32_t>(-40, -1)(rng);
    case 1:
        return std::uniform_int_distribution<int32_t>(w, w + 40)(rng);
    case 2:
        return rng() % 2 ? 0 : w;
    default:
        return std::uniform_int_distribution<int32_t>(0, w - 1)(rng);
    }
}
