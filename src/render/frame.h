// DrawFrame: one frame of the 3D view, and its helpers.
#pragma once

#include <cstddef>
#include <cstdint>

struct ButtonTable;
struct ModelTraits;
struct FaceBins;
struct Lights;
struct Materials;
struct Mesh;
struct PatchSet;
struct Platform;
struct ScreenBuffers;
struct ViewProjection;
struct ViewState;
struct Workers;

// Model 20's per-frame layer pool, kept between frames while it is big enough.
struct LayerPool {
    float* slots = nullptr;
    size_t capacity = 0;        // in floats
};

// How the renderer splits its work; the pictures do not depend on it.
struct RenderConfig {
    int bandWorkers = 2;        // models 0 .. 8
    int quarterRowSplits = 1;   // models 15 .. 20: each quarter split into this many row bands
    bool mainThreadWholeView = false;    // models 9 .. 13: one pass over the whole view on the main thread, not bands
    int threads = 0;            // the pool's threads with the caller, and the tasks of the split-free work; 0: fixed counts
    int32_t binFacesFrom = 1024;  // with `threads`: from this many faces each region walks only its bin of faces
    int binnedRegions = 0;      // with bins: the bands a face walk splits into (quarter models: a multiple of 4)
};

// What a frame takes from the editors, read once before it starts.
struct FrameEdit {
    int32_t dragVertices[3] = {};   // the dragged element's distinct vertices
    int dragVertexCount = 0;        // 0 while nothing is dragged
    float dragOffset[2] = {};       // (current - start) of the drag in view pixels
    float mergedScale = 1.f;        // the merged object's scale on top of the zoom
    int32_t mergedShift[3] = {};    // added once to its view positions, the view centre included
};

// The records one frame reads and writes.
struct FrameRecords {
    Mesh* mesh;
    ViewState* view;
    const ButtonTable* buttons;
    const Lights* lights;
    const Materials* materials;
    ScreenBuffers* screen;
    Workers* workers;
    LayerPool* layerPool;
    FaceBins* faceBins;             // the shared front end's bins, kept between frames
    Platform* platform;             // model 20 shows "Memory fail." when its pool cannot be had
    const RenderConfig* config;
    const PatchSet* patches;        // the Bezier net on show
    const float (*texAreaCorners)[2];
    int32_t viewCentre[2];
    FrameEdit edit;
    const ViewProjection* projection = nullptr;   // an aimed camera instead of the turns
};

// How many regions (tasks) draw the faces of a model on an object of
// `faceCount` faces: RenderConfig::binnedRegions when the faces are binned,
// else the traits' count (DrawingWorkers).
bool BinsFaces(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount);
int FaceDrawingRegions(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount);

// Draws one frame into the FrameBuffer (the main loop does once per turn).
void DrawFrame(const FrameRecords& frame);

// One pass of the in-place smear: rows 0 and H - 3 black, rows H - 2 and
// H - 1 kept, every other byte avg(avg(below, above), avg(left 4, right 4)) - 1.
void MotionBlur(uint32_t* frameBuffer, int viewWidth, int viewHeight, int passes);

// One pass of the same smear, the same bits, as `tasks` pool tasks (1 ..
// 64). `scratch` (viewWidth x viewHeight words, 16-byte aligned) is
// borrowed and left holding `scratchFill` in every word.
void MotionBlurOnWorkers(uint32_t* frameBuffer, uint32_t* scratch, uint32_t scratchFill, int viewWidth,
                         int viewHeight, Workers& workers, int tasks);
