// quarvel-render's jobs: exact sizes, transparency, turntables, batches,
// reference checks, standard output and the JSON facts.
#include "platform/platform_scripted.h"
#include "render/screen_buffers.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <webp/demux.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef QUARVEL_RENDER_TOOL

namespace {

std::string TempPath(const std::string& name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "quarvel_jobs_" + test->name() + "_" + std::to_string(getpid()) + "_" + name;
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;      // 0xAARRGGBB
};

bool DecodePng(const std::string& bytes, Image& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return false;
    png.format = PNG_FORMAT_BGRA;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.assign(size_t(png.width) * png.height, 0);
    return png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

Image ReadPng(const std::string& path)
{
    Image image;
    EXPECT_TRUE(DecodePng(ReadWhole(path), image)) << path;
    return image;
}

bool WritePngFile(const std::string& path, const Image& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

// Differing pixels; the first one is reported.
size_t CountDifferences(const Image& a, const Image& b, const std::string& what)
{
    EXPECT_EQ(a.width, b.width) << what;
    EXPECT_EQ(a.height, b.height) << what;
    if (a.pixels.size() != b.pixels.size())
        return a.pixels.size() + b.pixels.size();
    size_t differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i] && differing++ == 0)
            ADD_FAILURE() << what << ": first difference at (" << i % size_t(a.width) << ", " << i / size_t(a.width)
                          << "): " << std::hex << a.pixels[i] << " vs " << b.pixels[i];
    return differing;
}

const std::string kRing = std::string(QUARVEL_SOURCE_DIR) + "/tests/golden/torus96.asc";
const std::string kTeapot = std::string(QUARVEL_SOURCE_DIR) + "/assets/teapot.3ds";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(RenderJobs, SizeGivesExactlyThePictureAskedForAndCropsTheCentre)
{
    struct Case {
        const char* size;
        int width, height;
    };
    const Case cases[] = {{"4x2", 4, 2},     {"5x3", 5, 3},       {"6x3", 6, 3},       {"7x9", 7, 9},
                          {"64x48", 64, 48}, {"257x255", 257, 255}, {"96", 96, 96},    {"8192x2", 8192, 2},
                          {"4x8192", 4, 8192}};
    const std::string png = TempPath("size.png");
    for (const Case& c : cases) {
        const ToolRun r = RunTool("--object " + Quote(kRing) + " --size " + c.size + " --out " + Quote(png));
        ASSERT_EQ(r.exitCode, 0) << c.size << ": " << r.err;
        const Image image = ReadPng(png);
        EXPECT_EQ(image.width, c.width) << c.size;
        EXPECT_EQ(image.height, c.height) << c.size;
    }
    // A width that is not a multiple of 4 is drawn wider and cropped about
    // the centre: 157 x 99 is the view of 160 x 100 less column 0, the last
    // two columns and the last row.
    const std::string wide = TempPath("wide.png");
    ASSERT_EQ(RunTool("--object " + Quote(kRing) + " --model 3 --turn 10,20,5 --size 157x99 --out " + Quote(png)).exitCode,
              0);
    ASSERT_EQ(RunTool("--object " + Quote(kRing) + " --model 3 --turn 10,20,5 --size 160x100 --out " + Quote(wide))
                  .exitCode,
              0);
    const Image cropped = ReadPng(png), view = ReadPng(wide);
    Image centre{157, 99, {}};
    for (int y = 0; y < 99; ++y)
        for (int x = 0; x < 157; ++x)
            centre.pixels.push_back(view.pixels[size_t(y) * 160 + size_t(x + 1)]);
    EXPECT_EQ(CountDifferences(cropped, centre, "157x99 against the centre of 160x100"), 0u);
    std::remove(png.c_str());
    std::remove(wide.c_str());
}

TEST(RenderJobs, UsageErrorsOfTheJobOptions)
{
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"x.asc --size 3x2", "--size"},
        {"x.asc --size 4x1", "--size"},
        {"x.asc --size 8193x4", "--size"},
        {"x.asc --size 4x8193", "--size"},
        {"x.asc --size 0", "--size"},
        {"x.asc --background 12345", "--background"},
        {"x.asc --background 12345g", "--background"},
        {"x.asc --turntable 0 --out a_{frame}.png", "--turntable"},
        {"x.asc --turntable 8 --out a.png", "{frame}"},
        {"x.asc --turntable 8", "needs --out"},
        {"x.asc --out a.apng", "--turntable"},
        {"x.asc --out a_{frame}.png", "--turntable"},
        {"x.asc --fps 30 --out a.png", "--turntable"},
        {"x.asc --turntable 8 --fps 0 --out a.webp", "--fps"},
        {"x.asc --turntable 8 --animated --out a.ppm", "--animated"},
        {"x.asc --webp-quality 80 --turntable 8 --out a.apng", ".webp"},
        {"x.asc y.asc --out a.png", "{name}"},
        {"x.asc --transparent --out a.ppm", "alpha"},
        {"x.asc --out - --info", "standard output"},
        {"x.asc y.asc --out -", "standard output"},
        {"x.asc --diff d.png", "--reference"},
        {"x.asc --tolerance 3", "--reference"},
        {"x.asc y.asc --reference r.png", "one object"},
        {"x.asc --json", "--info"},
        {"x.asc --format gif --out a", "--format"},
        {"x.asc --out picture.bmp", ".png, .ppm or .webp file"},
        {"--size 64x48", "--object"},
    };
    for (const Case& c : cases) {
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    const ToolRun help = RunTool("--help");
    for (const char* option : {"FILE...", "--size", "--fit", "--background", "--transparent", "--turntable", "--fps",
                               "--animated", "--webp-quality", "--format", "{name}", "{frame}", "--quiet",
                               "--reference", "--tolerance", "--diff", "--json"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// A Program started as the tool starts it for a picture of width x height.
struct InProcess {
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    std::unique_ptr<Program> program = std::make_unique<Program>();
    ~InProcess() { ShutdownProgram(*program); }
};

TEST(RenderJobs, TransparentIsAlphaZeroExactlyWhereTheDepthKeptItsClearValue)
{
    // A small object on a large view: three zoom-outs, 301 x 201 drawn as
    // 304 x 202 and cropped from column 1. Model 0's floor counts as drawn.
    for (const int model : {2, 0}) {
        const std::string png = TempPath("transparent.png");
        const ToolRun r = RunTool("--object " + Quote(kRing) + " --model " + std::to_string(model)
                                  + " --turn 30,40,0 --press 4,4,4 --size 301x201 --transparent --out " + Quote(png));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Image image = ReadPng(png);
        std::remove(png.c_str());
        ASSERT_EQ(image.width, 301);
        ASSERT_EQ(image.height, 201);

        InProcess run;
        Program& p = *run.program;
        ASSERT_TRUE(InitProgram(p, run.platform, 304 + 400, 202 + 100));
        ASSERT_EQ(LoadStartupObject(p, kRing.c_str()), StartupLoad::Loaded);
        PrepareMaterials(p);
        RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(model);
        p.view.TurnY = 30;
        p.view.TurnX = 40;
        for (int press = 0; press < 3; ++press) {
            AdvanceButton(p.panel, RowOf(p.panel.buttons, Row::ZoomOut));
            RunCommand(p, p.panel.PendingCommand);
            p.panel.PendingCommand = 0;
        }
        RunTurn(p);
        size_t wrong = 0, clear = 0;
        for (int y = 0; y < 201; ++y)
            for (int x = 0; x < 301; ++x) {
                const size_t i = size_t(y) * 304 + size_t(x + 1);
                const bool depthClear = p.screen.ZBuffer[i] == uint32_t(kDepthClearInt);
                const uint32_t px = image.pixels[size_t(y) * 301 + size_t(x)];
                const uint32_t expected = depthClear ? 0u : (0xFF000000u | (p.screen.FrameBuffer[i] & 0xFFFFFFu));
                clear += depthClear;
                if (px != expected && wrong++ == 0)
                    ADD_FAILURE() << "model " << model << " (" << x << ", " << y << "): " << std::hex << px << " vs "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0u) << "model " << model;
        if (model == 0)
            EXPECT_EQ(clear, 301u) << "the floor leaves row 0 and column 0, which the crop drops";
        else
            EXPECT_GT(clear, 301u * 201u / 2) << "the object should be small";
    }
}

// Every model, including those whose lines and points write no depth: a
// pixel the opaque picture shows in a colour is never transparent, and a
// transparent one is black there.
TEST(RenderJobs, TransparentKeepsEveryDrawnPixelOfEveryModel)
{
    const std::string opaque = TempPath("opaque.png"), clear = TempPath("clear.png");
    for (int model = 0; model <= 20; ++model) {
        const std::string args = "--object " + Quote(kTeapot) + " --model " + std::to_string(model)
                                 + " --size 48x36 --fit --turn 27,90,18 --out ";
        ASSERT_EQ(RunTool(args + Quote(opaque)).exitCode, 0) << model;
        ASSERT_EQ(RunTool(args + Quote(clear) + " --transparent").exitCode, 0) << model;
        const Image a = ReadPng(opaque), b = ReadPng(clear);
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        size_t lost = 0, transparent = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            const bool isClear = b.pixels[i] >> 24 == 0;
            transparent += isClear;
            lost += isClear ? a.pixels[i] != 0xFF000000u : b.pixels[i] != a.pixels[i];
        }
        EXPECT_EQ(lost, 0u) << "model " << model;
        EXPECT_GT(transparent, 0u) << "model " << model;
    }
    std::remove(opaque.c_str());
    std::remove(clear.c_str());
}

// Points no face uses, far away (as some real files carry): the object draws
// as it does without them, in the view as loaded and framed by --fit, and the
// tool says on stderr that it fitted the used vertices.
TEST(RenderJobs, FarPointsNoFaceUsesDrawTheSamePicture)
{
    std::vector<Float3> shape = CubePoints();
    for (Float3& v : shape)
        v = {v.x * 40 + 100, v.y * 25 - 700, v.z * 60 + 30};
    const std::vector<Face> faces = CubeFaces();
    auto save = [](const std::string& path, const std::vector<Float3>& points, const std::vector<Face>& f) {
        const std::vector<uint8_t> bytes = ThreeDsFile({{points, f}});
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::string clean = TempPath("clean.3ds"), stray = TempPath("stray.3ds");
    const std::string a = TempPath("a.png"), b = TempPath("b.png");
    save(clean, shape, faces);
    const std::vector<std::vector<Float3>> strays = {
        std::vector<Float3>(10, Float3{4.7e30f, 4.7e30f, -4.7e30f}),
        {{1e20f, 0, 0}},
        {{-1e38f, 3e38f, 0}, {3e38f, -1e38f, 1}, {0, 0, 0}},
    };
    for (const std::vector<Float3>& extra : strays) {
        std::vector<Float3> points = shape;
        points.insert(points.begin() + 3, extra.begin(), extra.end());     // unused, among the used ones
        std::vector<Face> shifted = faces;
        for (Face& f : shifted)
            for (int32_t* i : {&f.i0, &f.i1, &f.i2})
                *i += *i >= 3 ? int32_t(extra.size()) : 0;
        save(stray, points, shifted);
        for (const char* options : {"--model 3", "--model 9 --turn 40,20,0", "--model 0 --fit", "--model 14 --fit"}) {
            const std::string what = std::to_string(extra[0].x) + " " + options;
            const std::string args = std::string(" ") + options + " --size 64x48 --out ";
            const ToolRun plain = RunTool("--object " + Quote(clean) + args + Quote(a));
            const ToolRun far = RunTool("--object " + Quote(stray) + args + Quote(b));
            ASSERT_EQ(plain.exitCode, 0) << what << plain.err;
            ASSERT_EQ(far.exitCode, 0) << what << far.err;
            EXPECT_EQ(plain.err.find("fitted by the vertices its faces use"), std::string::npos) << plain.err;
            EXPECT_NE(far.err.find("fitted by the vertices its faces use"), std::string::npos) << far.err;
            const Image want = ReadPng(a);
            EXPECT_EQ(CountDifferences(want, ReadPng(b), what), 0u);
            EXPECT_NE(std::count(want.pixels.begin(), want.pixels.end(), 0xFF000000u), long(want.pixels.size()))
                << what << ": nothing drawn";
        }
    }
    for (const std::string& path : {clean, stray, a, b})
        std::remove(path.c_str());
}

TEST(RenderJobs, BackgroundColoursTheUndrawnPixelsOnly)
{
    const std::string plain = TempPath("plain.png"), coloured = TempPath("coloured.png");
    ASSERT_EQ(RunTool("--object " + Quote(kRing) + " --size 120x90 --fit --out " + Quote(plain)).exitCode, 0);
    ASSERT_EQ(
        RunTool("--object " + Quote(kRing) + " --size 120x90 --fit --background 1f2e3d --out " + Quote(coloured))
            .exitCode,
        0);
    const Image a = ReadPng(plain), b = ReadPng(coloured);
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    size_t background = 0, other = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] == b.pixels[i])
            continue;
        (a.pixels[i] == 0xFF000000u && b.pixels[i] == 0xFF1F2E3Du ? background : other)++;
    }
    EXPECT_GT(background, 0u);
    EXPECT_EQ(other, 0u);
    // --fit keeps the object whole: the border rows and columns stay background.
    for (int x = 0; x < 120; ++x) {
        EXPECT_EQ(b.pixels[size_t(x)], 0xFF1F2E3Du) << x;
        EXPECT_EQ(b.pixels[size_t(89) * 120 + size_t(x)], 0xFF1F2E3Du) << x;
    }
    std::remove(plain.c_str());
    std::remove(coloured.c_str());
}

