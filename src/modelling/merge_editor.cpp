// The editor panel: its bitmap with handle ids, the press on a handle and its
// drag (shell/editor_panel.h shows the bitmap).

#include "modelling/merge_editor.h"

#include "base/vec.h"

namespace {

// These limits keep the whole block inside the 400 x 400 bitmap: x = 5 covers columns 0 .. 4, x =
// 395 columns 390 .. 394, and rows stay within 3 .. 397. DrawHandleMarker therefore needs no test
// per pixel.
constexpr int kMarkerMin = 5, kMarkerMax = 395;   // a marker's point stays inside the panel
constexpr int kMarkerWidth = 5;                   // columns x - 5 .. x - 1
constexpr int kMarkerHalfHeight = 2;              // rows y - 2 .. y + 2
constexpr int kIdShift = 24;
constexpr uint32_t kColourMask = 0x00FFFFFF;
constexpr uint32_t kHandle1Colour = 0x00FFFF;
constexpr uint32_t kHandle2Colour = 0xFF00FF;
constexpr uint32_t kHandle3Colour = 0xFFFF00;
constexpr int kHandle2X = 5;                      // handle 2 slides along the left edge
constexpr int kHandle3X = 390;                    // handle 3 along the right edge
// The ids are both the top byte in the bitmap and the values of selectedHandle, so 0 must stay
// free for "none" and 0xFF for the background.
enum : uint8_t { kHandlePosition = 1, kHandleDepth = 2, kHandleScale = 3 };

int ClampMarker(int v) { return v < kMarkerMin ? kMarkerMin : (v > kMarkerMax ? kMarkerMax : v); }

} // namespace

void DrawHandleMarker(MergeEditor& editor, int x, int y, uint8_t id, uint32_t colour)
{
    x = ClampMarker(x);
    y = ClampMarker(y);
    const uint32_t value = (uint32_t(id) << kIdShift) | (colour & kColourMask);
    for (int r = y - kMarkerHalfHeight; r <= y + kMarkerHalfHeight; ++r)
        for (int c = x - kMarkerWidth; c < x; ++c)
            editor.EditorBitmap[r * kEditorSize + c] = value;
}

// Markers drawn later cover earlier ones, so where handle 1 overlaps another handle, a press finds
// the other, which is also the one visible.
void RedrawEditorPanel(MergeEditor& editor)
{
    FillWords(editor.EditorBitmap, size_t(kEditorSize) * kEditorSize, kEditorBackground);
    const int16_t* h = editor.MergeHandles;
    DrawHandleMarker(editor, h[0], h[1], kHandlePosition, kHandle1Colour);
    DrawHandleMarker(editor, kHandle2X, h[2], kHandleDepth, kHandle2Colour);
    DrawHandleMarker(editor, kHandle3X, h[3], kHandleScale, kHandle3Colour);
}

void PressEditorHandle(MergeEditor& e, int px, int py)
{
    // Tested before the bitmap is read, since the point indexes it directly.
    if (!(0 <= px && px < kEditorSize && 0 <= py && py < kEditorSize)) {
        e.selectedHandle = 0;
        return;
    }
    const uint32_t id = e.EditorBitmap[py * kEditorSize + px] >> kIdShift;
    // A press on the background inside the panel matches no id and leaves the previous selection
    // as it was.
    if (id == kHandlePosition || id == kHandleDepth || id == kHandleScale)
        e.selectedHandle = uint16_t(id);
}

// The coordinates are stored unclamped; only the drawn marker is limited. A handle 1 y of 450 is
// kept as 450 while its marker sits at 395.
bool MoveEditorHandle(MergeEditor& e, int16_t px, int16_t py)
{
    switch (e.selectedHandle) {
    case kHandlePosition:
        e.MergeHandles[0] = px;
        e.MergeHandles[1] = py;
        break;
    case kHandleDepth: e.MergeHandles[2] = py; break;
    case kHandleScale: e.MergeHandles[3] = py; break;
    default: return false;
    }
    RedrawEditorPanel(e);
    return true;
}
