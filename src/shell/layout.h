// The window's layout and the screen-sized buffers.
#pragma once

#include "scene/types.h"

#include <cstdint>

struct Platform;

constexpr int kTitleStripHeight = 30;      // the view starts at client y = 30
constexpr int kPanelColumnWidth = 400;
constexpr int kViewRowsBelowScreen = 100;  // the view is 100 rows lower than the screen
constexpr int kEditorPanelBottomGap = 500; // the editor panel's top is ScreenHeight - 500
constexpr int kHandleMargin = 6;
constexpr int kPipePointsBytes = 4000000;

struct Layout {
    uint16_t ScreenWidth = 0, ScreenHeight = 0;
    uint16_t ViewWidth = 0, ViewHeight = 0;     // W (a multiple of 4) and H (even)
    int32_t ViewCentre[2] = {};                 // W / 2, H / 2
    uint16_t handleMin[2] = {};                 // (6, 6)
    uint16_t handleMax[2] = {};                 // (W - 6, H - 6)
};

// Derives the layout from the primary screen's size. Returns false when the
// size leaves no view (width below 404 or height below 102).
bool ComputeLayout(Layout& layout, int screenWidth, int screenHeight);

// The per-pixel buffers, reserved once at start-up for the whole run.
struct ScreenBuffers {
    int W = 0, H = 0;
    uint32_t* FrameBuffer = nullptr;    // W x H pixels 0x00RRGGBB
    uint8_t* PeelBuffer = nullptr;      // W x H bytes
    uint32_t* PhongDepth = nullptr;     // W x H words (float depth, or model 20's list starts)
    uint32_t* ZBuffer = nullptr;        // 4 W H words: int32 or float depth, four per pixel for model 19
    uint32_t* PickBuffer = nullptr;     // W x H ids used, W H 16 + 65,536 bytes reserved
    uint8_t* ShadowMask = nullptr;      // W x H bytes used, W H 16 reserved
    Float3* PipePoints = nullptr;       // 4,000,000 bytes
    uint32_t* TitleStrip = nullptr;     // W x 30 black pixels, presented to clear the name strip
};

// Reserves every buffer zero-filled; on any failure shows "Memory fail.",
// releases what it got and returns false.
bool ReserveScreenBuffers(ScreenBuffers& buffers, Platform& platform, int viewWidth, int viewHeight);
void ReleaseScreenBuffers(ScreenBuffers& buffers, Platform& platform);
