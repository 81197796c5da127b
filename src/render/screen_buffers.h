// The screen-sized buffers every frame draws into.
#pragma once

#include "base/types.h"
#include "raster/regions.h"

#include <cstdint>

struct Platform;
struct PhongSamples;

constexpr int kPipePointsBytes = 4000000;
constexpr int kShadowMaskBytesPerPixel = 16;

// Depth clear values of the two depth forms.
constexpr int32_t kDepthClearInt = 327680000;        // 5,000 x 65,536
constexpr float kDepthClearFloat = 6000.1f;
constexpr float kDepthClearDistance = __builtin_inff();     // model 21's camera depths

// What the last frame left outside the pixels it may have written (`area`):
// the clear values, so the next frame needs to clear only `area` in the
// buffers whose clear value is the one it wants. Anything else that writes
// these buffers between frames forgets it (ForgetDrawnArea).
struct DrawnArea {
    ClipRect area{0, 0, 0, 0};      // empty: the frame wrote nothing
    bool frameBlack = false;        // the FrameBuffer is 0 outside `area`
    bool depthKnown = false;        // the ZBuffer holds depthWord outside depthArea, depthWordsPerPixel words per pixel
    ClipRect depthArea{0, 0, 0, 0}; // `area`, or empty when the frame wrote colour only
    uint32_t depthWord = 0;
    int depthWordsPerPixel = 0;
    bool phongKnown = false;        // PhongDepth holds phongWord outside
    uint32_t phongWord = 0;
    // Model 0: the FrameBuffer and ZBuffer hold the kept floor, darkened by
    // the kept marks, everywhere outside `floorRedo` (row 0 and column 0
    // black at the clear depth), so the next frame draws only `floorRedo`
    // and the pixels whose mark changed.
    bool floorLeft = false;
    ClipRect floorRedo{0, 0, 0, 0};
};

// The per-pixel buffers, reserved once at start-up for the whole run.
struct ScreenBuffers {
    int W = 0, H = 0;
    uint32_t* FrameBuffer = nullptr;    // W x H pixels 0x00RRGGBB
    uint8_t* PeelBuffer = nullptr;      // W x H bytes
    uint32_t* PhongDepth = nullptr;     // W x H words (float depth, model 20's list starts or model 16's kept u)
    uint32_t* ZBuffer = nullptr;        // 4 W H words: int32 or float depth, four per pixel for model 19 (views below)
    uint32_t* PickBuffer = nullptr;     // W x H ids used, W H 16 + 65,536 bytes reserved
    uint8_t* ShadowMask = nullptr;      // W H 16 bytes reserved: model 0's shadow marks, kept floor and texture
    Float3* PipePoints = nullptr;       // 4,000,000 bytes
    uint32_t* TitleStrip = nullptr;     // the name strip's rows in black, presented to clear it
    bool FloorKept = false;             // model 0's floor and the Texture it was drawn from are in ShadowMask
    DrawnArea drawn;                    // set by the last frame
};

// The next frame clears every buffer whole.
inline void ForgetDrawnArea(ScreenBuffers& s) { s.drawn = DrawnArea{}; }

// The ZBuffer in the depth form the model reads (DepthKind): one int32 or
// float per pixel, or the weighted model's four floats.
inline int32_t* IntDepths(const ScreenBuffers& s) { return reinterpret_cast<int32_t*>(s.ZBuffer); }
inline float* FloatDepths(const ScreenBuffers& s) { return reinterpret_cast<float*>(s.ZBuffer); }

// Where the first pass of models 15 and 16 keeps each pixel's nearest
// fragment (raster/fill_phong_deferred.h), in room these models do not
// otherwise use: the normal in the three spare depth planes of the ZBuffer
// (it holds four floats per pixel and these models use the first), u in the
// PhongDepth and v in the FrameBuffer itself, whose covered pixels the
// second pass overwrites anyway. u and v only when `textured`.
PhongSamples KeptPhongSamples(const ScreenBuffers& s, bool textured);

// Reserves every buffer zero-filled; on any failure shows "Memory fail.",
// releases what it got and returns false.
bool ReserveScreenBuffers(ScreenBuffers& buffers, Platform& platform, int viewWidth, int viewHeight,
                          int titleStripHeight);
void ReleaseScreenBuffers(ScreenBuffers& buffers, Platform& platform);

// Whether each view pixel was written by a face, line, point or model 0's
// floor in the last frame of `drawModel`, as its clears set it up: its depth
// is no longer the clear value (models that draw no depth: its colour is no
// longer the cleared black; the peeling model: it counted a layer). One
// byte per pixel into `drawn`.
void MarkDrawnPixels(const ScreenBuffers& screen, int drawModel, uint8_t* drawn);
