// Texture images decoded into bounded RGBA8: formats, the bounds, broken
// and lying images.
#include "parsers/texture_decode.h"

#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::vector<Rgba8> Ramp(int w, int h)
{
    std::vector<Rgba8> t;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.push_back({uint8_t(x * 37), uint8_t(y * 53), uint8_t((x + y) * 11), uint8_t(255 - x - y)});
    return t;
}

uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

TEST(TextureDecode, PngGivesItsTexelsExactly)
{
    const std::vector<Rgba8> texels = Ramp(5, 3);
    LookTexture t;
    ASSERT_EQ(DecodeTexture(EncodePng(5, 3, texels), 2048, t), TextureFault::None);
    EXPECT_EQ(t.width, 5);
    EXPECT_EQ(t.height, 3);
    EXPECT_EQ(t.texels, texels);
}

TEST(TextureDecode, JpegColourAndGreyComeOutRgba)
{
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey);
        const std::vector<Rgba8> flat(16 * 8, Rgba8{200, 120, 40, 255});
        LookTexture t;
        ASSERT_EQ(DecodeTexture(EncodeJpeg(16, 8, flat, grey), 2048, t), TextureFault::None);
        ASSERT_EQ(t.width, 16);
        ASSERT_EQ(t.height, 8);
        for (const Rgba8& c : t.texels) {
            EXPECT_NEAR(c.r, 200, 3);
            EXPECT_NEAR(c.g, grey ? 200 : 120, 3);
            EXPECT_NEAR(c.b, grey ? 200 : 40, 3);
            EXPECT_EQ(c.a, 255);
        }
    }
}

// Larger images are halved until both sides fit: PNG by boxes, JPEG by its
// scaled decoding.
TEST(TextureDecode, LargeImagesAreHalvedToTheBound)
{
    struct Case {
        int w, h, maxSide, wantW, wantH;
        bool jpeg;
    } cases[] = {
        {64, 16, 16, 16, 4, false}, {33, 9, 16, 9, 3, false}, {64, 16, 16, 16, 4, true},
        {300, 20, 16, 10, 1, true},    // 1/8 at most from the decoder, then boxes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.jpeg ? " jpeg" : " png"));
        const std::vector<Rgba8> flat(size_t(c.w * c.h), Rgba8{10, 20, 30, 255});
        LookTexture t;
        ASSERT_EQ(DecodeTexture(c.jpeg ? EncodeJpeg(c.w, c.h, flat) : EncodePng(c.w, c.h, flat), c.maxSide, t),
                  TextureFault::None);
        EXPECT_EQ(t.width, c.wantW);
        EXPECT_EQ(t.height, c.wantH);
        EXPECT_EQ(t.texels.size(), size_t(t.width) * size_t(t.height));
        EXPECT_NEAR(t.texels.back().g, 20, 3);
    }
}

// The box: odd edges count once, clear texels give no colour.
TEST(TextureDecode, HalvingWeighsColoursByAlpha)
{
    LookTexture t;
    t.width = 3;
    t.height = 1;
    t.texels = {{200, 0, 0, 255}, {0, 0, 200, 0}, {10, 20, 30, 128}};
    const LookTexture h = HalveTexture(t);
    ASSERT_EQ(h.width, 2);
    ASSERT_EQ(h.height, 1);
    EXPECT_EQ(h.texels[0], (Rgba8{200, 0, 0, 128}));
    EXPECT_EQ(h.texels[1], (Rgba8{10, 20, 30, 128}));
}

TEST(TextureDecode, BrokenAndLyingImagesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> png = EncodePng(4, 4, Ramp(4, 4));
    const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, Ramp(16, 16));
    std::vector<uint8_t> huge = png;     // IHDR says 100000 x 100000, its CRC right
    Put32(huge.data() + 16, 100000);
    Put32(huge.data() + 20, 100000);
    Put32(huge.data() + 29, Crc32(huge.data() + 12, 17));
    std::vector<uint8_t> noise(400);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 7919 >> 3);
    std::vector<uint8_t> pngNoise(png.begin(), png.begin() + 8);
    pngNoise.insert(pngNoise.end(), noise.begin(), noise.end());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        TextureFault want;
    } cases[] = {
        {"empty", {}, TextureFault::UnknownFormat},
        {"noise", noise, TextureFault::UnknownFormat},
        {"png signature then noise", pngNoise, TextureFault::Broken},
        {"png cut in its data", std::vector<uint8_t>(png.begin(), png.begin() + 40), TextureFault::Broken},
        {"jpeg cut in its header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), TextureFault::Broken},
        {"png of 10^10 texels", huge, TextureFault::TooLarge},
    };
    for (const Case& c : cases) {
        LookTexture t;
        EXPECT_EQ(DecodeTexture(c.bytes, 2048, t), c.want) << c.what;
        EXPECT_TRUE(t.texels.empty()) << c.what;
        EXPECT_STRNE(TextureFaultText(c.want), "") << c.what;
    }
}

TEST(TextureDecode, TexturesTogetherFitTheirBudget)
{
    std::vector<std::shared_ptr<const LookTexture>> textures;
    for (int side : {64, 16, 32}) {
        auto t = std::make_shared<LookTexture>();
        t->width = t->height = side;
        t->texels.assign(size_t(side * side), Rgba8{1, 2, 3, 4});
        textures.push_back(t);
    }
    FitTexturesTogether(textures, 32 * 32 + 16 * 16 + 16 * 16);
    EXPECT_EQ(textures[0]->width, 16);     // the largest goes first, twice
    EXPECT_EQ(textures[1]->width, 16);
    EXPECT_EQ(textures[2]->width, 32);
}

} // namespace