// The frames of an animated WebP, decoded with libwebp's demuxer.
std::vector<Image> DecodeWebP(const std::string& bytes)
{
    std::vector<Image> frames;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return frames;
    options.color_mode = MODE_BGRA;
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder)
        return frames;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* buffer;
        int timestamp;
        if (!WebPAnimDecoderGetNext(decoder, &buffer, &timestamp))
            break;
        Image image{int(info.canvas_width), int(info.canvas_height), {}};
        image.pixels.resize(size_t(info.canvas_width) * info.canvas_height);
        std::memcpy(image.pixels.data(), buffer, image.pixels.size() * 4);
        frames.push_back(std::move(image));
    }
    WebPAnimDecoderDelete(decoder);
    return frames;
}

uint32_t BigEndian32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The frames of an animated PNG, decoded from its chunks here (libpng does
// not know APNG): CRCs checked, data inflated and unfiltered.
std::vector<Image> DecodeApng(const std::string& file, int& declaredFrames)
{
    std::vector<Image> frames;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    size_t at = 8;
    int width = 0, height = 0, channels = 0;
    std::string data;
    declaredFrames = -1;
    const auto finishFrame = [&]() {
        if (data.empty())
            return;
        const size_t stride = size_t(width) * size_t(channels);
        std::vector<unsigned char> raw((stride + 1) * size_t(height));
        uLongf size = uLongf(raw.size());
        EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())), Z_OK);
        EXPECT_EQ(size, raw.size());
        Image image{width, height, {}};
        std::vector<unsigned char> previous(stride, 0), row(stride);
        for (int y = 0; y < height; ++y) {
            const unsigned char* in = raw.data() + size_t(y) * (stride + 1);
            for (size_t i = 0; i < stride; ++i) {
                const int a = i >= size_t(channels) ? row[i - size_t(channels)] : 0, b = previous[i],
                          c = i >= size_t(channels) ? previous[i - size_t(channels)] : 0;
                int predictor = 0;
                switch (in[0]) {
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                    break;
                }
                }
                row[i] = uint8_t(in[1 + i] + predictor);
            }
            for (int x = 0; x < width; ++x) {
                const unsigned char* px = row.data() + size_t(x) * size_t(channels);
                const uint32_t alpha = channels == 4 ? px[3] : 0xFF;
                image.pixels.push_back(alpha << 24 | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
            }
            previous = row;
        }
        frames.push_back(std::move(image));
        data.clear();
    };
    while (at + 12 <= file.size()) {
        const uint32_t length = BigEndian32(bytes + at);
        if (at + 12 + length > file.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        const std::string type = file.substr(at + 4, 4);
        const unsigned char* body = bytes + at + 8;
        const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), bytes + at + 4, length + 4));
        EXPECT_EQ(crc, BigEndian32(body + length)) << type;
        if (type == "IHDR") {
            width = int(BigEndian32(body));
            height = int(BigEndian32(body + 4));
            channels = body[9] == 6 ? 4 : 3;
        } else if (type == "acTL") {
            declaredFrames = int(BigEndian32(body));
        } else if (type == "fcTL") {
            finishFrame();
        } else if (type == "IDAT") {
            data.append(reinterpret_cast<const char*>(body), length);
        } else if (type == "fdAT") {
            data.append(reinterpret_cast<const char*>(body + 4), length - 4);
        }
        at += 12 + length;
    }
    finishFrame();
    return frames;
}

