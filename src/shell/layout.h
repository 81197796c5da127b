// The window's layout: where the view, the panels and the name strip sit.
#pragma once

#include <cstdint>

constexpr int kTitleStripHeight = 30;      // the view starts at client y = 30
constexpr int kPanelWidth = 400;           // the control panel's column at the right
constexpr int kViewRowsBelowScreen = 100;  // the view is 100 rows lower than the screen
constexpr int kEditorPanelBottomGap = 500; // the editor panel's top is ScreenHeight - 500
constexpr int kHandleMargin = 6;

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
