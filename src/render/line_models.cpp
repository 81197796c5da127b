// GouraudLine, TexturedLine and the per-edge and per-vertex dispatch of the
// line and point models.

#include "render/line_models.h"

#include "base/simd.h"
#include "materials/lights.h"
#include "materials/textures.h"
#include "raster/fixed.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"
#include "render/corner_formulas.h"
#include "render/frame_records.h"
#include "render/model_traits.h"
#include "render/screen_buffers.h"
#include "render/view_corners.h"
#include "scene/mesh.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <utility>

namespace {

constexpr uint32_t kGouraudLineByte3 = 0x01000000u;     // the fourth byte of model 9's pixels
constexpr uint32_t kLowThreeBytes = 0x00FFFFFFu;
constexpr uint32_t kWireGreen = 0x0000FF00u;            // model 13
constexpr uint32_t kNodeWhite = 0x00FFFFFFu;            // model 14

uint32_t GouraudLinePixel(F32x4 colour)
{
    const I32x4 levels = Clamp(RoundToInt(colour), ZeroI(), Splat(kChannelMax));
    return (PackPixel(levels) & kLowThreeBytes) | kGouraudLineByte3;
}

bool InsideView(ScreenVertex p, int W, int H) { return p.x >= 0 && p.x < W && p.y >= 0 && p.y < H; }

// The depth of models 11 and 12: round(z), saturated to 16 bits.
int32_t LineDepth(const VertexCorner& c) { return SaturateToInt16(RoundToInt(c.at.zf)); }

} // namespace

namespace {

// GouraudLineRows from the ends' positions and colours in registers (the
// frame's walk builds them straight from the corners' packed colours). With
// kLaneThreeIsOne both colours hold 1 in lane 3, which then stays 1 on
// every pixel written (its step is 0, or NaN on a one-pixel line, where it
// is never applied before the pixel), so the pack alone gives the pixel:
// the clamp is the pack's own saturation, and the fourth byte is 1.
template <bool kLaneThreeIsOne>
void GouraudRows(int32_t ax, int32_t ay, F32x4 aColour, int32_t bx, int32_t by, F32x4 bColour, LineTarget fb,
                 int ystart, int yend)
{
    // P is the lower end (larger y; with equal y, the second end).
    const bool firstIsLower = ay > by;
    const int32_t px = firstIsLower ? ax : bx, py = firstIsLower ? ay : by;
    const int32_t qx = firstIsLower ? bx : ax, qy = firstIsLower ? by : ay;
    if (qy >= yend || py < ystart)
        return;
    const int32_t steps = std::max(std::abs(px - qx), std::abs(py - qy));
    // Coinciding ends give the reciprocal of 0; the line is then one pixel
    // and the (infinite or NaN) step is never applied before it is written.
    const F32x4 r = Splat(ApproxRcp(float(steps)));
    F32x4 colour = firstIsLower ? bColour : aColour;
    const F32x4 step = ((firstIsLower ? aColour : bColour) - colour) * r;

    const Fix16_16 slope = QuotientTowardZero(ToFix16_16(px - qx), py - qy + 1);
    Fix16_16 x = WrapAdd(ToFix16_16(qx), kLineRunStartBias);
    // Rows above the band are walked without writing: the colour is a
    // float sum, advanced once per pixel of every row from the upper end.
    const int32_t last = std::min(py, int32_t(yend) - 1);
    int32_t y = qy;
    for (; y < ystart && y <= last; ++y) {
        const Fix16_16 next = WrapAdd(x, slope);
        const int32_t xa = FloorFix16_16(x), xb = FloorFix16_16(next);
        const int32_t run = xa == xb ? 1 : std::abs(xb - xa);
        for (int32_t k = 0; k < run; ++k)
            colour += step;
        x = next;
    }
    for (; y <= last; ++y) {
        uint32_t* row = fb.pixels + long(y) * fb.stride;
        const Fix16_16 next = WrapAdd(x, slope);
        const int32_t xa = FloorFix16_16(x), xb = FloorFix16_16(next);
        // DrawSpan's pixels: min .. max - 1, or xa alone when both are equal.
        const int32_t lo = std::min(xa, xb);
        const int32_t hi = xa == xb ? xa + 1 : std::max(xa, xb);
        for (int32_t px = lo; px < hi; ++px) {
            if constexpr (kLaneThreeIsOne)
                row[px] = PackPixel(RoundToInt(colour));
            else
                row[px] = GouraudLinePixel(colour);
            colour += step;
        }
        x = next;
    }
}

} // namespace

