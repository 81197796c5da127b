// The control panel: the button table that holds every setting, its drawing,
// hit testing and state cycling.
#pragma once

#include "base/button_table.h"
#include "shell/layout.h"

#include <cstdint>

struct Platform;

constexpr int kPanelHeight = 250;

struct Panel {
    ButtonTable buttons;
    uint16_t PendingCommand;                                  // 0 = none
    alignas(16) uint32_t PanelBitmap[kPanelWidth * kPanelHeight];
};

// x1 <= x < x2 and y1 <= y < y2, compared as signed 16-bit values.
bool HitTest(int16_t x, int16_t y, const ButtonRow& row);

// Advances the state (wrapping at count) and queues the row's id.
void AdvanceButton(Panel& panel, ButtonRow& row);

// Clears the bitmap and draws every button with its label and value name.
void DrawPanel(Panel& panel);
// Presents the bitmap as it stands at (ScreenWidth - 400, 0).
void PresentPanel(Panel& panel, Platform& platform, int screenWidth);
// DrawPanel, then presents the bitmap at (ScreenWidth - 400, 0).
void RedrawPanel(Panel& panel, Platform& platform, int screenWidth);

// Panel point (px, py): marks the first row containing it, draws its press
// highlight and presents the panel at once.
void PressPanelByMouse(Panel& panel, Platform& platform, int screenWidth, int16_t px, int16_t py);
// Fires the first row containing (px, py) if it is marked pressed, then
// redraws the whole panel whether or not a row fired.
void ReleasePanelByMouse(Panel& panel, Platform& platform, int screenWidth, int16_t px, int16_t py);
// The first row whose key or key2 is `code` advances and the panel is redrawn.
// Returns whether a row matched.
bool PressPanelByKey(Panel& panel, Platform& platform, int screenWidth, uint16_t code);
