// The file-colours filler: a file's own colours and textures under a few
// neutral white lights, perspective-correct, and its round points.
//
// Corners arrive in screen coordinates (pixel (i, j) centred on (i, j)) and
// are snapped to 1/16 pixel; the edge functions of the snapped corners are
// exact in double precision, so faces that share an edge neither overlap nor
// leave a crack, and the fill rule (inside, or on a top or left edge) gives
// every pixel on a shared edge to exactly one face. Every other quantity is
// float, each pixel computed from its own coordinates alone (no stepping),
// so the four-wide span and the scalar rule give the same bits.
//
// Colours are worked in linear light: texels, corner colours and the result
// are sRGB-encoded bytes, converted through ColourTables.
#pragma once

#include "raster/regions.h"

#include <cstdint>

// sRGB bytes to linear floats and back.
struct ColourTables {
    static constexpr int kEncodeSteps = 4096;    // linear [0, 1] in 4095 steps
    float toLinear[256];
    uint8_t toSrgb[kEncodeSteps];
};
void BuildColourTables(ColourTables& t);

enum class ColourWrap : uint8_t { Repeat, Clamp, Mirror };

// A texture with its mipmaps: level k is max(1, w >> k) by max(1, h >> k)
// texels 0xAABBGGRR (r in the low byte), sRGB, top row first.
struct MipTexture {
    static constexpr int kMaxLevels = 16;
    const uint32_t* levels[kMaxLevels] = {};
    int32_t widths[kMaxLevels] = {}, heights[kMaxLevels] = {};
    int levelCount = 0;
};

enum class ColourAlpha : uint8_t { Opaque, Mask };

// What a face is made of: factor x texture x corner colour.
struct ColourMaterial {
    float factor[4] = {1, 1, 1, 1};         // linear RGBA
    const MipTexture* texture = nullptr;
    ColourWrap wrapU = ColourWrap::Repeat, wrapV = ColourWrap::Repeat;
    ColourAlpha alpha = ColourAlpha::Opaque;
    float cutoff = 0.5f;
};

// One corner as the frame hands it over. Camera-space normals (y down, z
// away from the viewer); `invZ` is 1 / camera depth for a perspective view
// and 1 for an orthographic one; `depth` is what the depth buffer keeps
// (camera depth, smaller is nearer).
struct ColourCorner {
    float x, y;
    float depth;
    float invZ;
    float n[3];
    float u, v;
    float rgba[4];      // linear corner colour
};

// The per-face constants of one triangle.
struct ColourTriangle {
    // Snapped corners in 1/16 pixel, as doubles (exact).
    double ex[3], ey[3];
    // Edge k runs from corner k + 1 to corner k + 2 and is positive inside:
    // E_k(px, py) = a[k] px + b[k] py + c[k] (px, py in 1/16 pixel).
    double a[3], b[3], c[3];
    bool topLeft[3];
    float inv2Area;             // 1 / (E_0 + E_1 + E_2)
    int x0, x1, y0, y1;         // the pixel box, inclusive
    bool perspective;
    // The corners' values, already multiplied by invZ where perspective.
    float invZ[3];
    float depth[3];
    float n[3][3];
    float u[3], v[3];
    float rgba[3][4];
    // Derivatives per pixel of sum(b_k invZ_k u_k), of v's and of invZ's.
    float dUdx, dUdy, dVdx, dVdy, dZdx, dZdy;
    ColourMaterial material;
};

// Sets up the triangle; false when it covers no pixel centre of the
// width x height view or its corners are too far off for the exact edges.
bool SetUpColourTriangle(const ColourCorner corners[3], const ColourMaterial& material, int width, int height,
                         ColourTriangle& t);

// The lights (camera space, unit vectors towards the light) and the ambient.
struct ColourLights {
    static constexpr int kCount = 3;
    float direction[kCount][3];
    float intensity[kCount];
    float ambient;
    float specular;         // of the half vector with the viewer straight ahead
    float half[kCount][3];
};
void BuildColourLights(ColourLights& lights);

// Where the filler draws: 0x00RRGGBB pixels and one float depth per pixel.
struct ColourTarget {
    uint32_t* frameBuffer;
    float* depth;
    int width, height;
    const ColourTables* tables;
    const ColourLights* lights;
};

// Draws the rows of the triangle inside `band`, four pixels at a time
// (`wide`) or every pixel by the scalar rule; both give the same bits.
void FillColours(const ColourTriangle& t, const ColourTarget& target, Band band, bool wide = true);

// The scalar rule of one pixel: tests, shades and writes it.
void ColourPixel(const ColourTriangle& t, const ColourTarget& target, int x, int y);

// A round point of diameter `size` pixels centred on (x, y), depth-tested,
// in the sRGB colour 0x00RRGGBB, inside `band`.
void DrawColourPoint(float x, float y, float depth, float size, uint32_t colour, const ColourTarget& target,
                     Band band);

// The texel of `tex` at (u, v) in linear light, filtered bilinearly in the
// two levels around the footprint `rho2` (squared texels per pixel of level
// 0) and blended between them (trilinear): linear RGBA. Wraps as asked.
void SampleMipTexture(const MipTexture& tex, ColourWrap wrapU, ColourWrap wrapV, float u, float v, float rho2,
                      const ColourTables& tables, float out[4]);
