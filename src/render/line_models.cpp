// GouraudLine, TexturedLine and the per-edge and per-vertex dispatch of the
// line and point models.
#include "render/line_models.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "raster/fixed.h"
#include "raster/simd.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"
#include "render/corner_values.h"
#include "render/draw_faces.h"
#include "render/model_traits.h"
#include "render/screen_buffers.h"
#include "render/vertex_corners.h"
#include "scene/mesh.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace {

constexpr uint32_t kGouraudLineByte3 = 0x01000000u;     // the fourth byte of model 9's pixels
constexpr uint32_t kLowThreeBytes = 0x00FFFFFFu;
constexpr uint32_t kWireGreen = 0x0000FF00u;            // model 13
constexpr uint32_t kNodeWhite = 0x00FFFFFFu;            // model 14
constexpr float kOpaqueLane = 1.f;

uint32_t GouraudLinePixel(F32x4 colour)
{
    const I32x4 levels = Clamp(RoundToInt(colour), ZeroI(), Splat(kChannelMax));
    return (PackPixel(levels) & kLowThreeBytes) | kGouraudLineByte3;
}

bool InsideView(ScreenVertex p, int W, int H) { return p.x >= 0 && p.x < W && p.y >= 0 && p.y < H; }

GouraudLineEnd GouraudEndOf(const VertexCorner& c)
{
    const uint32_t colour = c.lookup;
    return GouraudLineEnd{c.at.p.x, c.at.p.y,
                          {float(ChannelOf(colour, 0)), float(ChannelOf(colour, 1)), float(ChannelOf(colour, 2)),
                           kOpaqueLane}};
}

// The depth of models 11 and 12: round(z), saturated to 16 bits.
int32_t LineDepth(const VertexCorner& c) { return SaturateToInt16(RoundToInt(c.at.zf)); }

} // namespace

void GouraudLine(const GouraudLineEnd& a, const GouraudLineEnd& b, LineTarget fb)
{
    GouraudLineRows(a, b, fb, INT32_MIN, INT32_MAX);
}

void GouraudLineRows(const GouraudLineEnd& a, const GouraudLineEnd& b, LineTarget fb, int ystart, int yend)
{
    // P is the lower end (larger y; with equal y, the second end).
    const bool firstIsLower = a.y > b.y;
    const GouraudLineEnd& p = firstIsLower ? a : b;
    const GouraudLineEnd& q = firstIsLower ? b : a;
    if (q.y >= yend || p.y < ystart)
        return;
    const int32_t steps = std::max(std::abs(p.x - q.x), std::abs(p.y - q.y));
    // Coinciding ends give the reciprocal of 0; the line is then one pixel
    // and the (infinite or NaN) step is never applied before it is written.
    const F32x4 r = Splat(ApproxRcp(float(steps)));
    F32x4 colour = LoadF(q.colour);
    const F32x4 step = (LoadF(p.colour) - colour) * r;

    const Fix16_16 slope = DivTrunc(ToFix16_16(p.x - q.x), p.y - q.y + 1);
    Fix16_16 x = WrapAdd(ToFix16_16(q.x), kLineRunStartBias);
    // Rows above the band are walked without writing: the colour is a
    // float sum, advanced once per pixel of every row from the upper end.
    const int32_t last = std::min(p.y, int32_t(yend) - 1);
    for (int32_t y = q.y; y <= last; ++y) {
        const Fix16_16 next = WrapAdd(x, slope);
        const int32_t xa = FloorFix16_16(x), xb = FloorFix16_16(next);
        // DrawSpan's pixels: min .. max - 1, or xa alone when both are equal.
        const int32_t lo = std::min(xa, xb);
        const int32_t hi = xa == xb ? xa + 1 : std::max(xa, xb);
        if (y < ystart) {
            for (int32_t px = lo; px < hi; ++px)
                colour += step;
        } else {
            uint32_t* row = fb.pixels + long(y) * fb.stride;
            for (int32_t px = lo; px < hi; ++px) {
                row[px] = GouraudLinePixel(colour);
                colour += step;
            }
        }
        x = next;
    }
}

void TexturedLine(const TexturedLineEnd& a, const TexturedLineEnd& b, const uint32_t* table, const RasterTarget& t)
{
    TexturedLineRows(a, b, table, t, 0, t.height);
}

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
    case Primitive::WireEdges:
        for (int32_t k = 0, count = in.faces.CountIn(mesh.EdgeCount); k < count; ++k) {
            const Edge edge = mesh.Edges[in.faces.FaceAt(k)];
            const VertexCorner& a = corners[edge.a];
            const VertexCorner& b = corners[edge.b];
            if (!InsideView(a.at.p, W, H) || !InsideView(b.at.p, W, H))
                continue;
            if (traits.primitive == Primitive::WireEdges)
                DrawLineRows(a.at.p.x, a.at.p.y, b.at.p.x, b.at.p.y, frame, kWireGreen, band.ystart, band.yend);
            else
                GouraudLineRows(GouraudEndOf(a), GouraudEndOf(b), frame, band.ystart, band.yend);
        }
        break;
    case Primitive::TexturedEdges: {
        const bool environment = traits.corners == CornerLookup::Env;
        const uint32_t* table = environment ? in.lights->EnvMap : in.materials->Texture;
        auto end = [&](int32_t i) {
            const VertexCorner& c = corners[i];
            if (environment) {
                const EnvCoord e = UnpackEnv(c.lookup);
                return TexturedLineEnd{c.at.p.x, c.at.p.y, LineDepth(c), e.u, e.v};
            }
            return TexturedLineEnd{c.at.p.x, c.at.p.y, LineDepth(c), mesh.TexCoords[i].u, mesh.TexCoords[i].v};
        };
        for (int32_t k = 0, count = in.faces.CountIn(mesh.EdgeCount); k < count; ++k) {
            const Edge edge = mesh.Edges[in.faces.FaceAt(k)];
            TexturedLineRows(end(edge.a), end(edge.b), table, target, band.ystart, band.yend);
        }
        break;
    }
    default:
        break;
    }
}

void DrawNodes(const FrameInputs& in)
{
    const Mesh& mesh = *in.mesh;
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W, H = screen.H;
    for (int32_t i = 0; i < mesh.VertexCount; ++i) {
        const Float3 v = mesh.ViewPositions[i];
        const I32x4 r = RoundToInt(Load3(&v.x));
        const int32_t x = Lane<0>(r), y = Lane<1>(r);
        if (x >= 0 && x < W && y >= 0 && y < H)
            screen.FrameBuffer[size_t(y) * size_t(W) + size_t(x)] = kNodeWhite;
    }
}
