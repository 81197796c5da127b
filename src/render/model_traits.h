// What each drawing model asks of the frame, in one table: its depth buffer,
// how its work is split into regions, what its per-vertex corners hold
// and what the clear writes. Every decision the frame, the face dispatch and
// the tools make by model number is read from here.
#pragma once

#include <cassert>
#include <cstdint>

struct RenderConfig;

// The models "dr. model" cycles through, and all of them: model 21 is
// chosen by a switch of its own.
constexpr int kCycledModelCount = 21;
constexpr int kDrawModelCount = 22;

// The depth the ZBuffer holds.
enum class DepthKind : uint8_t {
    Int,            // a signed 32-bit depth per pixel, cleared to kDepthClearInt
    Float,          // a float per pixel, cleared to kDepthClearFloat
    FloatList,      // four floats per pixel (the weighted model's nearest four)
    Distance,       // a float camera depth per pixel, cleared to +infinity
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

// Which filler family draws a face model's faces.
enum class FaceFill : uint8_t {
    None,               // no face filler: edges, vertices, or the layer passes
    SpotLit,            // flat faces and the spot light, over the floor
    Flat,
    Gouraud,
    EnvTextured,        // texels of the EnvMap at E
    Bump,
    Textured,           // texels of the Texture at T
    GouraudTextured,
    DoubleTextured,
    BumpTextured,
    FlatFloatDepth,
    Phong,
    PhongTextured,
    Glass,
    GlassTextured,
    Weighted,
    FileColours,        // the file's own colours and textures (model 21's own walk)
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
    FaceFill fill;
    bool facesCarryOneColour;   // each face is drawn in one colour, Cf from the LightMap
};

// clang-format off
inline constexpr ModelTraits kModelTraits[kDrawModelCount] = {
    // depth                 split                    primitive                 corners lookup                    floor  prepass phong   fill                       one colour  model
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::SpotLight,  true,  false, false, FaceFill::SpotLit,         false},  //  0
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::None,       false, false, false, FaceFill::Flat,            true },  //  1
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Light,      false, false, false, FaceFill::Gouraud,         false},  //  2
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Env,        false, false, false, FaceFill::EnvTextured,     false},  //  3
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Env,        false, false, false, FaceFill::Bump,            false},  //  4
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::None,       false, false, false, FaceFill::Textured,        false},  //  5
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Light,      false, false, false, FaceFill::GouraudTextured, false},  //  6
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Env,        false, false, false, FaceFill::DoubleTextured,  false},  //  7
    {DepthKind::Int,       WorkSplit::Bands,        Primitive::Faces,         true,  CornerLookup::Env,        false, false, false, FaceFill::BumpTextured,    false},  //  8
    {DepthKind::Float,     WorkSplit::BandsOrWhole, Primitive::GouraudEdges,  true,  CornerLookup::LineColour, false, false, false, FaceFill::None,            false},  //  9
    {DepthKind::Float,     WorkSplit::BandsOrWhole, Primitive::Faces,         true,  CornerLookup::None,       false, false, false, FaceFill::FlatFloatDepth,  true },  // 10
    {DepthKind::Int,       WorkSplit::BandsOrWhole, Primitive::TexturedEdges, true,  CornerLookup::Env,        false, false, false, FaceFill::None,            false},  // 11
    {DepthKind::Int,       WorkSplit::BandsOrWhole, Primitive::TexturedEdges, true,  CornerLookup::None,       false, false, false, FaceFill::None,            false},  // 12
    {DepthKind::Float,     WorkSplit::BandsOrWhole, Primitive::WireEdges,     true,  CornerLookup::None,       false, false, false, FaceFill::None,            false},  // 13
    {DepthKind::Float,     WorkSplit::MainThread,   Primitive::Vertices,      false, CornerLookup::None,       false, false, false, FaceFill::None,            false},  // 14
    {DepthKind::Float,     WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, false, true , FaceFill::Phong,           false},  // 15
    {DepthKind::Float,     WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, false, false, FaceFill::PhongTextured,   false},  // 16
    {DepthKind::Float,     WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, true,  false, FaceFill::Glass,           false},  // 17
    {DepthKind::Float,     WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, true,  false, FaceFill::GlassTextured,   false},  // 18
    {DepthKind::FloatList, WorkSplit::Quarters,     Primitive::Faces,         true,  CornerLookup::None,       false, true,  false, FaceFill::Weighted,        false},  // 19
    {DepthKind::Float,     WorkSplit::Peel,         Primitive::Faces,         true,  CornerLookup::None,       false, false, false, FaceFill::None,            false},  // 20
    {DepthKind::Distance,  WorkSplit::Bands,        Primitive::Faces,         false, CornerLookup::None,       false, false, false, FaceFill::FileColours,     false},  // 21
};
// clang-format on

// Rows that cannot both hold: a face filler on a model that draws no faces
// (or none on one that does, the layer passes aside), one colour per face
// on a filler that is not flat.
constexpr bool TraitsRowsAgree()
{
    for (const ModelTraits& t : kModelTraits) {
        const bool ownFiller = t.primitive == Primitive::Faces && t.split != WorkSplit::Peel;
        if (ownFiller != (t.fill != FaceFill::None))
            return false;
        if (t.facesCarryOneColour && t.fill != FaceFill::Flat && t.fill != FaceFill::FlatFloatDepth)
            return false;
    }
    return true;
}
static_assert(TraitsRowsAgree());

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

// The Gouraud and wire lines and the nodes write colour only: the ZBuffer
// keeps its clear.
inline bool WritesNoDepth(const ModelTraits& t)
{
    return t.primitive == Primitive::GouraudEdges || t.primitive == Primitive::WireEdges
           || t.primitive == Primitive::Vertices;
}

// The quarter and peel models draw in four regions (or more); the others in bands.
inline bool UsesQuarters(const ModelTraits& t) { return t.split == WorkSplit::Quarters || t.split == WorkSplit::Peel; }

// The start-up tables a model's frame reads: a picture of the model is the
// same whether the others were built or not.
struct ModelTables {
    bool texture, lightMap, envMap, bumpMap;
};
constexpr ModelTables TablesOf(const ModelTraits& t)
{
    const bool edges = t.primitive == Primitive::TexturedEdges;
    ModelTables m{};
    m.lightMap = t.corners == CornerLookup::Light || t.corners == CornerLookup::LineColour || t.facesCarryOneColour;
    m.bumpMap = t.fill == FaceFill::Bump || t.fill == FaceFill::BumpTextured;
    m.envMap = m.bumpMap || t.fill == FaceFill::EnvTextured || t.fill == FaceFill::DoubleTextured
               || (edges && t.corners == CornerLookup::Env);
    m.texture = t.floorAndShadow || t.split == WorkSplit::Peel || (edges && t.corners != CornerLookup::Env)
                || t.fill == FaceFill::Textured || t.fill == FaceFill::GouraudTextured
                || t.fill == FaceFill::DoubleTextured || t.fill == FaceFill::BumpTextured
                || t.fill == FaceFill::PhongTextured || t.fill == FaceFill::GlassTextured
                || t.fill == FaceFill::Weighted;
    return m;
}

// How many tasks draw the model's faces with this configuration: the bands,
// 1 on the main thread, or four quarters of quarterRowSplits each.
int DrawingRegions(const ModelTraits& traits, const RenderConfig& config);

// Tasks for the work whose result does not depend on the split (the clears,
// the vertex pass): the chosen thread count, else two as the band models
// draw in and four for the quarter models.
int SplitFreeTasks(const RenderConfig& config, const ModelTraits& traits);
