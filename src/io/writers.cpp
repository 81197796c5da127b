// The ASC and 3DS writers.
#include "io/writers.h"

#include "io/little_endian.h"
#include "io/reader_3ds.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "scene/mesh.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr int kFractionDigits = 6;
constexpr size_t kMaxUnsignedField = 10 + 1;     // digits of a u32 and the zero byte

// Bytes of the longest lines, from the literals below.
constexpr size_t kAscHeaderBound = 512;
constexpr size_t kAscVertexLineBound = 8 + kMaxUnsignedField + 7 + 3 * kMaxCoordinateChars + 5 + 5 + 2;
constexpr size_t kAscFaceLinesBound = 5 + kMaxUnsignedField + 8 + 3 * kMaxUnsignedField + 6 + 4 + 18 + 2 + 25;

bool AllFinite(const Float3* p, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(p[i].z))
            return false;
    return true;
}

bool ReserveBlock(Platform& platform, size_t bytes, OutputBlock& out)
{
    out.bytes = static_cast<uint8_t*>(ReservePages(platform, bytes));
    out.size = 0;
    if (!out.bytes) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    return true;
}

struct TextOut {
    char* p;
    void Put(std::string_view s)
    {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
    // Decimal digits, most significant first, then one zero byte.
    void Unsigned(uint32_t v)
    {
        char digits[10];
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n)
            *p++ = digits[--n];
        *p++ = '\0';
    }
    void Coordinate(float v) { p = FormatAscCoordinate(v, p); }
};

// Stores into the 3DS image.
struct ImageOut : LittleEndianOut {
    using LittleEndianOut::LittleEndianOut;
    void Header(uint16_t id, uint32_t length)
    {
        U16(id);
        U32(length);
    }
    void Point(const Float3& v)
    {
        std::memcpy(p, &v, sizeof v);       // bit for bit
        p += sizeof v;
    }
};

constexpr size_t kPointBytes = 12, kFaceBytes = 8, kListHeaderBytes = 8;
constexpr size_t kSingleObjectOverhead = 41;    // the six headers, the empty name and the two counts

// --- the form for objects of more than 65,535 vertices or faces ---

// Per-vertex scratch of the split: which object last took the vertex and its
// index there; the object's vertices in the order they were first used.
struct Split {
    int32_t* stamp;
    int32_t* localOf;
    int32_t* globals;
};

// The next object: faces [start, end) whose distinct vertices number at most
// 65,535, and at most 65,535 of them. `stamp` marks the object's vertices.
int32_t TakeObject(const Face* faces, int32_t faceCount, int32_t start, int32_t stamp, Split& s, int32_t& points)
{
    points = 0;
    int32_t f = start;
    for (; f < faceCount && f - start < kMax3dsListCount; ++f) {
        const int32_t corner[3] = {faces[f].i0, faces[f].i1, faces[f].i2};
        int fresh = 0;
        for (int k = 0; k < 3; ++k) {
            const bool repeat = (k > 0 && corner[k] == corner[0]) || (k > 1 && corner[k] == corner[1]);
            fresh += (s.stamp[corner[k]] != stamp && !repeat) ? 1 : 0;
        }
        if (points + fresh > kMax3dsListCount)
            break;
        for (int k = 0; k < 3; ++k) {
            if (s.stamp[corner[k]] == stamp)
                continue;
            s.stamp[corner[k]] = stamp;
            s.localOf[corner[k]] = points;
            s.globals[points++] = corner[k];
        }
    }
    return f;
}

uint64_t FaceObjectBytes(int64_t points, int64_t faces)
{
    const uint64_t mesh = kChunkHeaderBytes + kListHeaderBytes + uint64_t(points) * kPointBytes + kListHeaderBytes
                          + uint64_t(faces) * kFaceBytes;
    return kChunkHeaderBytes + 1 + mesh;
}
uint64_t PointObjectBytes(int64_t points)
{
    return kChunkHeaderBytes + 1 + kChunkHeaderBytes + kListHeaderBytes + uint64_t(points) * kPointBytes;
}

// An object chunk with its unnamed mesh and point list; a face list may follow.
void WriteObjectHead(ImageOut& out, uint64_t bytes, const Float3* positions, const int32_t* globals, int32_t points)
{
    out.Header(kChunkObject, uint32_t(bytes));
    out.U8(0);
    out.Header(kChunkTriangleMesh, uint32_t(bytes - kChunkHeaderBytes - 1));
    out.Header(kChunkPointList, uint32_t(kListHeaderBytes + size_t(points) * kPointBytes));
    out.U16(uint16_t(points));
    for (int32_t i = 0; i < points; ++i)
        out.Point(positions[globals[i]]);
}

