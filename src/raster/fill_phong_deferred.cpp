// The two passes of models 15 and 16: depth test with kept fragments, then lighting.
#include "raster/fill_phong_deferred.h"

#include "raster/fill_phong.h"
#include "raster/fill_phong_textured.h"

namespace {

inline uint32_t* Words(float* p) { return reinterpret_cast<uint32_t*>(p); }

void SampleSpan(const PerPixelSpan& span, ClipRect rect, const PerPixelTarget& t, const PhongSamples& s, SampleBox& box)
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
    WalkPixelGroups(w, rect, [&](const PixelGroup& g, const Pixels4& p) __attribute__((always_inline)) {
        const long i = row + g.x;
        const I32x4 pass = CmpLt(p.z, LoadDepths(t.depth + i, g)) & SpanLanes(g);
        if (!AnyLane(pass))
            return;
        if (g.ours && AllLanes(pass)) {
            // Every lane is kept: plain stores, without reading the old values back.
            StoreI(t.depth + i, AsInt(p.z));
            StoreI(s.nx + i, AsInt(p.nx));
            StoreI(s.ny + i, AsInt(p.ny));
            StoreI(s.nz + i, AsInt(p.nz));
            if (textured) {
                StoreI(s.u + i, AsInt(p.u));
                StoreI(s.v + i, AsInt(p.v));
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

// Runs colour(p) -> I32x4 over the covered pixels of the box, four at a time,
// with the kept values in p (normals already unit length). Lanes that are
// not covered get a harmless normal (0, 0, 1) and coordinates (0, 0) and
// are not stored.
template <typename ColourFn>
void ShadeSamples(const SampleBox& box, ClipRect rect, float clearDepth, const PerPixelTarget& t, const PhongSamples& s,
                  ColourFn&& colour)
{
    const F32x4 clear = Splat(clearDepth), one = Splat(1.f);
    const bool textured = s.u != nullptr;
    for (int y = box.ystart; y < box.yend; ++y) {
        const long row = long(y) * t.width;
        ForEachPixelGroup(box.xstart, box.xend, rect, [&](const PixelGroup& g) __attribute__((always_inline)) {
            const long i = row + g.x;
            const I32x4 covered = CmpLt(LoadDepths(t.depth + i, g), clear) & SpanLanes(g);
            if (!AnyLane(covered))
                return;
            Pixels4 p;
            p.nx = Select(covered, LoadDepths(s.nx + i, g), ZeroF());
            p.ny = Select(covered, LoadDepths(s.ny + i, g), ZeroF());
            p.nz = Select(covered, LoadDepths(s.nz + i, g), one);
            p.z = ZeroF();
            p.u = textured ? Select(covered, LoadDepths(s.u + i, g), ZeroF()) : ZeroF();
            p.v = textured ? Select(covered, LoadDepths(s.v + i, g), ZeroF()) : ZeroF();
            NormalizeApprox4(p);
            StorePixelsWhere(covered, t.frameBuffer + i, colour(p), g);
        });
    }
}

} // namespace

void SamplePhongTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                         const PerPixelTarget& target, const PhongSamples& samples, SampleBox& box)
{
    WalkPerPixelTriangle(v0, v1, v2, rect, [&](const PerPixelSpan& s) { SampleSpan(s, rect, target, samples, box); });
}

void ShadePhongSamples(const SampleBox& box, ClipRect rect, float clearDepth, uint32_t surfaceColour,
                       const PerPixelLights& lights, const PerPixelTarget& target, const PhongSamples& samples)
{
    F32x4 surface[3];
    PhongSurface4(surfaceColour, surface);
    ShadeSamples(box, rect, clearDepth, target, samples,
                 [&](const Pixels4& p) { return PhongColour4(p, surface, lights); });
}

void ShadePhongTexturedSamples(const SampleBox& box, ClipRect rect, float clearDepth, const uint32_t* texture,
                               const PerPixelLights& lights, const PerPixelTarget& target, const PhongSamples& samples)
{
    ShadeSamples(box, rect, clearDepth, target, samples,
                 [&](const Pixels4& p) { return PhongTexturedColour4(p, texture, lights); });
}