void GouraudLine(const GouraudLineEnd& a, const GouraudLineEnd& b, LineTarget fb)
{
    GouraudLineRows(a, b, fb, INT32_MIN, INT32_MAX);
}

void GouraudLineRows(const GouraudLineEnd& a, const GouraudLineEnd& b, LineTarget fb, int ystart, int yend)
{
    GouraudRows<false>(a.x, a.y, LoadF(a.colour), b.x, b.y, LoadF(b.colour), fb, ystart, yend);
}

void TexturedLine(const TexturedLineEnd& a, const TexturedLineEnd& b, const uint32_t* table, const RasterTarget& t)
{
    TexturedLineRows(a, b, table, t, 0, t.height);
}

namespace {

// The run of k in [0, n) whose rows floor((row0 + k rowStep) / 256) lie in
// [ystart, yend): the rows move one way only, so the run is contiguous.
struct StepRange {
    int32_t begin, end;
};
StepRange StepsInRows(Fix24_8 row0, Fix24_8 rowStep, int32_t n, int ystart, int yend)
{
    auto inside = [ystart, yend](Fix24_8 row) {
        const int32_t y = FloorFix24_8(row);
        return y >= ystart && y < yend;
    };
    if (rowStep == ToFix24_8(1)) {      // one row per step
        const int32_t y0 = FloorFix24_8(row0);
        const int32_t begin = int32_t(std::clamp<int64_t>(int64_t(ystart) - y0, 0, n));
        return StepRange{begin, int32_t(std::clamp<int64_t>(int64_t(yend) - y0, begin, n))};
    }
    int32_t k = 0;
    Fix24_8 row = row0;
    for (; k < n && !inside(row); ++k)
        row = WrapAdd(row, rowStep);
    const int32_t begin = k;
    for (; k < n && inside(row); ++k)
        row = WrapAdd(row, rowStep);
    return StepRange{begin, k};
}

} // namespace

void TexturedLineRows(const TexturedLineEnd& a, const TexturedLineEnd& b, const uint32_t* table, const RasterTarget& t,
                      int ystart, int yend)
{
    if (a.x < 0 || a.y < 0 || b.x < 0 || b.y < 0 || a.x > t.width - 1 || b.x > t.width - 1 || a.y > t.height - 1 ||
        b.y > t.height - 1)
        return;
    // Every pixel's row lies between the ends' rows.
    if (std::max(a.y, b.y) < ystart || std::min(a.y, b.y) >= yend)
        return;
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    TexturedLineEnd first = a, second = b;
    const bool byColumn = dy == 0 || std::abs(dx) > std::abs(dy);   // horizontal or shallow: x increases
    if (byColumn ? first.x > second.x : first.y > second.y)
        std::swap(first, second);
    const int32_t n = byColumn ? std::abs(dx) : std::abs(dy);
    if (n == 0)
        return;
    const int32_t odx = second.x - first.x, ody = second.y - first.y;

    // Column and row as 24.8 positions; the exact cases step whole pixels.
    Fix24_8 col = ToFix24_8(first.x), row = ToFix24_8(first.y);
    Fix24_8 colStep, rowStep;
    if (dy == 0) {                                  // horizontal
        colStep = ToFix24_8(1), rowStep = 0;
    } else if (dx == 0) {                           // vertical
        colStep = 0, rowStep = ToFix24_8(1);
    } else if (std::abs(dx) == std::abs(dy)) {      // diagonal
        const int32_t towardSecond = odx > 0 ? 1 : -1;
        colStep = ToFix24_8(towardSecond), rowStep = ToFix24_8(1);
    } else if (std::abs(dx) < std::abs(dy)) {       // steep
        colStep = DivPositive(ToFix24_8(odx), n), rowStep = ToFix24_8(1);
    } else {                                        // shallow
        colStep = ToFix24_8(1), rowStep = DivPositive(ToFix24_8(ody), n);
    }
    Fix24_8 depth = ToFix24_8(first.depth), u = ToFix24_8(first.u), v = ToFix24_8(first.v);
    const Fix24_8 depthStep = DivPositive(ToFix24_8(second.depth - first.depth), n);
    const Fix24_8 uStep = DivPositive(ToFix24_8(second.u - first.u), n);
    const Fix24_8 vStep = DivPositive(ToFix24_8(second.v - first.v), n);
    int32_t* zRow0 = IntDepthRow(t, 0);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t y = FloorFix24_8(row);
        const size_t at = size_t(y) * size_t(t.width) + size_t(FloorFix24_8(col));
        if (y >= ystart && y < yend && depth < zRow0[at]) {
            zRow0[at] = depth;
            t.frameBuffer[at] = table[TexelIndex(u, v)];
        }
        col = WrapAdd(col, colStep);
        row = WrapAdd(row, rowStep);
        depth = WrapAdd(depth, depthStep);
        u = WrapAdd(u, uStep);
        v = WrapAdd(v, vStep);
    }
}