TEST(RenderJobs, TurntableFrameKIsTheSinglePictureAtTurnRoundOf256KOverN)
{
    constexpr int kFrames = 7;       // 256 / 7 is not whole: the steps round
    const std::string base = "--object " + Quote(kTeapot) + " --size 70x50 --fit --turn 0,90,18 --frames 2 ";
    const std::string sequence = TempPath("spin_{frame}.png"), webp = TempPath("spin.webp"),
                      apng = TempPath("spin.png"), single = TempPath("single.png");
    ToolRun r = RunTool(base + "--turntable 7 --out " + Quote(sequence));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << "no progress line off a terminal: " << r.err;
    ASSERT_EQ(RunTool(base + "--turntable 7 --transparent --out " + Quote(webp)).exitCode, 0);
    ASSERT_EQ(RunTool(base + "--turntable 7 --transparent --animated --fps 12 --out " + Quote(apng)).exitCode, 0);
    const std::vector<Image> webpFrames = DecodeWebP(ReadWhole(webp));
    int declared = 0;
    const std::vector<Image> apngFrames = DecodeApng(ReadWhole(apng), declared);
    ASSERT_EQ(webpFrames.size(), size_t(kFrames));
    ASSERT_EQ(apngFrames.size(), size_t(kFrames));
    EXPECT_EQ(declared, kFrames);
    // Plain PNG readers show the first frame.
    EXPECT_EQ(CountDifferences(ReadPng(apng), apngFrames[0], "APNG default image"), 0u);
    for (int k = 0; k < kFrames; ++k) {
        const int turn = (256 * k + kFrames / 2) / kFrames;
        ASSERT_EQ(RunTool("--object " + Quote(kTeapot) + " --size 70x50 --fit --turn " + std::to_string(turn)
                          + ",90,18 --frames 2 --out " + Quote(single))
                      .exitCode,
                  0);
        const Image picture = ReadPng(single);
        const std::string frame = TempPath("spin_" + std::to_string(k) + ".png");
        EXPECT_EQ(CountDifferences(ReadPng(frame), picture, "PNG frame " + std::to_string(k)), 0u);
        std::remove(frame.c_str());
        // The animated frames are transparent where nothing was drawn.
        ASSERT_EQ(RunTool("--object " + Quote(kTeapot) + " --size 70x50 --fit --transparent --turn "
                          + std::to_string(turn) + ",90,18 --frames 2 --out " + Quote(single))
                      .exitCode,
                  0);
        const Image transparent = ReadPng(single);
        EXPECT_EQ(CountDifferences(webpFrames[size_t(k)], transparent, "WebP frame " + std::to_string(k)), 0u);
        EXPECT_EQ(CountDifferences(apngFrames[size_t(k)], transparent, "APNG frame " + std::to_string(k)), 0u);
    }
    for (const std::string& path : {webp, apng, single})
        std::remove(path.c_str());
}

