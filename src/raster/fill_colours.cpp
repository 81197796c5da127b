#include "raster/fill_colours.h"

#include "base/simd.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// 1/16 pixel snapping: corners within +-2^21 sixteenths (131,072 pixels)
// keep every product of the edge functions below 2^45, exact in a double.
constexpr double kSubpixel = 16.0;
constexpr double kMaxSnapped = double(1 << 21);
constexpr float kMinNormalLength2 = 1e-20f;
constexpr int kSpecularPower = 32;          // five squarings
constexpr int kPixelsPerGroup = 4;
constexpr uint32_t kByte = 0xFF;

// The same words for one lane and for four.
template <class T> T K(float c);
template <> inline float K<float>(float c) { return c; }
template <> inline F32x4 K<F32x4>(float c) { return Splat(c); }
inline float Mx(float a, float b) { return MaxF(a, b); }
inline F32x4 Mx(F32x4 a, F32x4 b) { return Max(a, b); }

// What the rule computes for a pixel once it is known to be inside and in front.
template <class T> struct Shading {
    T u, v, dudx, dudy, dvdx, dvdy;
    T rgba[4];
    T light, specular;
};

// Barycentric weights of the edge values.
template <class T> void Weights(const ColourTriangle& t, const T e[3], T b[3])
{
    const T inv = K<T>(t.inv2Area);
    for (int k = 0; k < 3; ++k)
        b[k] = e[k] * inv;
}

// Sum of b_k invZ_k, and the depth the buffer compares.
template <class T> void DepthOf(const ColourTriangle& t, const T b[3], T& iz, T& r, T& depth)
{
    iz = (b[0] * K<T>(t.invZ[0]) + b[1] * K<T>(t.invZ[1])) + b[2] * K<T>(t.invZ[2]);
    r = K<T>(1.f) / iz;
    depth = t.perspective ? r : (b[0] * K<T>(t.depth[0]) + b[1] * K<T>(t.depth[1])) + b[2] * K<T>(t.depth[2]);
}

template <class T> T Mix(const T p[3], float a0, float a1, float a2)
{
    return (p[0] * K<T>(a0) + p[1] * K<T>(a1)) + p[2] * K<T>(a2);
}

template <class T> T Dot3(T x, T y, T z, const float d[3])
{
    return (x * K<T>(d[0]) + y * K<T>(d[1])) + z * K<T>(d[2]);
}

template <class T>
void Shade(const ColourTriangle& t, const ColourLights& lights, const T b[3], T r, Shading<T>& s)
{
    T p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = (b[k] * K<T>(t.invZ[k])) * r;
    T nx = Mix(p, t.n[0][0], t.n[1][0], t.n[2][0]);
    T ny = Mix(p, t.n[0][1], t.n[1][1], t.n[2][1]);
    T nz = Mix(p, t.n[0][2], t.n[1][2], t.n[2][2]);
    const T length2 = (nx * nx + ny * ny) + nz * nz;
    const T inv = K<T>(1.f) / Sqrt(Mx(length2, K<T>(kMinNormalLength2)));
    nx = nx * inv;
    ny = ny * inv;
    nz = nz * inv;
    T light = K<T>(lights.ambient), specular = K<T>(0.f);
    for (int i = 0; i < ColourLights::kCount; ++i) {
        const T d = Mx(Dot3(nx, ny, nz, lights.direction[i]), K<T>(0.f));
        light = light + d * K<T>(lights.intensity[i]);
        T h = Mx(Dot3(nx, ny, nz, lights.half[i]), K<T>(0.f));
        for (int k = 1; k < kSpecularPower; k *= 2)
            h = h * h;
        specular = specular + h * K<T>(lights.intensity[i]);
    }
    s.light = light;
    s.specular = specular * K<T>(lights.specular);
    s.u = Mix(p, t.u[0], t.u[1], t.u[2]);
    s.v = Mix(p, t.v[0], t.v[1], t.v[2]);
    s.dudx = (K<T>(t.dUdx) - s.u * K<T>(t.dZdx)) * r;
    s.dudy = (K<T>(t.dUdy) - s.u * K<T>(t.dZdy)) * r;
    s.dvdx = (K<T>(t.dVdx) - s.v * K<T>(t.dZdx)) * r;
    s.dvdy = (K<T>(t.dVdy) - s.v * K<T>(t.dZdy)) * r;
    for (int c = 0; c < 4; ++c)
        s.rgba[c] = Mix(p, t.rgba[0][c], t.rgba[1][c], t.rgba[2][c]);
}

