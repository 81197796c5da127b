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
#include "raster/triangle_setup.h"
#include "render/corner_values.h"
#include "render/line_models.h"
#include "scene/mesh.h"
#include "shell/layout.h"

#include <algorithm>

namespace {

RasterTarget TargetOf(const ScreenBuffers& s) { return RasterTarget{s.FrameBuffer, s.ZBuffer, s.W, s.H}; }

// One face's corners in face order: vertex indices and P, Zi, Zf.
struct FaceCorners {
    int32_t index[3];
    CornerPosition at[3];
};

// Walks the faces in index order and hands those with a row inside `band` to
// draw(corners). A face with no row in the band would be rejected by the
// filler's own early-out; testing here first also saves the other corner
// values.
template <typename DrawFace> void ForEachFaceInBand(const Mesh& mesh, Band band, DrawFace&& draw)
{
    const Float3* positions = mesh.ViewPositions;
    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face face = mesh.Faces[f];
        FaceCorners c{{face.i0, face.i1, face.i2}, {}};
        for (int k = 0; k < 3; ++k)
            c.at[k] = CornerPositionOf(positions[c.index[k]]);
        const int top = std::min({c.at[0].p.y, c.at[1].p.y, c.at[2].p.y});
        const int bottom = std::max({c.at[0].p.y, c.at[1].p.y, c.at[2].p.y});
        if (OutsideBand(top, bottom, band.ystart, band.yend))
            continue;
        draw(c);
    }
}

GouraudCorner GouraudCornerOf(const CornerPosition& at, uint32_t colour)
{
    return GouraudCorner{at.p, at.zi, uint16_t(colour & 0xFF), uint16_t((colour >> 8) & 0xFF),
                         uint16_t((colour >> 16) & 0xFF)};
}

// Model 0: spot-light colours, corners handed over in reverse face order.
void DrawSpotLit(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const Lights& lights = *in.lights;
    const RasterTarget target = TargetOf(*in.screen);
    ForEachFaceInBand(mesh, band, [&](const FaceCorners& c) {
        GouraudCorner g[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            g[k] = GouraudCornerOf(c.at[k], SpotColour(lights.LightTable[0], lights.SpotLight, mesh.ViewPositions[i],
                                                       mesh.ViewVertexNormals[i]));
        }
        FillGouraud(g[2], g[1], g[0], band.ystart, band.yend, target);
    });
}

// Model 1: one LightMap colour per face.
void DrawFlat(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const uint32_t* lightMap = in.lights->LightMap;
    const RasterTarget target = TargetOf(*in.screen);
    ForEachFaceInBand(mesh, band, [&](const FaceCorners& c) {
        const Float3* n = mesh.ViewVertexNormals;
        const uint32_t colour = FaceColour(lightMap, n[c.index[0]], n[c.index[1]], n[c.index[2]]);
        FillFlat(FlatCorner{c.at[0].p, c.at[0].zi}, FlatCorner{c.at[1].p, c.at[1].zi},
                 FlatCorner{c.at[2].p, c.at[2].zi}, band.ystart, band.yend, colour, target);
    });
}

// Model 2: LightMap colours per corner.
void DrawGouraud(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const uint32_t* lightMap = in.lights->LightMap;
    const RasterTarget target = TargetOf(*in.screen);
    ForEachFaceInBand(mesh, band, [&](const FaceCorners& c) {
        GouraudCorner g[3];
        for (int k = 0; k < 3; ++k)
            g[k] = GouraudCornerOf(c.at[k], CornerLight(lightMap, EnvCoordOf(mesh.ViewVertexNormals[c.index[k]])));
        FillGouraud(g[0], g[1], g[2], band.ystart, band.yend, target);
    });
}