namespace {

// The texel coordinates of a line end: the environment map's, packed in the
// corner, or the mesh's.
template <bool kEnvironment> TexCoord EndTexel(const VertexCorner& c, const TexCoord* texCoords, int32_t i)
{
    if constexpr (kEnvironment) {
        const EnvCoord e = UnpackEnv(c.lookup);
        return TexCoord{e.u, e.v};
    } else {
        return texCoords[i];
    }
}

// TexturedLineRows for the edges of `list`, in order, written inline: the
// ends come straight from the corners, the rule's ordering and five cases
// take no branch (after the swap every step is (difference x 256) / n,
// which gives the exact cases' whole-pixel steps too), and only the steps
// in the band's rows are walked.
template <bool kEnvironment>
void DrawTexturedEdges(const Mesh& mesh, FaceList list, const uint32_t* table, const RasterTarget& t, Band band)
{
    const VertexCorner* corners = mesh.ViewCorners;
    const TexCoord* texCoords = mesh.TexCoords;
    int32_t* const zRow0 = IntDepthRow(t, 0);
    uint32_t* const frame = t.frameBuffer;
    const size_t width = size_t(t.width);
    const uint32_t W = uint32_t(t.width), H = uint32_t(t.height);
    const int32_t ystart = band.ystart, yend = band.yend;
    for (int32_t k = 0, count = list.CountIn(mesh.EdgeCount); k < count; ++k) {
        const Edge edge = mesh.Edges[list.FaceAt(k)];
        const ScreenVertex pa = corners[edge.a].at.p, pb = corners[edge.b].at.p;
        // Both ends inside the view and a row in the band, as one test.
        const int32_t top = std::min(pa.y, pb.y), bottom = std::max(pa.y, pb.y);
        const bool inside = (uint32_t(pa.x) < W) & (uint32_t(pb.x) < W) & (uint32_t(pa.y) < H) & (uint32_t(pb.y) < H);
        if (!(inside & (bottom >= ystart) & (top < yend)))
            continue;
        const int32_t dx = pb.x - pa.x, dy = pb.y - pa.y;
        const int32_t adx = std::abs(dx), ady = std::abs(dy);
        const bool byColumn = (dy == 0) | (adx > ady);     // horizontal or shallow: x increases
        const int32_t n = byColumn ? adx : ady;
        if (n == 0)
            continue;
        const bool swap = byColumn ? dx < 0 : dy < 0;
        const int32_t i0 = swap ? edge.b : edge.a, i1 = swap ? edge.a : edge.b;
        const VertexCorner& c0 = corners[i0];
        const VertexCorner& c1 = corners[i1];
        const TexCoord t0 = EndTexel<kEnvironment>(c0, texCoords, i0), t1 = EndTexel<kEnvironment>(c1, texCoords, i1);
        const int32_t depth0 = LineDepth(c0), depth1 = LineDepth(c1);
        const Fix24_8 colStep = QuotientTowardZero(ToFix24_8(c1.at.p.x - c0.at.p.x), n);
        const Fix24_8 rowStep = QuotientTowardZero(ToFix24_8(c1.at.p.y - c0.at.p.y), n);
        const Fix24_8 depthStep = QuotientTowardZero(ToFix24_8(depth1 - depth0), n);
        const Fix24_8 uStep = QuotientTowardZero(ToFix24_8(WrapSub(t1.u, t0.u)), n);
        const Fix24_8 vStep = QuotientTowardZero(ToFix24_8(WrapSub(t1.v, t0.v)), n);

        // The values at the first step in the band are the k-fold sums the
        // step-by-step adds reach (both wrap alike).
        const StepRange steps = (top >= ystart) & (bottom < yend)
                                    ? StepRange{0, n}
                                    : StepsInRows(ToFix24_8(c0.at.p.y), rowStep, n, ystart, yend);
        const int32_t skip = steps.begin;
        Fix24_8 col = WrapAdd(ToFix24_8(c0.at.p.x), WrapMul(colStep, skip));
        Fix24_8 row = WrapAdd(ToFix24_8(c0.at.p.y), WrapMul(rowStep, skip));
        Fix24_8 depth = WrapAdd(ToFix24_8(depth0), WrapMul(depthStep, skip));
        Fix24_8 u = WrapAdd(ToFix24_8(t0.u), WrapMul(uStep, skip));
        Fix24_8 v = WrapAdd(ToFix24_8(t0.v), WrapMul(vStep, skip));
        for (int32_t step = skip; step < steps.end; ++step) {
            const size_t at = size_t(FloorFix24_8(row)) * width + size_t(FloorFix24_8(col));
            if (depth < zRow0[at]) {
                zRow0[at] = depth;
                frame[at] = table[TexelIndex(u, v)];
            }
            col = WrapAdd(col, colStep);
            row = WrapAdd(row, rowStep);
            depth = WrapAdd(depth, depthStep);
            u = WrapAdd(u, uStep);
            v = WrapAdd(v, vStep);
        }
    }
}

} // namespace

