// The keyword scanner for 3D Studio ASCII (ASC) text held in memory.
//
// It searches for fixed words and then for the next digits, so blanks, line
// ends, zero bytes and other text between the values do not matter. Every
// mesh of the text is read, one after the other into one mesh with its
// indices offset; each after the first starts at its "Tri-mesh" line. Every
// search stops at the end of the image. The count pass runs the whole scan without writing, so it accepts
// exactly the images the parse pass can read in full.
#pragma once

#include "io/reader_3ds.h"      // ObjectTotals
#include "base/types.h"

#include <cstdint>
#include <span>

// The vertex and face counts of all meshes together, or the fault when the text
// ends before all of a mesh's vertices and faces are found, a face index is
// not below its mesh's vertex count, a coordinate is not finite as a 32-bit
// float, or the totals leave int32.
ReadResult CountAscObject(std::span<const uint8_t> image, ObjectTotals& totals);

// The same scan, writing the vertices and faces; writes at most the given
// capacities (TooManyElements when they are too small, or the image's fault).
ReadResult ParseAscObject(std::span<const uint8_t> image, Float3* vertices, int32_t vertexCapacity, Face* faces,
                    int32_t faceCapacity, ObjectTotals& written);

// One coordinate read from `pos`: the next '.', '-' or digit starts it, then
// an optional minus, integer digits, and up to seven fraction digits, summed
// in extended precision and rounded once to float. Returns false when no
// number starts before the end; `pos` ends on the byte after the number.
bool ReadAscNumber(std::span<const uint8_t> image, size_t& pos, float& value);
