// The file-colours filler: texels and corner colours where hand computation
// puts them, perspective-correct, watertight, and the four-wide span equal
// to the scalar rule.
#include "raster/fill_colours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int kW = 128, kH = 128;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A canvas with lights that leave the base colour as it is (ambient 1).
struct Canvas {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kW) * kH, 0);
    std::vector<float> depth = std::vector<float>(size_t(kW) * kH, std::numeric_limits<float>::infinity());
    ColourTables tables;
    ColourLights lights;
    explicit Canvas(bool plainLight = true)
    {
        BuildColourTables(tables);
        BuildColourLights(lights);
        if (plainLight) {
            lights.ambient = 1;
            lights.specular = 0;
            for (float& i : lights.intensity)
                i = 0;
        }
    }
    ColourTarget Target() { return ColourTarget{pixels.data(), depth.data(), kW, kH, &tables, &lights}; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * kW + size_t(x)]; }
};

ColourCorner Corner(float x, float y, float u, float v, float invZ = 1.f, float depth = 0.f)
{
    ColourCorner c{};
    c.x = x;
    c.y = y;
    c.depth = depth;
    c.invZ = invZ;
    c.n[2] = -1;
    c.u = u;
    c.v = v;
    c.rgba[0] = c.rgba[1] = c.rgba[2] = c.rgba[3] = 1;
    return c;
}

// A texture of one level from 0x00RRGGBB texels (opaque).
struct Texture {
    std::vector<uint32_t> texels;
    MipTexture mip;
    Texture(int w, int h, const std::vector<uint32_t>& rgb)
    {
        for (uint32_t c : rgb)      // to 0xAABBGGRR
            texels.push_back(0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
        mip.levels[0] = texels.data();
        mip.widths[0] = w;
        mip.heights[0] = h;
        mip.levelCount = 1;
    }
};

void Draw(Canvas& canvas, const ColourCorner (&c)[3], const ColourMaterial& m, bool wide = true)
{
    ColourTriangle t;
    if (SetUpColourTriangle(c, m, kW, kH, t))
        FillColours(t, canvas.Target(), Band{0, kH}, wide);
}

// The quad (x0, y0) .. (x1, y1) with uv (0, 0) .. (1, 1), as two triangles.
void DrawQuad(Canvas& canvas, const ColourCorner& a, const ColourCorner& b, const ColourCorner& c,
              const ColourCorner& d, const ColourMaterial& m)
{
    Draw(canvas, {a, b, c}, m);
    Draw(canvas, {a, c, d}, m);
}

} // namespace

// A 2 x 2 checker on a square of 64 pixels: each texel's centre (uv 1/4 and
// 3/4) is a pixel centre, which gets the texel itself.
TEST(FillColours, CheckerTexelsLandOnTheirPixels)
{
    Canvas canvas;
    const Texture checker(2, 2, {kRed, kGreen, kBlue, kWhite});
    ColourMaterial m;
    m.texture = &checker.mip;
    DrawQuad(canvas, Corner(0, 0, 0, 0), Corner(64, 0, 1, 0), Corner(64, 64, 1, 1), Corner(0, 64, 0, 1), m);
    EXPECT_EQ(canvas.At(16, 16), kRed);
    EXPECT_EQ(canvas.At(48, 16), kGreen);
    EXPECT_EQ(canvas.At(16, 48), kBlue);
    EXPECT_EQ(canvas.At(48, 48), kWhite);
    EXPECT_EQ(canvas.At(70, 20), 0u);       // outside the quad
}

