// The window procedure's own state: drags, the texture-area corners and the
// values the commands set.
#pragma once

#include "render/overlays.h"

#include <cstdint>

enum class CornerGrab : uint8_t { None = 0, Corner2 = 1, Corner1 = 2 };

struct InputState {
    int16_t DragOrigin[2] = {};         // where a rotation drag began; x = 0: no drag
    uint16_t DragTurn[2] = {};          // (current - origin) >> 2 as unsigned 16-bit values
    bool rightDragging = false;
    int16_t rightDragLast[2] = {};
    float TexAreaCorners[2][2] = {};    // corner 1, corner 2 in view pixels
    CornerGrab cornerGrab = CornerGrab::None;
    int32_t DisplaceFactor = 5800;
    uint32_t KeyColour = 0x00FFFFFF;
    int32_t PipeQuality = 12;
};
