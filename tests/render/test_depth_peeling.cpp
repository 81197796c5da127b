// Model 20: layer counts, lists, ranks, weights, the pool and its failure.
#include "materials/textures.h"
#include "render/depth_peeling.h"
#include "render/frame_records.h"
#include "render/view_corners.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kBackground = 0x00000000;

// Light 0 into the screen with the given halved ambient and specular in
// blue, green and red; lights 1 and 2 dark. The texture is white, so a
// fragment adds round(L x 255 x (10 - rank) / 10) >> 8.
void SetPeelLights(Program& p, float ambient, float specular)
{
    for (LightVector& v : p.lights.LightVectors)
        v = LightVector{};
    p.lights.LightVectors[0].direction[2] = -1.f;
    for (int c = 0; c < 3; ++c) {
        p.lights.LightVectors[0].halfAmbient[c] = ambient;
        p.lights.LightVectors[0].specular[c] = specular;
    }
    FillWhite(p.materials);
}

// One flat triangle per depth over rows 1 .. 69 of the view, corners given
// straight in view space, normals towards the viewer.
void SetStack(Program& p, const std::vector<float>& depths, int x0 = 1)
{
    std::vector<Float3> v;
    std::vector<Face> f;
    for (float z : depths) {
        const int i = int(v.size());
        v.push_back({float(x0), 1.f, z});
        v.push_back({float(x0 + 70), 1.f, z});
        v.push_back({float(x0), 70.f, z});
        f.push_back({i, i + 1, i + 2});
    }
    SetTestMesh(p, v, f, false);
    for (int i = 0; i < p.mesh.VertexCount; ++i) {
        p.mesh.ViewPositions[i] = v[size_t(i)];
        p.mesh.ViewVertexNormals[i] = {0.f, 0.f, -1.f};
        p.mesh.TexCoords[i] = {0, 0};
    }
}

std::vector<uint32_t> DrawPeelFrame(Program& p)
{
    const long n = long(p.screen.W) * p.screen.H;
    std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + n, kBackground);
    const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, 20};
    ComputeVertexCorners(in, 0, p.mesh.VertexCount);
    DrawDepthPeeling(in, p.workers, p.layerPool, *p.platform, p.renderConfig);
    return std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + n);
}

const float* ListAt(const Program& p, int x, int y)
{
    return p.layerPool.slots + p.screen.PhongDepth[y * p.screen.W + x];
}

TEST(Peel, FragmentsAreWeightedByTheirRank)
{
    struct Case {
        const char* what;
        float ambient, specular;
        std::vector<float> depths;
        int expected;       // each of blue, green, red at a covered pixel
    };
    std::vector<float> twelve;
    for (int i : {7, 2, 11, 5, 0, 9, 3, 10, 1, 6, 8, 4})
        twelve.push_back(2.f * float(i));
    const Case cases[] = {
        // 60 x 255 x 1.0 >> 8 = 59 (with its highlight), 40 x 255 x 0.9 -> 35, x 0.8 -> 31.
        {"ranks 0, 1, 2", 40.f, 20.f, {5.f, -2.f, 9.f}, 59 + 35 + 31},
        {"in another order", 40.f, 20.f, {9.f, 5.f, -2.f}, 59 + 35 + 31},
        {"a white texel at L = 255 adds 254", 255.f, 0.f, {5.f}, 254},
        {"two of them saturate", 255.f, 0.f, {5.f, 5.5f}, 255},
        // Both take rank 0 (100 x 255 >> 8 = 99 twice), not 0 and 1 (99 + 89).
        {"within 1.1 of each other: one rank", 100.f, 0.f, {5.f, 5.5f}, 99 + 99},
        // 16 x 255 = 4080 times 1.0, 0.9 .. 0.1; ranks 10 and 11 are not drawn.
        {"twelve layers, ten drawn", 16.f, 0.f, twelve, 15 + 14 + 12 + 11 + 9 + 7 + 6 + 4 + 3 + 1},
    };
    auto t = MakeTestProgram();
    Program& p = **t;
    for (const Case& c : cases) {
        SetPeelLights(p, c.ambient, c.specular);
        SetStack(p, c.depths);
        const std::vector<uint32_t> frame = DrawPeelFrame(p);
        const uint32_t pixel = frame[size_t(4 * p.screen.W + 4)];
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(c.expected, Channel(pixel, ch)) << c.what;
        EXPECT_EQ(0, Channel(pixel, 3)) << c.what;
        EXPECT_EQ(kBackground, frame[size_t(75 * p.screen.W + 75)]) << c.what << ": uncovered pixel";
        EXPECT_EQ(kBackground, frame[4]) << c.what << ": row 0";
        EXPECT_TRUE(t->script.errors.empty());
    }
}

