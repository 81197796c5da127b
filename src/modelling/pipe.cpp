// The long pipe: control polygon, curve evaluation, the curve editor's curve and the tube.

#include "modelling/pipe.h"

#include "base/button_table.h"
#include "base/simd.h"
#include "base/vec.h"
#include "modelling/bezier.h"
#include "modelling/edit_state.h"
#include "scene/mesh.h"
#include "scene/view.h"

#include <cmath>
#include <iterator>
#include <numbers>

namespace {

constexpr int kLanes = 4;

using LD = long double;

void SinCos(LD angle, float& s, float& c)
{
    s = float(std::sin(angle));
    c = float(std::cos(angle));
}

// The curve weights of four samples; the scalar rule below is the same
// arithmetic one lane at a time.
void CurveWeights(F32x4 t, uint8_t kind, F32x4 w[4])
{
    if (kind == State::CurveBSpline) {
        const F32x4 t2 = t * t, t3 = t2 * t, six = Splat(6.f), three = Splat(3.f);
        // The four weights add up to 1 for every t. At t = 1 they are 0, 1/6, 4/6, 1/6, which is
        // the t = 0 set 1/6, 4/6, 1/6, 0 moved on by one point, so consecutive segments meet.
        w[0] = (((Splat(1.f) - three * t) + three * t2) - t3) / six;
        w[1] = ((Splat(4.f) - Splat(6.f) * t2) + three * t3) / six;
        w[2] = (((Splat(1.f) + three * t) + three * t2) - three * t3) / six;
        w[3] = t3 / six;
        return;
    }
    const F32x4 u = Splat(1.f) - t, three = Splat(3.f);
    w[0] = u * u * u;
    w[1] = three * t * u * u;
    w[2] = three * t * t * u;
    w[3] = t * t * t;
}

void CurveWeightsScalar(float t, uint8_t kind, float w[4])
{
    if (kind == State::CurveBSpline) {
        const float t2 = t * t, t3 = t2 * t;
        w[0] = (((1.f - 3.f * t) + 3.f * t2) - t3) / 6.f;
        w[1] = ((4.f - 6.f * t2) + 3.f * t3) / 6.f;
        w[2] = (((1.f + 3.f * t) + 3.f * t2) - 3.f * t3) / 6.f;
        w[3] = t3 / 6.f;
        return;
    }
    CubicBernstein(t, w);
}

// The additions are grouped as in PipeCurvePointScalar. Float addition is not associative, so
// regrouping only one of them could shift a point's last bits depending on which loop computed it.
F32x4 WeightedSum(const F32x4 w[4], float p0, float p1, float p2, float p3)
{
    return ((w[0] * Splat(p0) + w[1] * Splat(p1)) + w[2] * Splat(p2)) + w[3] * Splat(p3);
}

// Both kinds use up the same 3S + 1 points. For S = 8 these are points 0 to 24: the last of 8
// Bezier segments and the last of 22 B-spline segments both start at point 21 and end at 24.
int SegmentCount(int segments, uint8_t kind) { return kind == State::CurveBSpline ? 3 * segments - 2 : segments; }
int FirstPointOf(int segment, uint8_t kind) { return kind == State::CurveBSpline ? segment : 3 * segment; }

// The frame of one ring: direction T and binormal B.
struct RingFrame {
    Float3 T, B;
};
// The frame of a first ring that has none of its own.
constexpr RingFrame kDefaultFrame = {{0.f, 0.f, 1.f}, {1.f, 0.f, 0.f}};

bool IsZero(Float3 v) { return v.x == 0.f && v.y == 0.f && v.z == 0.f; }

// Some unit direction across T: T crossed with the axis it leans on least.
Float3 AnyAcross(Float3 T)
{
    const float ax = std::fabs(T.x), ay = std::fabs(T.y), az = std::fabs(T.z);
    const Float3 axis = (ax <= ay && ax <= az) ? Float3{1.f, 0.f, 0.f}
                        : (ay <= az)           ? Float3{0.f, 1.f, 0.f}
                                               : Float3{0.f, 0.f, 1.f};
    Float3 b = Vec3Cross(T, axis);
    Vec3Normalize(b);
    return b;
}

RingFrame FrameAt(const Float3* q, int32_t j, int32_t readable, const RingFrame* previous)
{
    // Keeps the read of q[j + 2] in range. With 80 readable points, ring 77 is the last with a
    // frame of its own; rings 78 and 79 would repeat it.
    if (j + 2 >= readable)
        return previous ? *previous : kDefaultFrame;
    RingFrame f;
    f.T = Vec3Sub(q[j + 1], q[j]);
    Vec3Normalize(f.T);
    if (IsZero(f.T))        // q(j+1) = qj: keep going the way the pipe went
        f.T = previous ? previous->T : kDefaultFrame.T;
    Float3 D = Vec3Sub(q[j + 1], q[j + 2]);
    Vec3Normalize(D);
    f.B = Vec3Cross(f.T, D);
    Vec3Normalize(f.B);
    if (IsZero(f.B)) {
        // Collinear points: carry the previous binormal over, turned into the
        // plane across this T.
        if (previous) {
            const Float3 b = previous->B;
            // Takes away the part of the old binormal that lies along T. Nothing is left when the
            // two are parallel, which the fallback below catches.
            f.B = Vec3Sub(b, Vec3Scale(f.T, Vec3Dot(b, f.T)));
            Vec3Normalize(f.B);
        }
        if (IsZero(f.B))
            f.B = AnyAcross(f.T);
    }
    return f;
}

// Also leaves the pipe's turn in the view's two matrices, which the commit of a dragged point
// relies on. The points are recomputed from object space at each call, so a drag offset added
// afterwards does not build up. The centre shifts x and y but not z.
void ViewControlPoints(PipeState& pipe, const PipeView& at, int count)
{
    ViewState& view = *at.view;
    const Mat3 turn = TurningMatrix(view);
    Mat3 scaled = turn;
    ScaleMatrix(scaled, view.ZoomScale);
    view.ViewMatrix = turn;
    view.ScaledViewMatrix = scaled;
    TransformPoints(pipe.PipeControlPoints, pipe.PipeViewControlPoints, size_t(count), scaled);
    const float cx = float(at.centre[0]), cy = float(at.centre[1]);
    for (int k = 0; k < count; ++k) {
        pipe.PipeViewControlPoints[k].x += cx;
        pipe.PipeViewControlPoints[k].y += cy;
    }
}

void EvaluateIntoPipePoints(PipeState& pipe, PipeCurve curve, const PipeView& at)
{
    pipe.curvePointCount = EvaluatePipeCurve(pipe.PipeViewControlPoints, curve.quality, pipe.PipeSegments, curve.kind,
                                             at.points, at.capacity);
    pipe.curveSegments = pipe.PipeSegments;
    pipe.curveQuality = curve.quality;
    pipe.curveKind = curve.kind;
}

} // namespace

