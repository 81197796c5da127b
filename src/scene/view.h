// The view state the frame pipeline turns and scales the object with, and
// the pick ids of the view's own handles.
#pragma once

#include "base/types.h"
#include "scene/camera.h"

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
    // Drawing model 21 instead of the "dr. model" state (a key of its own).
    bool fileColours = false;
    // The up axis the object stands on instead of its file's (--up); with
    // it even 3DS and ASC objects stand upright.
    bool haveUp = false;
    UpAxis up = UpAxis::PosY;
    // A camera in place of the turns and the zoom (quarvel-render's
    // options): the frame records point at it, its picture's (0, 0) at view
    // pixel cameraOrigin.
    bool haveCamera = false;
    CameraPose camera;
    int32_t cameraOrigin[2] = {};
};

// Whether the object stands on an up axis in the turned view, and which:
// foreign files do (their turns start from the front view, upright), the
// 3DS and ASC files and the built-in shapes keep the classic view.
bool StandsUpright(const ViewState& v, const MeshLook& look, UpAxis& up);

// The drawing model a frame is drawn with: the view's switch, else "dr. model".
int FrameModel(const ViewState& v, int drawModelState);

// The turning matrix of (TurnX, TurnY, TurnZ), shared by the frame and the
// pipe editor so that both turn the same way.
Mat3 TurningMatrix(const ViewState& v);

// The turn a frame draws the object with: TurningMatrix, after the upright
// turn of the object's up axis when it stands upright.
Mat3 ViewTurningMatrix(const ViewState& v, const MeshLook& look);

struct Mesh;

// The zoom at which the fitted object's bounding sphere about the origin
// (where the view turns it) fits a width x height picture, with a little air
// (0.96 of the narrower side). The vertices the faces use frame it: far
// points no face uses draw nothing. An object without faces is framed by
// all its vertices.
float FitZoom(const Mesh& mesh, int width, int height);

// The pick ids of the texture-area corners' handles.
constexpr uint32_t kCorner1HandleId = 0xFFFD;
constexpr uint32_t kCorner2HandleId = 0xFFFC;
