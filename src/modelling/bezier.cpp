// Bezier surfaces: the tea set tables, patch tessellation and the surface build.
#include "modelling/bezier.h"

#include "modelling/teaset_data.h"
#include "base/simd.h"
#include "base/button_table.h"
#include "scene/cleanup.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "base/vec.h"

#include <cstring>
#include <iterator>

namespace {

constexpr int kGridSteps = 8;                       // 8 x 8 cells per patch
constexpr int32_t kSurfaceVertexBound = 32768;      // reserved before counting
constexpr int32_t kSurfaceFaceBound = 1048576;
// "set ap tol" states 0 .. 2; the other states skip the merge.
constexpr float kSeamTolerances[3] = {0.009f, 0.0009f, 0.00009f};
constexpr int32_t kMergedSplitThreshold = 100;
constexpr int32_t kAlwaysSplit = 0;                 // no count is below it: four tasks

// A patch's control points split by coordinate, so a row of four is one load.
struct PatchCoords {
    // The 16-byte alignment is what LoadAlignedF relies on; steps of four floats keep every row on
    // such a boundary.
    alignas(16) float x[kPatchPoints];
    alignas(16) float y[kPatchPoints];
    alignas(16) float z[kPatchPoints];
};

// Row sums of one coordinate under the weights of s, then the weights of t.
float CombineRows(const float* c, F32x4 ws, const float wt[4])
{
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = HorizontalSum(ws * LoadAlignedF(c + 4 * i));
    // Same left-to-right order as the last step of PatchPointScalar; regrouping the additions
    // could change the rounding.
    return ((wt[0] * r[0] + wt[1] * r[1]) + wt[2] * r[2]) + wt[3] * r[3];
}

struct SetChoice {
    Float3* points;
    int pointCount;
    int patchCount;
    int indexStart;
};

// The returned pointer refers into `b`, not to a copy, so fitting the chosen points changes the
// stored set. Any state other than teapot or cup yields the spoon.
SetChoice ChooseSet(BezierState& b, uint8_t state)
{
    switch (state) {
    case State::BezierTeapot: return {b.teapotPoints, kTeapotPoints, kTeapotPatches, kTeapotIndexStart};
    case State::BezierCup: return {b.cupPoints, kCupPoints, kCupPatches, kCupIndexStart};
    default: return {b.spoonPoints, kSpoonPoints, kSpoonPatches, kSpoonIndexStart};
    }
}

} // namespace

void LoadBuiltInPatchData(BezierState& bezier)
{
    // The byte counts come from the destination arrays, so each built-in table must hold at least
    // as many elements as its array.
    std::memcpy(bezier.patchIndices, kBuiltInPatchIndices, sizeof(bezier.patchIndices));
    std::memcpy(bezier.teapotPoints, kBuiltInTeapotPoints, sizeof(bezier.teapotPoints));
    std::memcpy(bezier.cupPoints, kBuiltInCupPoints, sizeof(bezier.cupPoints));
    std::memcpy(bezier.spoonPoints, kBuiltInSpoonPoints, sizeof(bezier.spoonPoints));
}

// Must run exactly once after LoadBuiltInPatchData: a second run would shift every patch by one
// point, and an index already 0 would wrap to 65535.
void ConvertPatchIndices(BezierState& bezier)
{
    for (uint16_t& index : bezier.patchIndices)
        index = uint16_t(index - 1);
}

// The four weights sum to 1 up to rounding, so a patch point is a weighted mean of its control
// points. For u = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
void CubicBernstein(float u, float w[4])
{
    const float v = 1.f - u;
    w[0] = v * v * v;
    w[1] = 3.f * u * v * v;
    w[2] = 3.f * u * u * v;
    w[3] = u * u * u;
}

Float3 PatchPointScalar(const Float3 c[kPatchPoints], float s, float t)
{
    float ws[4], wt[4];
    CubicBernstein(s, ws);
    CubicBernstein(t, wt);
    float r[3][4];
    for (int i = 0; i < 4; ++i) {
        const Float3* row = c + 4 * i;
        r[0][i] = (ws[0] * row[0].x + ws[1] * row[1].x) + (ws[2] * row[2].x + ws[3] * row[3].x);
        r[1][i] = (ws[0] * row[0].y + ws[1] * row[1].y) + (ws[2] * row[2].y + ws[3] * row[3].y);
        r[2][i] = (ws[0] * row[0].z + ws[1] * row[1].z) + (ws[2] * row[2].z + ws[3] * row[3].z);
    }
    float out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = ((wt[0] * r[k][0] + wt[1] * r[k][1]) + wt[2] * r[k][2]) + wt[3] * r[k][3];
    return {out[0], out[1], out[2]};
}

