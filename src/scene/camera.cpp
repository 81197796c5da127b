#include "scene/camera.h"

#include "base/simd.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = kPi / 180.0;
constexpr float kMaxFovDeg = 170.f;

struct D3 {
    double x, y, z;
};
D3 ToD(Float3 a) { return {a.x, a.y, a.z}; }
D3 Add(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Scale(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
bool Normalize(D3& a)
{
    const double l = std::sqrt(Dot(a, a));
    if (!(l > 1e-12) || !std::isfinite(l))
        return false;
    a = Scale(a, 1.0 / l);
    return true;
}

// A rotation (rows: camera x, y, z in fitted coordinates) about an eye in
// fitted coordinates, orthographic or perspective.
void SetRigid(CameraPose& pose, D3 x, D3 y, D3 z, D3 eye)
{
    const D3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        pose.linear[r][0] = pose.normals[r][0] = float(rows[r].x);
        pose.linear[r][1] = pose.normals[r][1] = float(rows[r].y);
        pose.linear[r][2] = pose.normals[r][2] = float(rows[r].z);
    }
    pose.translation = {float(-Dot(x, eye)), float(-Dot(y, eye)), float(-Dot(z, eye))};
    pose.eyeFitted = {float(eye.x), float(eye.y), float(eye.z)};
}

void SetPerspective(CameraPose& pose, const CameraFrame& frame, double fovDeg, double distance)
{
    const double f = 0.5 * double(frame.height) / std::tan(0.5 * fovDeg * kDegrees);
    pose.perspective = true;
    pose.fx = pose.fy = float(f);
    pose.cx = 0.5f * float(frame.width);
    pose.cy = 0.5f * float(frame.height);
    pose.nearZ = frame.radius * kNearFraction;
    pose.depthOrigin = float(distance);
    pose.depthScale = float(f / distance);
}

void SetOrthographic(CameraPose& pose, const CameraFrame& frame)
{
    pose.perspective = false;
    pose.fx = pose.fy = frame.zoom;
    pose.cx = 0.5f * float(frame.width);
    pose.cy = 0.5f * float(frame.height);
    pose.depthOrigin = 0;
    pose.depthScale = frame.zoom;
}

// Own coordinates to fitted ones and back.
D3 ToFitted(const ObjectPlacement& p, Float3 own)
{
    return Scale(Sub(ToD(own), ToD(p.centre)), double(p.scale));
}

bool Finite(const CameraPose& pose)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(pose.linear[r][c]) || !std::isfinite(pose.normals[r][c]))
                return false;
    return std::isfinite(pose.translation.x) && std::isfinite(pose.translation.y) && std::isfinite(pose.translation.z)
           && std::isfinite(pose.fx) && std::isfinite(pose.fy) && std::isfinite(pose.cx) && std::isfinite(pose.cy)
           && std::isfinite(pose.depthScale) && std::isfinite(pose.depthOrigin);
}

bool ResolvePinhole(const CameraRequest& r, const CameraFrame& frame, CameraPose& pose, const char*& error)
{
    const PinholeCamera& k = r.intrinsics;
    if (!(k.fx > 0) || !(k.fy > 0) || !std::isfinite(k.fx) || !std::isfinite(k.fy) || !std::isfinite(k.cx)
        || !std::isfinite(k.cy)) {
        error = "the intrinsics want fx and fy above 0 and finite cx, cy";
        return false;
    }
    const auto& m = k.worldToCamera;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(m[i][j])) {
                error = "the world-to-camera matrix holds a value that is not finite";
                return false;
            }
    if (m[3][0] != 0 || m[3][1] != 0 || m[3][2] != 0 || m[3][3] != 1) {
        error = "the world-to-camera matrix's last row must be 0 0 0 1";
        return false;
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-12)) {
        error = "the world-to-camera matrix is singular";
        return false;
    }
    // own = fitted / s + c, so camera = M3 (fitted / s) + (M3 c + t).
    const ObjectPlacement& pl = frame.placement;
    const double inv = 1.0 / double(pl.scale);
    const D3 c = ToD(pl.centre);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            pose.linear[i][j] = float(m[i][j] * inv);
    pose.translation = {float(m[0][0] * c.x + m[0][1] * c.y + m[0][2] * c.z + m[0][3]),
                        float(m[1][0] * c.x + m[1][1] * c.y + m[1][2] * c.z + m[1][3]),
                        float(m[2][0] * c.x + m[2][1] * c.y + m[2][2] * c.z + m[2][3])};
    // Normals turn by the inverse transpose (the cofactors over the determinant's sign).
    const double cof[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2], m[1][0] * m[2][1] - m[1][1] * m[2][0]},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2], m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    const double sign = det > 0 ? 1.0 : -1.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            pose.normals[i][j] = float(cof[i][j] * sign);
    pose.perspective = true;
    pose.fx = float(k.fx);
    pose.fy = float(k.fy);
    pose.cx = float(k.cx);
    pose.cy = float(k.cy);
    // The eye: where the camera's origin lies, in fitted coordinates.
    D3 eye{0, 0, 0};
    {
        // Solve M3 e = -t (own coordinates), then fit.
        const D3 t{m[0][3], m[1][3], m[2][3]};
        const double id = 1.0 / det;
        // inverse = adjugate / det = cof^T / det
        const D3 e{-(cof[0][0] * t.x + cof[1][0] * t.y + cof[2][0] * t.z) * id,
                   -(cof[0][1] * t.x + cof[1][1] * t.y + cof[2][1] * t.z) * id,
                   -(cof[0][2] * t.x + cof[1][2] * t.y + cof[2][2] * t.z) * id};
        eye = Scale(Sub(e, c), double(pl.scale));
    }
    pose.eyeFitted = {float(eye.x), float(eye.y), float(eye.z)};
    // The depth of the fitted origin sets the depth scale of the design's
    // fillers; nothing nearer than a small part of the object's size is drawn.
    const double ownRadius = double(frame.radius) / double(pl.scale);
    const double along = double(pose.translation.z);
    pose.depthOrigin = float(along);
    pose.depthScale = float(k.fy / std::max(std::fabs(along), ownRadius));
    pose.nearZ = float(ownRadius * double(kNearFraction));
    return true;
}

} // namespace

