// Light records, light and environment maps, random lights and shading.
#include "materials/lights.h"
#include "materials/random.h"
#include "materials/startup_maps.h"
#include "platform/workers.h"
#include "base/vec.h"
#include "base/simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<Lights> StartupLights()
{
    auto l = std::make_unique<Lights>();
    InitLights(*l);
    NormaliseShadowLight(*l);
    NormaliseLightTable(*l);
    NormaliseLightVectors(*l);
    return l;
}

uint32_t Channel(uint32_t texel, int k) { return (texel >> (8 * k)) & 0xFF; }

} // namespace

TEST(EnvMap, SpotCentreIsTheSpecularTriple)
{
    auto l = StartupLights();
    // Only light 0 (direction (0, 0, -1)): the other two pushed off the map.
    for (int i = 1; i < kLightCount; ++i)
        l->LightTable[i].direction = {10.f, 10.f, -1.f};
    BuildEnvMap(*l);
    const uint32_t centre = l->EnvMap[MapIndex(256, 256)];
    EXPECT_EQ(centre, 0xFF05FFFFu) << std::hex << centre;   // blue 255, green 255, red 5
    // At t = 0 a light still gives its ambient share: 255 x 15 / 321 in blue.
    EXPECT_EQ(Channel(l->EnvMap[MapIndex(0, 0)], 0), 12u);

    // More than 256 texels from every light on an axis: black, top byte 0xFF.
    l->LightTable[0].direction = {1.f, 0.f, 0.f};      // centre at column 512
    BuildEnvMap(*l);
    EXPECT_EQ(l->EnvMap[MapIndex(256, 0)], 0xFF000000u);
    EXPECT_NE(l->EnvMap[MapIndex(256, 300)] & 0x00FFFFFFu, 0u);
}

TEST(EnvMap, StartupCentreKeepsTheLargestChannels)
{
    // With all three start-up lights the centre takes light 0's blue and
    // green and light 2's red (its spot reaches the centre at t ~ 0.45).
    auto l = StartupLights();
    BuildEnvMap(*l);
    const uint32_t centre = l->EnvMap[MapIndex(256, 256)];
    EXPECT_EQ(Channel(centre, 0), 255u);
    EXPECT_EQ(Channel(centre, 1), 255u);
    EXPECT_EQ(Channel(centre, 2), 55u);
}

TEST(LightMap, PureSpecularLightGives255TimesS)
{
    auto l = StartupLights();
    l->LightTable[0] = LightRecord{{0.f, 0.f, -1.f}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, 5};
    for (int i = 1; i < kLightCount; ++i)
        l->LightTable[i] = LightRecord{{0.f, 0.f, -1.f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5};
    BuildLightMap(*l);
    struct Case {
        int u, v;
    };
    const Case cases[] = {{320, 256}, {256, 100}, {400, 400}, {300, 200}};
    for (const Case& c : cases) {
        const float nx = float(c.u - 256) / 256.f, ny = float(c.v - 256) / 256.f;
        const float nz = -std::sqrt(std::fabs(nx * nx + ny * ny - 1.f));
        const long double t = -nz;                       // the dot with (0, 0, -1)
        const long double s = std::pow(t, 8.0L);
        const uint32_t expected = uint32_t(std::nearbyint(255.0L * s));
        const uint32_t texel = l->LightMap[MapIndex(c.v, c.u)];
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Channel(texel, k), expected) << c.u << "," << c.v;
        EXPECT_EQ(texel >> 24, 0u);
    }
    // Where the normal equals the light direction, t reaches 1: no contribution.
    EXPECT_EQ(l->LightMap[MapIndex(256, 256)], 0u);
}

TEST(Lights, StartupVectorsAreTheirOwnValues)
{
    auto l = StartupLights();
    EXPECT_EQ(l->LightVectors[0].halfDiffuse[0], 50.f);      // not 51 / 2
    EXPECT_EQ(l->LightVectors[0].specular[3], 1.f);
    EXPECT_EQ(l->LightVectors[2].halfAmbient[0], 7.f);
    EXPECT_NEAR(l->LightVectors[1].direction[0], -0.408248f, 0.0005f);
    const float* s = l->ShadowLight;
    EXPECT_NEAR(s[0] * s[0] + s[1] * s[1] + s[2] * s[2] + s[3] * s[3], 1.f, 0.001f);
    EXPECT_EQ(s[3], 0.f);
}

TEST(Lights, RandomLightsDrawInTheFixedOrder)
{
    auto l = StartupLights();
    uint16_t state = 1234, replay = 1234;
    RandomLights(*l, state);
    for (int i = 0; i < kLightCount; ++i) {
        const LightRecord& r = l->LightTable[i];
        EXPECT_EQ(r.direction.x, float(RandomInRange(replay, 0, 800) - 400) / 400.f);
        EXPECT_EQ(r.direction.y, float(RandomInRange(replay, 0, 800) - 400) / 400.f);
        EXPECT_EQ(r.direction.z, -(float(RandomInRange(replay, 0, 1000)) / 500.f));
        int16_t drawn[4];
        for (int16_t& s : drawn)
            s = RandomInRange(replay, 220, 255);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.specular[k], uint16_t(drawn[k]));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.diffuse[k], uint16_t(RandomInRange(replay, 100, int16_t(r.specular[k]))));
            EXPECT_GE(r.diffuse[k], 100);
            EXPECT_LT(r.diffuse[k], r.specular[k]);
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.ambient[k], uint16_t(RandomInRange(replay, 1, int16_t(r.diffuse[k]))));
        EXPECT_EQ(r.power, 5);
        const LightVector& v = l->LightVectors[i];
        EXPECT_LE(v.direction[2], 0.f);
        EXPECT_EQ(v.halfDiffuse[0], float(r.diffuse[0] / 2));
        EXPECT_EQ(v.specular[3], 0.f);
    }
    EXPECT_EQ(state, replay);
}

