// Normals, the Bezier control net with its handles, and the texture-area rectangle.

#include "render/overlays.h"

#include "base/button_table.h"
#include "base/simd.h"
#include "render/frame_records.h"
#include "render/lines.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"
#include "scene/patch_set.h"
#include "scene/view.h"

namespace {

// Normals are drawn only when both ends lie in 5 .. W - 4 and 5 .. H - 4.
constexpr int kNormalMargin = 4;
// Handles are drawn only below W - 4 and H - 4.
constexpr int kHandleLimitMargin = 4;
constexpr int kPatchPoints = 16;
constexpr int kPatchRow = 4;

struct PixelPoint {
    int x, y;
};

// The bounds tests below use these rounded positions, so they judge the same pixels that DrawLine
// receives.
PixelPoint Rounded(float x, float y) { return PixelPoint{RoundToInt(x), RoundToInt(y)}; }

// Only the view-space x and y of the normal are used, so one pointing along the view axis shrinks
// towards a single pixel.
void DrawNormal(float bx, float by, float nx, float ny, LineTarget target, int W, int H)
{
    const PixelPoint b = Rounded(bx, by);
    const PixelPoint t = Rounded(bx + kNormalLength * nx, by + kNormalLength * ny);
    auto inside = [&](PixelPoint p) {
        return kNormalMargin < p.x && p.x <= W - kNormalMargin && kNormalMargin < p.y && p.y <= H - kNormalMargin;
    };
    // A normal leaving the band is skipped whole, never clipped.
    if (inside(b) && inside(t))
        DrawLine(b.x, b.y, t.x, t.y, target, kNormalColour);
}

// Any state but NormalsFace takes the vertex branch; DrawOverlays lets only the two normal states
// through.
void DrawNormals(const FrameRecords& f, uint8_t state, LineTarget target)
{
    const Mesh& mesh = *f.mesh;
    const int W = f.screen->W, H = f.screen->H;
    if (state == State::NormalsFace) {
        // The index f hides the parameter f inside this loop, so the mesh and the view size must
        // be read before it.
        for (int32_t f = 0; f < mesh.FaceCount; ++f) {
            const Face& face = mesh.Faces[f];
            const Float3 &a = mesh.ViewPositions[face.i0], &b = mesh.ViewPositions[face.i1],
                         &c = mesh.ViewPositions[face.i2];
            // The face normal starts at the average of the three corners.
            const float bx = (a.x + b.x + c.x) / 3.f, by = (a.y + b.y + c.y) / 3.f;
            DrawNormal(bx, by, mesh.ViewFaceNormals[f].x, mesh.ViewFaceNormals[f].y, target, W, H);
        }
    } else {
        for (int32_t i = 0; i < mesh.VertexCount; ++i)
            DrawNormal(mesh.ViewPositions[i].x, mesh.ViewPositions[i].y, mesh.ViewVertexNormals[i].x,
                       mesh.ViewVertexNormals[i].y, target, W, H);
    }
}

// DrawLine does not clip, so a segment with one end outside is dropped whole. Column 0 and row 0
// count as outside here, unlike in DrawTextureArea.
void DrawNetSegment(const Float3& a, const Float3& b, LineTarget target, int W, int H)
{
    const PixelPoint p = Rounded(a.x, a.y), q = Rounded(b.x, b.y);
    auto inside = [&](PixelPoint r) { return 0 < r.x && r.x <= W - 1 && 0 < r.y && r.y <= H - 1; };
    if (inside(p) && inside(q))
        DrawLine(p.x, p.y, q.x, q.y, target, kNetColour);
}

// The lines of all patches are drawn before any handle, so no line crosses over a handle. Lines
// write only the frame buffer; after the clear, the pick buffer is changed only by the handle
// squares.
void DrawControlNet(const FrameRecords& f, LineTarget target)
{
    ScreenBuffers& s = *f.screen;
    const int W = s.W, H = s.H;
    for (long i = 0; i < long(W) * H; ++i)
        s.PickBuffer[i] = 0;
    const PatchSet& set = *f.patches;
    const Float3* points = f.view->ViewControlPoints;
    for (int patch = 0; patch < set.patchCount; ++patch) {
        const uint16_t* idx = set.indices + kPatchPoints * patch;
        // Points 3, 7, 11 and 15 end their rows and get no link onwards, as 3 to 4 would jump to
        // the next row. That leaves 12 links per patch.
        for (int k = 0; k < kPatchPoints; ++k)        // along the rows
            if (k % kPatchRow != kPatchRow - 1)
                DrawNetSegment(points[idx[k]], points[idx[k + 1]], target, W, H);
        // Stopping at k = 11 keeps k + 4 within the patch's 16 indices; the last link is 11 to 15.
        for (int k = 0; k < kPatchPoints - kPatchRow; ++k)     // down the columns
            DrawNetSegment(points[idx[k]], points[idx[k + kPatchRow]], target, W, H);
    }
    for (int patch = 0; patch < set.patchCount; ++patch) {
        const uint16_t* idx = set.indices + kPatchPoints * patch;
        // The id is the point's index in the shared array, not its place k in the patch. A point
        // used by several patches is therefore redrawn with the same id.
        for (int k = 0; k < kPatchPoints; ++k)
            DrawHandle(points[idx[k]].x, points[idx[k]].y, idx[k], W - kHandleLimitMargin, H - kHandleLimitMargin,
                       s.FrameBuffer, s.PickBuffer, W);
    }
}

void DrawTextureArea(const FrameRecords& f, LineTarget target)
{
    ScreenBuffers& s = *f.screen;
    const int W = s.W, H = s.H;
    const float (*corner)[2] = f.texAreaCorners;
    // The drag code holds both corners inside the view, except on views so
    // small (a few pixels) that its clamp range is empty: the outline does
    // not clip, so it is drawn only when both corners are inside.
    const PixelPoint a = Rounded(corner[0][0], corner[0][1]), b = Rounded(corner[1][0], corner[1][1]);
    // The outline takes unsigned 16-bit coordinates, so negative values must be turned away before
    // the casts.
    auto inside = [&](PixelPoint q) { return q.x >= 0 && q.x < W && q.y >= 0 && q.y < H; };
    if (inside(a) && inside(b))
        DrawRectOutline(uint16_t(a.x), uint16_t(a.y), uint16_t(b.x), uint16_t(b.y), target, kNetColour);
    // Each handle has its own, tighter test, so a corner near the border can keep its outline but
    // lose its handle. With W = 640, a corner at x = 637 passes the outline test, while a handle
    // needs x below 636.
    DrawHandle(corner[0][0], corner[0][1], kCorner1HandleId, W - kHandleLimitMargin, H - kHandleLimitMargin,
               s.FrameBuffer, s.PickBuffer, W);
    DrawHandle(corner[1][0], corner[1][1], kCorner2HandleId, W - kHandleLimitMargin, H - kHandleLimitMargin,
               s.FrameBuffer, s.PickBuffer, W);
}

} // namespace

bool DrawOverlays(const FrameRecords& f)
{
    const ButtonTable& buttons = *f.buttons;
    const LineTarget target{f.screen->FrameBuffer, f.screen->W};
    bool drew = false;
    const uint8_t normals = ButtonState(buttons, Row::DrawNormals);
    if (normals == State::NormalsFace || normals == State::NormalsVertex) {
        DrawNormals(f, normals, target);
        drew = true;
    }
    if (ButtonState(buttons, Row::BezierSurface) != State::BezierOff &&
        ButtonState(buttons, Row::BezierEdit) == State::On) {
        DrawControlNet(f, target);
        drew = true;
    }
    if (ButtonState(buttons, Row::SetTexArea) == State::On) {
        DrawTextureArea(f, target);
        drew = true;
    }
    return drew;
}
