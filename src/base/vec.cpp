// Vector and matrix helpers.
#include "base/vec.h"

#include "base/simd.h"

#include <cfloat>
#include <cmath>
#include <cstring>

void Vec3Normalize(Float3& v)
{
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(squared >= FLT_MIN && squared <= FLT_MAX)) {
        v = {0.f, 0.f, 0.f};
        return;
    }
    const float r = ApproxRsqrt(squared);
    v = {v.x * r, v.y * r, v.z * r};
}

void Vec4Normalize(float v[4])
{
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
    if (!(squared >= FLT_MIN && squared <= FLT_MAX)) {
        v[0] = v[1] = v[2] = v[3] = 0.f;
        return;
    }
    const float r = ApproxRsqrt(squared);
    for (int i = 0; i < 4; ++i)
        v[i] *= r;
}

Mat3 RotationFromSinCos(float sx, float cx, float sy, float cy, float sz, float cz)
{
    return Mat3{{
        cy * cz,
        cy * sz,
        -sy,
        sx * sy * cz - cx * sz,
        sx * sy * sz + cx * cz,
        cy * sx,
        cx * sy * cz + sx * sz,
        cx * sy * sz - sx * cz,
        cx * cy,
    }};
}

namespace {

// The fit of one bounding box: centre and reciprocal scale, in double
// precision when the box is wider than the float range (the float rule
// would give NaN).
struct CubeFit {
    bool wide = false;
    Float3 centre{};
    float r = 1.f;
    double cx = 0, cy = 0, cz = 0, rd = 1;

