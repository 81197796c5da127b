// Cameras a picture can be seen through, and the upright pose of an object.
//
// Every camera resolves to one CameraPose in the screen's own axes: x to the
// right, y down, z away from the viewer, which is the pinhole convention of
// OpenCV as well as the frame's view space. A pose maps the object's fitted
// coordinates (those FitToUnitCube left in Mesh::Vertices) to camera space:
// c = linear p + translation; then the picture point is
//   orthographic: (fx c.x + cx, fy c.y + cy), depth c.z
//   perspective:  (fx c.x / c.z + cx, fy c.y / c.z + cy), depth c.z
// with the picture's pixel (i, j) centred on the point (i, j), as in OpenCV
// and in the frame's own screen coordinates.
#pragma once

#include "base/types.h"
#include "scene/mesh_look.h"     // UpAxis

#include <cstdint>
#include <string_view>

// "+X", "-X", "+Y", "-Y", "+Z", "-Z" (also "x", "-y" and the like). The
// routines below take a known axis; UpAxis::Unknown counts as +Y.
bool ParseUpAxis(std::string_view text, UpAxis& up);
const char* UpAxisName(UpAxis up);
Float3 UpAxisVector(UpAxis up);

// The file's up axis, or where it says none the one its format mostly
// has: +Z for STL and XYZ (CAD, 3D printing and scanners) and for 3DS, ASC
// and the built-in shapes (3D Studio's own), +Y for the others (glTF by its
// definition; OBJ, PLY and OFF as most of them are).
UpAxis UpAxisOf(const MeshLook& look);

// The direction an object's front faces for its up axis, and the direction
// to its right seen from the front: +Y up faces +Z with +X to the right (as
// glTF), +Z up faces -Y with +X to the right (as CAD and 3D printing).
Float3 FrontFor(UpAxis up);
Float3 RightFor(UpAxis up);

// Where the object's own coordinates went when it was fitted: fitted =
// (own - centre) x scale.
struct ObjectPlacement {
    Float3 centre{0, 0, 0};
    float scale = 1.f;
};
// The placement FitToUnitCube gives points with these bounds (its own rule).
ObjectPlacement PlacementForBounds(Float3 lo, Float3 hi);

// A pinhole camera: intrinsics in pixels and a world-to-camera matrix in the
// OpenCV convention (x right, y down, z forward), rows of four, applied to
// column vectors of the object's own coordinates.
struct PinholeCamera {
    double fx = 0, fy = 0, cx = 0, cy = 0;
    double worldToCamera[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// What a caller asks of the camera; everything off keeps the design's view.
// Positions (eye, target) are in the object's own coordinates.
struct CameraRequest {
    bool haveUp = false;
    UpAxis up = UpAxis::PosY;          // with haveUp: instead of the file's own
    bool orbit = false;                 // azimuth and elevation about the fitted object
    float azimuthDeg = 0, elevationDeg = 0;
    bool haveFov = false;
    float fovDeg = 0;                   // vertical field of view; perspective
    bool lookAt = false;                // eye at `eye`, looking at `target`
    Float3 eye{0, 0, 0}, target{0, 0, 0};
    bool pinhole = false;
    PinholeCamera intrinsics;
};

// True when the request asks for any camera at all.
inline bool WantsCamera(const CameraRequest& r) { return r.orbit || r.haveFov || r.lookAt || r.pinhole; }

// The vertical field of view a look-at camera has without --fov.
constexpr float kDefaultFovDeg = 40.f;
// Perspective cameras draw nothing nearer than this part of the object's radius.
constexpr float kNearFraction = 1.0f / 64.0f;

struct CameraPose {
    float linear[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};     // fitted position -> camera space
    Float3 translation{0, 0, 0};
    float normals[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};    // fitted normal direction -> camera space
    bool perspective = false;
    float fx = 1, fy = 1, cx = 0, cy = 0;
    float nearZ = 0;                    // perspective: corners nearer than this are not drawn
    // Depth the design's fillers get: (c.z - depthOrigin) x depthScale, of
    // the size of the design's own depths (pixels about the object's centre).
    float depthOrigin = 0, depthScale = 1;
    Float3 eyeFitted{0, 0, 0};          // the eye in fitted coordinates (perspective)
};

// What a request is resolved against: the picture, the zoom the design's
// view (or --fit) gives, the object's fitted radius and placement, and its
// up axis when the request names none.
struct CameraFrame {
    int width = 0, height = 0;
    float zoom = 1;                     // pixels per fitted unit of the orthographic view
    float radius = 1;                   // of the fitted object about the origin
    ObjectPlacement placement;
    UpAxis up = UpAxis::PosY;
};

// Resolves the request. The orbit looks from azimuth 0, elevation 0 at the
// object's front (FrontFor), positive azimuth turning the eye towards its
// right about the up axis, positive elevation raising it. Without --fov the
// orbit is orthographic with the zoom; with it the eye stands back so the
// fitted object fills the same part of the picture. A look-at camera is
// perspective (kDefaultFovDeg unless --fov), its up the object's up axis.
// Returns false with `error` set when the request cannot be met (an eye on
// its target, a singular or non-finite pinhole matrix, bad intrinsics).
bool ResolveCamera(const CameraRequest& request, const CameraFrame& frame, CameraPose& pose, const char*& error);

// The picture point and camera depth of a fitted position (the rule above).
// Returns false when a perspective point lies nearer than nearZ.
bool ProjectPoint(const CameraPose& pose, Float3 fitted, Float3& screenAndDepth);

// The camera-space normal of a fitted normal (not normalised).
Float3 TurnNormal(const CameraPose& pose, Float3 normal);

// The rotation (row vectors, as the frame's turning matrix) that stands an
// object of up axis `up` upright in the design's view: its up to the
// screen's up (-y), its front towards the viewer (-z). With it, the design's
// turns start from the front view and "rotary y" turns about the up axis.
Mat3 UprightMatrix(UpAxis up);

// A turntable's view from above, in degrees, when no elevation is asked for.
constexpr float kTurntableElevation = 20.f;

// Frame k of a turntable of n: the orbit of `base` turned on by k / n of a
// full turn about the object's up axis, seen from the same elevation.
CameraRequest TurntableRequest(const CameraRequest& base, int frame, int frames);