TEST(Peel, ListsHoldTheDepthsInAscendingOrderBackToBack)
{
    const float orders[][3] = {{5, -2, 9}, {5, 9, -2}, {-2, 5, 9}, {-2, 9, 5}, {9, 5, -2}, {9, -2, 5}};
    auto t = MakeTestProgram();
    Program& p = **t;
    for (const auto& order : orders) {
        SetPeelLights(p, 10.f, 0.f);
        SetStack(p, {order[0], order[1], order[2]});
        DrawPeelFrame(p);
        const float* list = ListAt(p, 4, 4);
        EXPECT_EQ(-2.f, list[0]);
        EXPECT_EQ(5.f, list[1]);
        EXPECT_EQ(9.f, list[2]);
        // Starts are pool indices in pixel order (read only where the count
        // is not 0).
        uint32_t running = 0;
        for (int i = 0; i < p.screen.W * p.screen.H; ++i) {
            const int m = p.screen.PeelBuffer[i];
            if (m)
                ASSERT_EQ(running, p.screen.PhongDepth[i]) << "pixel " << i;
            running += uint32_t(m);
        }
        EXPECT_LE(running, p.layerPool.capacity);
    }
}

// The workers count the pixels of their own rects: the counts are those of
// one count over the whole view, saturation included (300 faces over the
// quarters' corner), whole quarters or split into bands of rows.
TEST(Peel, CountsByRectsEqualOneCountOverTheWholeView)
{
    auto t = MakeTestProgram(560, 220);
    Program& p = **t;
    const int W = p.screen.W, H = p.screen.H;
    SetPeelLights(p, 10.f, 0.f);
    for (int object = 0; object < 2; ++object) {
        if (object == 0)
            SetTorusInView(p, 24, 12, 0.9f);
        else
            SetStack(p, std::vector<float>(300, 3.f), W / 2 - 30);
        std::vector<uint8_t> reference(size_t(W) * H, 0);
        const Mesh& m = p.mesh;
        for (int32_t f = 0; f < m.FaceCount; ++f)
            CountLayersTriangle(MakeScreenVertex(m.ViewPositions[m.Faces[f].i0]),
                                MakeScreenVertex(m.ViewPositions[m.Faces[f].i1]),
                                MakeScreenVertex(m.ViewPositions[m.Faces[f].i2]), reference.data(), W, H);
        const int deepest = *std::max_element(reference.begin(), reference.end());
        if (object == 1)
            ASSERT_EQ(255, deepest);
        else
            ASSERT_GT(deepest, 2);
        for (int splits : {1, 3}) {
            p.renderConfig.quarterRowSplits = splits;
            std::fill(p.screen.PeelBuffer, p.screen.PeelBuffer + reference.size(), 7);
            DrawPeelFrame(p);
            EXPECT_TRUE(std::equal(reference.begin(), reference.end(), p.screen.PeelBuffer))
                << "object " << object << ", " << splits << " bands per quarter";
        }
    }
}

TEST(Peel, NothingCoveredNeedsNoPoolAndReportsNothing)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetPeelLights(p, 100.f, 0.f);
    SetStack(p, {1.f, 2.f}, -200);
    const long before = t->script.reservationsMade;
    const std::vector<uint32_t> frame = DrawPeelFrame(p);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t px) { return px == kBackground; }));
    EXPECT_EQ(before, t->script.reservationsMade);
    EXPECT_EQ(nullptr, p.layerPool.slots);
    EXPECT_TRUE(t->script.errors.empty());
}

TEST(Peel, AFailedPoolShowsMemoryFailOnceAndAddsNothing)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetPeelLights(p, 100.f, 0.f);
    SetStack(p, {1.f, 2.f, 3.f});
    t->script.failReservationNumber = t->script.reservationsMade;
    const std::vector<uint32_t> failed = DrawPeelFrame(p);
    EXPECT_TRUE(std::all_of(failed.begin(), failed.end(), [](uint32_t px) { return px == kBackground; }));
    ASSERT_EQ(1u, t->script.errors.size());
    EXPECT_EQ("Memory fail.", t->script.errors[0]);
    EXPECT_EQ(MessageOwner::None, t->script.errorOwners[0]);
    EXPECT_EQ(nullptr, p.layerPool.slots);
    // The next frame gets its pool and draws.
    const std::vector<uint32_t> next = DrawPeelFrame(p);
    EXPECT_EQ(1u, t->script.errors.size());
    EXPECT_NE(kBackground, next[size_t(4 * p.screen.W + 4)]);
}

