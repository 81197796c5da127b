// The mesh editor's markers and the curve editor's frame.

#include "render/edit_markers.h"

#include "base/button_table.h"
#include "base/simd.h"
#include "base/vec.h"
#include "render/lines.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"

#include <cstring>

namespace {

constexpr int kMarkerMargin = 4;        // mesh markers at 4 < x < W - 4, the pipe's at 4 <= x < W - 4
constexpr uint32_t kCurveWhite = 0x00FFFFFF;
constexpr uint32_t kPolygonGreen = 0x0000FF00;

void MarkAt(ScreenBuffers& s, float fx, float fy, uint32_t id)
{
    const int W = s.W, H = s.H;
    const int x = RoundToInt(fx), y = RoundToInt(fy);
    if (kMarkerMargin < x && x < W - kMarkerMargin && kMarkerMargin < y && y < H - kMarkerMargin)
        FillMarker(x, y, id, s.FrameBuffer, s.PickBuffer, W);
}

bool Inside(int x, int y, int W, int H) { return 0 <= x && x < W && 0 <= y && y < H; }

} // namespace

void DrawMeshMarkers(const Mesh& m, uint8_t editMode, ScreenBuffers& s)
{
    s.drawn.frameBlack = false;     // the markers may lie outside what the frame drew
    s.drawn.floorLeft = false;
    const Float3* vp = m.ViewPositions;
    switch (editMode) {
    case State::EditVertex:
        for (int32_t k = 0; k < m.VertexCount; ++k)
            MarkAt(s, vp[k].x, vp[k].y, uint32_t(k) + 1);
        break;
    case State::EditFace:
        for (int32_t f = 0; f < m.FaceCount; ++f) {
            const Float3 a = vp[m.Faces[f].i0], b = vp[m.Faces[f].i1], c = vp[m.Faces[f].i2];
            MarkAt(s, ((a.x + b.x) + c.x) / 3.f, ((a.y + b.y) + c.y) / 3.f, uint32_t(f) + 1);
        }
        break;
    case State::EditEdge: {
        const int W = s.W, H = s.H;
        for (int32_t e = 0; e < m.EdgeCount; ++e) {
            const Float3 a = vp[m.Edges[e].a], b = vp[m.Edges[e].b];
            DrawHandle((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, uint32_t(e) + 1, W - kMarkerMargin, H - kMarkerMargin,
                       s.FrameBuffer, s.PickBuffer, W);
        }
        break;
    }
    default: break;
    }
}

uint32_t PickedId(const ScreenBuffers& s, int x, int y)
{
    const bool inView = 0 <= x && x < s.W && 0 <= y && y < s.H;
    return inView ? s.PickBuffer[size_t(y) * size_t(s.W) + size_t(x)] : 0;
}

void DrawPipeEditor(const PipeEditPicture& picture, ScreenBuffers& screen)
{
    ForgetDrawnArea(screen);
    const int W = screen.W, H = screen.H;
    const Float3* control = picture.controlPoints;
    const int count = picture.controlCount;
    uint32_t* frame = screen.FrameBuffer;
    FillWords(frame, size_t(W) * size_t(H), 0);
    for (int32_t i = 0; i < picture.curveCount; ++i) {
        const int x = RoundToInt(picture.curve[i].x), y = RoundToInt(picture.curve[i].y);
        if (Inside(x, y, W, H))
            frame[y * W + x] = kCurveWhite;
    }
    const LineTarget target{frame, W};
    for (int k = 0; k + 1 < count; ++k) {
        const Float3 a = control[k], b = control[k + 1];
        const int ax = RoundToInt(a.x), ay = RoundToInt(a.y), bx = RoundToInt(b.x), by = RoundToInt(b.y);
        if (Inside(ax, ay, W, H) && Inside(bx, by, W, H))
            DrawLine(ax, ay, bx, by, target, kPolygonGreen);
    }
    uint32_t* pick = screen.PickBuffer;
    std::memset(pick, 0, size_t(W) * size_t(H) * sizeof(uint32_t));
    for (int k = 0; k < count; ++k) {
        const int x = RoundToInt(control[k].x), y = RoundToInt(control[k].y);
        if (kMarkerMargin <= x && x < W - kMarkerMargin && kMarkerMargin <= y && y < H - kMarkerMargin)
            FillMarker(x, y, uint32_t(k + 1), frame, pick, W);
    }
}
