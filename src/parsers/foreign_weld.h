// Building a foreign file's mesh one vertex space at a time: fans of its
// polygons and the weld of equal positions.
#pragma once

#include "io/foreign_mesh.h"

#include <cstddef>
#include <cstdint>

// One vertex space of a file (the whole file for OBJ, STL, PLY and OFF; one
// mesh instance for a scene graph): the vertices as the file numbers them
// and the triangles kept from its polygons.
struct VertexSpace {
    BigVector<Float3> positions;
    BigVector<Face> triangles;
};

// Adds polygon `corners` (indices into the space, `count` of them) as a fan
// around its first corner. A triangle whose three corners are not three
// distinct indices is dropped; points and lines give nothing.
void AddPolygonFan(const int64_t* corners, size_t count, VertexSpace& space);

// Appends the vertices of `space` that its triangles use, equal positions
// made one (exact float equality, -0 equal to +0), and its triangles over
// them. Welding runs before `transform` (a row-major 3x4 matrix, or null for
// none) moves the welded positions, so two instances of a mesh weld alike.
// Every triangle index must be below the space's position count.
void AppendWelded(const VertexSpace& space, const float* transform, ImportedMesh& out);

// The same for a binary STL's facets straight from the image (`count` facets
// from `facets` on, 50 bytes each), without a copy of its 3 x count vertices.
void AppendWeldedStlFacets(const uint8_t* facets, size_t count, ImportedMesh& out);
