// What each drawing model asks of the frame, in one table: its depth buffer,
// how its work is split into regions, what its per-vertex corners hold
// and what the clear writes. Every decision the frame, the face dispatch and
// the tools make by model number is read from here.
#pragma once

#include <cassert>
#include <cstdint>

struct RenderConfig;

constexpr int kDrawModelCount = 21;

// The depth the ZBuffer holds.
enum class DepthKind : uint8_t {
    Int,            // a signed 32-bit depth per pixel, cleared to kDepthClearInt
    Float,          // a float per pixel, cleared to kDepthClearFloat
    FloatList,      // four floats per pixel (the weighted model's nearest four)
};

// Who draws the faces (or edges or vertices).
enum class WorkSplit : uint8_t {
    Bands,          // bands of rows, by BandFor
    BandsOrWhole,   // bands, or one pass over the whole view on the calling
                    // thread when the frame asks for LineModelPass::WholeView
    MainThread,     // one pass over the whole view on the main thread
    Quarters,       // quarters, by ClipRectFor
    Peel,           // the layer peeling's own passes over the quarters
};

// What VertexCorner::lookup holds for a model.
enum class CornerLookup : uint8_t {
    None,           // nothing per vertex beyond P and depth
    Light,          // Lc, the LightMap texel at row E.v, column E.u
    Env,            // E packed by PackEnv
    SpotLight,      // the spot-light colour
    LineColour,     // the LightMap texel at row E.u, column E.v
};

// What the walk draws.
enum class Primitive : uint8_t {
    Faces,
    GouraudEdges,   // the edges, LightMap colours blended along them
    TexturedEdges,  // the edges, a table (EnvMap or Texture) stepped along them
    WireEdges,      // the edges in plain green
    Vertices,       // one white pixel per vertex
};

struct ModelTraits {
    DepthKind depth;
    WorkSplit split;
    Primitive primitive;
    bool vertexCorners;     // the frame fills Mesh::ViewCorners before the walk
    CornerLookup corners;
    bool floorAndShadow;    // the floor and the shadows are drawn first
    bool depthPrePass;      // the nearest depths (or lists) are found before the faces
    bool clearsPhongDepth;  // the clear also writes PhongDepth
};

// clang-format off
inline constexpr ModelTraits kModelTraits[kDrawModelCount] = {
    // depth                 split                    primitive                 corners lookup                    floor  prepass phong   model
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::SpotLight,  true,  false, false},  //  0
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::None,       false, false, false},  //  1
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Light,      false, false, false},  //  2
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Env,        false, false, false},  //  3
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Env,        false, false, false},  //  4
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::None,       false, false, false},  //  5
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Light,      false, false, false},  //  6
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Env,        false, false, false},  //  7
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Env,        false, false, false},  //  8
    {DepthKind::Float,     WorkSplit::BandsOrWhole, Primitive::GouraudEdges,  true,  CornerLookup::LineColour, false, false, false},  //  9
    {DepthKind::Float,     WorkSplit::BandsOrWhole, Primitive::Faces,         true,  CornerLookup::None,       false, false, false},  // 10
    {DepthKind::Int,       WorkSplit::BandsOrWhole, Primitive::TexturedEdges, true,  CornerLookup::Env,        false, false, false},  // 11
    {DepthKind::Int,       WorkSplit::BandsOrWhole, Primitive::TexturedEdges, true,  CornerLookup::None,       false, false, false},  // 12
    {DepthKind::Float,     WorkSplit::BandsOrWhole, Primitive::WireEdges,     true,  CornerLookup::None,       false, false, false},  // 13
    {DepthKind::Float,     WorkSplit::MainThread,   Primitive::Vertices,      false, CornerLookup::None,       false, false, false},  // 14
    {DepthKind::Float,     WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, false, true },  // 15
    {DepthKind::Float,     WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, false, false},  // 16
    {DepthKind::Float,     WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, true,  false},  // 17
    {DepthKind::Float,     WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, true,  false},  // 18
    {DepthKind::FloatList, WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, true,  false},  // 19
    {DepthKind::Float,     WorkSplit::Peel,         Primitive::Faces,         true,  CornerLookup::None,       false, false, false},  // 20
};
// clang-format on

inline const ModelTraits& TraitsOf(int drawModel)
{
    assert(drawModel >= 0 && drawModel < kDrawModelCount);
    return kModelTraits[drawModel];
}

inline bool DrawsEdges(const ModelTraits& t)
{
    return t.primitive == Primitive::GouraudEdges || t.primitive == Primitive::TexturedEdges
           || t.primitive == Primitive::WireEdges;
}

// The quarter and peel models draw in four regions (or more); the others in bands.
inline bool UsesQuarters(const ModelTraits& t) { return t.split == WorkSplit::Quarters || t.split == WorkSplit::Peel; }

// How many tasks draw the model's faces with this configuration: the bands,
// 1 on the main thread, or four quarters of quarterRowSplits each.
int DrawingRegions(const ModelTraits& traits, const RenderConfig& config);

// Tasks for the work whose result does not depend on the split (the clears,
// the vertex pass): the chosen thread count, else two as the band models
// draw in and four for the quarter models.
int SplitFreeTasks(const RenderConfig& config, const ModelTraits& traits);