bool BuildPipeTube(PipeState& pipe, PipeCurve curve, const PipeView& at, Platform& platform, Mesh& tube)
{
    const uint8_t kind = curve.kind;
    const int quality = curve.quality;
    // The tube follows the curve of the last edit frame; without one for the
    // current settings, the curve is taken through the current view now.
    if (pipe.curvePointCount == 0 || pipe.curveSegments != pipe.PipeSegments || pipe.curveQuality != quality
        || pipe.curveKind != kind) {
        ViewControlPoints(pipe, at, PipeControlPointCount(pipe));
        EvaluateIntoPipePoints(pipe, curve, at);
    }
    int32_t length = PipePathLength(pipe.PipeSegments, quality, kind);
    if (length > pipe.curvePointCount)
        length = pipe.curvePointCount;
    if (length > kPipeVertexBound / kPipeSides)
        length = kPipeVertexBound / kPipeSides;

    tube.VertexCount = kPipeVertexBound;
    tube.FaceCount = kPipeFaceBound;
    if (!ReserveMesh(tube, platform, MeshArrays::All))
        return false;
    const PipeMeshCounts counts = BuildPipeMesh(at.points, length, pipe.curvePointCount, kPipeSides, kPipeRadius,
                                                tube.Vertices, tube.Faces);
    tube.VertexCount = counts.vertexCount;
    tube.FaceCount = counts.faceCount;
    tube.MergedVertexCount = 0;
    return true;
}

int PipeControlPointCount(const PipeState& pipe)
{
    const int count = 3 * pipe.PipeSegments + 1;
    return count < 0 ? 0 : (count > kMaxPipeControlPoints ? kMaxPipeControlPoints : count);
}

void MakePipeCircle(PipeState& pipe)
{
    const int count = PipeControlPointCount(pipe);
    const int half = (3 * pipe.PipeSegments + 1) / 2;
    if (half <= 0)
        return;
    for (int k = 0; k < count; ++k) {
        float s, c;
        // With S = 8, half is 12 and k = 24 wraps to 0, which closes the polygon exactly. With S =
        // 11, half is 17 and the last k is 33, one step short of a full turn, so the polygon stays
        // open.
        SinCos(LD(k % (2 * half)) * std::numbers::pi_v<LD> / LD(half), s, c);
        // (1, 0, 0) turned about z: the first row of the turn.
        const Mat3 turn = RotationFromSinCos(0.f, 1.f, 0.f, 1.f, s, c);
        pipe.PipeControlPoints[k] = {turn.m[0], turn.m[1], turn.m[2]};
    }
}

Float3 PipeCurvePointScalar(const Float3* c, float t, uint8_t kind)
{
    float w[4];
    CurveWeightsScalar(t, kind, w);
    return {((w[0] * c[0].x + w[1] * c[1].x) + w[2] * c[2].x) + w[3] * c[3].x,
            ((w[0] * c[0].y + w[1] * c[1].y) + w[2] * c[2].y) + w[3] * c[3].y,
            ((w[0] * c[0].z + w[1] * c[1].z) + w[2] * c[2].z) + w[3] * c[3].z};
}

