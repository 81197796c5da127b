// Model 19: contributions weighted by the face's place among the pixel's
// four nearest surfaces.
#include "raster/fill_weighted.h"
#include "render/depth_prepass.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

namespace {

// Light 0 into the screen with halved ambient 100 and specular 50; on a
// white texture a face adds round(L x 255 x weight) >> 8: L = 150 with the
// highlight, 100 without.
struct WeightLights {
    LightVector vectors[kLightCount] = {};
    PerPixelLights perPixel;
    WeightLights()
    {
        vectors[0].direction[2] = -1.f;
        for (int c = 0; c < 3; ++c) {
            vectors[0].halfAmbient[c] = 100.f;
            vectors[0].specular[c] = 50.f;
        }
        perPixel = PreparePerPixelLights(vectors);
    }
};

TEST(Weighted, ContributionsAreWeightedByTheMatchingListEntry)
{
    struct Case {
        const char* what;
        std::vector<float> depths;      // in drawing order
        int expected;
    };
    const Case cases[] = {
        {"one face: 0.8 with its highlight", {10.f}, 119},             // 150 x 255 x 0.8
        {"behind it: 0.5", {10.f, 20.f}, 119 + 49},                    // + 100 x 255 x 0.5
        {"either order", {20.f, 10.f}, 119 + 49},
        {"then 0.3, 0.2 and 0.1", {50.f, 10.f, 40.f, 20.f, 30.f}, 119 + 49 + 29 + 19 + 9},
        {"within 1.1: two entries match, 0.1 each, no highlight", {10.f, 10.5f}, 9 + 9},
    };
    const WeightLights lights;
    const TestTexture white;
    for (const Case& c : cases) {
        SmallView v(12, 12);
        auto draw = [&](float z, bool prePass) {
            const PerPixelCorner a = Corner(1, 0, z), b = Corner(11, 0, z), d = Corner(1, 10, z);
            if (prePass)
                DepthListTriangle(a, b, d, v.depth.data(), v.W, v.H, Band{0, v.H});
            else
                FillWeighted(a, b, d, v.Whole(), white.data(), lights.perPixel, v.Target());
        };
        for (float z : c.depths)
            draw(z, true);
        for (float z : c.depths)
            draw(z, false);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(c.expected, Channel(v.Pixel(4, 4), ch)) << c.what;
        EXPECT_EQ(0u, v.Pixel(4, 0)) << c.what << ": row 0 is never drawn";
    }
}

TEST(Weighted, EveryOtherMatchPatternWeighsOneTenth)
{
    const float single[4] = {0.8f, 0.5f, 0.3f, 0.2f};
    for (int bits = 0; bits < 16; ++bits) {
        float expected = 0.1f;
        for (int i = 0; i < 4; ++i)
            if (bits == 1 << i)
                expected = single[i];
        EXPECT_EQ(expected, LayerWeight(bits)) << "pattern " << bits;
    }
    const float list[4] = {5.f, 6.f, 20.f, 6000.1f};
    EXPECT_EQ(0b0011, LayerMatchBits(5.5f, list));
    EXPECT_EQ(0b0100, LayerMatchBits(20.5f, list));
    EXPECT_EQ(0b0000, LayerMatchBits(100.f, list));
}

} // namespace
