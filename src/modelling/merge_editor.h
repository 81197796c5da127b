// The editor panel of the merged second object and its three handles.
#pragma once

#include <cstdint>

constexpr int kEditorSize = 400;
constexpr int16_t kHandleRest = 200;
constexpr uint32_t kEditorBackground = 0xFF1F1F1F;     // no handle (id 0xFF), grey 31
constexpr uint32_t kNoHandleId = 0xFF;

struct MergeEditor {
    // Handle 1 x, handle 1 y, handle 2 (depth), handle 3 (scale); 200 each at start.
    int16_t MergeHandles[4] = {kHandleRest, kHandleRest, kHandleRest, kHandleRest};
    uint16_t selectedHandle = 0;       // 0 none, else 1 .. 3
    // Colour in the low 24 bits, handle id in the top byte (0xFF = none).
    alignas(16) uint32_t EditorBitmap[kEditorSize * kEditorSize] = {};
};

// Where the frame puts the merged object: its matrix is the scaled view matrix
// times handle 3 / 200, and it is moved by the view centre plus two view pixels
// per handle step, summed as integers and added once.
constexpr int32_t kMergedOffsetStep = 2;
struct MergedShift {
    int32_t x, y, z;
};
inline float MergedScale(const MergeEditor& editor) { return float(editor.MergeHandles[3]) / float(kHandleRest); }
inline MergedShift MergedShiftOf(const MergeEditor& editor, int32_t centreX, int32_t centreY)
{
    const int16_t* h = editor.MergeHandles;
    return {centreX + kMergedOffsetStep * (h[0] - kHandleRest), centreY + kMergedOffsetStep * (h[1] - kHandleRest),
            kMergedOffsetStep * (h[2] - kHandleRest)};
}

// Clamps x and y to 5 .. 395 and fills the 5 x 5 block of columns x - 5 .. x - 1,
// rows y - 2 .. y + 2 with (id << 24) | colour: left of the point, not centred.
void DrawHandleMarker(MergeEditor& editor, int x, int y, uint8_t id, uint32_t colour);

// Fills the bitmap with the background and draws the three handle markers.
void RedrawEditorPanel(MergeEditor& editor);

// Panel point (px, py): a press on a handle selects it; a press outside the
// panel selects none.
void PressEditorHandle(MergeEditor& editor, int px, int py);
// The selected handle follows panel point (px, py) and the bitmap is
// redrawn; false (nothing changed) when no handle is selected.
bool MoveEditorHandle(MergeEditor& editor, int16_t px, int16_t py);