int Wrap(int32_t i, int32_t n, ColourWrap mode)
{
    switch (mode) {
    case ColourWrap::Clamp: return std::clamp(i, 0, n - 1);
    case ColourWrap::Mirror: {
        const int32_t period = 2 * n;
        int32_t m = i % period;
        if (m < 0)
            m += period;
        return m < n ? m : period - 1 - m;
    }
    case ColourWrap::Repeat: break;
    }
    int32_t m = i % n;
    return m < 0 ? m + n : m;
}

// Texel coordinates beyond this are held there: far repeats of a texture
// lose their precision anyway, and the conversion to int stays in range.
constexpr float kMaxTexelCoordinate = float(1 << 22);

// What the filler writes for a pixel that passed: the texture, the alpha
// cut-out and the encoding, lane by lane in both forms.
bool FinishPixel(const ColourTriangle& t, const ColourTarget& target, float u, float v, float dudx, float dudy,
                 float dvdx, float dvdy, const float rgba[4], float light, float specular, uint32_t& pixel)
{
    const ColourMaterial& m = t.material;
    float base[4] = {m.factor[0], m.factor[1], m.factor[2], m.factor[3]};
    if (m.texture && m.texture->levelCount > 0) {
        const float w = float(m.texture->widths[0]), h = float(m.texture->heights[0]);
        const float ax = dudx * w, ay = dvdx * h, bx = dudy * w, by = dvdy * h;
        const float rho2 = MaxF(ax * ax + ay * ay, bx * bx + by * by);
        float texel[4];
        SampleMipTexture(*m.texture, m.wrapU, m.wrapV, u, v, rho2, *target.tables, texel);
        for (int c = 0; c < 4; ++c)
            base[c] = base[c] * texel[c];
    }
    for (int c = 0; c < 4; ++c)
        base[c] = base[c] * rgba[c];
    if (m.alpha == ColourAlpha::Mask && !(base[3] >= m.cutoff))
        return false;
    constexpr float kSteps = float(ColourTables::kEncodeSteps - 1);
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const float lit = base[c] * light + specular;
        const int32_t i = RoundToInt(MinF(MaxF(lit, 0.f), 1.f) * kSteps);
        out = out << 8 | target.tables->toSrgb[i];
    }
    pixel = out;
    return true;
}

bool InsideEdge(double e, bool topLeft) { return topLeft ? e >= 0 : e > 0; }

} // namespace

void BuildColourTables(ColourTables& t)
{
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        t.toLinear[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    for (int i = 0; i < ColourTables::kEncodeSteps; ++i) {
        const double l = i / double(ColourTables::kEncodeSteps - 1);
        const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        t.toSrgb[i] = uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
    }
}

void BuildColourLights(ColourLights& l)
{
    // A key light from the upper left in front, a fill from the right and a
    // rim light from above behind, all white, in camera space (y down, z
    // away from the viewer): the same look whatever the object and view.
    const float directions[ColourLights::kCount][3] = {{-0.45f, -0.6f, -0.66f}, {0.75f, -0.1f, -0.65f}, {0.f, -0.7f, 0.7f}};
    const float intensities[ColourLights::kCount] = {0.62f, 0.28f, 0.2f};
    for (int i = 0; i < ColourLights::kCount; ++i) {
        const float* d = directions[i];
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int c = 0; c < 3; ++c)
            l.direction[i][c] = d[c] / len;
        // Half way between the light and the viewer (straight ahead, -z).
        const float h[3] = {l.direction[i][0], l.direction[i][1], l.direction[i][2] - 1.f};
        const float hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        for (int c = 0; c < 3; ++c)
            l.half[i][c] = h[c] / hl;
        l.intensity[i] = intensities[i];
    }
    l.ambient = 0.22f;
    l.specular = 0.1f;
}

