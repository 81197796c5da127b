// Face dispatch of the band models (0 .. 8) and of model 10: per face, the
// corner values the model needs, then one call of its filler.
#include "render/draw_faces.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "raster/fill_bump.h"
#include "raster/fill_bump_textured.h"
#include "raster/fill_double_textured.h"
#include "raster/fill_flat.h"
#include "raster/fill_flat_float_depth.h"
#include "raster/fill_gouraud.h"
#include "raster/fill_gouraud_textured.h"
#include "raster/fill_textured.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"
#include "render/corner_formulas.h"
#include "render/line_models.h"
#include "render/model_traits.h"
#include "render/screen_buffers.h"
#include "render/view_corners.h"
#include "scene/mesh.h"

#include <algorithm>

namespace {

RasterTarget TargetOf(const ScreenBuffers& s) { return RasterTarget{s.FrameBuffer, s.ZBuffer, s.W, s.H}; }

// One face's corners in face order: vertex indices and P, Zi, Zf, plus up
// to three table indices the model reads for it (LightMap texels).
struct FaceCorners {
    int32_t index[3];
    CornerPosition at[3];
    int32_t lookup[3];
};

// Faces are prepared this many faces before they are drawn, and their
// corners asked for twice as far ahead: the indices jump about the corner
// array and Cf's LightMap read lands anywhere in its megabyte, and waiting
// for each would cost more than the face's own work.
constexpr int32_t kLookahead = 8;

// The corners of face `f` when it has a row inside `band` (a face with no row
// there would be rejected by the filler's own early-out; testing here first
// also saves its other values).
[[gnu::always_inline]] inline bool CornersInBand(const Mesh& mesh, int32_t f, Band band, FaceCorners& out)
{
    const VertexCorner* corners = mesh.ViewCorners;
    const Face face = mesh.Faces[f];
    const VertexCorner& a = corners[face.i0];
    const VertexCorner& b = corners[face.i1];
    const VertexCorner& d = corners[face.i2];
    if (OutsideBand(std::min({a.at.p.y, b.at.p.y, d.at.p.y}), std::max({a.at.p.y, b.at.p.y, d.at.p.y}), band.ystart,
                    band.yend))
        return false;
    out = FaceCorners{{face.i0, face.i1, face.i2},
                      {a.at, b.at, d.at},
                      {int32_t(a.lookup), int32_t(b.lookup), int32_t(d.lookup)}};
    return true;
}

// Asks for the corners of the face `ahead` places on in the list.
inline void PrefetchCornersAhead(const Mesh& mesh, const FaceList& list, int32_t k, int32_t count)
{
    if (k + 2 * kLookahead < count) {
        const Face ahead = mesh.Faces[list.FaceAt(k + 2 * kLookahead)];
        for (int32_t i : {ahead.i0, ahead.i1, ahead.i2})
            Prefetch(mesh.ViewCorners + i);
    }
}

// Walks the region's faces in index order over the frame's per-vertex values: P, the
// depths and each corner's lookup are read from Mesh::ViewCorners, and
// draw(corners, face) draws a face with rows in `band`.
template <typename DrawFace> void WalkListedFaces(const FrameInputs& in, Band band, DrawFace&& draw)
{
    const Mesh& mesh = *in.mesh;
    const FaceList list = in.faces;
    const int32_t count = list.CountIn(mesh.FaceCount);
    for (int32_t k = 0; k < count; ++k) {
        PrefetchCornersAhead(mesh, list, k, count);
        const int32_t f = list.FaceAt(k);
        FaceCorners c;
        if (CornersInBand(mesh, f, band, c))
            draw(c, f);
    }
}

// Faces without table lookups of their own: draw(corners) at once.
struct NoLookups {};
constexpr NoLookups kNoLookups{};
template <typename DrawFace> void WalkFaces(const FrameInputs& in, Band band, NoLookups, DrawFace&& draw)
{
    WalkListedFaces(in, band, [&](const FaceCorners& c, int32_t) __attribute__((always_inline)) { draw(c); });
}

// The same for faces with a table read of their own: prepare(corners) adds
// what belongs to the face (Cf) and asks for it, and a few faces later
// draw(corners, face) draws it.
template <typename Prepare, typename DrawFace>
void WalkFacesAhead(const FrameInputs& in, Band band, Prepare&& prepare, DrawFace&& draw)
{
    const Mesh& mesh = *in.mesh;
    const FaceList list = in.faces;
    const int32_t count = list.CountIn(mesh.FaceCount);
    FaceCorners ring[kLookahead];
    int32_t ringFace[kLookahead];
    bool waiting[kLookahead] = {};
    for (int32_t k = 0; k < count + kLookahead; ++k) {
        const int32_t slot = k % kLookahead;
        if (waiting[slot]) {
            draw(ring[slot], ringFace[slot]);
            waiting[slot] = false;
        }
        if (k >= count)
            continue;
        PrefetchCornersAhead(mesh, list, k, count);
        const int32_t f = list.FaceAt(k);
        if (!CornersInBand(mesh, f, band, ring[slot]))
            continue;
        prepare(ring[slot]);
        ringFace[slot] = f;
        waiting[slot] = true;
    }
}

// Cf's LightMap index, asked for ahead of the draw.
auto PrepareFaceColour(const Mesh& mesh, const uint32_t* lightMap)
{
    return [&mesh, lightMap](FaceCorners& c) {
        const Float3* n = mesh.ViewVertexNormals;
        c.lookup[0] = FaceColourIndex(n[c.index[0]], n[c.index[1]], n[c.index[2]]);
        Prefetch(lightMap + c.lookup[0]);
    };
}

// The models with one colour per face: Cf from the binning pass when it
// formed them (once per face for all bands), else from the LightMap here.
template <typename DrawFace> void WalkColouredFaces(const FrameInputs& in, Band band, DrawFace&& draw)
{
    const uint32_t* lightMap = in.lights->LightMap;
    if (const uint32_t* colours = in.faces.colours) {
        WalkListedFaces(in, band,
                        [&](const FaceCorners& c, int32_t f) __attribute__((always_inline)) { draw(c, colours[f]); });
        return;
    }
    WalkFacesAhead(in, band, PrepareFaceColour(*in.mesh, lightMap),
                   [&](const FaceCorners& c, int32_t) __attribute__((always_inline)) {
                       draw(c, lightMap[c.lookup[0]] | kFaceColourByte3);
                   });
}

GouraudCorner GouraudCornerOf(const CornerPosition& at, uint32_t colour)
{
    return GouraudCorner{at.p, at.zi, uint16_t(ChannelOf(colour, 0)), uint16_t(ChannelOf(colour, 1)),
                         uint16_t(ChannelOf(colour, 2))};
}

// Model 0: spot-light colours, corners handed over in reverse face order.
void DrawSpotLit(const FrameInputs& in, Band band)
{
    const RasterTarget target = TargetOf(*in.screen);
    WalkFaces(in, band, kNoLookups, [&](const FaceCorners& c) {
        GouraudCorner g[3];
        for (int k = 0; k < 3; ++k)
            g[k] = GouraudCornerOf(c.at[k], uint32_t(c.lookup[k]));
        FillGouraud(g[2], g[1], g[0], band.ystart, band.yend, target);
    });
}

// Model 1: one LightMap colour per face.
void DrawFlat(const FrameInputs& in, Band band)
{
    const RasterTarget target = TargetOf(*in.screen);
    WalkColouredFaces(in, band, [&](const FaceCorners& c, uint32_t colour) __attribute__((always_inline)) {
        FillFlat(FlatCorner{c.at[0].p, c.at[0].zi}, FlatCorner{c.at[1].p, c.at[1].zi},
                 FlatCorner{c.at[2].p, c.at[2].zi}, band.ystart, band.yend, colour, target);
    });
}

// Model 2: LightMap colours per corner.
void DrawGouraud(const FrameInputs& in, Band band)
{
    const RasterTarget target = TargetOf(*in.screen);
    WalkFaces(in, band, kNoLookups, [&](const FaceCorners& c) {
        GouraudCorner g[3];
        for (int k = 0; k < 3; ++k)
            g[k] = GouraudCornerOf(c.at[k], uint32_t(c.lookup[k]));
        FillGouraud(g[0], g[1], g[2], band.ystart, band.yend, target);
    });
}

// Where the texel copies of models 3 and 5 come from.
enum class TexelSource : uint8_t {
    EnvMap,     // at E
    Texture,    // at T
};

// Models 3 and 5: texel copies from the EnvMap at E or from the Texture at T.
void DrawTextured(const FrameInputs& in, Band band, TexelSource source)
{
    const Mesh& mesh = *in.mesh;
    const bool environment = source == TexelSource::EnvMap;
    const uint32_t* table = environment ? in.lights->EnvMap : in.materials->Texture;
    const RasterTarget target = TargetOf(*in.screen);
    WalkFaces(in, band, kNoLookups, [&](const FaceCorners& c) {
        TexturedCorner t[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            if (environment) {
                const EnvCoord e = UnpackEnv(uint32_t(c.lookup[k]));
                t[k] = TexturedCorner{c.at[k].p, c.at[k].zi, e.u, e.v};
            } else {
                t[k] = TexturedCorner{c.at[k].p, c.at[k].zi, mesh.TexCoords[i].u, mesh.TexCoords[i].v};
            }
        }
        FillTextured(t[0], t[1], t[2], band.ystart, band.yend, table, target);
    });
}

// Model 4: the EnvMap shifted by the BumpMap's slope.
void DrawBump(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const BumpTables tables{in.materials->BumpMap, in.lights->EnvMap, in.materials->BumpSlopes};
    const RasterTarget target = TargetOf(*in.screen);
    WalkFaces(in, band, kNoLookups, [&](const FaceCorners& c) {
        BumpCorner b[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            const EnvCoord e = UnpackEnv(uint32_t(c.lookup[k]));
            b[k] = BumpCorner{c.at[k].p, c.at[k].zi, mesh.TexCoords[i].u, mesh.TexCoords[i].v, e.u, e.v};
        }
        FillBump(b[0], b[1], b[2], band.ystart, band.yend, tables, target);
    });
}

// Model 6: the Texture times the corners' LightMap colours.
void DrawGouraudTextured(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const RasterTarget target = TargetOf(*in.screen);
    WalkFaces(in, band, kNoLookups, [&](const FaceCorners& c) {
        GouraudTexturedCorner g[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            const uint32_t lc = uint32_t(c.lookup[k]);
            g[k] = GouraudTexturedCorner{c.at[k].p,
                                         c.at[k].zi,
                                         uint16_t(ChannelOf(lc, 0)),
                                         uint16_t(ChannelOf(lc, 1)),
                                         uint16_t(ChannelOf(lc, 2)),
                                         mesh.TexCoords[i].u,
                                         mesh.TexCoords[i].v};
        }
        FillGouraudTextured(g[0], g[1], g[2], band.ystart, band.yend, in.materials->Texture, target);
    });
}

// Model 7: the Texture at T times the EnvMap at E.
void DrawDoubleTextured(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const RasterTarget target = TargetOf(*in.screen);
    WalkFaces(in, band, kNoLookups, [&](const FaceCorners& c) {
        DoubleTexturedCorner d[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            const EnvCoord e = UnpackEnv(uint32_t(c.lookup[k]));
            d[k] = DoubleTexturedCorner{c.at[k].p, c.at[k].zi, mesh.TexCoords[i].u, mesh.TexCoords[i].v, e.u, e.v};
        }
        FillDoubleTextured(d[0], d[1], d[2], band.ystart, band.yend, in.lights->EnvMap, in.materials->Texture,
                           target);
    });
}

// Model 8: the bump-shifted EnvMap times the Texture, T given twice.
void DrawBumpTextured(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const BumpTexturedTables tables{in.materials->BumpMap, in.lights->EnvMap, in.materials->Texture,
                                    in.materials->BumpSlopes};
    const RasterTarget target = TargetOf(*in.screen);
    WalkFaces(in, band, kNoLookups, [&](const FaceCorners& c) {
        BumpTexturedCorner b[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            const EnvCoord e = UnpackEnv(uint32_t(c.lookup[k]));
            const TexCoord tc = mesh.TexCoords[i];
            b[k] = BumpTexturedCorner{c.at[k].p, c.at[k].zi, tc.u, tc.v, e.u, e.v, tc.u, tc.v};
        }
        FillBumpTextured(b[0], b[1], b[2], band.ystart, band.yend, tables, target);
    });
}

// Model 10: float depth, the rows of `band`.
void DrawFlatFloatDepth(const FrameInputs& in, Band band)
{
    const RasterTarget target = TargetOf(*in.screen);
    WalkColouredFaces(in, band, [&](const FaceCorners& c, uint32_t colour) __attribute__((always_inline)) {
        FillFlatFloatDepthRows(FloatFlatCorner{c.at[0].p, c.at[0].zf}, FloatFlatCorner{c.at[1].p, c.at[1].zf},
                               FloatFlatCorner{c.at[2].p, c.at[2].zf}, colour, band.ystart, band.yend, target);
    });
}

} // namespace

