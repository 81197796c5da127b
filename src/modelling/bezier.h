// Bezier patch surfaces: the built-in tea set and the current patch set.
#pragma once

#include "scene/types.h"

#include <cstdint>

constexpr int kTeapotPatches = 32, kTeapotPoints = 306;
constexpr int kCupPatches = 26, kCupPoints = 251;
constexpr int kSpoonPatches = 16, kSpoonPoints = 256;
constexpr int kPatchIndexCount = 1184;        // 74 patches of 16, spoon, teapot, cup

// The patch set the control-net overlay shows.
struct PatchSet {
    const uint16_t* indices = nullptr;        // 16 per patch, 0-based
    const Float3* points = nullptr;
    uint16_t patchCount = 0;
    uint16_t pointCount = 0;
};

struct BezierState {
    // Index tables of spoon, teapot and cup, one after another; 1-based until
    // ConvertPatchIndices runs at start-up.
    uint16_t patchIndices[kPatchIndexCount] = {};
    // Control points, fitted in place whenever their set is built.
    Float3 teapotPoints[kTeapotPoints] = {};
    Float3 cupPoints[kCupPoints] = {};
    Float3 spoonPoints[kSpoonPoints] = {};
    PatchSet current;
};

// Copies the built-in tables into `bezier` (1-based, as stored).
void LoadBuiltInPatchData(BezierState& bezier);
// Subtracts 1 from each of the 1,184 indices, once, at start-up.
void ConvertPatchIndices(BezierState& bezier);

struct Program;

// The "bezier sr." command, after the state advanced: state 0 re-creates the
// object of "cur object", states 1 .. 3 build the teapot, cup or spoon.
void BezierCommand(Program& program);
