// Every thread count draws the pictures of the fixed counts (two bands for
// models 0 to 13 and 21, four quarters for 15 to 20): every model, with the settings
// that change what a frame draws (motion blur, textures, random lights,
// overlays, edit markers, the pipe editor), on objects whose faces cross the
// region boundaries, on a view whose height every count divides and one whose
// height hardly any does.
#include "render/face_bins.h"
#include "render/file_colours.h"
#include "scene/camera.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "render/span_lanes.h"
#include "render/thread_choice.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

void SetState(Program& p, Row row, uint8_t state) { RowOf(p.panel.buttons, row).state = state; }

// A row set to a state and its command run, as a key press that lands there.
void Press(Program& p, Row row, uint8_t state)
{
    SetState(p, row, state);
    RunCommand(p, int(row));
}

std::vector<uint32_t> Picture(const Program& p)
{
    return std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + size_t(p.screen.W) * p.screen.H);
}

std::vector<uint32_t> Picks(const Program& p)
{
    return std::vector<uint32_t>(p.screen.PickBuffer, p.screen.PickBuffer + size_t(p.screen.W) * p.screen.H);
}

constexpr double kPi = 3.14159265358979323846;

// A tilted ring: many small faces, every region boundary crossed.
void SetRing(Program& p)
{
    constexpr int nu = 30, nv = 12;
    std::vector<Float3> v;
    std::vector<Face> f;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double a = 2 * kPi * i / nu, b = 2 * kPi * j / nv;
            const double r = 1.0 + 0.4 * std::cos(b);
            v.push_back({float(r * std::cos(a)), float(0.4 * std::sin(b) + 0.3 * r * std::cos(a)), float(r * std::sin(a))});
        }
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const int a = i * nv + j, b = ((i + 1) % nu) * nv + j;
            const int c = i * nv + (j + 1) % nv, d = ((i + 1) % nu) * nv + (j + 1) % nv;
            f.push_back({a, b, c});
            f.push_back({b, d, c});
        }
    SetTestMesh(p, v, f);
}

// Large random faces reaching past the view's edges, overlapping in depth,
// some of zero area, and a face drawn twice with opposite turns, whose
// corners get the vertex normal (0, 0, 0).
void SetShards(Program& p)
{
    std::mt19937 random(12);
    std::uniform_real_distribution<float> coordinate(-1.4f, 1.4f);
    std::vector<Float3> v;
    std::vector<Face> f;
    for (int k = 0; k < 60; ++k) {
        const int base = int(v.size());
        for (int c = 0; c < 3; ++c)
            v.push_back({coordinate(random), coordinate(random), coordinate(random)});
        f.push_back({base, base + 1, base + 2});
    }
    const int flat = int(v.size());
    v.push_back({-0.5f, -0.5f, 0.f});
    v.push_back({0.5f, -0.5f, 0.f});
    v.push_back({1.5f, -0.5f, 0.f});   // on the line of the other two
    f.push_back({flat, flat + 1, flat + 2});
    const int twin = int(v.size());
    v.push_back({-0.6f, 0.7f, 0.1f});
    v.push_back({0.6f, 0.9f, -0.2f});
    v.push_back({0.1f, -0.8f, 0.3f});
    f.push_back({twin, twin + 1, twin + 2});
    f.push_back({twin, twin + 2, twin + 1});
    SetTestMesh(p, v, f);
}

// The ring in its own colours: a texture of 8 x 8 (wrapped, mipmapped),
// corner colours, a cut-out material on every third face.
void SetColouredRing(Program& p)
{
    SetRing(p);
    MeshLook& look = p.mesh.look;
    const int32_t F = p.mesh.FaceCount;
    auto texture = std::make_shared<LookTexture>();
    texture->width = texture->height = 8;
    for (int i = 0; i < 64; ++i)
        texture->texels.push_back({uint8_t(i * 4), uint8_t(255 - i * 3), uint8_t((i % 8) * 30), uint8_t(i % 3 ? 255 : 40)});
    look.textures = {texture};
    LookMaterial textured, cutOut;
    textured.texture = 0;
    textured.baseColour[1] = 0.8f;
    cutOut = textured;
    cutOut.alphaMode = AlphaMode::Mask;
    cutOut.wrapU = TextureWrap::MirroredRepeat;
    cutOut.wrapV = TextureWrap::ClampToEdge;
    look.materials = {textured, cutOut};
    for (int32_t f = 0; f < F; ++f) {
        look.faceMaterials.push_back(uint16_t(f % 3 == 0));
        for (int c = 0; c < 3; ++c) {
            look.cornerUvs.push_back({float(f % 7) * 0.4f - float(c) * 0.3f, float(f % 5) * 0.5f + float(c) * 0.2f});
            look.cornerColours.push_back({uint8_t(255 - c * 60), uint8_t(128 + c * 40), uint8_t(f % 256), 255});
        }
    }
    look.source = ObjectSource::Gltf;
}