// Models 3 and 5: texel copies from the EnvMap at E or from the Texture at T.
void DrawTextured(const FrameInputs& in, Band band, bool environment)
{
    const Mesh& mesh = *in.mesh;
    const uint32_t* table = environment ? in.lights->EnvMap : in.materials->Texture;
    const RasterTarget target = TargetOf(*in.screen);
    ForEachFaceInBand(mesh, band, [&](const FaceCorners& c) {
        TexturedCorner t[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            if (environment) {
                const EnvCoord e = EnvCoordOf(mesh.ViewVertexNormals[i]);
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
    const BumpTables tables{in.materials->BumpMap, in.lights->EnvMap};
    const RasterTarget target = TargetOf(*in.screen);
    ForEachFaceInBand(mesh, band, [&](const FaceCorners& c) {
        BumpCorner b[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            const EnvCoord e = EnvCoordOf(mesh.ViewVertexNormals[i]);
            b[k] = BumpCorner{c.at[k].p, c.at[k].zi, mesh.TexCoords[i].u, mesh.TexCoords[i].v, e.u, e.v};
        }
        FillBump(b[0], b[1], b[2], band.ystart, band.yend, tables, target);
    });
}

// Model 6: the Texture times the corners' LightMap colours.
void DrawGouraudTextured(const FrameInputs& in, Band band)
{
    const Mesh& mesh = *in.mesh;
    const uint32_t* lightMap = in.lights->LightMap;
    const RasterTarget target = TargetOf(*in.screen);
    ForEachFaceInBand(mesh, band, [&](const FaceCorners& c) {
        GouraudTexturedCorner g[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            const uint32_t lc = CornerLight(lightMap, EnvCoordOf(mesh.ViewVertexNormals[i]));
            g[k] = GouraudTexturedCorner{c.at[k].p,
                                         c.at[k].zi,
                                         uint16_t(lc & 0xFF),
                                         uint16_t((lc >> 8) & 0xFF),
                                         uint16_t((lc >> 16) & 0xFF),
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
    ForEachFaceInBand(mesh, band, [&](const FaceCorners& c) {
        DoubleTexturedCorner d[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            const EnvCoord e = EnvCoordOf(mesh.ViewVertexNormals[i]);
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
    const BumpTexturedTables tables{in.materials->BumpMap, in.lights->EnvMap, in.materials->Texture};
    const RasterTarget target = TargetOf(*in.screen);
    ForEachFaceInBand(mesh, band, [&](const FaceCorners& c) {
        BumpTexturedCorner b[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t i = c.index[k];
            const EnvCoord e = EnvCoordOf(mesh.ViewVertexNormals[i]);
            const TexCoord tc = mesh.TexCoords[i];
            b[k] = BumpTexturedCorner{c.at[k].p, c.at[k].zi, tc.u, tc.v, e.u, e.v, tc.u, tc.v};
        }
        FillBumpTextured(b[0], b[1], b[2], band.ystart, band.yend, tables, target);
    });
}

// Model 10: float depth over the whole view, on the calling thread.
void DrawFlatFloatDepth(const FrameInputs& in)
{
    const Mesh& mesh = *in.mesh;
    const uint32_t* lightMap = in.lights->LightMap;
    const RasterTarget target = TargetOf(*in.screen);
    ForEachFaceInBand(mesh, Band{0, target.height}, [&](const FaceCorners& c) {
        const Float3* n = mesh.ViewVertexNormals;
        const uint32_t colour = FaceColour(lightMap, n[c.index[0]], n[c.index[1]], n[c.index[2]]);
        FillFlatFloatDepth(FloatFlatCorner{c.at[0].p, c.at[0].zf}, FloatFlatCorner{c.at[1].p, c.at[1].zf},
                           FloatFlatCorner{c.at[2].p, c.at[2].zf}, colour, target);
    });
}

} // namespace

void DrawFacesBand(const FrameInputs& in, Band band)
{
    switch (in.drawModel) {
    case 0:
        DrawSpotLit(in, band);
        break;
    case 1:
        DrawFlat(in, band);
        break;
    case 2:
        DrawGouraud(in, band);
        break;
    case 3:
        DrawTextured(in, band, true);
        break;
    case 4:
        DrawBump(in, band);
        break;
    case 5:
        DrawTextured(in, band, false);
        break;
    case 6:
        DrawGouraudTextured(in, band);
        break;
    case 7:
        DrawDoubleTextured(in, band);
        break;
    case 8:
        DrawBumpTextured(in, band);
        break;
    case 10:
        DrawFlatFloatDepth(in);
        break;
    default:
        break;
    }
}

void DrawFacesMainThread(const FrameInputs& in)
{
    if (in.drawModel == 10)
        DrawFlatFloatDepth(in);
    else
        DrawLineModels(in);
}
