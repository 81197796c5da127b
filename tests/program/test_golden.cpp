// Golden pictures: small views drawn by quarvel-render, compared exactly
// with the PNGs kept in tests/golden. On a mismatch the actual and expected
// pictures are written next to the test binary (golden-mismatch/) for a
// look; with QUARVEL_UPDATE_GOLDEN=1 the actual picture replaces the kept one.
// The kept pictures hold on a processor whose approximate reciprocal and
// reciprocal square root are those of the machine that drew them; elsewhere
// the comparison reports itself skipped, with the fingerprint.
#include "approx_fingerprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Four lanes through a scalar rule.
F32x4 LaneByLane(F32x4 a, float (*rule)(float))
{
    alignas(16) float v[4];
    StoreAlignedF(v, a);
    for (float& f : v)
        f = rule(f);
    return LoadAlignedF(v);
}

// The last bit of the result flipped for the input 1.5 alone.
float FlipAtOneAndAHalf(float x, float r)
{
    uint32_t bits;
    std::memcpy(&bits, &r, sizeof(bits));
    bits ^= x == 1.5f ? 1u : 0u;
    std::memcpy(&r, &bits, sizeof(bits));
    return r;
}

// The keying itself, on fingerprints of fake forms: the exact quotients, and
// the same with one bit of one reciprocal changed.
TEST(GoldenFingerprint, OnlyTheSameApproximationsCompareExactly)
{
    EXPECT_EQ(MeasureApproxFingerprint(), MeasureApproxFingerprint());
    auto exactRsqrt = [](F32x4 a) { return LaneByLane(a, [](float x) { return 1.f / std::sqrt(x); }); };
    const ApproxFingerprint exact =
        FingerprintOf([](F32x4 a) { return LaneByLane(a, [](float x) { return 1.f / x; }); }, exactRsqrt);
    const ApproxFingerprint oneBit = FingerprintOf(
        [](F32x4 a) { return LaneByLane(a, [](float x) { return FlipAtOneAndAHalf(x, 1.f / x); }); }, exactRsqrt);
    EXPECT_NE(oneBit.rcp, exact.rcp);
    EXPECT_EQ(oneBit.rsqrt, exact.rsqrt);

    EXPECT_TRUE(GoldenComparisonFor(exact, exact).exact);
    const GoldenComparison other = GoldenComparisonFor(oneBit, exact);
    EXPECT_FALSE(other.exact);
    EXPECT_NE(other.skipReason.find(Describe(oneBit)), std::string::npos) << other.skipReason;
    EXPECT_NE(other.skipReason.find(Describe(exact)), std::string::npos) << other.skipReason;
}

} // namespace

#if !QUARVEL_HAVE_PNG || !defined(QUARVEL_RENDER_TOOL)

TEST(Golden, PicturesMatchTheKeptOnes)
{
#if !QUARVEL_HAVE_PNG
    GTEST_SKIP() << "built without libpng: the kept pictures cannot be read";
#else
    GTEST_SKIP() << "quarvel-render is not built: nothing draws the pictures";
#endif
}

#else
#include <png.h>

namespace {

namespace fs = std::filesystem;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Reads an 8-bit RGB PNG; false when the file is missing or of another kind.
bool ReadPng(const std::string& path, Image& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

struct Golden {
    const char* name;
    const char* args;      // besides the object, the screen and --out
};

// An 80 x 80 view of the ring: one model of each filler family, turned off
// the axes so that every face orientation and the band and quarter borders
// are crossed; one with motion blur trails over several turns.
const Golden kGoldens[] = {
    {"shadow_spot_light", "--model 0 --turn 20,40,0"},
    {"flat", "--model 1 --turn 20,40,0"},
    {"gouraud", "--model 2 --turn 20,40,0"},
    {"texture", "--model 5 --turn 20,40,0"},
    {"bump_textured", "--model 8 --turn 20,40,0"},
    {"gouraud_line", "--model 9 --turn 20,40,0"},
    {"flat_float_depth", "--model 10 --turn 100,15,30"},
    {"nodes", "--model 14 --turn 20,40,0"},
    {"phong", "--model 15 --turn 20,40,0"},
    {"glass_textured", "--model 18 --turn 60,200,0"},
    {"weighted", "--model 19 --turn 20,40,0"},
    {"depth_peeling", "--model 20 --turn 20,40,0"},
    {"gouraud_blur_trail", "--model 2 --turn 0,40,0 --press 2 --frames 6"},
};

TEST(Golden, PicturesMatchTheKeptOnes)
{
    const GoldenComparison keyed = GoldenComparisonFor(MeasureApproxFingerprint(), kGoldenMachine);
    if (!keyed.exact)
        GTEST_SKIP() << keyed.skipReason;
    const std::string source = QUARVEL_SOURCE_DIR;
    const std::string ring = source + "/tests/golden/torus96.asc";
    const bool update = std::getenv("QUARVEL_UPDATE_GOLDEN") != nullptr;
    const fs::path mismatchDir = fs::current_path() / "golden-mismatch";
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.name);
        const std::string expected = source + "/tests/golden/" + g.name + ".png";
        const std::string actual = testing::TempDir() + "quarvel_golden_" + std::to_string(getpid()) + "_" + g.name + ".png";
        const std::string command = std::string("'") + QUARVEL_RENDER_TOOL + "' --object '" + ring
                                    + "' --screen 480x180 " + g.args + " --out '" + actual + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        if (update) {
            fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
            fs::remove(actual);
            continue;
        }
        Image want, got;
        ASSERT_TRUE(ReadPng(actual, got)) << actual;
        const bool haveExpected = ReadPng(expected, want);
        const bool same = haveExpected && want.width == got.width && want.height == got.height && want.rgb == got.rgb;
        if (!same) {
            fs::create_directories(mismatchDir);
            const fs::path keptActual = mismatchDir / (std::string(g.name) + "-actual.png");
            fs::copy_file(actual, keptActual, fs::copy_options::overwrite_existing);
            if (haveExpected)
                fs::copy_file(expected, mismatchDir / (std::string(g.name) + "-expected.png"),
                              fs::copy_options::overwrite_existing);
            size_t differing = 0;
            if (haveExpected && want.rgb.size() == got.rgb.size())
                for (size_t i = 0; i < got.rgb.size(); i += 3)
                    differing += want.rgb[i] != got.rgb[i] || want.rgb[i + 1] != got.rgb[i + 1]
                                 || want.rgb[i + 2] != got.rgb[i + 2];
            ADD_FAILURE() << (haveExpected ? "picture differs from " : "no kept picture ") << expected << " ("
                          << differing << " pixels differ); actual kept as " << keptActual.string();
        }
        fs::remove(actual);
    }
}

} // namespace

#endif