TEST(Peel, ThePoolIsKeptWhileBigEnoughAndThePictureDoesNotDependOnIt)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetPeelLights(p, 30.f, 10.f);
    SetStack(p, {4.f, 1.f, 8.f});
    const std::vector<uint32_t> first = DrawPeelFrame(p);
    const long held = t->script.blocksOutstanding;
    auto reservationsBy = [&](auto&& draw) {
        const long before = t->script.reservationsMade;
        draw();
        return t->script.reservationsMade - before;
    };
    // Stale depths from the last frame must not leak into this one.
    std::fill(p.layerPool.slots, p.layerPool.slots + p.layerPool.capacity, -1000.f);
    EXPECT_EQ(0, reservationsBy([&] { EXPECT_EQ(first, DrawPeelFrame(p)); }));
    // More layers than the pool holds: a new, larger pool replaces the old one.
    SetStack(p, std::vector<float>(40, 3.f));
    const long meshBlocks = t->script.blocksOutstanding - held;
    EXPECT_EQ(1, reservationsBy([&] { DrawPeelFrame(p); }));
    EXPECT_EQ(held + meshBlocks, t->script.blocksOutstanding);
    SetStack(p, {4.f, 1.f, 8.f});
    EXPECT_EQ(0, reservationsBy([&] { EXPECT_EQ(first, DrawPeelFrame(p)); }));
}

// The torus drawn by the peel tasks, with each quarter's rows split into
// 1, 2 or 4 parts, is one picture, and the four-pixel shading equals the
// scalar rule.
TEST(PeelThreaded, RowSplitsAndTheScalarRuleGiveTheSamePicture)
{
    auto t = MakeTestProgram(560, 220);
    Program& p = **t;
    SetTorusInView(p, 24, 12, 1.1f);
    p.renderConfig.quarterRowSplits = 1;
    const std::vector<uint32_t> reference = DrawPeelFrame(p);
    size_t drawn = 0;
    for (uint32_t px : reference)
        drawn += px != kBackground;
    ASSERT_GT(drawn, reference.size() / 5);
    for (int splits : {2, 4}) {
        p.renderConfig.quarterRowSplits = splits;
        EXPECT_EQ(reference, DrawPeelFrame(p)) << splits << " row parts per quarter";
    }
    // The lists of the last frame are still in the pool: shade them again pixel by pixel.
    const int W = p.screen.W, H = p.screen.H;
    std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + long(W) * H, kBackground);
    const PerPixelLights lights = PreparePerPixelLights(p.lights.LightVectors);
    const LayerTarget target{p.screen.PeelBuffer, p.screen.PhongDepth, p.layerPool.slots, p.screen.FrameBuffer, W, H};
    for (int k = 0; k < 4; ++k) {
        const ClipRect rect = ClipRectFor(k, 4, W, H);
        for (int f = 0; f < p.mesh.FaceCount; ++f) {
            const Face face = p.mesh.Faces[f];
            auto corner = [&](int32_t i) {
                const Float3 q = p.mesh.ViewPositions[i], n = p.mesh.ViewVertexNormals[i];
                const TexCoord tc = p.mesh.TexCoords[i];
                return PerPixelCorner{MakeScreenVertex(q), MakeF32x4(n.x, n.y, n.z, 0.f),
                                  MakeF32x4(q.z, float(uint16_t(tc.u)), float(uint16_t(tc.v)), 0.f)};
            };
            ShadeLayersTriangleScalar(corner(face.i0), corner(face.i1), corner(face.i2), rect, p.materials.Texture,
                                      lights, target);
        }
    }
    EXPECT_EQ(reference, std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + long(W) * H));
}

} // namespace