bool ParseUpAxis(std::string_view text, UpAxis& up)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.size() != 1)
        return false;
    switch (text[0]) {
    case 'x': case 'X': up = negative ? UpAxis::NegX : UpAxis::PosX; return true;
    case 'y': case 'Y': up = negative ? UpAxis::NegY : UpAxis::PosY; return true;
    case 'z': case 'Z': up = negative ? UpAxis::NegZ : UpAxis::PosZ; return true;
    default: return false;
    }
}

const char* UpAxisName(UpAxis up)
{
    switch (up) {
    case UpAxis::PosX: return "+X";
    case UpAxis::NegX: return "-X";
    case UpAxis::Unknown:
    case UpAxis::PosY: return "+Y";
    case UpAxis::NegY: return "-Y";
    case UpAxis::PosZ: return "+Z";
    case UpAxis::NegZ: return "-Z";
    }
    return "+Y";
}

Float3 UpAxisVector(UpAxis up)
{
    switch (up) {
    case UpAxis::PosX: return {1, 0, 0};
    case UpAxis::NegX: return {-1, 0, 0};
    case UpAxis::Unknown:
    case UpAxis::PosY: return {0, 1, 0};
    case UpAxis::NegY: return {0, -1, 0};
    case UpAxis::PosZ: return {0, 0, 1};
    case UpAxis::NegZ: return {0, 0, -1};
    }
    return {0, 1, 0};
}

UpAxis UpAxisOf(const MeshLook& look)
{
    if (look.up != UpAxis::Unknown)
        return look.up;
    switch (look.source) {
    case ObjectSource::Native:      // 3D Studio's own files and the built-in shapes
    case ObjectSource::Stl:
    case ObjectSource::Xyz: return UpAxis::PosZ;
    case ObjectSource::Gltf:
    case ObjectSource::Obj:
    case ObjectSource::Ply:
    case ObjectSource::Off:
    case ObjectSource::OtherForeign: break;
    }
    return UpAxis::PosY;
}

Float3 FrontFor(UpAxis up)
{
    switch (up) {
    case UpAxis::Unknown:
    case UpAxis::PosY: return {0, 0, 1};
    case UpAxis::NegY: return {0, 0, -1};
    case UpAxis::PosZ: return {0, -1, 0};
    case UpAxis::NegZ: return {0, 1, 0};
    case UpAxis::PosX:
    case UpAxis::NegX: return {0, 1, 0};
    }
    return {0, 0, 1};
}

Float3 RightFor(UpAxis up)
{
    // right = up x front, so (right, up, front) is right-handed as glTF's (x, y, z).
    const D3 r = Cross(ToD(UpAxisVector(up)), ToD(FrontFor(up)));
    return {float(r.x), float(r.y), float(r.z)};
}

