

#include "scene/view.h"

#include "base/vec.h"
#include "scene/mesh.h"

#include <algorithm>

#include <cmath>

// The turning matrix of (TurnX, TurnY, TurnZ): each angle is the step count
// times the float AngleStep, formed and turned into sine and cosine in
// extended precision, and only the sine and cosine are rounded to float.
Mat3 TurningMatrix(const ViewState& v)
{
    constexpr uint32_t kTurnMask = 255;
    const long double step = kAngleStep;
    const long double ax = (long double)(v.TurnX & kTurnMask) * step;
    const long double ay = (long double)(v.TurnY & kTurnMask) * step;
    const long double az = (long double)(v.TurnZ & kTurnMask) * step;
    return RotationFromSinCos(float(sinl(ax)), float(cosl(ax)), float(sinl(ay)), float(cosl(ay)), float(sinl(az)),
                              float(cosl(az)));
}

namespace {

// a b for row vectors: p (a b) = (p a) b.
Mat3 MultiplyMatrices(const Mat3& a, const Mat3& b)
{
    Mat3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[3 * i + j] = (a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j]) + a.m[3 * i + 2] * b.m[6 + j];
    return m;
}

} // namespace

Mat3 ViewTurningMatrix(const ViewState& v, const MeshLook& look)
{
    const Mat3 turn = TurningMatrix(v);
    UpAxis up;
    return StandsUpright(v, look, up) ? MultiplyMatrices(UprightMatrix(up), turn) : turn;
}

float FitZoom(const Mesh& mesh, int width, int height)
{
    constexpr float kFitMargin = 0.96f;
    float radiusSquared = 0;
    auto include = [&](const Float3& v) { radiusSquared = std::max(radiusSquared, v.x * v.x + v.y * v.y + v.z * v.z); };
    if (mesh.FaceCount > 0) {
        for (int32_t f = 0; f < mesh.FaceCount; ++f) {
            const Face& face = mesh.Faces[f];
            include(mesh.Vertices[face.i0]);
            include(mesh.Vertices[face.i1]);
            include(mesh.Vertices[face.i2]);
        }
    } else {
        for (int32_t i = 0; i < mesh.VertexCount; ++i)
            include(mesh.Vertices[i]);
    }
    const float radius = std::sqrt(radiusSquared);
    const float half = 0.5f * float(std::min(width, height));
    return radius > 0 && std::isfinite(radius) ? half * kFitMargin / radius : half;
}

int FrameModel(const ViewState& v, int drawModelState)
{
    constexpr int kFileColours = 21;
    return v.fileColours ? kFileColours : drawModelState;
}

bool StandsUpright(const ViewState& v, const MeshLook& look, UpAxis& up)
{
    if (v.haveUp) {
        up = v.up;
        return true;
    }
    if (look.source == ObjectSource::Native)
        return false;
    up = UpAxisOf(look);
    return true;
}
