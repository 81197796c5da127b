// Small fixtures for the per-pixel fillers, the pre-passes and depth
// peeling: a view of a few pixels with its buffers, the start-up lights, a
// texture, corners from plain numbers, and a turned torus for whole frames.
#pragma once

#include "materials/lights.h"
#include "base/maps.h"
#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"
#include "test_support.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The buffers of a W x H view; `depth` has room for four floats per pixel.
struct SmallView {
    int W, H;
    std::vector<uint32_t> frame;
    std::vector<float> depth;

    SmallView(int w, int h, float clearDepth = 6000.1f)
        : W(w), H(h), frame(size_t(w) * h, 0), depth(size_t(w) * h * 4, clearDepth)
    {
    }
    PerPixelTarget Target() { return PerPixelTarget{frame.data(), depth.data(), W, H}; }
    ClipRect Whole() const { return ClipRect{0, H, 0, W}; }
    uint32_t Pixel(int x, int y) const { return frame[size_t(y) * W + x]; }
    float Depth(int x, int y) const { return depth[size_t(y) * W + x]; }
    const float* List(int x, int y) const { return depth.data() + 4 * (size_t(y) * W + x); }
};

inline int Channel(uint32_t pixel, int c) { return int((pixel >> (8 * c)) & 0xFF); }

// The start-up lights as the program has them after normalising.
struct StartupLights {
    std::unique_ptr<Lights> lights = std::make_unique<Lights>();
    PerPixelLights perPixel;
    StartupLights()
    {
        InitLights(*lights);
        NormaliseLightTable(*lights);
        NormaliseLightVectors(*lights);
        perPixel = PreparePerPixelLights(lights->LightVectors);
    }
    const LightVector* vectors() const { return lights->LightVectors; }
};

// Three lights that give every pixel the same light: direction 0, no
// diffuse or specular, halved ambient `level` in blue, green and red.
struct FlatLights {
    LightVector vectors[kLightCount] = {};
    PerPixelLights perPixel;
    explicit FlatLights(float level)
    {
        for (LightVector& v : vectors)
            for (int c = 0; c < 3; ++c)
                v.halfAmbient[c] = level;
        perPixel = PreparePerPixelLights(vectors);
    }
};

// A 512 x 512 texture on the heap, exactly as large as the table, so a
// read outside it is caught by AddressSanitizer.
struct TestTexture {
    std::vector<uint32_t> texels = std::vector<uint32_t>(kMapTexels);
    explicit TestTexture(uint32_t fill = 0x00FFFFFF) { std::fill(texels.begin(), texels.end(), fill); }
    static TestTexture Random(uint32_t seed)
    {
        TestTexture t;
        std::mt19937 rng(seed);
        for (uint32_t& texel : t.texels)
            texel = rng() & 0x00FFFFFF;
        return t;
    }
    const uint32_t* data() const { return texels.data(); }
};

inline PerPixelCorner Corner(int x, int y, float z, Float3 n = {0.f, 0.f, -1.f}, float u = 0.f, float v = 0.f)
{
    return PerPixelCorner{ScreenVertex{int16_t(x), int16_t(y)}, MakeF32x4(n.x, n.y, n.z, 0.f), MakeF32x4(z, u, v, 0.f)};
}

// A torus of rings x segments quads (two faces each) built into `program`,
// rebuilt, then turned and scaled into view space as the frame pipeline
// does: ViewPositions, ViewVertexNormals.
inline void SetTorusInView(Program& p, int rings, int segments, float turn)
{
    std::vector<Float3> v;
    std::vector<Face> f;
    const float R = 1.f, r = 0.4f;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const float a = 6.2831853f * float(i) / float(rings), b = 6.2831853f * float(j) / float(segments);
            v.push_back({(R + r * std::cos(b)) * std::cos(a), r * std::sin(b), (R + r * std::cos(b)) * std::sin(a)});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * segments + j, b = ((i + 1) % rings) * segments + j;
            const int c = ((i + 1) % rings) * segments + (j + 1) % segments, d = i * segments + (j + 1) % segments;
            f.push_back({a, b, c});
            f.push_back({a, c, d});
        }
    SetTestMesh(p, v, f);
    Mesh& m = p.mesh;
    const float ca = std::cos(turn), sa = std::sin(turn), cb = std::cos(0.7f * turn), sb = std::sin(0.7f * turn);
    const float scale = float(p.screen.H) / 2.f;
    auto rotate = [&](Float3 q) {
        const Float3 t{q.x * ca + q.z * sa, q.y, -q.x * sa + q.z * ca};
        return Float3{t.x, t.y * cb - t.z * sb, t.y * sb + t.z * cb};
    };
    for (int i = 0; i < m.VertexCount; ++i) {
        const Float3 q = rotate(m.Vertices[i]);
        m.ViewPositions[i] = {q.x * scale + float(p.screen.W / 2), q.y * scale + float(p.screen.H / 2), q.z * scale};
        m.ViewVertexNormals[i] = rotate(m.VertexNormals[i]);
    }
}

inline std::string Hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}
