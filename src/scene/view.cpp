

#include "scene/view.h"

#include "base/vec.h"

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