TessellatedPatch TessellatePatch(const Float3 control[kPatchPoints], int n, int m, Float3* vertices, Face* faces)
{
    PatchCoords c;
    for (int i = 0; i < kPatchPoints; ++i) {
        c.x[i] = control[i].x;
        c.y[i] = control[i].y;
        c.z[i] = control[i].z;
    }
    // The loops below count grid lines with integers, so an inexact step shifts the parameters
    // slightly but can't add or drop a line. For n = 8 there are always nine values of t.
    const float stepT = ApproxRcp(float(n));
    const float stepS = ApproxRcp(float(m));
    Float3* v = vertices;
    float s = 0.f;
    for (int a = 0; a <= m; ++a, s += stepS) {
        float ws[4];
        CubicBernstein(s, ws);
        const F32x4 ws4 = MakeF32x4(ws[0], ws[1], ws[2], ws[3]);
        float t = 0.f;
        for (int b = 0; b <= n; ++b, t += stepT) {
            float wt[4];
            CubicBernstein(t, wt);
            *v++ = {CombineRows(c.x, ws4, wt), CombineRows(c.y, ws4, wt), CombineRows(c.z, ws4, wt)};
        }
    }
    Face* f = faces;
    // Each outer line holds n + 1 vertices. With n = 8, cell a = 1, b = 2 has g = 11 and gives
    // faces (11, 20, 12) and (20, 21, 12), which share the edge 20-12 and the same winding.
    const int32_t row = n + 1;
    for (int a = 0; a < m; ++a) {
        for (int b = 0; b < n; ++b) {
            const int32_t g = a * row + b;      // G(a, b)
            *f++ = {g, g + row, g + 1};
            *f++ = {g + row, g + row + 1, g + 1};
        }
    }
    return {int32_t(v - vertices), int32_t(f - faces), v, f};
}

bool BuildBezierSurface(BezierState& b, uint8_t setState, uint8_t toleranceState, bool normalCare,
                        Platform& platform, Mesh& surface, Rederive& how)
{
    const SetChoice set = ChooseSet(b, setState);
    const uint16_t* indices = b.patchIndices + set.indexStart;
    b.current = {indices, set.points, uint16_t(set.patchCount), uint16_t(set.pointCount)};

    // Built aside and installed whole, so a failed reservation keeps the object.
    surface.VertexCount = kSurfaceVertexBound;
    surface.FaceCount = kSurfaceFaceBound;
    if (!ReserveMesh(surface, platform, MeshArrays::All))
        return false;

    FitToUnitCube(set.points, size_t(set.pointCount));
    for (int i = 0; i < set.patchCount * kPatchPoints; ++i)
        b.patchBuffer[i] = set.points[indices[i]];

    surface.VertexCount = 0;
    surface.FaceCount = 0;
    Float3* v = surface.Vertices;
    Face* f = surface.Faces;
    for (int patch = 0; patch < set.patchCount; ++patch) {
        const TessellatedPatch out = TessellatePatch(b.patchBuffer + patch * kPatchPoints, kGridSteps, kGridSteps, v, f);
        for (Face* face = f; face < out.faceEnd; ++face) {
            face->i0 += surface.VertexCount;
            face->i1 += surface.VertexCount;
            face->i2 += surface.VertexCount;
        }
        surface.VertexCount += out.vertexCount;
        surface.FaceCount += out.faceCount;
        v = out.vertexEnd;
        f = out.faceEnd;
    }

    const bool merged = toleranceState < std::size(kSeamTolerances);
    // The seams' merge needs memory of its own; without it the surface is
    // dropped ("Memory fail." was shown) and the object kept.
    if (merged && !RemoveRedundantVertices(surface, kSeamTolerances[toleranceState], normalCare, platform)) {
        ReleaseMesh(surface, platform, MeshArrays::All);
        return false;
    }
    // The surface lies inside its fitted net: no second fit.
    how = Rederive{false, merged ? kMergedSplitThreshold : kAlwaysSplit, kMergedSplitThreshold};
    return true;
}