using Setup = void (*)(Program&);

struct Scenario {
    const char* name;
    Setup apply;
};

const Scenario kScenarios[] = {
    {"plain", [](Program&) {}},
    {"motion blur, xor texture, random lights",
     [](Program& p) {
         SetState(p, Row::MotionBlur, State::On);
         Press(p, Row::Texture, State::TextureXor);
         Press(p, Row::RandomLight, 1);
     }},
    {"face normals, texture area, white texture, sphere mapping",
     [](Program& p) {
         SetState(p, Row::DrawNormals, State::NormalsFace);
         SetState(p, Row::SetTexArea, State::On);
         Press(p, Row::Texture, State::TextureWhite);
         Press(p, Row::TexMapping, State::MapSphere);
     }},
    {"teapot with its control net and vertex normals",
     [](Program& p) {
         Press(p, Row::BezierSurface, State::BezierTeapot);
         SetState(p, Row::BezierEdit, State::On);
         SetState(p, Row::DrawNormals, State::NormalsVertex);
     }},
    {"face edit markers, motion blur",
     [](Program& p) {
         SetState(p, Row::MotionBlur, State::On);
         Press(p, Row::EditMesh, State::EditFace);
     }},
    {"edge edit markers", [](Program& p) { Press(p, Row::EditMesh, State::EditEdge); }},
    {"pipe editor", [](Program& p) { Press(p, Row::LongPipe, State::PipeEdit); }},
    {"perspective camera",
     [](Program& p) {
         CameraRequest r;
         r.orbit = r.haveFov = true;
         r.azimuthDeg = 25;
         r.elevationDeg = 35;
         r.fovDeg = 70;
         CameraFrame frame;
         frame.width = p.screen.W;
         frame.height = p.screen.H;
         frame.zoom = p.view.ZoomScale;
         const char* error = nullptr;
         ASSERT_TRUE(ResolveCamera(r, frame, p.view.camera, error)) << error;
         p.view.haveCamera = true;
     }},
};

struct Object {
    const char* name;
    Setup set;
};

const Object kObjects[] = {{"ring", SetRing}, {"shards", SetShards}, {"ring in its own colours", SetColouredRing}};

// Screens whose views are 160 x 160 (split evenly by 1, 2, 5, 8 and 16 rows)
// and 120 x 98 (49-row halves, which no count above 1 divides).
struct Screen {
    int width, height;
};
const Screen kScreens[] = {{560, 260}, {520, 198}};

// The programs compared with the fixed counts: one per count, its faces
// binned from the first face on; at the last count one walking every face in
// every region, ones whose quarter models draw in tiles of one row and of
// seven rows (tiles of a row or two put every face into several tiles and
// leave many empty), ones drawing model 0's floor and faces in 7 bands and
// the other band models in 3 even bands (fewer than the threads), model 14's
// nodes in slices of 7, and one drawing model 0 and the other band models in
// as many bands as the bins hold (bands of a row or two, most faces in
// several; as many even bands as the fine bands they are formed from).
// Where the processor may draw eight pixels a group, the eight-wide spans at
// the fixed counts, at the first and at the last count too (the reference
// and the others draw four a group).
struct Variant {
    int threads;
    int32_t binFacesFrom = 0;
    int quarterTileRows = -1;       // -1: as the count sets it
    const char* what = "";
    int spanLanes = kFourLanes;
    int floorRegions = -1;          // -1: as the count sets it
    int evenBands = -1;             // -1: as the count sets it
    int32_t nodesPerSlice = -1;     // -1: the default
};

std::vector<Variant> VariantsOf(const std::vector<int>& counts)
{
    std::vector<Variant> variants;
    for (int n : counts)
        variants.push_back(Variant{n});
    variants.push_back(Variant{counts.back(), INT32_MAX, -1, ", no bins"});
    variants.push_back(Variant{counts.back(), 0, 1, ", tiles of 1 row"});
    variants.push_back(Variant{counts.back(), 0, 7, ", tiles of 7 rows"});
    variants.push_back(
        Variant{counts.back(), 0, -1, ", model 0 in 7 bands, 3 even bands, nodes in slices of 7", kFourLanes, 7, 3, 7});
    variants.push_back(Variant{counts.back(), 0, -1, ", 64 bands", kFourLanes, FaceBins::kMaxBands, FaceBins::kMaxBands});
    if (EightLaneSpansUsable()) {
        variants.push_back(Variant{kFixedThreadCounts, 0, -1, ", fixed counts, eight lanes", kEightLanes});
        variants.push_back(Variant{counts.front(), 0, -1, ", eight lanes", kEightLanes});
        if (counts.back() != counts.front())
            variants.push_back(Variant{counts.back(), 0, -1, ", eight lanes", kEightLanes});
    }
    return variants;
}