bool SetUpColourTriangle(const ColourCorner corners[3], const ColourMaterial& material, int width, int height,
                         ColourTriangle& t)
{
    for (int k = 0; k < 3; ++k) {
        const double x = std::nearbyint(double(corners[k].x) * kSubpixel);
        const double y = std::nearbyint(double(corners[k].y) * kSubpixel);
        if (!(std::fabs(x) <= kMaxSnapped && std::fabs(y) <= kMaxSnapped))
            return false;      // NaN too
        t.ex[k] = x;
        t.ey[k] = y;
    }
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        t.a[k] = -(t.ey[j] - t.ey[i]);
        t.b[k] = t.ex[j] - t.ex[i];
        t.c[k] = (t.ey[j] - t.ey[i]) * t.ex[i] - (t.ex[j] - t.ex[i]) * t.ey[i];
    }
    const double area2 = (t.a[0] * t.ex[0] + t.b[0] * t.ey[0]) + t.c[0];
    if (area2 == 0)
        return false;
    // Inside is positive. The normals were wound with the corners, so a
    // face whose corners run the positive way on the screen shows its back
    // (its normal points away from the viewer): they are turned round.
    const bool back = area2 > 0;
    if (area2 < 0)
        for (int k = 0; k < 3; ++k) {
            t.a[k] = -t.a[k];
            t.b[k] = -t.b[k];
            t.c[k] = -t.c[k];
        }
    for (int k = 0; k < 3; ++k)
        t.topLeft[k] = t.a[k] > 0 || (t.a[k] == 0 && t.b[k] > 0);
    const double lo[2] = {std::min({t.ex[0], t.ex[1], t.ex[2]}), std::min({t.ey[0], t.ey[1], t.ey[2]})};
    const double hi[2] = {std::max({t.ex[0], t.ex[1], t.ex[2]}), std::max({t.ey[0], t.ey[1], t.ey[2]})};
    t.x0 = std::max(0, int(std::ceil(lo[0] / kSubpixel)));
    t.y0 = std::max(0, int(std::ceil(lo[1] / kSubpixel)));
    t.x1 = std::min(width - 1, int(std::floor(hi[0] / kSubpixel)));
    t.y1 = std::min(height - 1, int(std::floor(hi[1] / kSubpixel)));
    if (t.x0 > t.x1 || t.y0 > t.y1)
        return false;
    t.inv2Area = float(1.0 / std::fabs(area2));
    t.perspective = corners[0].invZ != 1.f || corners[1].invZ != 1.f || corners[2].invZ != 1.f;
    for (int k = 0; k < 3; ++k) {
        const ColourCorner& c = corners[k];
        t.invZ[k] = c.invZ;
        t.depth[k] = c.depth;
        for (int d = 0; d < 3; ++d)
            t.n[k][d] = back ? -c.n[d] : c.n[d];
        t.u[k] = c.u;
        t.v[k] = c.v;
        for (int d = 0; d < 4; ++d)
            t.rgba[k][d] = c.rgba[d];
    }
    // Per pixel, b_k changes by a_k x 16 / 2A along x and b_k x 16 / 2A along y.
    t.dUdx = t.dUdy = t.dVdx = t.dVdy = t.dZdx = t.dZdy = 0;
    for (int k = 0; k < 3; ++k) {
        const float bx = float(t.a[k] * kSubpixel) * t.inv2Area, by = float(t.b[k] * kSubpixel) * t.inv2Area;
        t.dZdx += bx * t.invZ[k];
        t.dZdy += by * t.invZ[k];
        t.dUdx += bx * t.invZ[k] * t.u[k];
        t.dUdy += by * t.invZ[k] * t.u[k];
        t.dVdx += bx * t.invZ[k] * t.v[k];
        t.dVdy += by * t.invZ[k] * t.v[k];
    }
    t.material = material;
    return true;
}