TEST(RenderJobs, BatchWithABrokenFileInTheMiddleWritesTheOthersAndEndsWithOne)
{
    const std::string folder = TempPath("batch");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(folder)).c_str()), 0);
    const std::string broken = folder + "/broken.3ds", second = folder + "/second.asc", third = folder + "/third.3ds";
    std::ofstream(broken, std::ios::binary) << "MM\x10";
    std::ofstream(second, std::ios::binary) << ReadWhole(kRing);
    std::ofstream(third, std::ios::binary) << ReadWhole(kTeapot);
    const ToolRun r = RunTool("--size 48x40 --fit " + Quote(kTeapot) + " " + Quote(broken) + " "
                              + Quote(folder + "/missing.asc") + " " + Quote(second) + " --out "
                              + Quote(folder + "/{name}_thumb.png"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(broken + ": Not an 3d object file or read error."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(folder + "/missing.asc: Not an 3d object file or read error."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("teapot"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(folder + "/broken_thumb.png").good());
    // The objects of a batch share one program and its worker pool; each
    // must still draw what a run of its own draws, whatever came before it:
    // a larger or smaller object, a failed load, presses that change the
    // lights, the bumps or the mesh, the layers of model 20.
    struct Case {
        const char* options;
        int frames;                 // turntable pictures per object, 0 for one
    };
    const Case cases[] = {
        {"--size 48x40 --fit", 0},
        {"--size 41x29 --fit --transparent --model 20 --press 6,8", 0},
        {"--size 36x20 --model 19 --press 14,3 --turn 9,40,0", 0},
        {"--size 30x22 --fit --model 0 --turntable 3 --frames 2", 3},
    };
    const std::pair<std::string, std::string> drawn[] = {
        {kTeapot, "teapot"}, {second, "second"}, {third, "third"}};
    for (const Case& c : cases) {
        const std::string pattern = folder + (c.frames ? "/{name}_{frame}.png" : "/{name}.png");
        const ToolRun batch = RunTool(std::string(c.options) + " " + Quote(second) + " " + Quote(kTeapot) + " "
                                      + Quote(broken) + " " + Quote(third) + " --out " + Quote(pattern));
        EXPECT_EQ(batch.exitCode, 1) << c.options << ": " << batch.err;
        for (const auto& [input, name] : drawn) {
            const std::string single = folder + (c.frames ? "/single_{frame}.png" : "/single.png");
            ASSERT_EQ(RunTool(std::string(c.options) + " --object " + Quote(input) + " --out " + Quote(single))
                          .exitCode,
                      0);
            for (int k = 0; k < std::max(1, c.frames); ++k) {
                const std::string suffix = c.frames ? "_" + std::to_string(k) + ".png" : ".png";
                EXPECT_EQ(CountDifferences(ReadPng(folder + "/" + name + suffix), ReadPng(folder + "/single" + suffix),
                                           std::string(c.options) + " " + name + suffix),
                          0u);
            }
        }
    }
    EXPECT_EQ(std::system(("rm -rf " + Quote(folder)).c_str()), 0);
}

// A batch longer than the objects it loads ahead and the pictures it writes
// behind: imports (an OBJ through the import child), broken and missing
// files and a picture that cannot be written are met in input order, every
// message comes in that order, and every picture is the one a run of its
// own writes. The batch draws several objects at once, each renderer its
// own object, whatever the thread count; with one thread, one at a time.
// Two large objects (a megabyte, 80,000 faces) start first, being the largest
// files: their pictures and places stay the same.
TEST(RenderJobs, ABatchLoadingAheadAndWritingBehindKeepsTheOrderAndThePictures)
{
    const std::string folder = TempPath("ahead");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(folder)).c_str()), 0);
    const auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        return folder + "/" + name;
    };
    const std::string teapot = ReadWhole(kTeapot), ring = ReadWhole(kRing);
    const std::string tetra = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    struct Input {
        std::string path;
        const char* says;           // its message ("" when any), or null when drawn
        std::string name;           // its picture's
    };
    std::vector<Input> inputs;
    for (int i = 0; i < 14; ++i) {
        const std::string n = std::to_string(i);
        const char* unread = "Not an 3d object file or read error.";
        switch (i % 7) {
        case 0: inputs.push_back({put("pot" + n + ".3ds", teapot), nullptr, "pot" + n}); break;
        case 1: inputs.push_back({put("ring" + n + ".asc", ring), nullptr, "ring" + n}); break;
        case 2: inputs.push_back({put("tetra" + n + ".obj", tetra), nullptr, "tetra" + n}); break;
        case 3: inputs.push_back({put("broken" + n + ".3ds", "MM\x10"), unread, ""}); break;
        case 4: inputs.push_back({folder + "/missing" + n + ".asc", unread, ""}); break;
        case 5:
            // Its picture's name is taken by a folder: drawn, not written.
            inputs.push_back({put("blocked" + n + ".asc", ring), "", ""});
            ASSERT_EQ(std::system(("mkdir -p " + Quote(folder + "/out/blocked" + n + ".png")).c_str()), 0);
            break;
        default: inputs.push_back({put("late" + n + ".3ds", teapot), nullptr, "late" + n}); break;
        }
    }
    // Five wavy grids of 90 x 90 squares, side by side in one 3DS file.
    std::vector<std::pair<std::vector<Float3>, std::vector<Face>>> grids;
    for (int g = 0; g < 5; ++g) {
        std::vector<Float3> points;
        std::vector<Face> faces;
        for (int y = 0; y <= 90; ++y)
            for (int x = 0; x <= 90; ++x)
                points.push_back({float(x) / 30 + 3.2f * float(g), float(y) / 30,
                                  0.3f * std::sin(float(x) / 5) * std::cos(float(y + 7 * g) / 4)});
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 90; ++x) {
                const int32_t a = y * 91 + x, b = a + 1, c = a + 91, d = c + 1;
                faces.push_back({a, b, d});
                faces.push_back({a, d, c});
            }
        grids.emplace_back(std::move(points), std::move(faces));
    }
    const std::vector<uint8_t> big = ThreeDsFile(grids);
    ASSERT_GT(big.size(), size_t(1) << 20);
    const std::string bigBytes(big.begin(), big.end());
    inputs.insert(inputs.begin() + 1, {put("big.3ds", bigBytes), nullptr, "big"});
    inputs.insert(inputs.begin() + 9, {put("large.3ds", bigBytes), nullptr, "large"});
    for (const char* options : {"--size 48x40 --fit", "--size 256 --fit --transparent --model 4 --turn 27,90,18"})
    for (const char* threads : {"", " --threads 1", " --threads 3"}) {
        SCOPED_TRACE(std::string(options) + threads);
        // No picture of the run before stands in for one this run left out.
        ASSERT_EQ(std::system(("find " + Quote(folder + "/out") + " -maxdepth 1 -type f -delete").c_str()), 0);
        std::string command = std::string(options) + threads + " --out " + Quote(folder + "/out/{name}.png");
        for (const Input& in : inputs)
            command += " " + Quote(in.path);
        const ToolRun batch = RunTool(command);
        EXPECT_EQ(batch.exitCode, 1) << batch.err;
        size_t at = 0;
        for (const Input& in : inputs) {
            const std::string& name = in.name;
            if (!in.says) {
                const std::string single = folder + "/single.png";
                ASSERT_EQ(RunTool(std::string(options) + " --object " + Quote(in.path) + " --out " + Quote(single))
                              .exitCode,
                          0);
                EXPECT_EQ(CountDifferences(ReadPng(folder + "/out/" + name + ".png"), ReadPng(single), name), 0u);
                continue;
            }
            const size_t found = batch.err.find("quarvel-render: " + in.path + ": ", at);
            ASSERT_NE(found, std::string::npos) << name << " not in turn in\n" << batch.err;
            if (in.says[0])
                EXPECT_EQ(batch.err.find(in.says, found), found + 18 + in.path.size()) << batch.err;
            at = found + 1;
        }
    }
    EXPECT_EQ(std::system(("rm -rf " + Quote(folder)).c_str()), 0);
}

