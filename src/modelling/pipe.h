// The long pipe: its control polygon, the curve editor and the tube.
#pragma once

#include "base/types.h"

#include <cstddef>
#include <cstdint>

constexpr int kMaxPipeControlPoints = 34;     // 3 x 11 + 1
constexpr int kPipeSides = 4;                 // a square cross-section
constexpr float kPipeRadius = 15.15f;         // in view units, those of PipePoints
constexpr int32_t kPipeVertexBound = 65500;   // the tube's arrays are reserved for these
constexpr int32_t kPipeFaceBound = 65500;

struct PipeState {
    int32_t PipeSegments = 8;
    Float3 PipeControlPoints[kMaxPipeControlPoints + 2] = {};
    Float3 PipeViewControlPoints[kMaxPipeControlPoints + 2] = {};
    // What the last evaluation left in PipePoints: its point count and the
    // segment count, quality and curve kind it was made with.
    int32_t curvePointCount = 0;
    int32_t curveSegments = 0;
    int32_t curveQuality = 0;
    uint8_t curveKind = 0;
};

// 3S + 1, bounded by the array.
int PipeControlPointCount(const PipeState& pipe);

// Writes the 3S + 1 points (cos a, sin a, 0) with a = k pi / ((3S + 1) div 2).
// The angle is taken modulo a full turn first, so for even S the last point
// is the first one exactly.
void MakePipeCircle(PipeState& pipe);

// Curve samples of S segments (Bezier: points 3i .. 3i + 3 for segment i) or
// 3S - 2 segments (uniform B-spline: points i .. i + 3), each sampled at
// t = step, 2 step, .., N step with step the approximate reciprocal of N,
// four samples at a time. Writes at most `capacity` points; returns the count.
int32_t EvaluatePipeCurve(const Float3* control, int quality, int segments, uint8_t curveKind, Float3* out,
                          size_t capacity);

// The plain rule for one sample of the segment whose four control points
// start at `four`, the oracle of the four-wide evaluation.
Float3 PipeCurvePointScalar(const Float3* four, float t, uint8_t curveKind);

// The path length the tube follows: (S - 1) N for Bezier, (3S - 2) N for B-spline.
int32_t PipePathLength(int segments, int quality, uint8_t curveKind);

struct PipeMeshCounts {
    int32_t faceCount;
    int32_t vertexCount;
};

// A tube of `sides` corners and radius `radius` along path points
// q0 .. q(count - 1): ring j is framed by T = q(j+1) - qj and the binormal of
// T and q(j+1) - q(j+2); rings j .. j + 1 are joined for j <= count - 3.
// Only the first `readable` path points are read. A ring whose frame would
// need a point beyond them takes the frame of the ring before; where the
// binormal vanishes (three collinear points) the previous binormal is turned
// into the plane across T, or any direction across T is taken.
PipeMeshCounts BuildPipeMesh(const Float3* path, int32_t count, int32_t readable, int sides, float radius,
                             Float3* vertices, Face* faces);

struct EditSelection;
struct Mesh;
struct Platform;
struct ViewState;

// The pipe's segment counts, indexed by the "Lp segs cn" state.
inline constexpr int32_t kPipeSegmentCounts[4] = {2, 4, 8, 11};

// How the curve is taken: the "Lp Bez/Bsp" kind and the quality N.
struct PipeCurve {
    uint8_t kind;
    int quality;
};

// Where the curve is evaluated: the view it turns with (whose matrices are
// set to the pipe's turn), the view centre, and the PipePoints buffer.
struct PipeView {
    ViewState* view;
    int32_t centre[2];
    Float3* points;
    size_t capacity;        // in points
};

// The tube along the curve of the last edit frame (or, without one for these
// settings, the curve taken through the current view now) into `tube`, an
// empty Mesh: false, with nothing reserved, when memory fails.
bool BuildPipeTube(PipeState& pipe, PipeCurve curve, const PipeView& at, Platform& platform, Mesh& tube);

// One main-loop turn of the curve editor (instead of the frame), before it is
// drawn: the control points through the current view into
// PipeViewControlPoints, the selected one moved by the drag, and the curve
// through them into the PipePoints buffer (curvePointCount points).
void TakePipeEditCurve(PipeState& pipe, PipeCurve curve, const PipeView& at, const EditSelection& edit);