void ColourPixel(const ColourTriangle& t, const ColourTarget& target, int x, int y)
{
    const double px = double(x) * kSubpixel, py = double(y) * kSubpixel;
    double e[3];
    for (int k = 0; k < 3; ++k) {
        e[k] = (t.a[k] * px + t.b[k] * py) + t.c[k];
        if (!InsideEdge(e[k], t.topLeft[k]))
            return;
    }
    const float ef[3] = {float(e[0]), float(e[1]), float(e[2])};
    float b[3], iz, r, depth;
    Weights(t, ef, b);
    DepthOf(t, b, iz, r, depth);
    const size_t i = size_t(y) * size_t(target.width) + size_t(x);
    if (!(depth < target.depth[i]))
        return;
    Shading<float> s;
    Shade(t, *target.lights, b, r, s);
    uint32_t pixel;
    if (!FinishPixel(t, target, s.u, s.v, s.dudx, s.dudy, s.dvdx, s.dvdy, s.rgba, s.light, s.specular, pixel))
        return;
    target.depth[i] = depth;
    target.frameBuffer[i] = pixel;
}

namespace {

// Four pixels from x: the same rule lane by lane.
void SpanGroup(const ColourTriangle& t, const ColourTarget& target, int x, int y, const double bpy[3])
{
    const F64x2 pxLo = SplatDouble(double(x) * kSubpixel) + F64x2{_mm_setr_pd(0, kSubpixel)};
    const F64x2 pxHi = pxLo + SplatDouble(2 * kSubpixel);
    int inside = 0xF;
    F32x4 ef[3];
    for (int k = 0; k < 3; ++k) {
        const F64x2 a = SplatDouble(t.a[k]), c = SplatDouble(t.c[k]), by = SplatDouble(bpy[k]);
        const F64x2 lo = (a * pxLo + by) + c, hi = (a * pxHi + by) + c;
        const F64x2 zero = SplatDouble(0);
        const int bits = t.topLeft[k] ? MoveMask(CmpGe(lo, zero)) | MoveMask(CmpGe(hi, zero)) << 2
                                      : MoveMask(CmpGt(lo, zero)) | MoveMask(CmpGt(hi, zero)) << 2;
        inside &= bits;
        ef[k] = ToFloatPairs(lo, hi);
    }
    if (inside == 0)
        return;
    F32x4 b[3], iz, r, depth;
    Weights(t, ef, b);
    DepthOf(t, b, iz, r, depth);
    float* zrow = target.depth + size_t(y) * size_t(target.width);
    const I32x4 pass = MaskFromBits(inside) & CmpLt(depth, LoadF(zrow + x));
    int keep = MoveMask(pass);
    if (keep == 0)
        return;
    Shading<F32x4> s;
    Shade(t, *target.lights, b, r, s);
    alignas(16) float u[4], v[4], dudx[4], dudy[4], dvdx[4], dvdy[4], rgba[4][4], light[4], specular[4], d[4];
    StoreAlignedF(u, s.u);
    StoreAlignedF(v, s.v);
    StoreAlignedF(dudx, s.dudx);
    StoreAlignedF(dudy, s.dudy);
    StoreAlignedF(dvdx, s.dvdx);
    StoreAlignedF(dvdy, s.dvdy);
    for (int c = 0; c < 4; ++c)
        StoreAlignedF(rgba[c], s.rgba[c]);
    StoreAlignedF(light, s.light);
    StoreAlignedF(specular, s.specular);
    StoreAlignedF(d, depth);
    uint32_t* prow = target.frameBuffer + size_t(y) * size_t(target.width);
    for (int lane = 0; lane < kPixelsPerGroup; ++lane) {
        if (!(keep >> lane & 1))
            continue;
        const float c[4] = {rgba[0][lane], rgba[1][lane], rgba[2][lane], rgba[3][lane]};
        uint32_t pixel;
        if (FinishPixel(t, target, u[lane], v[lane], dudx[lane], dudy[lane], dvdx[lane], dvdy[lane], c, light[lane],
                        specular[lane], pixel)) {
            zrow[x + lane] = d[lane];
            prow[x + lane] = pixel;
        }
    }
}

} // namespace

void FillColours(const ColourTriangle& t, const ColourTarget& target, Band band, bool wide)
{
    const int y0 = std::max(t.y0, band.ystart), y1 = std::min(t.y1, band.yend - 1);
    for (int y = y0; y <= y1; ++y) {
        int x = t.x0;
        if (wide) {
            const double py = double(y) * kSubpixel;
            const double bpy[3] = {t.b[0] * py, t.b[1] * py, t.b[2] * py};
            for (; x + kPixelsPerGroup - 1 <= t.x1; x += kPixelsPerGroup)
                SpanGroup(t, target, x, y, bpy);
        }
        for (; x <= t.x1; ++x)
            ColourPixel(t, target, x, y);
    }
}

