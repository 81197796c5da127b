// The glass models 17 and 18: every face adds its light; highlights only
// on the nearest surface.
#include "raster/fill_glass.h"
#include "raster/fill_glass_textured.h"
#include "render/depth_prepass.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

namespace {

// Light 0 points into the screen with halved diffuse 20, halved ambient 30
// and specular 100 in blue, green and red; the others are dark. Model 17
// turns every normal towards +z, so d = -1: it adds -20 + 30 = 10, or 110
// where the face is the nearest surface. Model 18 on a white texture (x 255
// >> 8) adds 49 or 149 for a face towards the viewer, 29 or 129 for one
// turned away (d clamped in the diffuse term, not in the power).
struct GlassLights {
    LightVector vectors[kLightCount] = {};
    PerPixelLights perPixel;
    GlassLights()
    {
        vectors[0].direction[2] = -1.f;
        for (int c = 0; c < 3; ++c) {
            vectors[0].halfDiffuse[c] = 20.f;
            vectors[0].halfAmbient[c] = 30.f;
            vectors[0].specular[c] = 100.f;
        }
        perPixel = PreparePerPixelLights(vectors);
    }
};

struct Face {
    float z;
    Float3 normal;
};

// Draws flat faces over the rows 1 .. 9 of a 12 x 12 view with the pre-pass
// and then the filler, and returns the centre pixel.
uint32_t DrawGlassStack(const std::vector<Face>& faces, bool textured)
{
    const GlassLights lights;
    const TestTexture white;
    SmallView v(12, 12);
    auto corners = [](const Face& f, PerPixelCorner c[3]) {
        c[0] = Corner(1, 1, f.z, f.normal);
        c[1] = Corner(11, 1, f.z, f.normal);
        c[2] = Corner(1, 10, f.z, f.normal);
    };
    for (const Face& f : faces) {
        PerPixelCorner c[3];
        corners(f, c);
        DepthOnlyTriangle(c[0], c[1], c[2], v.depth.data(), v.W, v.H, Band{0, v.H});
    }
    for (const Face& f : faces) {
        PerPixelCorner c[3];
        corners(f, c);
        if (textured)
            FillGlassTextured(c[0], c[1], c[2], v.Whole(), white.data(), lights.perPixel, v.Target());
        else
            FillGlass(c[0], c[1], c[2], v.Whole(), lights.perPixel, v.Target());
    }
    EXPECT_EQ(0u, v.Pixel(11, 11)) << "a pixel no face covers keeps its colour";
    return v.Pixel(4, 4);
}

TEST(Glass, EveryFaceAddsItsLightAndOnlyTheNearestShines)
{
    const Float3 front{0.f, 0.f, -1.f}, back{0.f, 0.f, 1.f};
    struct Case {
        const char* what;
        std::vector<Face> faces;
        int glass, glassTextured;     // each of blue, green, red
    };
    const Case cases[] = {
        {"one face", {{10.f, front}}, 110, 149},
        {"a face behind another", {{10.f, front}, {20.f, front}}, 120, 198},
        {"the same, drawn the other way round", {{20.f, front}, {10.f, front}}, 120, 198},
        {"a face 1 behind the nearest shines too", {{10.f, front}, {11.f, front}}, 220, 255},
        {"a face 1.2 behind does not", {{10.f, front}, {11.2f, front}}, 120, 198},
        {"seen from behind", {{10.f, back}}, 110, 129},
    };
    for (const Case& c : cases) {
        const uint32_t glass = DrawGlassStack(c.faces, false);
        const uint32_t textured = DrawGlassStack(c.faces, true);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(c.glass, Channel(glass, ch)) << c.what;
            EXPECT_EQ(c.glassTextured, Channel(textured, ch)) << c.what;
        }
        EXPECT_EQ(0, Channel(glass, 3)) << "byte 3 of model 17 is written as 0";
    }
}

} // namespace