// Draws every model (twice with motion blur, the second frame turned and
// smeared over the first) on a reference with the fixed counts and on each
// variant's program, and compares pictures and the pick buffer.
void ExpectSamePictures(const std::vector<int>& counts, const Screen& screen, const Object& object,
                        const Scenario& scenario, int firstModel = 0, int lastModel = kFileColoursModel)
{
    const std::vector<Variant> variants = VariantsOf(counts);
    std::vector<std::unique_ptr<TestProgram>> programs;
    programs.push_back(MakeTestProgram(screen.width, screen.height, 7, kFixedThreadCounts));
    for (const Variant& v : variants) {
        programs.push_back(MakeTestProgram(screen.width, screen.height, 7, v.threads));
        (*programs.back())->renderConfig.binFacesFrom = v.binFacesFrom;
        if (v.quarterTileRows >= 0)
            (*programs.back())->renderConfig.quarterTileRows = v.quarterTileRows;
        (*programs.back())->renderConfig.spanLanes = v.spanLanes;
        if (v.floorRegions >= 0)
            (*programs.back())->renderConfig.floorRegions = v.floorRegions;
        if (v.evenBands >= 0)
            (*programs.back())->renderConfig.evenBands = v.evenBands;
        if (v.nodesPerSlice >= 0)
            (*programs.back())->renderConfig.nodesPerSlice = v.nodesPerSlice;
    }
    for (auto& t : programs) {
        object.set(**t);
        scenario.apply(**t);
    }
    for (int model = firstModel; model <= lastModel; ++model) {
        for (auto& t : programs) {
            (*t)->view.fileColours = model == kFileColoursModel;
            if (model != kFileColoursModel)
                SetState(**t, Row::DrawModel, uint8_t(model));
            (*t)->view.TurnY = uint32_t(model * 11);
            (*t)->view.TurnX = 30;
            // A second turn shows the smear over the first frame.
            const bool blur = ButtonState((*t)->panel.buttons, Row::MotionBlur) == State::On;
            for (int turn = 0; turn < (blur ? 2 : 1); ++turn)
                RunTurn(**t);
        }
        const std::vector<uint32_t> reference = Picture(**programs[0]);
        const std::vector<uint32_t> referencePicks = Picks(**programs[0]);
        ASSERT_TRUE(std::any_of(reference.begin(), reference.end(), [](uint32_t px) { return (px & 0xFFFFFF) != 0; }))
            << "model " << model << ": nothing drawn, so the comparison shows nothing";
        for (size_t i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "model " << model << ", " << variants[i].threads << " threads"
                                              << variants[i].what);
            ASSERT_EQ((*programs[i + 1])->workers.threadCount, PoolThreadsFor((*programs[i + 1])->renderConfig));
            ASSERT_TRUE(Picture(**programs[i + 1]) == reference);
            ASSERT_TRUE(Picks(**programs[i + 1]) == referencePicks);
        }
    }
}

} // namespace

TEST(ThreadChoice, ParsesCountsAndTheFixedCounts)
{
    struct Case {
        const char* text;
        bool ok;
        int threads;
    };
    const Case cases[] = {{"1", true, 1},       {"8", true, 8},         {"64", true, 64}, {"design", true, 0},
                          {"0", false, 0},      {"65", false, 0},       {"", false, 0},   {"-3", false, 0},
                          {"4x", false, 0},     {"99999999999", false, 0}, {"Design", false, 0}};
    for (const Case& c : cases) {
        int threads = -1;
        EXPECT_EQ(ParseThreadChoice(c.text, threads), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(threads, c.threads) << c.text;
        }
    }
    EXPECT_FALSE(ParseThreadChoice(nullptr, *std::make_unique<int>()));

    RenderConfig config;
    ApplyThreadChoice(config, 5);
    EXPECT_EQ(config.bandCount, 5);
    EXPECT_EQ(config.quarterRowSplits, 2);
    EXPECT_EQ(config.binnedRegions, 20);
    EXPECT_GT(config.quarterTileRows, 0);
    EXPECT_EQ(config.evenBands, 5);
    EXPECT_EQ(PoolThreadsFor(config), 4);
    ApplyThreadChoice(config, 40);
    EXPECT_EQ(config.binnedRegions, 64);      // as many as the bins hold
    ApplyThreadChoice(config, kFixedThreadCounts);
    EXPECT_EQ(config.bandCount, 2);
    EXPECT_EQ(config.quarterRowSplits, 1);
    EXPECT_EQ(config.binnedRegions, 0);
    EXPECT_EQ(config.quarterTileRows, 0);
    EXPECT_EQ(config.floorRegions, 0);
    EXPECT_EQ(config.evenBands, 0);
    EXPECT_EQ(PoolThreadsFor(config), 3);
}

