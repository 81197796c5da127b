// The property every object reader must keep on any input.
#pragma once

#include "io/reader_3ds.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// Stops the run (a crash libFuzzer reports with the input) when `ok` is false.
inline void Require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz property broken: %s\n", what);
        std::abort();
    }
}

// When the count pass accepts an image, the parse pass into arrays of exactly
// the counted sizes succeeds, writes exactly those totals and names only
// vertices below the count; with one entry less of either it refuses.
template <typename Count, typename Parse>
void CheckReader(std::span<const uint8_t> image, Count count, Parse parse)
{
    ObjectTotals counted;
    if (!count(image, counted))
        return;
    Require(counted.vertices >= 0 && counted.faces >= 0, "negative totals");
    std::vector<Float3> v(size_t(counted.vertices));
    std::vector<Face> f(size_t(counted.faces));
    ObjectTotals written{-1, -1};
    Require(bool(parse(image, v.data(), counted.vertices, f.data(), counted.faces, written)), "parse refused a counted image");
    Require(written.vertices == counted.vertices && written.faces == counted.faces, "parse wrote other totals");
    for (const Face& face : f)
        Require(face.i0 >= 0 && face.i0 < counted.vertices && face.i1 >= 0 && face.i1 < counted.vertices
                    && face.i2 >= 0 && face.i2 < counted.vertices,
                "face index outside the vertices");
    if (counted.vertices > 0)
        Require(!parse(image, v.data(), counted.vertices - 1, f.data(), counted.faces, written), "vertex overrun");
    if (counted.faces > 0)
        Require(!parse(image, v.data(), counted.vertices, f.data(), counted.faces - 1, written), "face overrun");
}
