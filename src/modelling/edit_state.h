// What the mesh editor (and the long pipe's point editor) has picked.
#pragma once

#include <cstdint>

struct EditSelection {
    // Picked ids (index + 1), at most one non-zero; 0 = none.
    int32_t vertex = 0;
    int32_t face = 0;
    int32_t edge = 0;
    int16_t dragStart[2] = {};     // view coordinates at the pick
    int16_t dragCurrent[2] = {};   // view coordinates of the last move
};

inline bool HasSelection(const EditSelection& s) { return s.vertex != 0 || s.face != 0 || s.edge != 0; }