// A square tilted away from the viewer: y in [-1, 1] at depth 3 + y,
// projected with f = 100 about (64, 64). The checker's middle line v = 1/2
// lies at y = 0, depth 3, on row 64; drawn without the perspective
// correction it would fall half way between the projected top (row 14) and
// bottom (row 89), on row 51.5. Cells of 4 x 4 texels keep the bilinear
// blend within a few rows of the line.
TEST(FillColours, TiltedCheckerLinesMeetWherePerspectivePutsThem)
{
    Canvas canvas;
    std::vector<uint32_t> texels(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texels[size_t(y) * 8 + size_t(x)] = (y < 4) == (x < 4) ? kRed : kBlue;
    const Texture checker(8, 8, texels);
    ColourMaterial m;
    m.texture = &checker.mip;
    m.wrapU = m.wrapV = ColourWrap::Clamp;
    const auto project = [](float x, float y, float u, float v) {
        const float z = 3 + y;
        return Corner(64 + 100 * x / z, 64 + 100 * y / z, u, v, 1 / z, z);
    };
    DrawQuad(canvas, project(-1, -1, 0, 0), project(1, -1, 1, 0), project(1, 1, 1, 1), project(-1, 1, 0, 1), m);
    // The vertical line u = 1/2 is column 64 on every row; the horizontal one row 64.
    for (int row : {40, 56, 58}) {
        EXPECT_EQ(canvas.At(50, row), kRed) << row;
        EXPECT_EQ(canvas.At(78, row), kBlue) << row;
    }
    for (int row : {70, 72, 80}) {
        EXPECT_EQ(canvas.At(50, row), kBlue) << row;
        EXPECT_EQ(canvas.At(78, row), kRed) << row;
    }
    // The camera depth is kept per pixel: 3 on the middle row.
    EXPECT_NEAR(canvas.depth[size_t(64) * kW + 64], 3.f, 1e-5);
}

// Corner colours are mixed in linear light: at the centroid each of red,
// green and blue is a third of full, sRGB 155.5.
TEST(FillColours, CornerColoursMixAtTheCentroid)
{
    Canvas canvas;
    ColourCorner c[3] = {Corner(10, 10, 0, 0), Corner(70, 10, 0, 0), Corner(10, 70, 0, 0)};
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 3; ++ch)
            c[k].rgba[ch] = ch == k ? 1.f : 0.f;
    Draw(canvas, c, ColourMaterial{});
    const uint32_t centroid = canvas.At(30, 30);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(double(centroid >> shift & 0xFF), 155.5, 1.0) << shift;
    // Next to the red corner, nearly pure red.
    EXPECT_GT(canvas.At(11, 11) >> 16 & 0xFF, 245u);
    EXPECT_LT(canvas.At(11, 11) & 0xFFFF, 0x4040u);
}

// Faces sharing edges cover every pixel of their union exactly once, for
// corners off the pixel grid, a diagonal of every direction and an edge
// through pixel centres.
TEST(FillColours, FacesSharingAnEdgeCoverEachPixelOnce)
{
    struct Case {
        float x[4], y[4];       // a quadrilateral, split along 0-2
    };
    const Case cases[] = {
        {{10.3f, 90.7f, 80.1f, 5.5f}, {8.2f, 12.9f, 100.4f, 77.7f}},
        {{20, 100, 100, 20}, {20, 20, 100, 100}},           // the diagonal through pixel centres
        {{64, 120, 64, 8}, {4, 64, 124, 64}},               // a diamond: every edge direction
    };
    for (const Case& q : cases) {
        Canvas a, b;
        ColourMaterial m;
        const ColourCorner p0 = Corner(q.x[0], q.y[0], 0, 0), p1 = Corner(q.x[1], q.y[1], 0, 0);
        const ColourCorner p2 = Corner(q.x[2], q.y[2], 0, 0), p3 = Corner(q.x[3], q.y[3], 0, 0);
        Draw(a, {p0, p1, p2}, m);
        Draw(b, {p2, p3, p0}, m);      // the shared edge the other way round
        int both = 0, covered = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            both += a.pixels[i] != 0 && b.pixels[i] != 0;
            covered += a.pixels[i] != 0 || b.pixels[i] != 0;
        }
        EXPECT_EQ(both, 0);
        // Inside the quad, away from its outer edges, no pixel is missed.
        Canvas whole;
        Draw(whole, {p0, p1, p2}, m);
        Draw(whole, {p0, p2, p3}, m);
        int wholeCovered = 0;
        for (uint32_t px : whole.pixels)
            wholeCovered += px != 0;
        EXPECT_EQ(covered, wholeCovered);
        EXPECT_EQ(whole.At(int(std::lround((q.x[0] + q.x[2]) / 2)), int(std::lround((q.y[0] + q.y[2]) / 2))), kWhite);
    }
}

