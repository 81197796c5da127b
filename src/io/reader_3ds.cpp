// The 3DS chunk walk shared by the count pass and the parse pass.
#include "io/reader_3ds.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kPointBytes = 12;          // three f32
constexpr size_t kFaceRecordBytes = 8;      // three u16 indices and a u16 flags word
constexpr size_t kListDataOffset = 8;       // the u16 count sits at offset 6, the records follow

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Walk {
    const uint8_t* bytes;
    size_t size;
    ReadTarget out;
    int64_t vertices = 0;   // totals so far; also the base of the next object
    int64_t faces = 0;
};

struct Chunk {
    uint16_t id;
    size_t pos;
    size_t end;
    bool sized;     // its length field holds a real length
};

// The chunk whose header starts at `pos` inside an enclosing chunk ending at
// `bound`. A length below the header size (earlier files of our own writer
// store 0 for the inner chunks) is taken to mean "up to the end of the
// enclosing chunk"; such a chunk can be entered or read but not skipped.
// False when the header does not fit or the chunk would leave its enclosing
// chunk.
ReadResult ReadChunk(const Walk& w, size_t pos, size_t bound, Chunk& c)
{
    if (pos > bound || bound - pos < kChunkHeaderBytes)
        return LoadFault::Truncated;
    const uint32_t length = ReadU32(w.bytes + pos + 2);
    c.id = ReadU16(w.bytes + pos);
    c.pos = pos;
    c.sized = length >= kChunkHeaderBytes;
    if (c.sized && length > bound - pos)
        return LoadFault::ChunkOutside;
    c.end = c.sized ? pos + length : bound;
    return {};
}

enum class Search { Found, Absent, Reject };

// Skips chunks by their lengths from `pos` until one with `id`, staying inside
// the enclosing chunk that ends at `bound`. Absent leaves `pos` at `bound`;
// Reject sets `why`.
Search FindChunk(const Walk& w, size_t& pos, size_t bound, uint16_t id, Chunk& found, ReadResult& why)
{
    while (pos < bound) {
        Chunk c;
        if (!(why = ReadChunk(w, pos, bound, c)))
            return Search::Reject;
        if (c.id == id) {
            found = c;
            return Search::Found;
        }
        if (!c.sized) {
            why = LoadFault::UnsizedChunk;
            return Search::Reject;
        }
        pos = c.end;
    }
    return Search::Absent;
}

// A point or face list: its u16 count and where its records start, provided
// the records fit inside the chunk.
ReadResult ReadList(const Walk& w, const Chunk& c, size_t recordBytes, uint32_t& count, size_t& data)
{
    if (c.end - c.pos < kListDataOffset)
        return LoadFault::Truncated;
    count = ReadU16(w.bytes + c.pos + kChunkHeaderBytes);
    data = c.pos + kListDataOffset;
    if ((c.end - data) / recordBytes < count)
        return LoadFault::CountBeyondFile;
    return {};
}

ReadResult TakePoints(Walk& w, size_t data, uint32_t n)
{
    if (w.vertices + n > std::numeric_limits<int32_t>::max())
        return LoadFault::TooManyElements;
    if (w.out.write && w.vertices + n > w.out.vertexCapacity)
        return LoadFault::TooManyElements;
    const uint8_t* p = w.bytes + data;
    for (uint32_t i = 0; i < n; ++i, p += kPointBytes) {
        Float3 v;
        std::memcpy(&v, p, sizeof v);   // bit for bit, no axis exchange
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return LoadFault::NotFinite;
        if (w.out.write)
            w.out.vertices[w.vertices + i] = v;
    }
    return {};
}

// Faces of an object of n points whose first point is vertex `base`.
ReadResult TakeFaces(Walk& w, size_t data, uint32_t m, uint32_t n, int64_t base)
{
    if (w.faces + m > std::numeric_limits<int32_t>::max())
        return LoadFault::TooManyElements;
    if (w.out.write && w.faces + m > w.out.faceCapacity)
        return LoadFault::TooManyElements;
    const uint8_t* p = w.bytes + data;
    for (uint32_t f = 0; f < m; ++f, p += kFaceRecordBytes) {
        const uint32_t a = ReadU16(p), b = ReadU16(p + 2), c = ReadU16(p + 4);
        if (a >= n || b >= n || c >= n)
            return LoadFault::IndexOutOfRange;
        if (w.out.write)
            w.out.faces[w.faces + f] = Face{int32_t(base + a), int32_t(base + b), int32_t(base + c)};
    }
    return {};
}

