// The view state the frame pipeline turns and scales the object with.
#pragma once

#include "base/types.h"

#include <cstddef>
#include <cstdint>

// pi/128 as a 32-bit float: one step of TurnX, TurnY, TurnZ.
constexpr float kAngleStep = 0.024543693f;
constexpr int kMaxControlPoints = 306;    // the teapot's, the largest patch set

struct ViewState {
    uint32_t TurnX = 0, TurnY = 0, TurnZ = 0;     // used modulo 256
    float ZoomScale = 0.f;
    Mat3 ViewMatrix{};              // the turn of the last frame (or pipe edit frame)
    Mat3 ScaledViewMatrix{};        // that turn times the zoom
    Float3 ViewControlPoints[kMaxControlPoints + 2] = {};
};

// A camera a program aims instead of the turns: the frame takes its matrices
// and divides by the camera depth (a pinhole), so the view positions are
// pixels from the view centre and the depth the rasteriser compares.
struct ViewProjection {
    Mat3 rotation{};            // object axes to camera axes: turns the normals
    Mat3 scaled{};              // the object's fitted coordinates to camera coordinates
    Float3 offset{};            // added after `scaled`
    float fx = 1, fy = 1;       // focal lengths in pixels
    float cx = 0, cy = 0;       // the principal point, from the view centre
    float depthOrigin = 0;      // the rasteriser's depth is (Z - depthOrigin) * depthScale
    float depthScale = 1;
};

// Camera coordinates (every Z above 0) into view positions, in place.
void ProjectPoints(Float3* points, size_t count, const ViewProjection& projection);

// The turning matrix of (TurnX, TurnY, TurnZ), shared by the frame and the
// pipe editor so that both turn the same way.
Mat3 TurningMatrix(const ViewState& v);

// Depth clear values of the two depth forms.
constexpr int32_t kDepthClearInt = 327680000;        // 5,000 x 65,536
constexpr float kDepthClearFloat = 6000.1f;
