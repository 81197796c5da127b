// Model 21, "File colours": the object in its file's own colours and
// textures under neutral white lights, its points as round dots, through
// the view's camera or the turned view.
#pragma once

#include "raster/fill_colours.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/mesh_look.h"

struct FrameRecords;

// The number the model goes by; "dr. model" cycles through the 21 below it
// and never reaches it: the view's own switch (ViewState::fileColours) does.
constexpr int kFileColoursModel = 21;

// Objects without colours of their own: a neutral clay, linear RGB.
constexpr float kClayColour[3] = {0.46f, 0.43f, 0.40f};

// A point object's dots: this diameter in pixels, or 0 to choose one from
// the picture and the number of points.
constexpr float kAutoPointSize = 0;
constexpr float kMaxPointSize = 64;

// What the model keeps between frames: the colour tables and lights, the
// textures' mipmaps and the materials (rebuilt only when the object's look
// changes), and the per-vertex depths of the last frame (grown, never
// shrunk). Nothing here is reserved per frame.
struct FileColourCache {
    bool ready = false;
    ColourTables tables;
    ColourLights lights;
    struct Texture {
        std::shared_ptr<const LookTexture> source;
        std::vector<uint32_t> texels;       // every level, level 0 first
        MipTexture mip;
    };
    std::vector<Texture> textures;
    std::vector<ColourMaterial> materials;
    std::vector<LookMaterial> materialsFrom;    // the look's materials they were made from
    std::vector<uint8_t> colourless;        // per material: white, untextured, opaque (drawn in clay)
    std::vector<float> invZ;                // per vertex: 1 / camera depth, or 1; 0 behind the eye
    float pointSize = kAutoPointSize;
};

// Draws the frame's faces (or points) with model 21 into the frame buffer
// and the depth buffer (camera depth as floats, cleared to +infinity, as
// the clear of DepthKind::Distance leaves it). The view positions must
// hold the frame's screen positions and depths, the view normals the turned
// normals, unless the view has a camera, whose projection is done here.
void DrawFileColours(const FrameRecords& f, FileColourCache& cache);

// The point diameter a picture of width x height with `points` points gets.
float AutoPointSize(int width, int height, int32_t points);