// Walks the split once: sizes it when `out` is null, else writes it.
uint64_t WalkSplit(const Float3* positions, int32_t vertexCount, const Face* faces, int32_t faceCount, Split& s,
                   ImageOut* out)
{
    std::memset(s.stamp, 0, size_t(vertexCount) * sizeof(int32_t));
    uint64_t editor = kChunkHeaderBytes;
    int32_t stamp = 0;
    for (int32_t start = 0; start < faceCount;) {
        int32_t points;
        const int32_t end = TakeObject(faces, faceCount, start, ++stamp, s, points);
        const uint64_t bytes = FaceObjectBytes(points, end - start);
        editor += bytes;
        if (out) {
            WriteObjectHead(*out, bytes, positions, s.globals, points);
            out->Header(kChunkFaceList, uint32_t(kListHeaderBytes + size_t(end - start) * kFaceBytes));
            out->U16(uint16_t(end - start));
            for (int32_t f = start; f < end; ++f) {
                out->U16(uint16_t(s.localOf[faces[f].i0]));
                out->U16(uint16_t(s.localOf[faces[f].i1]));
                out->U16(uint16_t(s.localOf[faces[f].i2]));
                out->U16(0);
            }
        }
        start = end;
    }
    // Vertices no face uses, so the file keeps every vertex.
    for (int32_t v = 0; v < vertexCount;) {
        int32_t points = 0;
        for (; v < vertexCount && points < kMax3dsListCount; ++v)
            if (s.stamp[v] == 0)
                s.globals[points++] = v;
        if (points == 0)
            break;
        const uint64_t bytes = PointObjectBytes(points);
        editor += bytes;
        if (out) {
            WriteObjectHead(*out, bytes, positions, s.globals, points);
        }
    }
    return editor;
}

bool BuildSplit3ds(const Float3* positions, int32_t vertexCount, const Face* faces, int32_t faceCount,
                   Platform& platform, OutputBlock& out)
{
    const size_t scratchBytes = (size_t(vertexCount) * 2 + kMax3dsListCount) * sizeof(int32_t);
    auto* scratch = static_cast<int32_t*>(ReservePages(platform, scratchBytes));
    if (!scratch) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    Split s{scratch, scratch + vertexCount, scratch + 2 * size_t(vertexCount)};
    const uint64_t editor = WalkSplit(positions, vertexCount, faces, faceCount, s, nullptr);
    const uint64_t total = kChunkHeaderBytes + editor;
    bool ok = total <= std::numeric_limits<uint32_t>::max() && ReserveBlock(platform, size_t(total), out);
    if (ok) {
        ImageOut w{out.bytes};
        w.Header(kChunkMain, uint32_t(total));
        w.Header(kChunkEditor, uint32_t(editor));
        WalkSplit(positions, vertexCount, faces, faceCount, s, &w);
        out.size = size_t(w.p - out.bytes);
        assert(out.size == total);
    }
    ReleasePages(platform, scratch);
    return ok;
}

// Writes one built file; a write that fails is shown with the file's name and
// the system's reason. False when the file was not written for any reason.
bool WriteOne(Platform& platform, const char* path, bool built, OutputBlock& block)
{
    WriteFailure failure;
    const bool written = built && WriteFileReplacing(path, block.bytes, block.size, &failure);
    ReleaseOutputBlock(platform, block);
    if (built && !written) {
        try {
            ShowError(platform, WriteFailureText(path, failure).c_str(), MessageOwner::MainWindow);
        } catch (const std::bad_alloc&) {
            ShowError(platform, kMemoryFailText, MessageOwner::None);     // not even the message's text
        }
    }
    return written;
}

} // namespace

char* FormatAscCoordinate(float value, char* out)
{
    // Every step below is exact in extended precision (a float's fraction has
    // at most 24 significant bits, and six multiplications by ten add at most
    // 18), so rounding toward zero and rounding to nearest give the same digits.
    const bool negative = std::signbit(value);
    const long double a = std::fabs((long double)value);
    const long double whole = std::trunc(a);
    // The integer part of a float is below 2^128: up to 39 digits.
    unsigned __int128 integer = (unsigned __int128)whole;
    char digits[40];
    int n = 0;
    do {
        digits[n++] = char('0' + int(integer % 10));
        integer /= 10;
    } while (integer);
    if (negative)
        out[-1] = '-';
    while (n)
        *out++ = digits[--n];
    *out++ = '.';
    long double r = a - whole;
    for (int i = 0; i < kFractionDigits; ++i) {
        r *= 10;
        const int digit = int(r);
        *out++ = char('0' + digit);
        r -= digit;
        if (r == 0)
            break;
    }
    return out;
}

void ReleaseOutputBlock(Platform& platform, OutputBlock& block)
{
    ReleasePages(platform, block.bytes);
    block = OutputBlock{};
}