TEST(Lights, RandomShadingKeepsZ)
{
    auto l = StartupLights();
    for (uint64_t stamp : {0ull, 1ull, 0xFFFFull, 0x123456789ull}) {
        uint16_t state = 0;
        RandomShading(*l, state, stamp);
        EXPECT_GE(l->SpotLight.x, -1000.f);
        EXPECT_LE(l->SpotLight.x, 999.f);
        EXPECT_GE(l->SpotLight.y, -1000.f);
        EXPECT_LE(l->SpotLight.y, 999.f);
        EXPECT_EQ(l->SpotLight.z, -900.f);
        const float* s = l->ShadowLight;
        EXPECT_NEAR(s[0] * s[0] + s[1] * s[1] + s[2] * s[2] + s[3] * s[3], 1.f, 0.001f);
    }
    // Reseeded from the stamp: the same stamp gives the same spot light.
    uint16_t a = 5, b = 9;
    RandomShading(*l, a, 42);
    const Float3 first = l->SpotLight;
    RandomShading(*l, b, 42);
    EXPECT_EQ(first.x, l->SpotLight.x);
    EXPECT_EQ(first.y, l->SpotLight.y);
}

namespace {

// The maps' texel rule worked out wholly in extended precision.
uint32_t ExtendedTexel(const Lights& l, int u, int v, bool environment)
{
    int texel[3] = {0, 0, 0};
    for (const LightRecord& light : l.LightTable) {
        long double t;
        if (environment) {
            const int px = RoundToInt(float(u - 256) - 256.f * light.direction.x);
            const int py = RoundToInt(float(v - 256) - 256.f * light.direction.y);
            if (px < -256 || px > 256 || py < -256 || py > 256)
                continue;
            t = std::clamp((256.0 - std::sqrt(double(px * px + py * py))) * 1.05 / 256.0, 0.0, 1.0);
        } else {
            const float nx = float(u - 256) / 256.f, ny = float(v - 256) / 256.f;
            const float nz = -std::sqrt(std::fabs(nx * nx + ny * ny - 1.f));
            const float dot = Vec3Dot(light.direction, Float3{nx, ny, nz});
            if (!(dot > 0.f && dot < 1.f))
                continue;
            t = dot;
        }
        const long double s = std::pow(t, light.power == 255 ? 64.0L : 8.0L);
        for (int k = 0; k < 3; ++k) {
            const long double d = light.diffuse[k], a = light.ambient[k], sp = light.specular[k];
            const int c = d + a + sp == 0 ? 0 : int(std::nearbyint(sp * (a + d * t + sp * s) / (d + a + sp)));
            texel[k] = std::max(texel[k], std::min(c, 255));
        }
    }
    return uint32_t(texel[0]) | uint32_t(texel[1]) << 8 | uint32_t(texel[2]) << 16;
}

} // namespace

// The maps' quick double path must round every texel as extended precision
// does, for random lights of both exponents, with the rows shared among
// helpers or not.
TEST(LightMap, MapsEqualTheExtendedPrecisionRuleForRandomLights)
{
    Workers workers;
    StartWorkers(workers, 3);
    for (uint16_t seed : {uint16_t(1), uint16_t(777), uint16_t(40000)}) {
        auto l = StartupLights();
        uint16_t rs = seed;
        RandomLights(*l, rs);
        NormaliseLightTable(*l);
        l->LightTable[seed % kLightCount].power = 255;
        BuildLightMap(*l, seed == 777 ? &workers : nullptr);
        BuildEnvMap(*l, seed == 1 ? &workers : nullptr);
        int wrong = 0;
        for (int v = 0; v < kMapSize; v += 3)
            for (int u = 0; u < kMapSize; u += 1) {
                wrong += l->LightMap[MapIndex(v, u)] != ExtendedTexel(*l, u, v, false);
                wrong += (l->EnvMap[MapIndex(v, u)] & 0xFFFFFFu) != ExtendedTexel(*l, u, v, true);
            }
        EXPECT_EQ(wrong, 0) << "seed " << seed;
    }
    StopWorkers(workers);
}

// The maps built into the program are the ones the program would make for
// its start-up lights (a stale or wrongly cut file fails here), and lights
// of any other table are refused, not given the start-up maps.
TEST(StartupMaps, EqualTheMadeMapsAndOnlyForTheStartupLights)
{
    auto made = std::make_unique<Lights>();
    InitLights(*made);
    NormaliseLightTable(*made);
    BuildLightMap(*made);
    BuildEnvMap(*made);
    auto copied = std::make_unique<Lights>();
    InitLights(*copied);
    NormaliseLightTable(*copied);
    ASSERT_TRUE(CopyStartupLightMap(*copied));
    ASSERT_TRUE(CopyStartupEnvMap(*copied));
    EXPECT_TRUE(std::equal(std::begin(made->LightMap), std::end(made->LightMap), std::begin(copied->LightMap)));
    EXPECT_TRUE(std::equal(std::begin(made->EnvMap), std::end(made->EnvMap), std::begin(copied->EnvMap)));

    auto other = std::make_unique<Lights>();
    InitLights(*other);     // not normalised: another table
    std::fill(std::begin(other->LightMap), std::end(other->LightMap), 7u);
    EXPECT_FALSE(CopyStartupLightMap(*other));
    EXPECT_FALSE(CopyStartupEnvMap(*other));
    EXPECT_EQ(other->LightMap[12345], 7u);
    NormaliseLightTable(*other);
    other->LightTable[1].specular[2] ^= 1;
    EXPECT_FALSE(CopyStartupLightMap(*other));
}