    Float3 Apply(Float3 p) const
    {
        if (wide)
            return {float((p.x - cx) * rd), float((p.y - cy) * rd), float((p.z - cz) * rd)};
        return {(p.x - centre.x) * r, (p.y - centre.y) * r, (p.z - centre.z) * r};
    }
    FitUndo Undone() const
    {
        if (wide)
            return FitUndo{1.0 / rd, {cx, cy, cz}};
        return FitUndo{1.0 / double(r), {centre.x, centre.y, centre.z}};
    }
};

// fminf(a, b) and fmaxf(a, b) as the C library makes them: the number of a
// number and a NaN, `b` of two equal ones (+0 and -0). Written out, they
// are compared in place instead of called.
float Lesser(float a, float b) { return (a < b || b != b) ? a : b; }
float Greater(float a, float b) { return (a > b || b != b) ? a : b; }

// The boxes have always been made with fmin and fmax called so, the y pair
// the other way round (the compiler's choice); these keep every +0 and -0
// where they were.
void Include(Float3& lo, Float3& hi, Float3 p)
{
    lo = {Lesser(lo.x, p.x), Lesser(p.y, lo.y), Lesser(lo.z, p.z)};
    hi = {Greater(hi.x, p.x), Greater(p.y, hi.y), Greater(hi.z, p.z)};
}

CubeFit FitOfBox(Float3 lo, Float3 hi)
{
    CubeFit fit;
    const Float3 half = {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
    if (!(std::isfinite(half.x) && std::isfinite(half.y) && std::isfinite(half.z))) {
        fit.wide = true;
        const double hx = (double(hi.x) - lo.x) / 2, hy = (double(hi.y) - lo.y) / 2, hz = (double(hi.z) - lo.z) / 2;
        fit.cx = hi.x - hx;
        fit.cy = hi.y - hy;
        fit.cz = hi.z - hz;
        fit.rd = 1.0 / std::fmax(hx, std::fmax(hy, hz));
        return fit;
    }
    fit.centre = {hi.x - half.x, hi.y - half.y, hi.z - half.z};
    const float s = std::fmax(half.x, std::fmax(half.y, half.z));
    fit.r = s > 0.f ? ApproxRcp(s) : 1.f;
    if (!std::isfinite(fit.r))
        fit.r = 1.f;
    return fit;
}

bool SamePlace(Float3 a, Float3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// True when the fit puts two corners of a face, apart before, on one point.
bool MergesCorners(const CubeFit& fit, const Float3* p, const Face* faces, size_t faceCount)
{
    for (size_t f = 0; f < faceCount; ++f) {
        const Float3 a = p[faces[f].i0], b = p[faces[f].i1], c = p[faces[f].i2];
        const Float3 fa = fit.Apply(a), fb = fit.Apply(b), fc = fit.Apply(c);
        if ((!SamePlace(a, b) && SamePlace(fa, fb)) || (!SamePlace(b, c) && SamePlace(fb, fc))
            || (!SamePlace(c, a) && SamePlace(fc, fa)))
            return true;
    }
    return false;
}

} // namespace

FitUndo ComposeUndo(const FitUndo& first, const FitUndo& second)
{
    FitUndo both;
    both.scale = first.scale * second.scale;
    for (int k = 0; k < 3; ++k)
        both.offset[k] = first.scale * second.offset[k] + first.offset[k];
    return both;
}

Float3 Undo(const FitUndo& u, Float3 p)
{
    return {float(double(p.x) * u.scale + u.offset[0]), float(double(p.y) * u.scale + u.offset[1]),
            float(double(p.z) * u.scale + u.offset[2])};
}

void FitToUnitCube(Float3* p, size_t count, FitUndo* undo)
{
    if (undo)
        *undo = FitUndo{};
    if (count == 0)
        return;
    Float3 lo = p[0], hi = p[0];
    for (size_t i = 1; i < count; ++i)
        Include(lo, hi, p[i]);
    const CubeFit fit = FitOfBox(lo, hi);
    for (size_t i = 0; i < count; ++i)
        p[i] = fit.Apply(p[i]);
    if (undo)
        *undo = fit.Undone();
}

PointBox BoxOfPoints(const Float3* p, size_t first, size_t end)
{
    PointBox box{p[first], p[first]};
    for (size_t i = first + 1; i < end; ++i)
        Include(box.lo, box.hi, p[i]);
    return box;
}

PointBox BoxOfCorners(const Float3* p, const Face* faces, size_t first, size_t end)
{
    PointBox box{p[faces[first].i0], p[faces[first].i0]};
    for (size_t f = first; f < end; ++f) {
        Include(box.lo, box.hi, p[faces[f].i0]);
        Include(box.lo, box.hi, p[faces[f].i1]);
        Include(box.lo, box.hi, p[faces[f].i2]);
    }
    return box;
}

namespace {

// One end of a coordinate over the parts' boxes: false when a NaN came or
// the end was met as both +0 and -0 (which one a pass keeps depends on the
// order of fmin's arguments, which the compiler may swap).
bool JoinEnd(const PointBox* boxes, size_t count, size_t offset, bool low, float& end)
{
    const auto at = [&](size_t k) {
        float v;
        std::memcpy(&v, reinterpret_cast<const char*>(&boxes[k]) + offset, sizeof v);
        return v;
    };
    end = at(0);
    for (size_t k = 0; k < count; ++k) {
        const float v = at(k);
        if (std::isnan(v))
            return false;
        if (low ? v < end : v > end)
            end = v;
    }
    for (size_t k = 0; k < count; ++k) {
        const float v = at(k);
        if (v == end && std::signbit(v) != std::signbit(end))
            return false;
    }
    return true;
}

} // namespace

bool JoinBoxes(const PointBox* boxes, size_t count, PointBox& box)
{
    if (count == 0)
        return false;
    float* ends[6] = {&box.lo.x, &box.lo.y, &box.lo.z, &box.hi.x, &box.hi.y, &box.hi.z};
    for (size_t i = 0; i < 6; ++i)
        if (!JoinEnd(boxes, count, size_t(reinterpret_cast<char*>(ends[i]) - reinterpret_cast<char*>(&box)), i < 3,
                     *ends[i]))
            return false;
    return true;
}

namespace {

ObjectFit ObjectFitOf(const CubeFit& c, bool byUsed)
{
    return ObjectFit{byUsed, c.wide, c.centre, c.r, c.cx, c.cy, c.cz, c.rd};
}

CubeFit CubeFitOf(const ObjectFit& f)
{
    CubeFit c;
    c.wide = f.wide;
    c.centre = f.centre;
    c.r = f.r;
    c.cx = f.cx;
    c.cy = f.cy;
    c.cz = f.cz;
    c.rd = f.rd;
    return c;
}

} // namespace

ObjectFit PlanObjectFit(const Float3* p, const Face* faces, size_t faceCount, const PointBox& all, const PointBox& used)
{
    const CubeFit whole = FitOfBox(all.lo, all.hi);
    // Only vertices no face uses can make the two boxes differ.
    const bool byUsed = faceCount > 0 && !(SamePlace(used.lo, all.lo) && SamePlace(used.hi, all.hi))
                        && MergesCorners(whole, p, faces, faceCount);
    return ObjectFitOf(byUsed ? FitOfBox(used.lo, used.hi) : whole, byUsed);
}

void ApplyObjectFit(const ObjectFit& fit, Float3* p, size_t first, size_t end)
{
    const CubeFit c = CubeFitOf(fit);
    if (!fit.byUsed) {
        for (size_t i = first; i < end; ++i)
            p[i] = c.Apply(p[i]);
        return;
    }
    auto bounded = [](float v) { return std::fmin(std::fmax(v, -kFarthestFitted), kFarthestFitted); };
    for (size_t i = first; i < end; ++i) {
        const Float3 q = c.Apply(p[i]);
        p[i] = {bounded(q.x), bounded(q.y), bounded(q.z)};
    }
}

FitUndo UndoOfObjectFit(const ObjectFit& fit) { return CubeFitOf(fit).Undone(); }

bool FitObjectToUnitCube(Float3* p, size_t count, const Face* faces, size_t faceCount, FitUndo* undo)
{
    if (undo)
        *undo = FitUndo{};
    if (count == 0)
        return false;
    const PointBox all = BoxOfPoints(p, 0, count);
    const PointBox used = faceCount > 0 ? BoxOfCorners(p, faces, 0, faceCount) : PointBox{};
    const ObjectFit fit = PlanObjectFit(p, faces, faceCount, all, used);
    ApplyObjectFit(fit, p, 0, count);
    if (undo)
        *undo = UndoOfObjectFit(fit);
    return fit.byUsed;
}

void TransformPoints(const Float3* src, Float3* dst, size_t count, const Mat3& m)
{
    const F32x4 r0 = MakeF32x4(m.m[0], m.m[1], m.m[2], 0.f);
    const F32x4 r1 = MakeF32x4(m.m[3], m.m[4], m.m[5], 0.f);
    const F32x4 r2 = MakeF32x4(m.m[6], m.m[7], m.m[8], 0.f);
    for (size_t i = 0; i < count; ++i) {
        const Float3 s = src[i];
        const F32x4 out = Splat(s.x) * r0 + Splat(s.y) * r1 + Splat(s.z) * r2;
        Store3(&dst[i].x, out);
    }
}

void ScaleMatrix(Mat3& m, float f)
{
    for (float& e : m.m)
        e *= f;
}

void FillWords(uint32_t* dst, size_t count, uint32_t value)
{
    const I32x4 v = Splat(int32_t(value));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        StoreAlignedI(dst + i, v);
        StoreAlignedI(dst + i + 4, v);
        StoreAlignedI(dst + i + 8, v);
        StoreAlignedI(dst + i + 12, v);
    }
    for (; i < count; ++i)
        dst[i] = value;
}

bool Mat3Inverse(const Mat3& a, Mat3& out)
{
    using LD = long double;
    const LD m0 = a.m[0], m1 = a.m[1], m2 = a.m[2], m3 = a.m[3], m4 = a.m[4], m5 = a.m[5], m6 = a.m[6],
             m7 = a.m[7], m8 = a.m[8];
    const LD det = m0 * m4 * m8 + m3 * m7 * m2 + m6 * m1 * m5 - m0 * m7 * m5 - m6 * m4 * m2 - m3 * m1 * m8;
    if (det == 0 || !std::isfinite(det))
        return false;
    const LD adj[9] = {
        m4 * m8 - m5 * m7, m2 * m7 - m1 * m8, m1 * m5 - m2 * m4,
        m5 * m6 - m3 * m8, m0 * m8 - m2 * m6, m2 * m3 - m0 * m5,
        m3 * m7 - m4 * m6, m1 * m6 - m0 * m7, m0 * m4 - m1 * m3,
    };
    Mat3 r;
    for (int i = 0; i < 9; ++i) {
        r.m[i] = float(adj[i] / det);
        if (!std::isfinite(r.m[i]))
            return false;
    }
    out = r;
    return true;
}

Mat3 RotationAboutAxis(Float3 u, float sn, float cs)
{
    const float t = 1.f - cs;
    return Mat3{{
        u.x * u.x + (1.f - u.x * u.x) * cs,
        u.x * u.y * t + u.z * sn,
        u.x * u.z * t - u.y * sn,
        u.x * u.y * t - u.z * sn,
        u.y * u.y + (1.f - u.y * u.y) * cs,
        u.y * u.z * t + u.x * sn,
        u.x * u.z * t + u.y * sn,
        u.y * u.z * t - u.x * sn,
        u.z * u.z + (1.f - u.z * u.z) * cs,
    }};
}