TEST(RenderJobs, ABatchNeverWritesTwoObjectsToOneName)
{
    const std::string folder = TempPath("names");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(folder + "/other")).c_str()), 0);
    const std::string sameStem = folder + "/other/teapot.asc";      // the ring under the teapot's stem
    std::ofstream(sameStem, std::ios::binary) << ReadWhole(kRing);
    const ToolRun r = RunTool("--size 24x16 " + Quote(kTeapot) + " " + Quote(sameStem) + " " + Quote(kRing)
                              + " --out " + Quote(folder + "/{name}.png"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(sameStem + ": skipped: its files would replace those of " + kTeapot), std::string::npos)
        << r.err;
    const std::string single = folder + "/single.png";
    ASSERT_EQ(RunTool("--size 24x16 --object " + Quote(kTeapot) + " --out " + Quote(single)).exitCode, 0);
    EXPECT_EQ(CountDifferences(ReadPng(folder + "/teapot.png"), ReadPng(single), "the first teapot"), 0u);
    EXPECT_TRUE(std::ifstream(folder + "/torus96.png").good()) << "the batch goes on after the skipped one";
    EXPECT_EQ(std::system(("rm -rf " + Quote(folder)).c_str()), 0);
}

// A picture goes to a fresh temporary renamed over its name: a FIFO or a
// device there would be replaced by it, and a FIFO as the reference would
// hold the run. Both are refused, and nothing is left beside them.
TEST(RenderJobs, WhatIsNotARegularFileIsNeitherReplacedNorReadAsAReference)
{
    const std::string folder = TempPath("special");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(folder)).c_str()), 0);
    const std::string fifo = folder + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string ring = "--object " + Quote(kRing);
    const std::string cases[] = {
        ring + " --out " + Quote(fifo),                                  // the plain picture
        ring + " --size 8x4 --transparent --out " + Quote(fifo),         // a job's picture
        ring + " --size 8x4 --turntable 2 --format apng --out " + Quote(fifo),
        ring + " --size 8x4 --reference " + Quote(fifo),
    };
    for (const std::string& args : cases) {
        const ToolRun r = RunTool(args);
        EXPECT_EQ(r.exitCode, 1) << args << ": " << r.err;
        EXPECT_NE(r.err.find(fifo + (args.find("--reference") != std::string::npos
                                        ? " as a PNG: not a regular file"
                                        : ": not a regular file")),
                  std::string::npos)
            << r.err;
        struct stat st;
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << args;
    }
    // A good write leaves the picture alone in the folder, no temporary beside it.
    ASSERT_EQ(RunTool(ring + " --size 8x4 --out " + Quote(folder + "/ring.png")).exitCode, 0);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"fifo.png", "ring.png"}));
    EXPECT_EQ(std::system(("rm -rf " + Quote(folder)).c_str()), 0);
}

