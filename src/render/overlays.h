// The marks drawn over the finished picture: normals, the Bezier control
// net and its handles, the texture-area rectangle.
#pragma once

#include <cstdint>

struct FrameRecords;

constexpr uint32_t kNormalColour = 0x0000FFFF;      // cyan
constexpr uint32_t kNetColour = 0x0000FF00;         // green: the net and the rectangle
constexpr float kNormalLength = 30.f;               // pixels, not scaled by the zoom

// In this order, each under its button's state; true when one was drawn.
bool DrawOverlays(const FrameRecords& frame);
