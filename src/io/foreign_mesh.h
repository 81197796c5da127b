// What a foreign mesh file gives the program: its triangles over welded
// positions, built one vertex space at a time.
#pragma once

#include "base/types.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

// Large arrays in whole pages asked for as huge pages: the import child
// starts with no warm heap, and faulting in 4 KiB pages costs more than the
// parse of a big file.
void* ReserveBigArray(size_t bytes);
void ReleaseBigArray(void* p, size_t bytes);

template <class T>
struct BigArrayAllocator {
    using value_type = T;
    BigArrayAllocator() = default;
    template <class U>
    BigArrayAllocator(const BigArrayAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(ReserveBigArray(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { ReleaseBigArray(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BigArrayAllocator<U>&) const { return true; }
};

template <class T>
using BigVector = std::vector<T, BigArrayAllocator<T>>;

// One vertex space of a file (the whole file for OBJ, STL, PLY and OFF; one
// mesh instance for a scene graph): the vertices as the file numbers them
// and the triangles kept from its polygons.
struct VertexSpace {
    BigVector<Float3> positions;
    BigVector<Face> triangles;
};

// The finished mesh, in the file's own coordinates.
struct ImportedMesh {
    BigVector<Float3> vertices;
    BigVector<Face> faces;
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
