// Bezier patch surfaces: the built-in tea set and the current patch set.
#pragma once

#include "scene/patch_set.h"
#include "base/types.h"

#include <cstdint>

constexpr int kTeapotPatches = 32, kTeapotPoints = 306;
constexpr int kCupPatches = 26, kCupPoints = 251;
constexpr int kSpoonPatches = 16, kSpoonPoints = 256;
constexpr int kPatchPoints = 16;              // 4 x 4 control points, row by row
constexpr int kPatchIndexCount = 1184;        // 74 patches of 16, spoon, teapot, cup
// Where each set's index table starts in the shared table.
constexpr int kSpoonIndexStart = 0;
constexpr int kTeapotIndexStart = kSpoonIndexStart + kSpoonPatches * kPatchPoints;
constexpr int kCupIndexStart = kTeapotIndexStart + kTeapotPatches * kPatchPoints;
static_assert(kCupIndexStart + kCupPatches * kPatchPoints == kPatchIndexCount);
constexpr int kPatchBufferPoints = kTeapotPatches * kPatchPoints;   // the largest set: 512

struct BezierState {
    // Index tables of spoon, teapot and cup, one after another; 1-based until
    // ConvertPatchIndices runs at start-up.
    uint16_t patchIndices[kPatchIndexCount] = {};
    // Control points, fitted in place whenever their set is built.
    Float3 teapotPoints[kTeapotPoints] = {};
    Float3 cupPoints[kCupPoints] = {};
    Float3 spoonPoints[kSpoonPoints] = {};
    PatchSet current;
    // Each patch's 16 control points in patch order: patch p at 16 p.
    Float3 patchBuffer[kPatchBufferPoints] = {};
};

// Copies the built-in tables into `bezier` (1-based, as stored).
void LoadBuiltInPatchData(BezierState& bezier);
// Subtracts 1 from each of the 1,184 indices, once, at start-up.
void ConvertPatchIndices(BezierState& bezier);

// What TessellatePatch wrote and where the next patch goes.
struct TessellatedPatch {
    int32_t vertexCount;
    int32_t faceCount;
    Float3* vertexEnd;
    Face* faceEnd;
};

// Evaluates one bicubic patch on an (n + 1) x (m + 1) grid and writes its
// vertices (a = 0 .. m along s outside, b = 0 .. n along t inside, vertex
// a (n + 1) + b), then 2 n m faces with indices counted from 0. Both
// parameters start at 0 and grow by the approximate reciprocal of m (or n)
// once per grid line, so the last line lies near 1, not exactly on it.
TessellatedPatch TessellatePatch(const Float3 control[kPatchPoints], int n, int m, Float3* vertices, Face* faces);

// The cubic Bernstein weights of u: (1 - u)^3, 3u(1 - u)^2, 3u^2(1 - u), u^3.
void CubicBernstein(float u, float weights[4]);

// The plain rule for one patch point, the oracle of the four-wide
// evaluation: each row of four control points weighted by the weights of s
// and summed as (w0 p0 + w1 p1) + (w2 p2 + w3 p3), the four row sums then
// combined with the weights of t from left to right.
Float3 PatchPointScalar(const Float3 control[kPatchPoints], float s, float t);

struct Mesh;
struct Platform;
struct Rederive;

// The "bezier sr." surface of states 1 .. 3 (teapot, cup, spoon) into
// `surface`, an empty Mesh: the set becomes `current`, its points are fitted
// to the unit cube, every patch is tessellated, and the seams are merged by
// the "set ap tol" state's tolerance (states past the table skip it).
// `how` says how the new object's derived data is made. False, with nothing
// reserved, when memory fails.
bool BuildBezierSurface(BezierState& bezier, uint8_t setState, uint8_t toleranceState, bool normalCare,
                        Platform& platform, Mesh& surface, Rederive& how);