const uint32_t* FaceColourMap(const FrameInputs& in)
{
    return TraitsOf(in.drawModel).facesCarryOneColour ? in.lights->LightMap : nullptr;
}

void DrawFacesBand(const FrameInputs& in, Band band)
{
    const ModelTraits& traits = TraitsOf(in.drawModel);
    switch (traits.fill) {
    case FaceFill::SpotLit:
        DrawSpotLit(in, band);
        break;
    case FaceFill::Flat:
        DrawFlat(in, band);
        break;
    case FaceFill::Gouraud:
        DrawGouraud(in, band);
        break;
    case FaceFill::EnvTextured:
        DrawTextured(in, band, TexelSource::EnvMap);
        break;
    case FaceFill::Bump:
        DrawBump(in, band);
        break;
    case FaceFill::Textured:
        DrawTextured(in, band, TexelSource::Texture);
        break;
    case FaceFill::GouraudTextured:
        DrawGouraudTextured(in, band);
        break;
    case FaceFill::DoubleTextured:
        DrawDoubleTextured(in, band);
        break;
    case FaceFill::BumpTextured:
        DrawBumpTextured(in, band);
        break;
    case FaceFill::FlatFloatDepth:
        DrawFlatFloatDepth(in, band);
        break;
    default:
        if (DrawsEdges(traits))
            DrawLineModels(in, band);
        break;
    }
}

void DrawFacesMainThread(const FrameInputs& in)
{
    if (TraitsOf(in.drawModel).primitive == Primitive::Vertices)
        DrawNodes(in, 0, in.mesh->VertexCount);
    else
        DrawFacesBand(in, Band{0, in.screen->H});
}
