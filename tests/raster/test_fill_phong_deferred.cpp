// Models 15 and 16 drawn in two passes (depth test with kept fragments, then
// one lighting per pixel) against the one-pass fillers FillPhong and
// FillPhongTextured, which stay the reference.
#include "raster/fill_phong.h"
#include "raster/fill_phong_deferred.h"
#include "raster/fill_phong_textured.h"
#include "render/draw_faces.h"
#include "render/view_corners.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kSurface = 0x00AA3333;
constexpr float kClear = 6000.1f;

// A face corner straight from the view arrays.
PerPixelCorner ViewCorner(const Mesh& m, int32_t i)
{
    const Float3& n = m.ViewVertexNormals[i];
    const TexCoord t = m.TexCoords[i];
    return PerPixelCorner{MakeScreenVertex(m.ViewPositions[i]), MakeF32x4(n.x, n.y, n.z, 0.f),
                      MakeF32x4(m.ViewPositions[i].z, float(uint16_t(t.u)), float(uint16_t(t.v)), 0.f)};
}

// The one-pass reference of a whole object inside `rect`, every face in order.
void DrawOnePass(const Program& p, int model, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& t)
{
    const Mesh& m = p.mesh;
    for (int32_t f = 0; f < m.FaceCount; ++f) {
        const Face face = m.Faces[f];
        const PerPixelCorner c0 = ViewCorner(m, face.i0);
        const PerPixelCorner c1 = ViewCorner(m, face.i1);
        const PerPixelCorner c2 = ViewCorner(m, face.i2);
        if (model == 15)
            FillPhong(c0, c1, c2, rect, kSurface, lights, t);
        else
            FillPhongTextured(c0, c1, c2, rect, p.materials.Texture, lights, t);
    }
}

// A torus at several turns over a 164 x 120 view (W/2 = 82 is not a whole
// number of four-pixel groups), its pixels starting from a picture of noise
// as motion blur leaves it: the same pictures and depths, with the quarters
// whole and split into bands of rows.
TEST(PhongTwoPasses, DrawTheSamePicturesAsTheOnePassFillers)
{
    auto t = MakeTestProgram(564, 220);
    Program& p = **t;
    const int W = p.screen.W, H = p.screen.H;
    ASSERT_EQ(164, W);
    const size_t N = size_t(W) * H;
    const PerPixelLights lights = PreparePerPixelLights(p.lights.LightVectors);
    std::vector<uint32_t> noise(N);
    std::mt19937 rng(1522);
    for (uint32_t& px : noise)
        px = rng();
    float* depth = reinterpret_cast<float*>(p.screen.ZBuffer);
    for (int model : {15, 16}) {
        for (float turn : {0.2f, 1.3f, 2.9f}) {
            SetTorusInView(p, 30, 14, turn);
            for (int tasks : {4, 8}) {
                std::copy(noise.begin(), noise.end(), p.screen.FrameBuffer);
                std::fill(depth, depth + N, kClear);
                for (int k = 0; k < tasks; ++k)
                    DrawOnePass(p, model, ClipRectFor(k, tasks, W, H), lights,
                                PerPixelTarget{p.screen.FrameBuffer, depth, W, H});
                const std::vector<uint32_t> frame(p.screen.FrameBuffer, p.screen.FrameBuffer + N);
                const std::vector<float> depths(depth, depth + N);

                std::copy(noise.begin(), noise.end(), p.screen.FrameBuffer);
                std::fill(depth, depth + N, kClear);
                const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, model};
                ComputeVertexCorners(in, 0, p.mesh.VertexCount);
                for (int k = 0; k < tasks; ++k)
                    DrawFacesPerPixel(in, ClipRectFor(k, tasks, W, H));
                for (size_t i = 0; i < N; ++i) {
                    ASSERT_EQ(frame[i], p.screen.FrameBuffer[i])
                        << "model " << model << " turn " << turn << " tasks " << tasks << " at " << i % W << ", "
                        << i / W;
                    ASSERT_EQ(0, std::memcmp(&depths[i], &depth[i], sizeof(float))) << "depth at " << i;
                }
            }
        }
    }
}

// Two faces over the same pixels with different normals: the first of two at
// the same depth keeps the pixel, as does the nearer of two at different
// depths in either order.
TEST(PhongTwoPasses, TheFragmentKeptIsTheOneThatWinsTheDepthTest)
{
    const StartupLights lights;
    const TestTexture texture = TestTexture::Random(3);
    struct Case {
        const char* name;
        float zFirst, zSecond;
    };
    const Case cases[] = {{"same depth", 5.f, 5.f}, {"second nearer", 5.f, 4.f}, {"first nearer", 4.f, 5.f}};
    const Float3 nFirst{0.3f, -0.5f, -0.8f}, nSecond{-0.6f, 0.2f, -0.7f};
    for (const Case& c : cases) {
        for (bool textured : {false, true}) {
            const PerPixelCorner a[3] = {Corner(1, 1, c.zFirst, nFirst, 10.f, 20.f), Corner(14, 2, c.zFirst, nFirst, 300.f, 40.f),
                                     Corner(3, 11, c.zFirst, nFirst, 50.f, 400.f)};
            const PerPixelCorner b[3] = {Corner(1, 1, c.zSecond, nSecond, 200.f, 2.f), Corner(14, 2, c.zSecond, nSecond, 30.f, 90.f),
                                     Corner(3, 11, c.zSecond, nSecond, 500.f, 100.f)};
            SmallView one(16, 12), two(16, 12);
            const ClipRect rect = one.Whole();
            for (const PerPixelCorner* tri : {a, b}) {
                if (textured)
                    FillPhongTextured(tri[0], tri[1], tri[2], rect, texture.data(), lights.perPixel, one.Target());
                else
                    FillPhong(tri[0], tri[1], tri[2], rect, kSurface, lights.perPixel, one.Target());
            }
            const size_t N = two.frame.size();
            std::vector<float> u(N), v(N);
            float* d = two.depth.data();
            const PhongSamples samples{d + N, d + 2 * N, d + 3 * N, textured ? u.data() : nullptr,
                                       textured ? v.data() : nullptr};
            SampleBox box = EmptySampleBox(rect);
            for (const PerPixelCorner* tri : {a, b})
                SamplePhongTriangle(tri[0], tri[1], tri[2], rect, two.Target(), samples, box);
            if (textured)
                ShadePhongTexturedSamples(box, rect, kClear, texture.data(), lights.perPixel, two.Target(), samples);
            else
                ShadePhongSamples(box, rect, kClear, kSurface, lights.perPixel, two.Target(), samples);
            EXPECT_EQ(one.frame, two.frame) << c.name << (textured ? ", textured" : "");
            EXPECT_EQ(0, std::memcmp(one.depth.data(), two.depth.data(), N * sizeof(float))) << c.name;
        }
    }
}

} // namespace
