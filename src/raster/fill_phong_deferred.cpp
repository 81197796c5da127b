// The two passes of models 15 and 16: depth test with kept fragments, then lighting.
#include "raster/fill_phong_deferred.h"

#include "raster/fill_phong.h"
#include "raster/fill_phong_textured.h"

namespace {

inline uint32_t* Words(float* p) { return reinterpret_cast<uint32_t*>(p); }

void SampleSpan(const QuadSpan& span, ClipRect rect, const QuadTarget& t, const PhongSamples& s, SampleBox& box)
{
    QuadSpanWalk w;
    if (!SetUpQuadSpan(span, rect, w))
        return;
    box.ystart = w.y < box.ystart ? w.y : box.ystart;
    box.yend = w.y + 1 > box.yend ? w.y + 1 : box.yend;
    box.xstart = w.x1 < box.xstart ? w.x1 : box.xstart;
    box.xend = w.x2 > box.xend ? w.x2 : box.xend;
    const long row = long(w.y) * t.width;
    const bool textured = s.u != nullptr;
    for (int x = w.x1; x < w.x2; x += 4) {
        const int count = w.x2 - x < 4 ? w.x2 - x : 4;
        const bool ours = GroupIsOurs(x, count, rect);
        const Pixels4 p = StepPixels4(w.n, w.dn, w.zuv, w.dzuv);
        const long i = row + x;
        const I32x4 pass = CmpLt(p.z, LoadDepths(t.depth + i, count, ours)) & FirstLanes(count);
        if (!AnyLane(pass))
            continue;
        StorePixelsWhere(pass, Words(t.depth + i), AsInt(p.z), count, ours);
        StorePixelsWhere(pass, Words(s.nx + i), AsInt(p.nx), count, ours);
        StorePixelsWhere(pass, Words(s.ny + i), AsInt(p.ny), count, ours);
        StorePixelsWhere(pass, Words(s.nz + i), AsInt(p.nz), count, ours);
        if (textured) {
            StorePixelsWhere(pass, Words(s.u + i), AsInt(p.u), count, ours);
            StorePixelsWhere(pass, Words(s.v + i), AsInt(p.v), count, ours);
        }
    }
}

// Runs colour(p) -> I32x4 over the covered pixels of the box, four at a time,
// with the kept values in p (normals already unit length). Lanes that are
// not covered get a harmless normal (0, 0, 1) and coordinates (0, 0) and
// are not stored.
template <typename ColourFn>
void ShadeSamples(const SampleBox& box, ClipRect rect, float clearDepth, const QuadTarget& t, const PhongSamples& s,
                  ColourFn&& colour)
{
    const F32x4 clear = Splat(clearDepth), one = Splat(1.f);
    const bool textured = s.u != nullptr;
    for (int y = box.ystart; y < box.yend; ++y) {
        const long row = long(y) * t.width;
        for (int x = box.xstart; x < box.xend; x += 4) {
            const int count = box.xend - x < 4 ? box.xend - x : 4;
            const bool ours = GroupIsOurs(x, count, rect);
            const long i = row + x;
            const I32x4 covered = CmpLt(LoadDepths(t.depth + i, count, ours), clear) & FirstLanes(count);
            if (!AnyLane(covered))
                continue;
            Pixels4 p;
            p.nx = Select(covered, LoadDepths(s.nx + i, count, ours), ZeroF());
            p.ny = Select(covered, LoadDepths(s.ny + i, count, ours), ZeroF());
            p.nz = Select(covered, LoadDepths(s.nz + i, count, ours), one);
            p.z = ZeroF();
            p.u = textured ? Select(covered, LoadDepths(s.u + i, count, ours), ZeroF()) : ZeroF();
            p.v = textured ? Select(covered, LoadDepths(s.v + i, count, ours), ZeroF()) : ZeroF();
            NormalizeApprox4(p);
            StorePixelsWhere(covered, t.frameBuffer + i, colour(p), count, ours);
        }
    }
}

} // namespace

void SamplePhongTriangle(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
                         const QuadTarget& target, const PhongSamples& samples, SampleBox& box)
{
    WalkQuadTriangle(v0, v1, v2, rect, [&](const QuadSpan& s) { SampleSpan(s, rect, target, samples, box); });
}

void ShadePhongSamples(const SampleBox& box, ClipRect rect, float clearDepth, uint32_t surfaceColour,
                       const QuadLights& lights, const QuadTarget& target, const PhongSamples& samples)
{
    F32x4 surface[3];
    PhongSurface4(surfaceColour, surface);
    ShadeSamples(box, rect, clearDepth, target, samples,
                 [&](const Pixels4& p) { return PhongColour4(p, surface, lights); });
}

void ShadePhongTexturedSamples(const SampleBox& box, ClipRect rect, float clearDepth, const uint32_t* texture,
                               const QuadLights& lights, const QuadTarget& target, const PhongSamples& samples)
{
    ShadeSamples(box, rect, clearDepth, target, samples,
                 [&](const Pixels4& p) { return PhongTexturedColour4(p, texture, lights); });
}