void DrawColourPoint(float x, float y, float depth, float size, uint32_t colour, const ColourTarget& target,
                     Band band)
{
    const float radius = 0.5f * size;
    if (!(std::fabs(x) < 1e6f && std::fabs(y) < 1e6f && radius > 0 && depth == depth))
        return;
    // A point smaller than a pixel still shows as the pixel it falls in.
    const float r2 = std::max(radius * radius, 0.5f), reach = std::sqrt(r2);
    const int x0 = std::max(0, int(std::ceil(x - reach))), x1 = std::min(target.width - 1, int(std::floor(x + reach)));
    const int y0 = std::max(band.ystart, int(std::ceil(y - reach)));
    const int y1 = std::min(band.yend - 1, int(std::floor(y + reach)));
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
            const float dx = float(px) - x, dy = float(py) - y;
            if (dx * dx + dy * dy > r2)
                continue;
            const size_t i = size_t(py) * size_t(target.width) + size_t(px);
            if (!(depth < target.depth[i]))
                continue;
            target.depth[i] = depth;
            target.frameBuffer[i] = colour;
        }
}

namespace {

// One level's bilinear texel in linear light.
void SampleLevel(const MipTexture& tex, int level, ColourWrap wrapU, ColourWrap wrapV, float u, float v,
                 const ColourTables& tables, float out[4])
{
    const int32_t w = tex.widths[level], h = tex.heights[level];
    const uint32_t* texels = tex.levels[level];
    const float limit = kMaxTexelCoordinate;
    const float s = MinF(MaxF(u * float(w) - 0.5f, -limit), limit);
    const float t = MinF(MaxF(v * float(h) - 0.5f, -limit), limit);
    const float fs = std::floor(s), ft = std::floor(t);
    const float wx = s - fs, wy = t - ft;
    const int32_t i0 = int32_t(fs), j0 = int32_t(ft);
    const int32_t xa = Wrap(i0, w, wrapU), xb = Wrap(i0 + 1, w, wrapU);
    const int32_t ya = Wrap(j0, h, wrapV), yb = Wrap(j0 + 1, h, wrapV);
    const uint32_t t00 = texels[size_t(ya) * size_t(w) + size_t(xa)], t10 = texels[size_t(ya) * size_t(w) + size_t(xb)];
    const uint32_t t01 = texels[size_t(yb) * size_t(w) + size_t(xa)], t11 = texels[size_t(yb) * size_t(w) + size_t(xb)];
    const float w00 = (1.f - wx) * (1.f - wy), w10 = wx * (1.f - wy), w01 = (1.f - wx) * wy, w11 = wx * wy;
    for (int c = 0; c < 4; ++c) {
        const int shift = 8 * c;
        const auto value = [&tables, shift, c](uint32_t texel) {
            const uint32_t byte = texel >> shift & kByte;
            return c == 3 ? float(byte) * (1.f / 255.f) : tables.toLinear[byte];
        };
        out[c] = (w00 * value(t00) + w10 * value(t10)) + (w01 * value(t01) + w11 * value(t11));
    }
}

} // namespace

void SampleMipTexture(const MipTexture& tex, ColourWrap wrapU, ColourWrap wrapV, float u, float v, float rho2,
                      const ColourTables& tables, float out[4])
{
    // The level of detail log2(rho) (rho the footprint in texels of level
    // 0), blended between the two levels around it; magnified: level 0.
    const float lod = rho2 > 1.f ? 0.5f * std::log2(MinF(rho2, 1e30f)) : 0.f;
    const int last = tex.levelCount - 1;
    const int level = std::min(int(lod), last);
    const float blend = level < last ? lod - float(level) : 0.f;
    SampleLevel(tex, level, wrapU, wrapV, u, v, tables, out);
    if (blend > 0.f) {
        float next[4];
        SampleLevel(tex, level + 1, wrapU, wrapV, u, v, tables, next);
        for (int c = 0; c < 4; ++c)
            out[c] = out[c] * (1.f - blend) + next[c] * blend;
    }
}