namespace {

// The four-pixel shading against the scalar rule on hand-made lists: counts
// from 0 to 14 (past the four slots searched at once and past the ten
// drawn), list entries close to the fragments' depths so that every rank and
// near tie occurs, a pixel with a count but no list, and rows ending at the
// view's right edge. The pool has only the required pad after its last
// list, and none when the reads are bounded by the half rows.
TEST(Peel, TheFourPixelShadingFollowsTheRuleOnAnyLists)
{
    constexpr int W = 20, H = 9;
    std::mt19937 rng(23);
    const StartupLights lights;
    const TestTexture texture = TestTexture::Random(7);
    const int countChoices[] = {0, 1, 2, 3, 4, 4, 5, 7, 9, 10, 11, 14};
    for (int trial = 0; trial < 60; ++trial) {
        // Depth plane of the fragments: z = a + b x + c y.
        std::uniform_real_distribution<float> coef(-1.5f, 1.5f), offset(-6.f, 6.f), jitter(-1.3f, 1.3f);
        const float a = 10.f * coef(rng), b = coef(rng), c = coef(rng);
        std::vector<uint8_t> counts(size_t(W) * H);
        std::vector<uint32_t> starts(size_t(W) * H);
        std::vector<float> pool;
        std::vector<uint32_t> halfRows;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (x == 0 || x == W / 2)
                    halfRows.push_back(uint32_t(pool.size()));
                const size_t i = size_t(y) * W + x;
                counts[i] = uint8_t(countChoices[rng() % std::size(countChoices)]);
                starts[i] = counts[i] ? uint32_t(pool.size()) : kNoLayerList;
                std::vector<float> list;
                const float z = a + b * float(x) + c * float(y);
                for (int j = 0; j < counts[i]; ++j)
                    list.push_back(rng() % 3 == 0 ? z + jitter(rng) : z + offset(rng));
                std::sort(list.begin(), list.end());
                pool.insert(pool.end(), list.begin(), list.end());
            }
        starts[size_t(4) * W + 7] = kNoLayerList;      // a count without a list is skipped
        // Where each half row's lists begin, for the bounded reads; their
        // pool ends with the last list, without the pad, so that a read past
        // it is out of bounds.
        halfRows.push_back(uint32_t(pool.size()));
        const size_t listed = pool.size();
        std::unique_ptr<float[]> unpadded(new float[listed ? listed : 1]);
        std::copy(pool.begin(), pool.end(), unpadded.get());
        pool.resize(pool.size() + kLayerReadPad, 0.f);
        auto corner = [&](int x, int y) {
            const Float3 n{coef(rng), coef(rng), -1.f};
            return PerPixelCorner{ScreenVertex{int16_t(x), int16_t(y)}, MakeF32x4(n.x, n.y, n.z, 0.f),
                              MakeF32x4(a + b * float(x) + c * float(y), float(rng() % 512), float(rng() % 512), 0.f)};
        };
        std::uniform_int_distribution<int> px(-6, W + 6), py(-2, H + 2);
        const PerPixelCorner v0 = corner(px(rng), py(rng)), v1 = corner(px(rng), py(rng)), v2 = corner(px(rng), py(rng));
        const ClipRect rects[] = {{0, H, 0, W}, {0, H / 2, 0, W / 2}, {H / 2, H, W / 2, W}, {2, 7, 3, 17}};
        for (const ClipRect& rect : rects) {
            std::vector<uint32_t> fast(size_t(W) * H), slow(size_t(W) * H);
            for (size_t i = 0; i < fast.size(); ++i)
                fast[i] = slow[i] = uint32_t(rng()) & 0x00FFFFFF;
            const LayerTarget ft{counts.data(), starts.data(), pool.data(), fast.data(), W, H};
            const LayerTarget st{counts.data(), starts.data(), pool.data(), slow.data(), W, H};
            ShadeLayersTriangle(v0, v1, v2, rect, texture.texels.data(), lights.perPixel, ft);
            ShadeLayersTriangleScalar(v0, v1, v2, rect, texture.texels.data(), lights.perPixel, st);
            for (size_t i = 0; i < fast.size(); ++i)
                ASSERT_EQ(Hex(slow[i]), Hex(fast[i]))
                    << "trial " << trial << ", pixel " << i % W << "," << i / W << " count " << int(counts[i])
                    << ", rect x " << rect.xstart << ".." << rect.xend << " y " << rect.ystart << ".." << rect.yend;
        }
        // The workers' rects, each holding whole half rows, with the reads
        // kept inside them.
        for (int k = 0; k < 8; ++k) {
            const ClipRect rect = ClipRectFor(k, 8, W, H);
            std::vector<uint32_t> fast(size_t(W) * H), slow(size_t(W) * H);
            for (size_t i = 0; i < fast.size(); ++i)
                fast[i] = slow[i] = uint32_t(rng()) & 0x00FFFFFF;
            const LayerTarget ft{counts.data(), starts.data(), unpadded.get(), fast.data(), W, H, halfRows.data()};
            const LayerTarget st{counts.data(), starts.data(), pool.data(), slow.data(), W, H};
            ShadeLayersTriangle(v0, v1, v2, rect, texture.texels.data(), lights.perPixel, ft);
            ShadeLayersTriangleScalar(v0, v1, v2, rect, texture.texels.data(), lights.perPixel, st);
            for (size_t i = 0; i < fast.size(); ++i)
                ASSERT_EQ(Hex(slow[i]), Hex(fast[i])) << "trial " << trial << ", pixel " << i % W << "," << i / W
                                                      << " count " << int(counts[i]) << ", bounded rect " << k;
        }
    }
}

} // namespace

