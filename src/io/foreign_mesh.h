// What a foreign mesh file gives the program: its triangles over welded
// positions, in arrays that grow in whole pages.
#pragma once

#include "base/types.h"
#include "io/look_answer.h"
#include "scene/mesh_look.h"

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

// The finished mesh, in the file's own coordinates, and its look (per
// corner of `faces`, or per vertex for a point object).
struct ImportedMesh {
    BigVector<Float3> vertices;
    BigVector<Face> faces;
    MeshLook look;
    LookNotes lookNotes;      // what of the look did not come in
};