int32_t EvaluatePipeCurve(const Float3* control, int quality, int segments, uint8_t kind, Float3* out,
                          size_t capacity)
{
    if (quality <= 0 || segments <= 0)
        return 0;
    const float step = ApproxRcp(float(quality));
    const int segmentCount = SegmentCount(segments, kind);
    size_t written = 0;
    for (int i = 0; i < segmentCount; ++i) {
        const Float3* c = control + FirstPointOf(i, kind);
        // Starts at 1, not 0, because a segment begins where the one before it ended. The very
        // first point of the curve is therefore never written.
        int k = 1;
        // A batch needs four samples left and four free places; the scalar loop below takes the
        // rest. With N = 10 the batches cover k = 1 to 4 and 5 to 8, and the loop does 9 and 10.
        // It also fills the last places of a nearly full buffer.
        for (; k + kLanes - 1 <= quality && written + kLanes <= capacity; k += kLanes) {
            const F32x4 t = (Splat(float(k)) + Lanes0123f()) * Splat(step);
            F32x4 w[4];
            CurveWeights(t, kind, w);
            alignas(16) float x[4], y[4], z[4];
            StoreAlignedF(x, WeightedSum(w, c[0].x, c[1].x, c[2].x, c[3].x));
            StoreAlignedF(y, WeightedSum(w, c[0].y, c[1].y, c[2].y, c[3].y));
            StoreAlignedF(z, WeightedSum(w, c[0].z, c[1].z, c[2].z, c[3].z));
            for (int l = 0; l < kLanes; ++l)
                out[written++] = {x[l], y[l], z[l]};
        }
        for (; k <= quality && written < capacity; ++k)
            out[written++] = PipeCurvePointScalar(c, float(k) * step, kind);
    }
    return int32_t(written);
}

int32_t PipePathLength(int segments, int quality, uint8_t kind)
{
    return kind == State::CurveBSpline ? (3 * segments - 2) * quality : (segments - 1) * quality;
}

PipeMeshCounts BuildPipeMesh(const Float3* q, int32_t count, int32_t readable, int sides, float radius,
                             Float3* vertices, Face* faces)
{
    if (count <= 0 || sides <= 0)
        return {0, 0};
    float sn[kPipeSides * 4], cs[kPipeSides * 4];
    if (sides > int(std::size(sn)))
        sides = int(std::size(sn));
    for (int k = 0; k < sides; ++k)
        SinCos(LD(k) * 2 * std::numbers::pi_v<LD> / LD(sides), sn[k], cs[k]);
    RingFrame previous{};
    for (int32_t j = 0; j < count; ++j) {
        const RingFrame f = FrameAt(q, j, readable, j > 0 ? &previous : nullptr);
        // B is perpendicular to T, so turning the spoke about T goes round a circle centred on
        // q[j]. Four sides put the corners at 0, 90, 180 and 270 degrees from B.
        const Float3 spoke = Vec3Scale(f.B, radius);
        for (int k = 0; k < sides; ++k) {
            const Mat3 turn = RotationAboutAxis(f.T, sn[k], cs[k]);
            Float3 r;
            TransformPoints(&spoke, &r, 1, turn);
            vertices[j * sides + k] = Vec3Add(q[j], r);
        }
        previous = f;
    }
    int32_t faceCount = 0;
    // The last ring gets vertices but no faces. For 70 rings of 4 sides that makes 280 vertices
    // and 68 strips of 8 triangles, 544 faces in all.
    for (int32_t j = 0; j + 2 < count; ++j) {
        const int32_t r = j * sides, s = (j + 1) * sides;
        for (int i = 0; i + 1 < sides; ++i) {
            faces[faceCount++] = {r + i, r + i + 1, s + i};
            faces[faceCount++] = {s + i + 1, s + i, r + i + 1};
        }
        // Joins the last corner back to corner 0. This quad is cut along the other diagonal, but
        // its triangles wind the same way as the rest.
        faces[faceCount++] = {r + sides - 1, s, s + sides - 1};
        faces[faceCount++] = {r, s, r + sides - 1};
    }
    return {faceCount, count * sides};
}

void TakePipeEditCurve(PipeState& pipe, PipeCurve curve, const PipeView& at, const EditSelection& edit)
{
    const int count = PipeControlPointCount(pipe);
    ViewControlPoints(pipe, at, count);
    const int32_t selected = edit.vertex - 1;
    if (selected >= 0 && selected < count) {
        pipe.PipeViewControlPoints[selected].x += float(edit.dragCurrent[0] - edit.dragStart[0]);
        pipe.PipeViewControlPoints[selected].y += float(edit.dragCurrent[1] - edit.dragStart[1]);
    }
    EvaluateIntoPipePoints(pipe, curve, at);
}
