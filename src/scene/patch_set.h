// The Bezier patch set on show: what the frame transforms and the
// control-net overlay draws.
#pragma once

#include "base/types.h"

#include <cstdint>

// The patch set the control-net overlay shows.
struct PatchSet {
    const uint16_t* indices = nullptr;        // 16 per patch, 0-based
    const Float3* points = nullptr;
    uint16_t patchCount = 0;
    uint16_t pointCount = 0;
};