bool BuildAscText(const Float3* positions, int32_t vertexCount, const Face* faces, int32_t faceCount,
                  Platform& platform, OutputBlock& out)
{
    if (vertexCount < 0 || faceCount < 0 || !AllFinite(positions, vertexCount))
        return false;
    const size_t bound = kAscHeaderBound + size_t(vertexCount) * kAscVertexLineBound + size_t(faceCount) * kAscFaceLinesBound;
    if (!ReserveBlock(platform, bound, out))
        return false;
    TextOut t{reinterpret_cast<char*>(out.bytes)};
    t.Put("Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n");
    t.Put("Named Object: \"Object01\"\r\n");
    // After each integer field its zero byte stands in for the first
    // character of the literal that follows.
    t.Put("Tri-mesh, Vertices:  ");
    t.Unsigned(uint32_t(vertexCount));
    t.Put(" Faces:  ");
    t.Unsigned(uint32_t(faceCount));
    t.Put(" \r\nVertex list: \r\n");
    for (int32_t i = 0; i < vertexCount; ++i) {
        t.Put("Vertex  ");
        t.Unsigned(uint32_t(i));
        t.Put(":  X:  ");
        t.Coordinate(positions[i].x);
        t.Put(" Y:  ");
        t.Coordinate(positions[i].y);
        t.Put(" Z:  ");
        t.Coordinate(positions[i].z);
        t.Put("\r\n");
    }
    t.Put("Face list: \r\n");
    for (int32_t f = 0; f < faceCount; ++f) {
        t.Put("Face ");
        t.Unsigned(uint32_t(f));
        t.Put(":    A: ");
        t.Unsigned(uint32_t(faces[f].i0));
        t.Put("  B:  ");
        t.Unsigned(uint32_t(faces[f].i1));
        t.Put(" C: ");
        t.Unsigned(uint32_t(faces[f].i2));
        t.Put("  AB:1 BC:1 CA:1  \r\n");
        t.Put("Material:\"r0g0b255a255\"\r\n");
    }
    out.size = size_t(t.p - reinterpret_cast<char*>(out.bytes));
    assert(out.size <= bound);
    return true;
}

bool Build3dsImage(const Float3* positions, int32_t vertexCount, const Face* faces, int32_t faceCount,
                   Platform& platform, OutputBlock& out)
{
    if (vertexCount < 0 || faceCount < 0 || !AllFinite(positions, vertexCount))
        return false;
    if (vertexCount > kMax3dsListCount || faceCount > kMax3dsListCount)
        return BuildSplit3ds(positions, vertexCount, faces, faceCount, platform, out);

    // One object. Every chunk carries its true length, so readers that skip
    // by lengths (most importers) accept the file.
    const size_t pointList = kListHeaderBytes + size_t(vertexCount) * kPointBytes;
    const size_t faceList = kListHeaderBytes + size_t(faceCount) * kFaceBytes;
    const size_t mesh = kChunkHeaderBytes + pointList + faceList;
    const size_t object = kChunkHeaderBytes + 1 + mesh;
    const size_t editor = kChunkHeaderBytes + object;
    const size_t total = kChunkHeaderBytes + editor;
    assert(total == kSingleObjectOverhead + size_t(vertexCount) * kPointBytes + size_t(faceCount) * kFaceBytes);
    if (!ReserveBlock(platform, total, out))
        return false;
    ImageOut w{out.bytes};
    w.Header(kChunkMain, uint32_t(total));
    w.Header(kChunkEditor, uint32_t(editor));
    w.Header(kChunkObject, uint32_t(object));
    w.U8(0);
    w.Header(kChunkTriangleMesh, uint32_t(mesh));
    w.Header(kChunkPointList, uint32_t(pointList));
    w.U16(uint16_t(vertexCount));
    for (int32_t i = 0; i < vertexCount; ++i)
        w.Point(positions[i]);
    w.Header(kChunkFaceList, uint32_t(faceList));
    w.U16(uint16_t(faceCount));
    for (int32_t f = 0; f < faceCount; ++f) {
        w.U16(uint16_t(faces[f].i0));
        w.U16(uint16_t(faces[f].i1));
        w.U16(uint16_t(faces[f].i2));
        w.U16(0);
    }
    out.size = size_t(w.p - out.bytes);
    assert(out.size == total);
    return true;
}

bool WriteObjectFiles(const Mesh& m, Platform& platform, const char* folder)
{
    // The names are built in place: a save must not need memory beyond its images.
    char ascPath[PATH_MAX], threePath[PATH_MAX];
    const char* sep = (folder && *folder) ? "/" : "";
    const char* base = (folder && *folder) ? folder : "";
    std::snprintf(ascPath, sizeof ascPath, "%s%s%s", base, sep, "object.asc");
    std::snprintf(threePath, sizeof threePath, "%s%s%s", base, sep, "object.3ds");
    OutputBlock block;
    // Each file is attempted whatever became of the other.
    const bool asc = WriteOne(platform, ascPath,
                              BuildAscText(m.ViewPositions, m.VertexCount, m.Faces, m.FaceCount, platform, block),
                              block);
    const bool three = WriteOne(platform, threePath,
                                Build3dsImage(m.ViewPositions, m.VertexCount, m.Faces, m.FaceCount, platform, block),
                                block);
    // A position that is not finite writes neither file and says nothing.
    return (asc && three) || !AllFinite(m.ViewPositions, m.VertexCount);
}