ObjectPlacement PlacementForBounds(Float3 lo, Float3 hi)
{
    ObjectPlacement p;
    const Float3 half = {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
    if (!(std::isfinite(half.x) && std::isfinite(half.y) && std::isfinite(half.z))) {
        const double hx = (double(hi.x) - lo.x) / 2, hy = (double(hi.y) - lo.y) / 2, hz = (double(hi.z) - lo.z) / 2;
        p.centre = {float(hi.x - hx), float(hi.y - hy), float(hi.z - hz)};
        p.scale = float(1.0 / std::fmax(hx, std::fmax(hy, hz)));
        return p;
    }
    p.centre = {hi.x - half.x, hi.y - half.y, hi.z - half.z};
    const float s = std::fmax(half.x, std::fmax(half.y, half.z));
    float r = s > 0.f ? ApproxRcp(s) : 1.f;
    if (!std::isfinite(r))
        r = 1.f;
    p.scale = r;
    return p;
}

bool ResolveCamera(const CameraRequest& r, const CameraFrame& frame, CameraPose& pose, const char*& error)
{
    pose = CameraPose{};
    error = "";
    const UpAxis upAxis = r.haveUp ? r.up : frame.up;
    const D3 U = ToD(UpAxisVector(upAxis)), F = ToD(FrontFor(upAxis)), R = ToD(RightFor(upAxis));
    if (r.haveFov && !(r.fovDeg > 0 && r.fovDeg <= kMaxFovDeg)) {
        error = "the field of view wants more than 0 and at most 170 degrees";
        return false;
    }
    if (r.pinhole) {
        if (!ResolvePinhole(r, frame, pose, error))
            return false;
    } else if (r.lookAt) {
        const D3 eye = ToFitted(frame.placement, r.eye), target = ToFitted(frame.placement, r.target);
        D3 z = Sub(target, eye);
        const double distance = std::sqrt(Dot(z, z));
        if (!Normalize(z)) {
            error = "the camera position and the point it looks at are the same";
            return false;
        }
        D3 x = Cross(z, U);
        if (!Normalize(x)) {
            // Looking straight along the up axis: the object's right stays right.
            x = R;
        }
        const D3 y = Cross(z, x);
        SetRigid(pose, x, y, z, eye);
        SetPerspective(pose, frame, r.haveFov ? r.fovDeg : kDefaultFovDeg, distance);
    } else {
        const double az = double(r.orbit ? r.azimuthDeg : 0) * kDegrees;
        const double el = double(r.orbit ? r.elevationDeg : 0) * kDegrees;
        // From the object to the eye; the horizontal right stays defined
        // even straight above.
        const D3 horizontal = Add(Scale(F, std::cos(az)), Scale(R, std::sin(az)));
        const D3 toEye = Add(Scale(horizontal, std::cos(el)), Scale(U, std::sin(el)));
        const D3 z = Scale(toEye, -1.0);
        const D3 x = Sub(Scale(R, std::cos(az)), Scale(F, std::sin(az)));
        const D3 y = Cross(z, x);
        if (r.haveFov) {
            // Far enough that a sphere of the half height the zoom shows
            // (fitted units) just fills the cone of view: the object stays
            // whole however wide the angle.
            const double narrow = double(std::min(frame.width, frame.height));
            const double visibleHalf = 0.5 * narrow / double(frame.zoom);
            const double halfAngle =
                std::atan(std::tan(0.5 * double(r.fovDeg) * kDegrees) * narrow / double(frame.height));
            const double distance = visibleHalf / std::sin(halfAngle);
            SetRigid(pose, x, y, z, Scale(toEye, distance));
            SetPerspective(pose, frame, r.fovDeg, distance);
        } else {
            SetRigid(pose, x, y, z, D3{0, 0, 0});
            SetOrthographic(pose, frame);
        }
    }
    if (!Finite(pose)) {
        error = "the camera does not give finite coordinates";
        return false;
    }
    return true;
}

bool ProjectPoint(const CameraPose& pose, Float3 p, Float3& out)
{
    const auto& L = pose.linear;
    const float cx = ((L[0][0] * p.x + L[0][1] * p.y) + L[0][2] * p.z) + pose.translation.x;
    const float cy = ((L[1][0] * p.x + L[1][1] * p.y) + L[1][2] * p.z) + pose.translation.y;
    const float cz = ((L[2][0] * p.x + L[2][1] * p.y) + L[2][2] * p.z) + pose.translation.z;
    if (!pose.perspective) {
        out = {pose.fx * cx + pose.cx, pose.fy * cy + pose.cy, cz};
        return true;
    }
    if (!(cz >= pose.nearZ)) {
        out = {pose.cx, pose.cy, cz};
        return false;
    }
    const float iz = 1.f / cz;
    out = {pose.fx * (cx * iz) + pose.cx, pose.fy * (cy * iz) + pose.cy, cz};
    return true;
}

Float3 TurnNormal(const CameraPose& pose, Float3 n)
{
    const auto& N = pose.normals;
    return {(N[0][0] * n.x + N[0][1] * n.y) + N[0][2] * n.z, (N[1][0] * n.x + N[1][1] * n.y) + N[1][2] * n.z,
            (N[2][0] * n.x + N[2][1] * n.y) + N[2][2] * n.z};
}

Mat3 UprightMatrix(UpAxis up)
{
    // Row i is where the object's axis i goes: right to +x, up to -y, front to -z.
    const Float3 R = RightFor(up), U = UpAxisVector(up), F = FrontFor(up);
    const float axes[3][3] = {{R.x, U.x, F.x}, {R.y, U.y, F.y}, {R.z, U.z, F.z}};
    Mat3 m{};
    for (int i = 0; i < 3; ++i) {
        m.m[3 * i + 0] = axes[i][0];
        m.m[3 * i + 1] = -axes[i][1];
        m.m[3 * i + 2] = -axes[i][2];
    }
    return m;
}

CameraRequest TurntableRequest(const CameraRequest& base, int frame, int frames)
{
    CameraRequest r = base;
    r.orbit = true;
    r.azimuthDeg = base.azimuthDeg + 360.f * float(frame) / float(frames > 0 ? frames : 1);
    return r;
}
