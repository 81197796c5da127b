// Vector and matrix helpers shared by every geometric routine.
//
// Sums are formed left to right, ((a + b) + c), and no multiply-add is fused,
// so the four-wide forms and the scalar forms give the same bits.
#pragma once

#include "base/types.h"

#include <cstddef>
#include <cstdint>

inline Float3 Vec3Sub(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 Vec3Add(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float3 Vec3Scale(Float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

inline Float3 Vec3Cross(Float3 a, Float3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Vec3Dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Scales v to unit length with the processor's approximate reciprocal square
// root of x^2 + y^2 + z^2 (no refinement). A vector whose squared length is
// zero, denormal, infinite or NaN becomes (0, 0, 0), so no later stage ever
// sees a non-finite component from here.
void Vec3Normalize(Float3& v);

// The same rule for four lanes (ShadowLight is normalised over all four).
void Vec4Normalize(float v[4]);

// The turning matrix from the sines and cosines of ax, ay, az: read as three
// rows it is the transpose of Rz(az) Ry(ay) Rx(ax).
Mat3 RotationFromSinCos(float sinX, float cosX, float sinY, float cosY, float sinZ, float cosZ);

// Centres the points' bounding box on the origin and scales its longest
// half-extent to 1 with the approximate reciprocal. Coincident points are only
// centred; a box too small for the reciprocal is centred without scaling; a
// box wider than the float range is scaled in double precision instead.
// Where fitted points were before the fit: before = after * scale + offset,
// in double precision.
struct FitUndo {
    double scale = 1;
    double offset[3] = {0, 0, 0};
};
// The undo of two fits made one after the other: `first`'s undo applied after
// `second`'s (first(second(p))).
FitUndo ComposeUndo(const FitUndo& first, const FitUndo& second);
// A point moved back by `undo`, rounded to float.
Float3 Undo(const FitUndo& undo, Float3 p);

void FitToUnitCube(Float3* points, size_t count, FitUndo* undo = nullptr);

// How far from the cube an object's fit may leave a vertex no face uses.
constexpr float kFarthestFitted = 1e18f;

// FitToUnitCube of an object's vertices, unless vertices no face uses lie so
// far out that it would put two distinct corners of a face on one point: then
// the box of the vertices the faces use is fitted instead, the others moved by
// the same steps and kept within kFarthestFitted, and the result is true.
// `undo` (when given) gets the fit's undo (for a clamped far vertex only
// approximately).
bool FitObjectToUnitCube(Float3* points, size_t count, const Face* faces, size_t faceCount,
                         FitUndo* undo = nullptr);

// FitObjectToUnitCube in steps, for an object whose steps are split over
// threads. The box of points [first, end) and of the corners of faces
// [first, end), each range not empty.
struct PointBox {
    Float3 lo, hi;
};
PointBox BoxOfPoints(const Float3* points, size_t first, size_t end);
PointBox BoxOfCorners(const Float3* points, const Face* faces, size_t first, size_t end);
// The box of the whole from the boxes of its parts, bit for bit the box of
// one pass; false when the parts cannot tell (a NaN, or an end met as both
// +0 and -0): then only the one pass can.
bool JoinBoxes(const PointBox* boxes, size_t count, PointBox& box);

// The fit FitObjectToUnitCube makes from the box of all the points and (with
// faces) that of the corners the faces use.
struct ObjectFit {
    bool byUsed = false;
    bool wide = false;              // the box is wider than the float range: the fit in double
    Float3 centre{};
    float r = 1.f;
    double cx = 0, cy = 0, cz = 0, rd = 1;
};
ObjectFit PlanObjectFit(const Float3* points, const Face* faces, size_t faceCount, const PointBox& all,
                        const PointBox& used);
// Points [first, end) fitted; the fit's undo.
void ApplyObjectFit(const ObjectFit& fit, Float3* points, size_t first, size_t end);
FitUndo UndoOfObjectFit(const ObjectFit& fit);

// dst[i] = src[i] . m as row vectors (see Mat3). src and dst may be the same array.
void TransformPoints(const Float3* src, Float3* dst, size_t count, const Mat3& m);


void ScaleMatrix(Mat3& m, float f);

// Stores `value` count times; dst must be 16-byte aligned.
void FillWords(uint32_t* dst, size_t count, uint32_t value);

// Inverse by the adjugate over the determinant, in extended precision.
// Returns false (and leaves `out` alone) when the determinant is zero or the
// result would not be finite.
bool Mat3Inverse(const Mat3& m, Mat3& out);

// The matrix that turns a row vector by the angle (sine sn, cosine cs) about
// the unit axis u, right-handed.
Mat3 RotationAboutAxis(Float3 u, float sn, float cs);
