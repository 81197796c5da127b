// The binary STL and binary PLY images of "Save as".
#include "io/export_images.h"

#include "io/little_endian.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Each builder works out the exact byte count from the vertex and face counts, reserves one block
// of that size, then fills it front to back through a BinaryOut cursor. Only the reservation can
// return false, and ReserveExportBlock has shown the message by then. The size formula and the
// writes must change together, since the final assert compares them.
constexpr size_t kStlHeaderBytes = 80;
constexpr size_t kStlFaceBytes = 4 * 12 + 2;       // normal, three corners, attribute word
constexpr char kStlHeaderText[] = "binary STL written by Quarvel";
// sizeof counts the terminating zero too; the check keeps the copy into the 80-byte header in
// bounds.
static_assert(sizeof kStlHeaderText <= kStlHeaderBytes);

constexpr uint8_t kPlyCornerCount = 3;
constexpr size_t kPlyFaceBytes = 1 + 3 * 4;

struct BinaryOut : LittleEndianOut {
    using LittleEndianOut::LittleEndianOut;
    // Makes no bounds check: the block must already have room for n bytes.
    void Bytes(const void* data, size_t n)
    {
        std::memcpy(p, data, n);
        p += n;
    }
    void Point(const Float3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
};

// (p1 - p0) x (p2 - p1) scaled to unit length, the orientation the faces
// already have; zero for a face without area.
Float3 UnitNormal(const Float3& a, const Float3& b, const Float3& c)
{
    // Widening before subtracting keeps the products and squares of large floats finite. Corners
    // (0,0,0), (2,0,0), (0,2,0) give a cross product of (0,0,4), length 4, and so the normal
    // (0,0,1).
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - b.x, vy = double(c.y) - b.y, vz = double(c.z) - b.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Negated so that a NaN length also takes this branch.
    if (!(length > 0) || !std::isfinite(length))
        return Float3{0, 0, 0};
    return Float3{float(nx / length), float(ny / length), float(nz / length)};
}

} // namespace

bool BuildStlImage(const SaveGeometry& g, Platform& platform, OutputBlock& out)
{
    // Twelve faces take 80 + 4 + 12 * 50 = 684 bytes.
    const size_t total = kStlHeaderBytes + 4 + size_t(g.faceCount) * kStlFaceBytes;
    if (!ReserveExportBlock(platform, total, out))
        return false;
    BinaryOut w{out.bytes};
    uint8_t header[kStlHeaderBytes] = {};
    std::memcpy(header, kStlHeaderText, sizeof kStlHeaderText - 1);
    w.Bytes(header, sizeof header);
    w.U32(uint32_t(g.faceCount));
    for (int32_t f = 0; f < g.faceCount; ++f) {
        // Corners are repeated for every face, so vertices no face uses are left out.
        const Float3& a = g.positions[g.faces[f].i0];
        const Float3& b = g.positions[g.faces[f].i1];
        const Float3& c = g.positions[g.faces[f].i2];
        w.Point(UnitNormal(a, b, c));
        w.Point(a);
        w.Point(b);
        w.Point(c);
        w.U16(0);
    }
    out.size = size_t(w.p - out.bytes);
    assert(out.size == total);
    return true;
}

bool BuildPlyImage(const SaveGeometry& g, Platform& platform, OutputBlock& out)
{
    // Built before the total because its length varies with the digits of the counts.
    const std::string header = "ply\n"
                               "format binary_little_endian 1.0\n"
                               "comment written by Quarvel\n"
                               "element vertex "
                               + std::to_string(g.vertexCount)
                               + "\n"
                                 "property float x\n"
                                 "property float y\n"
                                 "property float z\n"
                                 "element face "
                               + std::to_string(g.faceCount)
                               + "\n"
                                 "property list uchar int vertex_indices\n"
                                 "end_header\n";
    const size_t total = header.size() + size_t(g.vertexCount) * 12 + size_t(g.faceCount) * kPlyFaceBytes;
    if (!ReserveExportBlock(platform, total, out))
        return false;
    BinaryOut w{out.bytes};
    w.Bytes(header.data(), header.size());
    // All vertices are written in their original order, so the face indices below stay valid
    // unchanged.
    for (int32_t i = 0; i < g.vertexCount; ++i)
        w.Point(g.positions[i]);
    for (int32_t f = 0; f < g.faceCount; ++f) {
        w.U8(kPlyCornerCount);
        w.U32(uint32_t(g.faces[f].i0));
        w.U32(uint32_t(g.faces[f].i1));
        w.U32(uint32_t(g.faces[f].i2));
    }
    out.size = size_t(w.p - out.bytes);
    assert(out.size == total);
    return true;
}
