// Models 15 and 16 in two passes: the depth test of every face first,
// keeping the winning fragment's normal (and texel coordinates) per pixel,
// then one lighting per covered pixel.
//
// A one-pass filler lights every fragment that passes the depth test and the
// last one to pass at a pixel leaves its colour there. That fragment is the
// one the first pass keeps, with the same normal bits, and the colour depends
// on nothing else, so the pictures and depths are those of FillPhong and
// FillPhongTextured; only the fragments that a nearer face later covers are
// no longer lit.
#pragma once

#include "raster/fill_phong.h"
#include "raster/fill_phong_textured.h"
#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// Model 15's surface: blue 51, green 51, red 170.
constexpr uint32_t kPhongSurfaceColour = 0x00AA3333;

// Per-pixel planes of the kept fragment (index y x W + x), each W x H floats.
// u and v are null for model 15.
struct PhongSamples {
    float* nx;
    float* ny;
    float* nz;
    float* u;
    float* v;
};

// The box of rows and columns the first pass reached inside its rect; the
// second pass looks nowhere else. Empty while ystart >= yend.
struct SampleBox {
    int ystart, yend, xstart, xend;
};
inline SampleBox EmptySampleBox(ClipRect rect) { return SampleBox{rect.yend, rect.ystart, rect.xend, rect.xstart}; }

// Pass 1 for one triangle: the float depth test (strictly nearer wins, the
// depth is stored) and, where it passes, the fragment's values kept.
void SamplePhongTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                         const PerPixelTarget& target, const PhongSamples& samples, SampleBox& box);

// Pass 2: every pixel of the box whose depth is below `clearDepth` (the value
// the depth buffer held before pass 1) gets the colour of its kept fragment.
void ShadePhongSamples(const SampleBox& box, ClipRect rect, float clearDepth, uint32_t surfaceColour,
                       const PerPixelLights& lights, const PerPixelTarget& target, const PhongSamples& samples);
void ShadePhongTexturedSamples(const SampleBox& box, ClipRect rect, float clearDepth, const uint32_t* texture,
                               const PerPixelLights& lights, const PerPixelTarget& target, const PhongSamples& samples);