namespace {

// A corner's packed colour as four floats, 1 in the fourth lane.
F32x4 CornerColour(const VertexCorner& c)
{
    return ToFloat(UnpackPixel((c.lookup & kLowThreeBytes) | kGouraudLineByte3));
}

} // namespace

void DrawLineModels(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const VertexCorner* corners = mesh.ViewCorners;
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W, H = screen.H;
    const LineTarget frame{screen.FrameBuffer, W};
    const RasterTarget target{screen.FrameBuffer, screen.ZBuffer, W, H};
    const ModelTraits& traits = TraitsOf(in.drawModel);
    switch (traits.primitive) {
    case Primitive::GouraudEdges:
        for (int32_t k = 0, count = in.faces.CountIn(mesh.EdgeCount); k < count; ++k) {
            const Edge edge = mesh.Edges[in.faces.FaceAt(k)];
            const VertexCorner& a = corners[edge.a];
            const VertexCorner& b = corners[edge.b];
            if (InsideView(a.at.p, W, H) & InsideView(b.at.p, W, H))
                GouraudRows<true>(a.at.p.x, a.at.p.y, CornerColour(a), b.at.p.x, b.at.p.y, CornerColour(b), frame,
                            band.ystart, band.yend);
        }
        break;
    case Primitive::WireEdges:
        for (int32_t k = 0, count = in.faces.CountIn(mesh.EdgeCount); k < count; ++k) {
            const Edge edge = mesh.Edges[in.faces.FaceAt(k)];
            const ScreenVertex a = corners[edge.a].at.p, b = corners[edge.b].at.p;
            if (InsideView(a, W, H) & InsideView(b, W, H))
                DrawLineRows(a.x, a.y, b.x, b.y, frame, kWireGreen, band.ystart, band.yend);
        }
        break;
    case Primitive::TexturedEdges: {
        if (traits.corners == CornerLookup::Env)
            DrawTexturedEdges<true>(mesh, in.faces, in.lights->EnvMap, target, band);
        else
            DrawTexturedEdges<false>(mesh, in.faces, in.materials->Texture, target, band);
        break;
    }
    default:
        break;
    }
}

void DrawNodes(const FrameInputs& in, int32_t from, int32_t to)
{
    const Mesh& mesh = *in.mesh;
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W, H = screen.H;
    for (int32_t i = from; i < to; ++i) {
        const Float3 v = mesh.ViewPositions[i];
        const I32x4 r = RoundToInt(Load3(&v.x));
        const int32_t x = Lane<0>(r), y = Lane<1>(r);
        // Two slices may land on one pixel: a relaxed atomic store (a plain
        // store on this processor) of the same white.
        if (x >= 0 && x < W && y >= 0 && y < H)
            std::atomic_ref<uint32_t>(screen.FrameBuffer[size_t(y) * size_t(W) + size_t(x)])
                .store(kNodeWhite, std::memory_order_relaxed);
    }
}
