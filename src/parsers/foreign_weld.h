// Building a foreign file's mesh one vertex space at a time: fans of its
// polygons and the weld of equal positions.
#pragma once

#include "io/foreign_mesh.h"

#include <cstddef>
#include <cstdint>

// One vertex space of a file (the whole file for OBJ, STL, PLY and OFF; one
// mesh instance for a scene graph): the vertices as the file numbers them
// and the triangles kept from its polygons.
//
// The look, each array empty or complete: texture coordinates and colours per
// position (glTF, PLY, OBJ's "v x y z r g b") or texture coordinates per
// triangle corner (OBJ's "vt", numbered apart from the positions), and a
// material per triangle (an index into the file's MeshLook::materials), and
// a colour per triangle (OFF's face colours; over a position's colour).
struct VertexSpace {
    BigVector<Float3> positions;
    BigVector<Face> triangles;
    BigVector<CornerUv> uvs;
    BigVector<Rgba8> colours;
    BigVector<CornerUv> cornerUvs;
    BigVector<uint16_t> triangleMaterials;
    BigVector<Rgba8> triangleColours;
};

// Adds polygon `corners` (indices into the space, `count` of them) as a fan
// around its first corner. A triangle whose three corners are not three
// distinct indices is dropped; points and lines give nothing.
void AddPolygonFan(const int64_t* corners, size_t count, VertexSpace& space);
// The same keeping each kept triangle's corner coordinates `uvs` (parallel
// to `corners`) in cornerUvs.
void AddPolygonFan(const int64_t* corners, const CornerUv* uvs, size_t count, VertexSpace& space);

// Appends the vertices of `space` that its triangles use, equal positions
// made one (exact float equality, -0 equal to +0), and its triangles over
// them. Welding runs before `transform` (a row-major 3x4 matrix, or null for
// none) moves the welded positions, so two instances of a mesh weld alike.
// Every triangle index must be below the space's position count. The
// space's look goes to out.look per corner of its triangles (faces before
// it without one get (0, 0) and white), a point's colour from the position
// the corner names.
void AppendWelded(const VertexSpace& space, const float* transform, ImportedMesh& out);

// A point object: the positions of `space` (no triangles) welded as above,
// each welded point with the colour of its first position.
void AppendPoints(const VertexSpace& space, ImportedMesh& out);

// The same for a binary STL's facets straight from the image (`count` facets
// from `facets` on, 50 bytes each), without a copy of its 3 x count vertices.
void AppendWeldedStlFacets(const uint8_t* facets, size_t count, ImportedMesh& out);