namespace {

// The pixels and depths the shading walk visits, as WalkPerPixelTriangle and
// SetUpPerPixelSpan give them: the counting and insertion walks must find the
// same ones, bit for bit.
template <typename PixelFn>
void ShadingWalkPixels(const PerPixelCorner& a, const PerPixelCorner& b, const PerPixelCorner& c, ClipRect rect, int H,
                       PixelFn&& pixel)
{
    WalkPerPixelTriangle(a, b, c, rect, [&](const PerPixelSpan& s) {
        PerPixelSpanWalk w;
        if (!LayerRowIsDrawn(s.y, H) || !SetUpPerPixelSpan(s, rect, w))
            return;
        float z = Lane0(w.zuv);
        const float dz = Lane0(w.dzuv);
        for (int x = w.x1; x < w.x2; ++x, z += dz)
            pixel(s.y, x, z);
    });
}

// Random triangles, some far outside the view, some tall and thin, some
// flat in a row, with depths close enough to tie: counts and the sorted
// lists of the first ten slots against those built from the shading walk.
TEST(Peel, CountingAndInsertionVisitTheShadingWalksPixelsAndDepths)
{
    constexpr int W = 37, H = 23;
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> px(-20, W + 20), py(-12, H + 12), far(-30000, 30000);
    std::uniform_real_distribution<float> depth(-40.f, 40.f), slope(-3.f, 3.f);
    const ClipRect rects[] = {{0, H, 0, W}, ClipRectFor(1, 4, W, H), ClipRectFor(2, 4, W, H), {3, 17, 5, 29}};
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<LayerCorner> corners;
        for (int f = 0; f < 30; ++f) {
            const float z0 = depth(rng), dzx = slope(rng), dzy = slope(rng);
            for (int i = 0; i < 3; ++i) {
                ScreenVertex p{int16_t(px(rng)), int16_t(py(rng))};
                if (rng() % 17 == 0)
                    p.x = int16_t(far(rng));
                if (rng() % 13 == 0)
                    p.y = int16_t(far(rng));
                if (i == 2 && rng() % 5 == 0)
                    p.y = corners.back().p.y;
                corners.push_back({p, z0 + dzx * float(p.x) + dzy * float(p.y)});
            }
        }
        const int faces = int(corners.size() / 3);
        auto perPixel = [](const LayerCorner& c) { return PerPixelCorner{c.p, ZeroF(), MakeF32x4(c.z, 0.f, 0.f, 0.f)}; };
        for (const ClipRect& rect : rects) {
            std::vector<uint8_t> counts(size_t(W) * H, 0), expectedCounts(size_t(W) * H, 0);
            std::vector<std::vector<float>> expected(size_t(W) * H);
            for (int f = 0; f < faces; ++f) {
                const LayerCorner* c = &corners[size_t(3 * f)];
                CountLayersTriangleIn(c[0].p, c[1].p, c[2].p, rect, counts.data(), W, H);
                ShadingWalkPixels(perPixel(c[0]), perPixel(c[1]), perPixel(c[2]), rect, H, [&](int y, int x, float z) {
                    ++expectedCounts[size_t(y) * W + x];
                    expected[size_t(y) * W + x].push_back(z);
                });
            }
            ASSERT_EQ(expectedCounts, counts) << "trial " << trial;
            std::vector<uint32_t> starts(counts.size(), kNoLayerList);
            std::vector<float> pool;
            for (size_t i = 0; i < counts.size(); ++i)
                if (counts[i]) {
                    starts[i] = uint32_t(pool.size());
                    pool.resize(pool.size() + counts[i], kEmptyLayerSlot);
                }
            pool.resize(pool.size() + kLayerReadPad, kEmptyLayerSlot);
            const LayerTarget target{counts.data(), starts.data(), pool.data(), nullptr, W, H};
            for (int f = 0; f < faces; ++f)
                InsertLayerTriangle(corners[size_t(3 * f)], corners[size_t(3 * f + 1)], corners[size_t(3 * f + 2)],
                                    rect, target);
            for (size_t i = 0; i < counts.size(); ++i) {
                std::vector<float>& list = expected[i];
                std::stable_sort(list.begin(), list.end());
                for (size_t j = 0; j < list.size() && j < size_t(kMaxDrawnLayers); ++j)
                    ASSERT_EQ(Hex(std::bit_cast<uint32_t>(list[j])), Hex(std::bit_cast<uint32_t>(pool[starts[i] + j])))
                        << "trial " << trial << ", pixel " << i % W << "," << i / W << " slot " << j;
            }
        }
    }
}

} // namespace
