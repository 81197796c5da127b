// Midpoint subdivision: every triangle into four.
#pragma once

#include <cstdint>

struct Edge;
struct Mesh;
struct Platform;
struct Workers;

// Builds the refined Vertices and Faces of `mesh` into `refined` (its other
// arrays stay empty; MergedVertexCount 0): the old vertices, then the
// midpoint b + (a - b) / 2 of every edge (a, b) in list order, and for each
// face (i0, i1, i2) with midpoints m01, m12, m02 of its edges the faces
// (i0, m01, m02), (m01, m12, m02), (m01, i1, m12), (m02, m12, i2), built by
// four tasks. The look follows: each new face keeps its face's material,
// texture coordinates and colours at the old corners and their means at the
// midpoints. Returns false, with nothing left reserved, when memory fails
// ("Memory fail." shown) or a face edge is missing from the edge list.
bool Subdivide(const Mesh& mesh, Mesh& refined, Workers& workers, Platform& platform);

// The plain rule for one face edge: the first edge in list order that joins
// a and b in either orientation, or -1.
int32_t FindEdgeLinear(const Edge* edges, int32_t edgeCount, int32_t a, int32_t b);

// Subdivide, then the derived arrays reserved for the new counts: the
// refined object, ready to install (MergedVertexCount 0). False, with
// nothing left reserved, when memory fails or Subdivide refuses.
bool BuildSubdivided(const Mesh& mesh, Mesh& refined, Workers& workers, Platform& platform);
