// The geometric element types shared by every subsystem.
#pragma once

#include <cstdint>

struct Float3 {
    float x, y, z;
};
static_assert(sizeof(Float3) == 12);

// Three vertex indices; the corner order gives the orientation:
// the normal is (p1 - p0) x (p2 - p1).
struct Face {
    int32_t i0, i1, i2;
};
static_assert(sizeof(Face) == 12);

// An undirected edge, stored in the orientation in which it was first met.
struct Edge {
    int32_t a, b;
};
static_assert(sizeof(Edge) == 8);

// Texel coordinates into a 512 x 512 table: u is the column, v the row.
struct TexCoord {
    int16_t u, v;
};
static_assert(sizeof(TexCoord) == 4);

// Nine floats in storage order m[0] .. m[8], applied to row vectors:
// (x, y, z) becomes (x m0 + y m3 + z m6, x m1 + y m4 + z m7, x m2 + y m5 + z m8).
struct Mat3 {
    float m[9];
};