TEST(RenderJobs, ReferenceExitsZeroOnItsOwnOutputAndThreeOnAChangedOne)
{
    const std::string reference = TempPath("reference.png"), changed = TempPath("changed.png"),
                      diff = TempPath("diff.png");
    const std::string args = "--object " + Quote(kRing) + " --size 64x48 --model 5 --turn 3,7,11 ";
    ASSERT_EQ(RunTool(args + "--out " + Quote(reference)).exitCode, 0);
    ToolRun r = RunTool(args + "--reference " + Quote(reference));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "reference differing_pixels=0 max_channel_difference=0\n");

    Image image = ReadPng(reference);
    image.pixels[size_t(20) * 64 + 30] ^= 0x00000040u;     // blue off by 64
    image.pixels[size_t(1) * 64 + 2] ^= 0x00010000u;       // red off by 1
    ASSERT_TRUE(WritePngFile(changed, image));
    r = RunTool(args + "--reference " + Quote(changed) + " --diff " + Quote(diff));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "reference differing_pixels=2 max_channel_difference=64\n");
    const Image marked = ReadPng(diff);
    ASSERT_EQ(marked.pixels.size(), size_t(64 * 48));
    size_t red = 0;
    for (uint32_t px : marked.pixels)
        red += px == 0xFFFF0000u;
    EXPECT_EQ(red, 2u);
    EXPECT_EQ(marked.pixels[size_t(20) * 64 + 30], 0xFFFF0000u);
    EXPECT_EQ(RunTool(args + "--reference " + Quote(changed) + " --tolerance 2").exitCode, 0);
    EXPECT_EQ(RunTool(args + "--reference " + Quote(changed) + " --tolerance 1").exitCode, 3);
    // Another size never matches; an unreadable reference is an error.
    EXPECT_EQ(RunTool("--object " + Quote(kRing) + " --size 64x46 --model 5 --turn 3,7,11 --reference "
                      + Quote(reference))
                  .exitCode,
              3);
    EXPECT_EQ(RunTool(args + "--reference " + Quote(kRing)).exitCode, 1);
    for (const std::string& path : {reference, changed, diff})
        std::remove(path.c_str());
}

TEST(RenderJobs, StandardOutputGetsThePngTheFileWouldHold)
{
    const std::string png = TempPath("file.png");
    const std::string args = "--object " + Quote(kRing) + " --size 33x17 --transparent --turn 5,6,7";
    ASSERT_EQ(RunTool(args + " --out " + Quote(png)).exitCode, 0);
    const ToolRun r = RunTool(args + " --out -");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, ReadWhole(png));
    std::remove(png.c_str());
}

TEST(RenderJobs, JsonFactsParseAndTheirCountsAreThoseOfInfo)
{
    const ToolRun json = RunTool("--info --json " + Quote(kRing) + " " + Quote(kTeapot));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    std::istringstream lines(json.out);
    std::string line;
    int objects = 0;
    for (const std::string& path : {kRing, kTeapot}) {
        ASSERT_TRUE(std::getline(lines, line)) << json.out;
        ++objects;
        const nlohmann::json facts = nlohmann::json::parse(line);
        const ToolRun info = RunTool("--info --object " + Quote(path));
        int v = -1, f = -1, e = -1, m = -1;
        ASSERT_EQ(std::sscanf(info.out.c_str(), "vertices %d faces %d edges %d merged %d", &v, &f, &e, &m), 4);
        EXPECT_EQ(facts["file"], path);
        EXPECT_EQ(facts["vertices"], v);
        EXPECT_EQ(facts["faces"], f);
        EXPECT_EQ(facts["edges"], e);
        EXPECT_EQ(facts["merged"], m);
        EXPECT_GE(facts["load_ms"].get<double>(), 0.0);
        EXPECT_EQ(facts["format"], path == kRing ? "asc" : "3ds");
    }
    EXPECT_FALSE(std::getline(lines, line)) << "one line per object";
    EXPECT_EQ(objects, 2);
    // The ring as its file gives it, before the fit: x and z within 1.45, y within 0.39.
    const nlohmann::json ring = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
    EXPECT_NEAR(ring["bounds"]["min"][0].get<double>(), -1.45, 1e-3);
    EXPECT_NEAR(ring["bounds"]["max"][2].get<double>(), 1.45, 1e-3);
    EXPECT_NEAR(ring["bounds"]["max"][1].get<double>(), 0.389711, 1e-5);
}

