// Light records, the light and environment maps, random lights and shading.
#include "materials/lights.h"

#include "materials/random.h"
#include "base/simd.h"
#include "base/vec.h"
#include "platform/workers.h"

#include <cmath>

namespace {

// A record with this `power` gets the t^64 highlight; any other value, such as the 5 in the
// start-up table, gets t^8.
constexpr uint16_t kPowerSixtyFour = 255;
constexpr int kMapCentre = 256;
constexpr float kMapRadius = 256.f;
constexpr uint32_t kEnvMapTopByte = 0xFF000000;

// These directions are not all unit length: (-0.5, -0.5, -1) has length 1.22 and becomes about
// (-0.41, -0.41, -0.82) in NormaliseLightTable.
const LightRecord kInitialTable[kLightCount] = {
    {{0.f, 0.f, -1.f}, {51, 71, 11}, {15, 99, 17}, {255, 255, 5}, 5},
    {{-0.5f, -0.5f, -1.f}, {1, 255, 1}, {1, 1, 1}, {255, 255, 255}, 5},
    {{0.5f, 0.5f, -1.f}, {13, 1, 1}, {70, 30, 70}, {25, 255, 255}, 5},
};

// The start-up light vectors are their own values, not derived from the table.
const LightVector kInitialVectors[kLightCount] = {
    {{0.f, 0.f, -1.f, 0.f}, {50.f, 49.f, 44.f, 0.f}, {30.f, 41.f, 30.f, 0.f}, {255.f, 255.f, 5.f, 1.f}},
    {{-0.5f, -0.5f, -1.f, 0.f}, {32.f, 27.f, 17.f, 0.f}, {1.f, 1.f, 1.f, 0.f}, {255.f, 255.f, 255.f, 0.f}},
    {{0.5f, 0.5f, -1.f, 0.f}, {13.f, 1.f, 1.f, 0.f}, {7.f, 3.f, 7.f, 0.f}, {25.f, 255.f, 255.f, 0.f}},
};

// Round to nearest, ties to even, for 0 <= x < 2^62: adding 2^63 leaves no
// fraction bits in the 64-bit mantissa, so the addition itself rounds.
// (nearbyintl does the same but saves and restores the FPU state per call.)
long double RoundNonNegative(long double x)
{
    // From 2^63 up, neighbouring 64-bit mantissa values are 1 apart, so 2.5 gives 2 and 3.5 gives
    // 4. This needs the 80-bit long double and a build that may not reassociate floating point,
    // which would reduce the expression to x.
    constexpr long double kTwo63 = 9223372036854775808.0L;
    return (x + kTwo63) - kTwo63;
}

// The colour of one light for a factor t in [0, 1], per channel blue, green,
// red: specular x (ambient + diffuse t + specular t^8 (or t^64)) / (sum of
// the three weights), in extended precision, rounded to nearest even.
void SharedColour(const LightRecord& light, long double t, int out[3])
{
    // s starts at t^2, so the loop squares it twice more for t^8 or five times more for t^64.
    long double s = t * t;
    const int squarings = light.power == kPowerSixtyFour ? 6 : 3;
    for (int i = 1; i < squarings; ++i)
        s = s * s;
    // With diffuse 100, ambient 50 and specular 250, t = 1 gives 250 * 400 / 400 = 250 and t = 0
    // gives 250 * 50 / 400 = 31.25, stored as 31. For t in [0, 1] the specular value is thus the
    // ceiling.
    for (int k = 0; k < 3; ++k) {
        const long double d = light.diffuse[k], a = light.ambient[k], sp = light.specular[k];
        const long double weights = d + a + sp;
        // Three zero weights would divide zero by zero, so that channel is set to black.
        out[k] = weights == 0 ? 0 : int(RoundNonNegative(sp * (a + d * t + sp * s) / weights));
    }
}

// SharedColour's channels in double first: its error is far below 1e-6
// (t^64 by squarings, a few roundings of values below 2^32), so a result
// that far from a rounding tie rounds as the extended one does; only the
// few near a tie are worked out in extended precision.
struct LightWeights {
    double diffuse[3], ambient[3], specular[3], inverse[3];
    int squarings;
};

LightWeights WeightsOf(const LightRecord& light)
{
    LightWeights w;
    w.squarings = light.power == kPowerSixtyFour ? 6 : 3;
    for (int k = 0; k < 3; ++k) {
        w.diffuse[k] = light.diffuse[k];
        w.ambient[k] = light.ambient[k];
        w.specular[k] = light.specular[k];
        const double sum = w.diffuse[k] + w.ambient[k] + w.specular[k];
        w.inverse[k] = sum == 0 ? 0 : 1 / sum;
    }
    return w;
}

void SharedColourQuick(const LightRecord& light, const LightWeights& w, double t, int out[3])
{
    constexpr double kTieMargin = 1e-6;
    double s = t * t;
    for (int i = 1; i < w.squarings; ++i)
        s = s * s;
    for (int k = 0; k < 3; ++k) {
        const double x = w.specular[k] * (w.ambient[k] + w.diffuse[k] * t + w.specular[k] * s) * w.inverse[k];
        const double whole = double(int64_t(x));      // x >= 0: its floor
        const double fraction = x - whole;
        if (std::fabs(fraction - 0.5) < kTieMargin) {
            int exact[3];
            SharedColour(light, t, exact);
            out[k] = exact[k];
        } else {
            out[k] = int(whole) + (fraction > 0.5 ? 1 : 0);
        }
    }
}

uint32_t PackBlueGreenRed(const int c[3])
{
    // Without the clamp a value above 255 would spill into the next channel's bits.
    auto byte = [](int v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return byte(c[0]) | (byte(c[1]) << 8) | (byte(c[2]) << 16);
}

// Lights combine by the larger value per channel, not by a sum, so their order does not matter and
// overlaps do not saturate. One texel may take its blue from one light and its red from another.
void KeepLarger(int texel[3], const int light[3])
{
    for (int k = 0; k < 3; ++k)
        if (light[k] > texel[k])
            texel[k] = light[k];
}

// `direction` is a copy, so normalising it leaves the record as it was. Diffuse and ambient are
// halved as integers (255 becomes 127), while specular goes over in full.
void SetLightVector(LightVector& v, const LightRecord& r, Float3 direction)
{
    Vec3Normalize(direction);
    v = LightVector{{direction.x, direction.y, direction.z, 0.f},
                    {float(r.diffuse[0] / 2), float(r.diffuse[1] / 2), float(r.diffuse[2] / 2), 0.f},
                    {float(r.ambient[0] / 2), float(r.ambient[1] / 2), float(r.ambient[2] / 2), 0.f},
                    {float(r.specular[0]), float(r.specular[1]), float(r.specular[2]), 0.f}};
}

} // namespace

// Copies the start-up values as they stand. Directions are made unit length only by the separate
// Normalise functions, and the table's must be done before BuildLightMap for its dot product to be
// a cosine at unit normals.
void InitLights(Lights& lights)
{
    for (int i = 0; i < kLightCount; ++i) {
        lights.LightTable[i] = kInitialTable[i];
        lights.LightVectors[i] = kInitialVectors[i];
    }
    lights.ShadowLight[0] = 0.5f;
    lights.ShadowLight[1] = 0.5f;
    lights.ShadowLight[2] = 1.0f;
    lights.ShadowLight[3] = 0.0f;
    lights.SpotLight = {-500.f, -500.f, -900.f};
}

void NormaliseLightTable(Lights& lights)
{
    for (LightRecord& r : lights.LightTable)
        Vec3Normalize(r.direction);
}

// Only the first three components take part; the fourth keeps its value.
void NormaliseLightVectors(Lights& lights)
{
    for (LightVector& v : lights.LightVectors) {
        Float3 d{v.direction[0], v.direction[1], v.direction[2]};
        Vec3Normalize(d);
        v.direction[0] = d.x;
        v.direction[1] = d.y;
        v.direction[2] = d.z;
    }
}

void NormaliseShadowLight(Lights& lights) { Vec4Normalize(lights.ShadowLight); }

namespace {

// The maps' rows go in this many tasks (any split gives the same texels).
constexpr int kMapRowTasks = 16;

template <typename Row> void ForEachMapRow(Workers* workers, Row& row)
{
    auto task = [&](int k) {
        for (int v = k * kMapSize / kMapRowTasks; v < (k + 1) * kMapSize / kMapRowTasks; ++v)
            row(v);
    };
    if (workers) {
        RunWorkers(*workers, kMapRowTasks, task);
        return;
    }
    for (int k = 0; k < kMapRowTasks; ++k)
        task(k);
}

} // namespace

void BuildLightMap(Lights& lights, Workers* workers)
{
    LightWeights weights[kLightCount];
    for (int i = 0; i < kLightCount; ++i)
        weights[i] = WeightsOf(lights.LightTable[i]);
    auto row = [&](int v) {
        for (int u = 0; u < kMapSize; ++u) {
            const float nx = float(u - kMapCentre) / kMapRadius;
            const float ny = float(v - kMapCentre) / kMapRadius;
            const Float3 n{nx, ny, -std::sqrt(std::fabs(nx * nx + ny * ny - 1.f))};
            int texel[3] = {0, 0, 0};
            for (int i = 0; i < kLightCount; ++i) {
                const LightRecord& light = lights.LightTable[i];
                const float t = Vec3Dot(light.direction, n);
                if (t > 0.f && t < 1.f) {
                    int colour[3];
                    SharedColourQuick(light, weights[i], t, colour);
                    KeepLarger(texel, colour);
                }
            }
            lights.LightMap[MapIndex(v, u)] = PackBlueGreenRed(texel);
        }
    };
    ForEachMapRow(workers, row);
}

void BuildEnvMap(Lights& lights, Workers* workers)
{
    constexpr double kSpotGain = 1.05;
    LightWeights weights[kLightCount];
    for (int i = 0; i < kLightCount; ++i)
        weights[i] = WeightsOf(lights.LightTable[i]);
    auto row = [&](int v) {
        for (int u = 0; u < kMapSize; ++u) {
            int texel[3] = {0, 0, 0};
            for (int i = 0; i < kLightCount; ++i) {
                const LightRecord& light = lights.LightTable[i];
                const int px = RoundToInt(float(u - kMapCentre) - kMapRadius * light.direction.x);
                const int py = RoundToInt(float(v - kMapCentre) - kMapRadius * light.direction.y);
                if (px < -kMapCentre || px > kMapCentre || py < -kMapCentre || py > kMapCentre)
                    continue;
                const double d = std::sqrt(double(px * px + py * py));
                double t = (kMapRadius - d) * kSpotGain / kMapRadius;
                if (t >= 1.0)
                    t = 1.0;
                if (t <= 0.0)
                    t = 0.0;
                int colour[3];
                SharedColourQuick(light, weights[i], t, colour);
                KeepLarger(texel, colour);
            }
            lights.EnvMap[MapIndex(v, u)] = kEnvMapTopByte | PackBlueGreenRed(texel);
        }
    };
    ForEachMapRow(workers, row);
}

// The draws all come from `rs` in a fixed order, so reordering them changes the lights a given
// seed produces. `power` is left alone.
void RandomLights(Lights& lights, uint16_t& rs)
{
    for (int i = 0; i < kLightCount; ++i) {
        LightRecord& r = lights.LightTable[i];
        // x and y lie within -1 to 1 and z within -2 to 0, so z never points the other way.
        r.direction.x = float(RandomInRange(rs, 0, 800) - 400) / 400.f;
        r.direction.y = float(RandomInRange(rs, 0, 800) - 400) / 400.f;
        r.direction.z = -(float(RandomInRange(rs, 0, 1000)) / 500.f);
        // The extra draw still takes its turn in the sequence; without it the later values would
        // change.
        int16_t specular[4];
        for (int16_t& s : specular)
            s = RandomInRange(rs, 220, 255);      // the fourth draw is discarded
        for (int k = 0; k < 3; ++k)
            r.specular[k] = uint16_t(specular[k]);
        // Each draw is capped by the one before, so ambient <= diffuse <= specular per channel.
        // Specular must therefore come first, and its minimum of 220 keeps the range starting at
        // 100 valid.
        for (int k = 0; k < 3; ++k)
            r.diffuse[k] = uint16_t(RandomInRange(rs, 100, int16_t(r.specular[k])));
        for (int k = 0; k < 3; ++k)
            r.ambient[k] = uint16_t(RandomInRange(rs, 1, int16_t(r.diffuse[k])));
    }
    // Brings the vectors into step with the new table. The table itself keeps the raw directions.
    for (int i = 0; i < kLightCount; ++i) {
        const LightRecord& r = lights.LightTable[i];
        SetLightVector(lights.LightVectors[i], r, Float3{r.direction.x, r.direction.y, -std::fabs(r.direction.z)});
    }
}

// Reseeds `rs` first, so the draws depend on the time stamp and not on earlier use of the
// generator. SpotLight.z is kept.
void RandomShading(Lights& lights, uint16_t& rs, uint64_t timeStamp)
{
    rs = SeedFromTimeStamp(timeStamp);
    lights.SpotLight.x = float(RandomInRange(rs, -1000, 1000));
    lights.SpotLight.y = float(RandomInRange(rs, -1000, 1000));
    lights.ShadowLight[0] = float(RandomInRange(rs, 0, 255)) / 255.f;
    lights.ShadowLight[1] = float(RandomInRange(rs, 0, 255)) / 255.f;
    // Replacing two components changes the length, so this must follow both.
    NormaliseShadowLight(lights);
}