// One named object. On success `next` is where the object scan goes on:
// after the face records, or at the end of the chunk whose search failed
// (an object without a mesh adds nothing, a mesh without a point list adds
// nothing, a mesh without a face list adds its points only).
ReadResult ReadObject(Walk& w, const Chunk& object, size_t& next)
{
    size_t pos = object.pos + kChunkHeaderBytes;
    const void* zero = std::memchr(w.bytes + pos, 0, object.end - pos);
    if (!zero)
        return LoadFault::BadHeader;
    pos = size_t(static_cast<const uint8_t*>(zero) - w.bytes) + 1;

    Chunk mesh, points, faces;
    ReadResult why;
    switch (FindChunk(w, pos, object.end, kChunkTriangleMesh, mesh, why)) {
    case Search::Reject: return why;
    case Search::Absent: next = object.end; return {};
    case Search::Found: break;
    }
    pos = mesh.pos + kChunkHeaderBytes;
    switch (FindChunk(w, pos, mesh.end, kChunkPointList, points, why)) {
    case Search::Reject: return why;
    case Search::Absent: next = mesh.end; return {};
    case Search::Found: break;
    }
    uint32_t n;
    size_t pointData;
    if (!(why = ReadList(w, points, kPointBytes, n, pointData)) || !(why = TakePoints(w, pointData, n)))
        return why;
    const int64_t base = w.vertices;
    w.vertices += n;

    pos = pointData + size_t(n) * kPointBytes;
    switch (FindChunk(w, pos, mesh.end, kChunkFaceList, faces, why)) {
    case Search::Reject: return why;
    case Search::Absent: next = mesh.end; return {};
    case Search::Found: break;
    }
    uint32_t m;
    size_t faceData;
    if (!(why = ReadList(w, faces, kFaceRecordBytes, m, faceData)) || !(why = TakeFaces(w, faceData, m, n, base)))
        return why;
    w.faces += m;
    next = faceData + size_t(m) * kFaceRecordBytes;
    return {};
}

ReadResult Walk3ds(std::span<const uint8_t> image, const ReadTarget& out, ObjectTotals& totals)
{
    Walk w{image.data(), image.size(), out};
    if (w.size < kChunkHeaderBytes || ReadU16(w.bytes) != kChunkMain)
        return LoadFault::WrongStart;
    if (ReadU32(w.bytes + 2) != w.size)
        return LoadFault::ThreeDsLength;
    const size_t mainEnd = w.size;

    size_t pos = kChunkHeaderBytes;
    Chunk editor;
    ReadResult why;
    switch (FindChunk(w, pos, mainEnd, kChunkEditor, editor, why)) {
    case Search::Reject: return why;
    case Search::Absent: return LoadFault::ThreeDsUnreadable;
    case Search::Found: break;
    }

    // The object scan runs to the end of the main chunk: the chunks that follow
    // a face list (its own nested chunks, the rest of the mesh and the object,
    // the keyframer) are met here and skipped by their lengths.
    pos = editor.pos + kChunkHeaderBytes;
    while (pos < mainEnd) {
        Chunk c;
        if (!(why = ReadChunk(w, pos, mainEnd, c)))
            return why;
        if (c.id == kChunkObject) {
            if (!(why = ReadObject(w, c, pos)))
                return why;
            continue;
        }
        if (!c.sized)
            return LoadFault::UnsizedChunk;
        pos = c.end;
    }
    totals.vertices = int32_t(w.vertices);
    totals.faces = int32_t(w.faces);
    return {};
}

} // namespace

ReadResult Count3dsObject(std::span<const uint8_t> image, ObjectTotals& totals)
{
    return Walk3ds(image, ReadTarget{}, totals);
}

ReadResult Parse3dsObject(std::span<const uint8_t> image, Float3* vertices, int32_t vertexCapacity, Face* faces,
                    int32_t faceCapacity, ObjectTotals& written)
{
    return Walk3ds(image, ReadTarget{true, vertices, vertexCapacity, faces, faceCapacity}, written);
}