// What the file carried: nothing for the design's own files; colours and
// texture coordinates, points, the glTF's up axis.
TEST(RenderJobs, JsonSaysWhatTheFileCarried)
{
    const std::string folder = TempPath("carried");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(folder)).c_str()), 0);
    const std::string ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                            "property float z\nproperty float s\nproperty float t\nproperty uchar red\n"
                            "property uchar green\nproperty uchar blue\nelement face 1\n"
                            "property list uchar int vertex_indices\nend_header\n0 0 0 0 0 9 9 9\n"
                            "1 0 0 1 0 9 9 9\n0 1 0 0 1 9 9 9\n3 0 1 2\n";
    std::ofstream(folder + "/look.ply", std::ios::binary) << ply;
    std::ofstream(folder + "/cloud.xyz", std::ios::binary) << "0 0 0 255 0 0\n1 2 3 0 255 0\n";
    struct Case {
        std::string path;
        bool uvs, colours, points;
    } cases[] = {
        {kTeapot, false, false, false},
        {folder + "/look.ply", true, true, false},
        {folder + "/cloud.xyz", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolRun r = RunTool("--info --json " + Quote(c.path));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json carried = nlohmann::json::parse(r.out)["carries"];
        EXPECT_EQ(carried["texture_coordinates"], c.uvs);
        EXPECT_EQ(carried["colours"], c.colours);
        EXPECT_EQ(carried["points"], c.points);
        EXPECT_EQ(carried["textures"], 0);
        EXPECT_TRUE(carried["up"].is_null());
    }
}