// --simd's words, and eight lanes only where the processor's eight-lane
// approximations give the four-lane bits (the pictures' test is the table's
// eight-lane variants).
TEST(SpanLanes, EightOnlyWhereTheApproximationsAgree)
{
    struct Case {
        const char* text;
        bool ok;
        int choice;
    };
    const Case cases[] = {{"4", true, kFourLanes}, {"8", true, kEightLanes}, {"auto", true, kSpanLanesAuto},
                          {"16", false, 0},        {"", false, 0},          {"Auto", false, 0}, {"8 ", false, 0}};
    for (const Case& c : cases) {
        int choice = -1;
        EXPECT_EQ(ParseSpanLanesChoice(c.text, choice), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(choice, c.choice) << c.text;
        }
    }
    EXPECT_EQ(SpanLanesFor(kFourLanes), kFourLanes);
    if (!EightLaneSpansUsable()) {
        EXPECT_EQ(SpanLanesFor(kEightLanes), kFourLanes);
        EXPECT_EQ(SpanLanesFor(kSpanLanesAuto), kFourLanes);
        GTEST_SKIP() << "this processor has no AVX2, or its eight-lane approximate reciprocal or reciprocal square "
                        "root differs from the four-lane one: the spans stay four wide";
    }
    EXPECT_EQ(SpanLanesFor(kEightLanes), kEightLanes);
    EXPECT_EQ(SpanLanesFor(kSpanLanesAuto), kEightLanes);
}

// The engine measures the processor only for the models whose width
// changes: each model with an eight-lane form (15 to 20) must say so, or
// it silently draws four wide.
TEST(SpanLanes, EveryModelWithEightLaneSpansAsksForThem)
{
    for (int model = 0; model < kModelCount; ++model)
        EXPECT_EQ(DrawsWideSpans(model), model >= 15 && model <= 20) << "model " << model;
}

// The variable decides when set; empty means unset; a bad value is refused.
TEST(ThreadChoice, DefaultReadsTheVariableElseTheUsableCores)
{
    const char* saved = std::getenv(kThreadsVariable);
    const std::string kept = saved ? saved : "";
    int threads = -1;
    setenv(kThreadsVariable, "3", 1);
    ASSERT_TRUE(DefaultThreadChoice(threads));
    EXPECT_EQ(threads, 3);
    setenv(kThreadsVariable, "design", 1);
    ASSERT_TRUE(DefaultThreadChoice(threads));
    EXPECT_EQ(threads, kFixedThreadCounts);
    setenv(kThreadsVariable, "many", 1);
    EXPECT_FALSE(DefaultThreadChoice(threads));
    setenv(kThreadsVariable, "", 1);
    ASSERT_TRUE(DefaultThreadChoice(threads));
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, kMaxThreadChoice);
    if (saved)
        setenv(kThreadsVariable, kept.c_str(), 1);
    else
        unsetenv(kThreadsVariable);
}

// The whole table: every count and scenario, one test per screen and object.
class ThreadCounts : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ThreadCounts, EveryCountDrawsTheFixedCountsPictures)
{
    const Screen& screen = kScreens[std::get<0>(GetParam())];
    const Object& object = kObjects[std::get<1>(GetParam())];
    const std::vector<int> counts = {1, 2, 3, 5, 8, 16};
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(::testing::Message() << "view of " << screen.width << "x" << screen.height << ", " << object.name
                                          << ", " << scenario.name);
        ExpectSamePictures(counts, screen, object, scenario);
    }
}

INSTANTIATE_TEST_SUITE_P(ScreensAndObjects, ThreadCounts,
                         ::testing::Combine(::testing::Range(0, int(std::size(kScreens))),
                                            ::testing::Range(0, int(std::size(kObjects)))));

// Under ThreadSanitizer: eight threads on every model with motion blur and
// the overlays, so the workers' writes and the joins are checked.
TEST(ThreadCountsThreaded, EightThreadsDrawTheFixedCountsPictures)
{
    for (const Object& object : kObjects)
        for (int s : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << object.name << ", " << kScenarios[s].name);
            ExpectSamePictures({8}, kScreens[1], object, kScenarios[s]);
        }
}
