// The two passes over a 3DS chunk tree held in memory.
//
// Both passes run the same walk, so they make the same decision for every
// chunk. The count pass validates everything the parse pass will copy (chunk
// bounds, point data, face indices, finite coordinates) before any array is
// reserved, so the parse pass of an accepted image always succeeds.
#pragma once

#include "base/types.h"
#include "io/load_fault.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint16_t kChunkMain = 0x4D4D;
inline constexpr uint16_t kChunkEditor = 0x3D3D;
inline constexpr uint16_t kChunkObject = 0x4000;
inline constexpr uint16_t kChunkTriangleMesh = 0x4100;
inline constexpr uint16_t kChunkPointList = 0x4110;
inline constexpr uint16_t kChunkFaceList = 0x4120;
inline constexpr size_t kChunkHeaderBytes = 6;

struct ObjectTotals {
    int32_t vertices = 0;
    int32_t faces = 0;
};

// Where a reader's parse pass writes; the count pass writes nothing.
struct ReadTarget {
    bool write = false;
    Float3* vertices = nullptr;
    int32_t vertexCapacity = 0;
    Face* faces = nullptr;
    int32_t faceCapacity = 0;
};

// Sums the points and faces of every mesh object, or gives the fault when the
// image is not a 3DS file this reader accepts: the first chunk is not a main
// chunk whose length equals the image size, there is no editor chunk, a chunk
// leaves the chunk that encloses it, a header or a list ends early, a face
// index is not below its object's point count, a coordinate is not finite, or
// the totals do not fit 32 bits.
ReadResult Count3dsObject(std::span<const uint8_t> image, ObjectTotals& totals);

// Copies the points and faces of every mesh object in file order; each face
// index gets the number of points of the earlier objects added. Writes at
// most the given capacities and gives the fault when the image is rejected or
// would need more room; on an image Count3dsObject accepted, with capacities
// of its totals, it writes exactly those totals.
ReadResult Parse3dsObject(std::span<const uint8_t> image, Float3* vertices, int32_t vertexCapacity, Face* faces,
                    int32_t faceCapacity, ObjectTotals& written);