// The foreign files name their format: by reader, by the general importer's
// extension, binary glTF by its magic even under another name.
TEST(RenderJobs, JsonNamesTheFormatOfForeignFiles)
{
    const std::string folder = TempPath("foreign");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(folder)).c_str()), 0);
    // One triangle, (0,0,0) (1,0,0) (0,1,0), in each format.
    const std::string positions = std::string(12, '\0') + std::string("\0\0\x80\x3f", 4) + std::string(12, '\0')
                                  + std::string("\0\0\x80\x3f", 4) + std::string(4, '\0');
    const std::string gltfJson = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":36%s}],"
                                 "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"accessors\":[{\"bufferView\":0,"
                                 "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],"
                                 "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
                                 "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
    const auto json = [&](const std::string& uri) {
        std::string text = gltfJson;
        return text.replace(text.find("%s"), 2, uri);
    };
    const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string glbJson = json("");
    glbJson.append((4 - glbJson.size() % 4) % 4, ' ');
    const std::string glb = "glTF" + u32(2) + u32(uint32_t(12 + 8 + glbJson.size() + 8 + positions.size()))
                            + u32(uint32_t(glbJson.size())) + "JSON" + glbJson + u32(uint32_t(positions.size()))
                            + std::string("BIN\0", 4) + positions;
    struct Case {
        std::string name, bytes, format;
    };
    const Case cases[] = {
        {"tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "off"},
        {"tri.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
                    "endfacet\nendsolid t\n",
         "stl"},
        {"tri.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "ply"},
        {"tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "obj"},
        {"tri.gltf", json(",\"uri\":\"data:application/octet-stream;base64,"
                          "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\""),
         "gltf"},
        {"binary glTF named otherwise.dat", glb, "glb"},
    };
    std::string inputs;
    for (const auto& c : cases) {
        std::ofstream(folder + "/" + c.name, std::ios::binary) << c.bytes;
        inputs += " " + Quote(folder + "/" + c.name);
    }
    const ToolRun r = RunTool("--info --json" + inputs);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    for (const auto& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << r.out << r.err;
        const nlohmann::json facts = nlohmann::json::parse(line);
        EXPECT_EQ(facts["file"], folder + "/" + c.name);
        EXPECT_EQ(facts["format"], c.format) << c.name;
        EXPECT_EQ(facts["faces"], 1) << c.name;
    }
    EXPECT_EQ(std::system(("rm -rf " + Quote(folder)).c_str()), 0);
}

// Still WebP files, and standard output in every still kind: the same
// pixels as the PNG of the same run.
TEST(RenderJobs, EveryStillKindToAFileOrStandardOutputHoldsThePicture)
{
    const std::string png = TempPath("still.png"), webp = TempPath("still.webp");
    const std::string object = "--size 16x8 --turn 30,40,50 --object " + Quote(kRing);
    ASSERT_EQ(RunTool(object + " --out " + Quote(png)).exitCode, 0);
    const Image expected = ReadPng(png);
    ASSERT_EQ(RunTool(object + " --out " + Quote(webp)).exitCode, 0);
    struct Case {
        std::string what, bytes;
        bool webP;
    };
    const ToolRun toWebP = RunTool(object + " --out - --format webp");
    const ToolRun toPng = RunTool(object + " --out -");
    const Case cases[] = {
        {"still.webp", ReadWhole(webp), true},
        {"--out - --format webp", toWebP.out, true},
        {"--out -", toPng.out, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image got;
        if (c.webP) {
            const std::vector<Image> frames = DecodeWebP(c.bytes);
            ASSERT_EQ(frames.size(), 1u);
            got = frames[0];
        } else {
            ASSERT_TRUE(DecodePng(c.bytes, got));
        }
        EXPECT_EQ(CountDifferences(got, expected, c.what), 0u);
    }
    const ToolRun toPpm = RunTool(object + " --out - --format ppm");
    EXPECT_EQ(toPpm.out.substr(0, 8), "P6\n16 8\n");
    EXPECT_EQ(toPpm.out.size(), 8 + 4 + 16 * 8 * 3u);
    std::remove(png.c_str());
    std::remove(webp.c_str());
}

// A reference of another size still gets its --diff: the picture and the
// reference side by side.
TEST(RenderJobs, AReferenceOfAnotherSizeStillWritesTheDiff)
{
    const std::string reference = TempPath("small.png"), diff = TempPath("diff.png"), png = TempPath("p.png");
    Image small;
    small.width = 6;
    small.height = 12;
    small.pixels.assign(6 * 12, 0xFF123456u);
    ASSERT_TRUE(WritePngFile(reference, small));
    const ToolRun r = RunTool("--size 16x8 --object " + Quote(kRing) + " --out " + Quote(png) + " --reference "
                              + Quote(reference) + " --diff " + Quote(diff));
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const Image both = ReadPng(diff), picture = ReadPng(png);
    ASSERT_EQ(both.width, 22);
    ASSERT_EQ(both.height, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 22; ++x) {
            const uint32_t want = x >= 16 ? 0xFF123456u : y < 8 ? picture.pixels[size_t(y * 16 + x)] : 0xFF000000u;
            ASSERT_EQ(both.pixels[size_t(y * 22 + x)], want) << x << ", " << y;
        }
    for (const std::string& f : {reference, diff, png})
        std::remove(f.c_str());
}

// -h, --version, --option=value and -- each do what they say.
TEST(RenderJobs, ShortHelpVersionValuesAfterEqualsAndTheEndOfOptions)
{
    const ToolRun help = RunTool("--help");
    const ToolRun h = RunTool("-h");
    EXPECT_EQ(h.exitCode, 0);
    EXPECT_EQ(h.out, help.out);
    const ToolRun version = RunTool("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("quarvel-render ", 0), 0u) << version.out;

    const std::string folder = TempPath("forms");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(folder) + " && cp " + Quote(kRing) + " " + Quote(folder + "/-ring.asc"))
                              .c_str()),
              0);
    const std::string cd = "cd " + Quote(folder) + " &&";
    ASSERT_EQ(RunTool("--size 16x8 --turn 5,6,7 --out spaced.png -- -ring.asc", cd).exitCode, 0);
    ASSERT_EQ(RunTool("--size=16x8 --turn=5,6,7 --out=equals.png --object=-ring.asc", cd).exitCode, 0);
    EXPECT_EQ(ReadWhole(folder + "/equals.png"), ReadWhole(folder + "/spaced.png"));
    EXPECT_FALSE(ReadWhole(folder + "/spaced.png").empty());
    EXPECT_EQ(std::system(("rm -rf " + Quote(folder)).c_str()), 0);
}

// A {name} that would name the folder itself or its parent gets a safe form:
// "...asc" has the stem "..", which becomes "__", so 'thumbs/{name}/t.png'
// stays in thumbs/; "..asc" has the stem ".", which becomes "_".
TEST(RenderJobs, ObjectNamesThatWouldLeaveTheFolderAreReplaced)
{
    const std::string folder = TempPath("names");
    ASSERT_EQ(std::system(("mkdir -p " + Quote(folder + "/thumbs/__") + " " + Quote(folder + "/thumbs/_") + " && cp "
                           + Quote(kRing) + " " + Quote(folder + "/...asc") + " && cp " + Quote(kRing) + " "
                           + Quote(folder + "/..asc"))
                              .c_str()),
              0);
    const std::string cd = "cd " + Quote(folder) + " &&";
    const ToolRun r = RunTool("--size 8x4 --out 'thumbs/{name}/t.png' ...asc ..asc", cd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(ReadWhole(folder + "/thumbs/__/t.png").empty());
    EXPECT_FALSE(ReadWhole(folder + "/thumbs/_/t.png").empty());
    struct stat st;
    EXPECT_NE(stat((folder + "/t.png").c_str(), &st), 0);
    EXPECT_NE(stat((folder + "/thumbs/t.png").c_str(), &st), 0);
    EXPECT_EQ(std::system(("rm -rf " + Quote(folder)).c_str()), 0);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A press whose command fails (here "do triang." past the memory limit says
// "Memory fail.") ends the run with 1 after the rest is done.
TEST(RenderJobs, AFailedPressEndsWithOneAfterTheRest)
{
    const ToolRun r = RunTool("--threads 1 --info --object " + Quote(kRing) + " --press 14,14,14,14,14,14,14,14,14",
                              "ulimit -v 400000;");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Memory fail."), std::string::npos) << r.err;
    EXPECT_EQ(r.out.rfind("vertices ", 0), 0u) << r.out;      // the rest was done
}
#endif

// The corpus files that carry colours or textures show them in model 21:
// their picture differs from the clay picture of the same geometry (saved
// as STL, which keeps no look, and seen from the same up axis), and it holds
// colours the clay cannot have. Skipped without the corpus.
TEST(RenderJobs, CorpusFilesWithALookDrawWithIt)
{
    std::filesystem::path dir = std::filesystem::path(QUARVEL_CORPUS_DIR) / "foreign";
    if (const char* env = std::getenv("QUARVEL_FOREIGN_CORPUS_DIR"); env && *env)
        dir = env;
    if (!std::filesystem::exists(dir / "manifest.tsv"))
        GTEST_SKIP() << "no foreign corpus at " << dir << " (set QUARVEL_FOREIGN_CORPUS_DIR)";
    const char* const files[] = {"capsule.obj", "cornell_box.obj", "TextureTransformTest.gltf", "Box.ply",
                                 "test_pos_color.ply", "comments.off", "Box.gltf", "CesiumMilkTruck.glb",
                                 "TwoCubes.glb"};
    const std::string view = " --size 96 --fit --model colours --up +Y --azimuth 30 --elevation 20 --out ";
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string source = (dir / "files" / file).string();
        const std::string clay = TempPath("clay.stl"), withLook = TempPath("look.png"), plain = TempPath("clay.png");
        ASSERT_EQ(RunTool("--quiet --object " + Quote(source) + " --save " + Quote(clay)).exitCode, 0);
        ASSERT_EQ(RunTool("--quiet --object " + Quote(source) + view + Quote(withLook)).exitCode, 0);
        ASSERT_EQ(RunTool("--quiet --object " + Quote(clay) + view + Quote(plain)).exitCode, 0);
        const Image a = ReadPng(withLook), b = ReadPng(plain);
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        size_t differing = 0, coloured = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            differing += a.pixels[i] != b.pixels[i];
            const int r = int(a.pixels[i] >> 16 & 0xFF), g = int(a.pixels[i] >> 8 & 0xFF), bl = int(a.pixels[i] & 0xFF);
            // Clay is a neutral grey under white light: its channels stay close.
            coloured += std::max({r, g, bl}) - std::min({r, g, bl}) > 40 || std::min({r, g, bl}) > 235;
        }
        EXPECT_GT(differing, a.pixels.size() / 20) << "the look changed too few pixels";
        EXPECT_GT(coloured, a.pixels.size() / 50) << "hardly a pixel is other than clay";
        std::remove(clay.c_str());
        std::remove(withLook.c_str());
        std::remove(plain.c_str());
    }
}

} // namespace

#endif
