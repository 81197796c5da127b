// The per-corner values of the four-worker models and model 20.
#pragma once

#include "raster/quad_setup.h"
#include "scene/mesh.h"

// Corner i of a face: P given, the normal from ViewVertexNormals, and
// (Zf, u, v) with the TexCoord read as unsigned 16-bit values.
inline QuadCorner FaceCorner(const Mesh& mesh, int32_t i, ScreenVertex p)
{
    const Float3& n = mesh.ViewVertexNormals[i];
    const TexCoord t = mesh.TexCoords[i];
    return QuadCorner{p, MakeF32x4(n.x, n.y, n.z, 0.f),
                      MakeF32x4(mesh.ViewPositions[i].z, float(uint16_t(t.u)), float(uint16_t(t.v)), 0.f)};
}
