// The per-corner values of the quarter models, the pre-passes and model
// 20, from the frame's per-vertex values.
#pragma once

#include "raster/per_pixel_setup.h"
#include "render/face_bins.h"
#include "render/view_corners.h"
#include "scene/mesh.h"

// Corner i of a face: P and Zf from ViewCorners, the normal from
// ViewVertexNormals, and (Zf, u, v) with the TexCoord read as unsigned
// 16-bit values.
inline PerPixelCorner FaceCorner(const Mesh& mesh, int32_t i)
{
    const CornerPosition& at = mesh.ViewCorners[i].at;
    const Float3& n = mesh.ViewVertexNormals[i];
    const TexCoord t = mesh.TexCoords[i];
    return PerPixelCorner{at.p, MakeF32x4(n.x, n.y, n.z, 0.f), MakeF32x4(at.zf, float(uint16_t(t.u)), float(uint16_t(t.v)), 0.f)};
}

// Runs face(face, p0, p1, p2) for the faces of `list`, in index order, that can touch
// `rect`, with their corners' P from ViewCorners (which ComputeVertexCorners
// must have filled for this frame). The walks reject the others too; testing
// first skips the rest of their values.
template <typename FaceFn>
inline void ForEachFaceTouching(const Mesh& mesh, FaceList list, ClipRect rect, FaceFn&& face)
{
    const VertexCorner* corners = mesh.ViewCorners;
    for (int32_t k = 0, count = list.CountIn(mesh.FaceCount); k < count; ++k) {
        const Face fc = mesh.Faces[list.FaceAt(k)];
        const ScreenVertex p0 = corners[fc.i0].at.p, p1 = corners[fc.i1].at.p, p2 = corners[fc.i2].at.p;
        if (!TriangleMissesRect(p0, p1, p2, rect))
            face(fc, p0, p1, p2);
    }
}

// The same with the three PerPixelCorners: triangle(c0, c1, c2).
template <typename TriangleFn>
inline void ForEachPerPixelTriangle(const Mesh& mesh, FaceList list, ClipRect rect, TriangleFn&& triangle)
{
    ForEachFaceTouching(mesh, list, rect, [&](const Face& f, ScreenVertex, ScreenVertex, ScreenVertex) {
        triangle(FaceCorner(mesh, f.i0), FaceCorner(mesh, f.i1), FaceCorner(mesh, f.i2));
    });
}

// Every face of the mesh.
template <typename FaceFn> inline void ForEachFaceTouching(const Mesh& mesh, ClipRect rect, FaceFn&& face)
{
    ForEachFaceTouching(mesh, FaceList{}, rect, face);
}
template <typename TriangleFn> inline void ForEachPerPixelTriangle(const Mesh& mesh, ClipRect rect, TriangleFn&& triangle)
{
    ForEachPerPixelTriangle(mesh, FaceList{}, rect, triangle);
}