namespace phong_deferred_detail {

inline uint32_t* Words(float* p) { return reinterpret_cast<uint32_t*>(p); }

template <typename F>
[[gnu::always_inline]] inline void SampleSpan(const PerPixelSpan& span, ClipRect rect, const PerPixelTarget& t, const PhongSamples& s, SampleBox& box)
{
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    box.ystart = w.y < box.ystart ? w.y : box.ystart;
    box.yend = w.y + 1 > box.yend ? w.y + 1 : box.yend;
    box.xstart = w.x1 < box.xstart ? w.x1 : box.xstart;
    box.xend = w.x2 > box.xend ? w.x2 : box.xend;
    const long row = long(w.y) * t.width;
    const bool textured = s.u != nullptr;
    PrefetchRowsAhead(t.depth, 1, w, t.width, rect);
    PrefetchRowsAhead(s.nx, 1, w, t.width, rect);
    PrefetchRowsAhead(s.ny, 1, w, t.width, rect);
    PrefetchRowsAhead(s.nz, 1, w, t.width, rect);
    if (textured) {
        PrefetchRowsAhead(s.u, 1, w, t.width, rect);
        PrefetchRowsAhead(s.v, 1, w, t.width, rect);
    }
    WalkPixelGroups<F>(w, rect, [&](const PixelGroup& g, const PixelLanes<F>& p) __attribute__((always_inline)) {
        const long i = row + g.x;
        const auto pass = CmpLt(p.z, LoadFloatLanes<F>(t.depth + i, g)) & SpanLanes<F>(g);
        if (!AnyLane(pass))
            return;
        if (g.ours && AllLanes(pass)) {
            // Every lane is kept: plain stores, without reading the old values back.
            Lanes<F>::StoreI(t.depth + i, AsInt(p.z));
            Lanes<F>::StoreI(s.nx + i, AsInt(p.nx));
            Lanes<F>::StoreI(s.ny + i, AsInt(p.ny));
            Lanes<F>::StoreI(s.nz + i, AsInt(p.nz));
            if (textured) {
                Lanes<F>::StoreI(s.u + i, AsInt(p.u));
                Lanes<F>::StoreI(s.v + i, AsInt(p.v));
            }
            return;
        }
        StorePixelsWhere(pass, Words(t.depth + i), AsInt(p.z), g);
        StorePixelsWhere(pass, Words(s.nx + i), AsInt(p.nx), g);
        StorePixelsWhere(pass, Words(s.ny + i), AsInt(p.ny), g);
        StorePixelsWhere(pass, Words(s.nz + i), AsInt(p.nz), g);
        if (textured) {
            StorePixelsWhere(pass, Words(s.u + i), AsInt(p.u), g);
            StorePixelsWhere(pass, Words(s.v + i), AsInt(p.v), g);
        }
    });
}

// Runs colour(p) over the covered pixels of the box, a group of lanes at a time,
// with the kept values in p (normals already unit length). Lanes that are
// not covered get a harmless normal (0, 0, 1) and coordinates (0, 0) and
// are not stored.
template <typename F, typename ColourFn>
inline void ShadeSamples(const SampleBox& box, ClipRect rect, float clearDepth, const PerPixelTarget& t, const PhongSamples& s,
                  ColourFn&& colour)
{
    const F clear = Lanes<F>::SplatF(clearDepth), one = Lanes<F>::SplatF(1.f), zero = Lanes<F>::ZeroF();
    const bool textured = s.u != nullptr;
    for (int y = box.ystart; y < box.yend; ++y) {
        const long row = long(y) * t.width;
        ForEachPixelGroup<Lanes<F>::kCount>(box.xstart, box.xend, rect, [&](const PixelGroup& g) __attribute__((always_inline)) {
            const long i = row + g.x;
            const auto covered = CmpLt(LoadFloatLanes<F>(t.depth + i, g), clear) & SpanLanes<F>(g);
            if (!AnyLane(covered))
                return;
            PixelLanes<F> p;
            p.nx = Select(covered, LoadFloatLanes<F>(s.nx + i, g), zero);
            p.ny = Select(covered, LoadFloatLanes<F>(s.ny + i, g), zero);
            p.nz = Select(covered, LoadFloatLanes<F>(s.nz + i, g), one);
            p.z = zero;
            p.u = textured ? Select(covered, LoadFloatLanes<F>(s.u + i, g), zero) : zero;
            p.v = textured ? Select(covered, LoadFloatLanes<F>(s.v + i, g), zero) : zero;
            NormalizeApproxLanes(p);
            StorePixelsWhere(covered, t.frameBuffer + i, colour(p), g);
        });
    }
}

} // namespace phong_deferred_detail

// The two passes over the lanes of F (four or eight pixels a group).
template <typename F>
inline void SamplePhongTriangleLanes(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2,
                                     ClipRect rect, const PerPixelTarget& target, const PhongSamples& samples,
                                     SampleBox& box)
{
    WalkPerPixelTriangle(v0, v1, v2, rect, [&](const PerPixelSpan& s) {
        phong_deferred_detail::SampleSpan<F>(s, rect, target, samples, box);
    });
}
template <typename F>
inline void ShadePhongSamplesLanes(const SampleBox& box, ClipRect rect, float clearDepth, uint32_t surfaceColour,
                                   const LightsLanes<F>& lights, const PerPixelTarget& target, const PhongSamples& samples)
{
    F surface[3];
    PhongSurface4<F>(surfaceColour, surface);
    phong_deferred_detail::ShadeSamples<F>(box, rect, clearDepth, target, samples, [&](const PixelLanes<F>& p) {
        return PhongColourLanes(p, surface, lights);
    });
}
template <typename F>
inline void ShadePhongTexturedSamplesLanes(const SampleBox& box, ClipRect rect, float clearDepth, const uint32_t* texture,
                                           const LightsLanes<F>& lights, const PerPixelTarget& target,
                                           const PhongSamples& samples)
{
    phong_deferred_detail::ShadeSamples<F>(box, rect, clearDepth, target, samples, [&](const PixelLanes<F>& p) {
        return PhongTexturedColourLanes(p, texture, lights);
    });
}
