// The records a frame is drawn from: what the main loop hands DrawFrame, how
// the work splits, and what each face walk reads. Small files include this
// for a record instead of the headers of the passes.
#pragma once

#include <cstddef>
#include <cstdint>

struct ButtonTable;
struct CameraPose;
struct FaceBins;
struct FileColourCache;
struct Lights;
struct Materials;
struct Mesh;
struct PatchSet;
struct Platform;
struct ScreenBuffers;
struct ViewState;
struct Workers;

// Model 20's per-frame layer pool, kept between frames while it is big enough.
struct LayerPool {
    float* slots = nullptr;
    size_t capacity = 0;        // in floats
};

// How the renderer splits its work; the pictures do not depend on it.
struct RenderConfig {
    int bandCount = 2;          // models 0 .. 8: the row bands of their face drawing
    int quarterRowSplits = 1;   // models 15 .. 20: each quarter split into this many row bands
    int threads = 0;            // the pool's threads with the caller, and the tasks of the split-free work; 0: fixed counts
    int32_t binFacesFrom = 1024;  // with `threads`: from this many faces each region walks only its bin of faces
    int binnedRegions = 0;      // with bins: the bands a face walk splits into (quarter models: a multiple of 4)
    int quarterTileRows = 0;    // models 15 .. 20 with bins: quarters cut into tiles of about this many rows; 0: binnedRegions
    int32_t nodesPerSlice = 8192;   // model 14 with `threads`: its nodes split over the pool in slices of about this many
    int evenBands = 0;          // models 1 .. 13 with bins: bands of about equal faces over the rows in use; 0: binnedRegions
    int spanLanes = 4;          // models 15 .. 20: pixels a group of their wide spans, 4 or 8 (render/span_lanes.h)
    int floorRegions = 0;       // model 0 with bins: the bands of its floor and faces; 0: binnedRegions
};

// How models 9 .. 13 are walked: in bands, each band's task walking every
// edge (or face) whole and writing its own rows, or in one pass over the
// whole view on the calling thread, the picture the bands must give (for
// comparisons).
enum class LineModelPass : uint8_t { Bands, WholeView };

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
    // An aimed camera instead of the turns and the zoom: its picture point
    // (0, 0) is view pixel `cameraOrigin`. Its corners must all lie beyond
    // its nearZ (the caller checks).
    const CameraPose* camera = nullptr;
    int32_t cameraOrigin[2] = {};
    FileColourCache* fileColours = nullptr;     // model 21's tables and mipmaps, kept between frames
};

// The faces (or, for the line models, edges) a region walks, in index
// order; the default is every one.
struct FaceList {
    const int32_t* faces = nullptr;     // nullptr: every face, 0 .. FaceCount - 1
    int32_t count = 0;                  // with `faces`
    // By face index, when the binning pass formed them: Cf with byte 3 set
    // (models 1 and 10) for every binned face with rows; else nullptr.
    const uint32_t* colours = nullptr;

    int32_t CountIn(int32_t faceCount) const { return faces ? count : faceCount; }
    int32_t FaceAt(int32_t k) const { return faces ? faces[k] : k; }
};

// What the face drawing reads (and the buffers it writes) in one frame.
struct FrameInputs {
    const Mesh* mesh;
    const Lights* lights;
    const Materials* materials;
    ScreenBuffers* screen;
    int drawModel;      // 0 .. 21
    FaceList faces{};   // the faces this region walks (all of them unless binned)
    const FaceBins* bins = nullptr;     // model 20's passes: the quarter rows' bins, when binned
    int spanLanes = 4;  // RenderConfig::spanLanes
};