// The four-wide span gives the scalar rule's bits: random faces with
// every kind of material, perspective and lit by the real lights.
TEST(FillColours, FourWideSpanEqualsTheScalarRule)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> pos(-20, kW + 20), unit(0, 1), uv(-2, 3);
    std::vector<uint32_t> texels(16 * 8);
    for (uint32_t& t : texels)
        t = random();
    Texture tex(16, 8, texels);
    // A second level so footprints pick between them.
    std::vector<uint32_t> level1(8 * 4);
    for (uint32_t& t : level1)
        t = random();
    tex.mip.levels[1] = level1.data();
    tex.mip.widths[1] = 8;
    tex.mip.heights[1] = 4;
    tex.mip.levelCount = 2;
    for (uint32_t& t : texels)
        t = (t & 0x00FFFFFF) | (random() & 0xFF000000u);
    Canvas wide(false), scalar(false);
    for (int face = 0; face < 300; ++face) {
        ColourMaterial m;
        m.texture = face % 4 ? &tex.mip : nullptr;
        m.wrapU = ColourWrap(face % 3);
        m.wrapV = ColourWrap((face / 3) % 3);
        m.alpha = face % 5 == 0 ? ColourAlpha::Mask : ColourAlpha::Opaque;
        m.factor[1] = unit(random);
        ColourCorner c[3];
        for (ColourCorner& k : c) {
            const float z = 1 + 4 * unit(random);
            k = Corner(pos(random), pos(random), uv(random), uv(random), face % 2 ? 1 / z : 1.f, z);
            for (float& n : k.n)
                n = unit(random) - 0.5f;
            for (float& ch : k.rgba)
                ch = unit(random);
        }
        ColourTriangle t;
        if (!SetUpColourTriangle(c, m, kW, kH, t))
            continue;
        FillColours(t, wide.Target(), Band{0, kH}, true);
        FillColours(t, scalar.Target(), Band{0, kH}, false);
    }
    EXPECT_EQ(wide.pixels, scalar.pixels);
    EXPECT_EQ(wide.depth, scalar.depth);
    int drawn = 0;
    for (uint32_t px : wide.pixels)
        drawn += px != 0;
    EXPECT_GT(drawn, kW * kH / 2);
}

// A cut-out face leaves what is behind it where its alpha is below the cutoff.
TEST(FillColours, MaskCutsOutLowAlpha)
{
    Canvas canvas;
    const Texture opaque(2, 1, {kRed, kGreen});
    Texture holed = opaque;
    holed.texels[1] &= 0x00FFFFFF;      // the right texel transparent
    holed.mip.levels[0] = holed.texels.data();
    ColourMaterial back;
    back.factor[0] = back.factor[1] = back.factor[2] = 0.f;     // black behind
    back.factor[2] = 1.f;
    ColourMaterial front;
    front.texture = &holed.mip;
    front.alpha = ColourAlpha::Mask;
    front.wrapU = front.wrapV = ColourWrap::Clamp;
    const auto at = [](float x, float y, float u, float depth) { return Corner(x, y, u, 0.5f, 1.f, depth); };
    DrawQuad(canvas, at(0, 0, 0, 1), at(64, 0, 1, 1), at(64, 64, 1, 1), at(0, 64, 0, 1), front);
    DrawQuad(canvas, at(0, 0, 0, 2), at(64, 0, 1, 2), at(64, 64, 1, 2), at(0, 64, 0, 2), back);
    EXPECT_EQ(canvas.At(8, 30), kRed);      // the opaque texel in front
    EXPECT_EQ(canvas.At(56, 30), kBlue);    // through the hole, the face behind
}

// Round points: the disc of the diameter, nearest point in front whatever
// the order, and a point smaller than a pixel still shows.
TEST(FillColours, PointsAreRoundAndDepthTested)
{
    Canvas canvas;
    const ColourTarget t = canvas.Target();
    DrawColourPoint(20, 20, 5.f, 5.f, kRed, t, Band{0, kH});
    EXPECT_EQ(canvas.At(20, 22), kRed);         // 2 from the centre
    EXPECT_EQ(canvas.At(22, 22), 0u);           // 2.83 from it
    DrawColourPoint(21, 20, 9.f, 5.f, kGreen, t, Band{0, kH});    // behind
    EXPECT_EQ(canvas.At(21, 20), kRed);
    EXPECT_EQ(canvas.At(23, 20), kGreen);
    DrawColourPoint(60.3f, 40.4f, 1.f, 0.2f, kBlue, t, Band{0, kH});
    EXPECT_EQ(canvas.At(60, 40), kBlue);
    // Only the band's rows are written.
    DrawColourPoint(100, 100, 1.f, 8.f, kWhite, t, Band{0, 100});
    EXPECT_EQ(canvas.At(100, 99), kWhite);
    EXPECT_EQ(canvas.At(100, 100), 0u);
}
