// The glTF 2.0 files of "Save as": the JSON, the buffer and the GLB
// container, all written by hand into the image's own block. The document's
// shape is fixed, so a small emitter does it without a heap allocation (a
// JSON library's tree would allocate, and its destructor can end the program
// when memory runs out mid-save).
#include "io/export_images.h"

#include "io/char_out.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr int kComponentFloat = 5126, kComponentUnsignedInt = 5125;
constexpr int kTargetArrayBuffer = 34962, kTargetElementArrayBuffer = 34963;
constexpr int kModePoints = 0, kModeTriangles = 4;

constexpr uint32_t kGlbMagic = 0x46546C67;        // "glTF"
constexpr uint32_t kGlbVersion = 2;
constexpr uint32_t kChunkJson = 0x4E4F534A;       // "JSON"
constexpr uint32_t kChunkBin = 0x004E4942;        // "BIN\0"
constexpr size_t kGlbHeaderBytes = 12, kGlbChunkHeaderBytes = 8;

size_t PositionBytes(const SaveGeometry& g) { return size_t(g.vertexCount) * sizeof(Float3); }
size_t IndexBytes(const SaveGeometry& g) { return size_t(g.faceCount) * 3 * sizeof(uint32_t); }
size_t Padded4(size_t n) { return (n + 3) & ~size_t(3); }

struct JsonOut : CharOut {
    // The float's value as a double in the fewest digits that read back as
    // that double: min and max then equal the stored floats exactly, however
    // a reader parses them.
    void Number(float v) { p = std::to_chars(p, end, double(v)).ptr; }
    void Triple(const Float3& v)
    {
        Put("[");
        Number(v.x);
        Put(",");
        Number(v.y);
        Put(",");
        Number(v.z);
        Put("]");
    }
};

// The document for a buffer of PositionBytes + IndexBytes bytes; `uri` empty
// for the GLB's own buffer, else already a valid URI needing no escape. A
// glTF accessor or buffer view may not be empty, so an object without faces
// has no index accessor (its vertices are drawn as points) and one without
// vertices has no mesh and no buffer at all. Writes at most
// GltfJsonBound(uri.size()) bytes; returns the end.
char* WriteGltfJson(const SaveGeometry& g, std::string_view uri, char* out, char* end)
{
    JsonOut j{{out, end}};
    j.Put("{\"asset\":{\"version\":\"2.0\",\"generator\":\"Quarvel\"},\"scene\":0,");
    if (g.vertexCount == 0) {
        j.Put("\"scenes\":[{}]}");
        return j.p;
    }
    Float3 lo = g.positions[0], hi = g.positions[0];
    for (int32_t i = 1; i < g.vertexCount; ++i) {
        const Float3& v = g.positions[i];
        lo = Float3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = Float3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const size_t positionBytes = PositionBytes(g), indexBytes = IndexBytes(g);
    j.Put("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"buffers\":[{\"byteLength\":");
    j.Unsigned(positionBytes + indexBytes);
    if (!uri.empty()) {
        j.Put(",\"uri\":\"");
        j.Put(uri);
        j.Put("\"");
    }
    j.Put("}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":");
    j.Unsigned(positionBytes);
    j.Put(",\"target\":");
    j.Unsigned(kTargetArrayBuffer);
    j.Put("}");
    if (g.faceCount > 0) {
        j.Put(",{\"buffer\":0,\"byteOffset\":");
        j.Unsigned(positionBytes);
        j.Put(",\"byteLength\":");
        j.Unsigned(indexBytes);
        j.Put(",\"target\":");
        j.Unsigned(kTargetElementArrayBuffer);
        j.Put("}");
    }
    j.Put("],\"accessors\":[{\"bufferView\":0,\"componentType\":");
    j.Unsigned(kComponentFloat);
    j.Put(",\"count\":");
    j.Unsigned(uint64_t(g.vertexCount));
    j.Put(",\"type\":\"VEC3\",\"min\":");
    j.Triple(lo);
    j.Put(",\"max\":");
    j.Triple(hi);
    j.Put("}");
    if (g.faceCount > 0) {
        j.Put(",{\"bufferView\":1,\"componentType\":");
        j.Unsigned(kComponentUnsignedInt);
        j.Put(",\"count\":");
        j.Unsigned(uint64_t(g.faceCount) * 3);
        j.Put(",\"type\":\"SCALAR\"}");
    }
    j.Put("],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},");
    if (g.faceCount > 0)
        j.Put("\"indices\":1,");
    j.Put("\"mode\":");
    j.Unsigned(g.faceCount > 0 ? kModeTriangles : kModePoints);
    j.Put("}]}]}");
    return j.p;
}

// Positions bit for bit, then the indices as unsigned 32-bit words.
void WriteBuffer(const SaveGeometry& g, uint8_t* out)
{
    if (g.vertexCount > 0)
        std::memcpy(out, g.positions, PositionBytes(g));
    uint8_t* p = out + PositionBytes(g);
    for (int32_t f = 0; f < g.faceCount; ++f) {
        const uint32_t corners[3] = {uint32_t(g.faces[f].i0), uint32_t(g.faces[f].i1), uint32_t(g.faces[f].i2)};
        for (uint32_t c : corners)
            for (int k = 0; k < 4; ++k)
                *p++ = uint8_t(c >> (8 * k));
    }
}

void PutU32(uint8_t*& p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        *p++ = uint8_t(v >> (8 * k));
}

} // namespace

bool BuildGltfFiles(const SaveGeometry& g, const std::string& binUri, Platform& platform, OutputBlock& json,
                    OutputBlock& bin)
{
    const size_t bound = GltfJsonBound(binUri.size());
    if (!ReserveExportBlock(platform, bound, json))
        return false;
    char* text = reinterpret_cast<char*>(json.bytes);
    json.size = size_t(WriteGltfJson(g, binUri, text, text + bound) - text);
    assert(json.size <= bound);
    const size_t binBytes = PositionBytes(g) + IndexBytes(g);
    if (!ReserveExportBlock(platform, binBytes, bin)) {
        ReleaseOutputBlock(platform, json);
        return false;
    }
    WriteBuffer(g, bin.bytes);
    bin.size = binBytes;
    return true;
}

bool BuildGlbImage(const SaveGeometry& g, Platform& platform, OutputBlock& out)
{
    char text[kGltfJsonBound];
    const size_t textBytes = size_t(WriteGltfJson(g, {}, text, text + sizeof text) - text);
    assert(textBytes <= GltfJsonBound(0));
    // The JSON chunk is padded with blanks, the binary chunk with zeros, each
    // to a multiple of four bytes (the buffer already is one).
    const size_t jsonChunk = Padded4(textBytes);
    const size_t binBytes = PositionBytes(g) + IndexBytes(g);
    const size_t total = kGlbHeaderBytes + kGlbChunkHeaderBytes + jsonChunk
                         + (binBytes > 0 ? kGlbChunkHeaderBytes + binBytes : 0);
    // The caller refused this from the counts already; kept so a 32-bit
    // length is never written wrapped.
    if (uint64_t(total) > kMaxGlbBytes) {
        ShowError(platform, kGlbTooLargeText, MessageOwner::None);
        return false;
    }
    if (!ReserveExportBlock(platform, total, out))
        return false;
    uint8_t* p = out.bytes;
    PutU32(p, kGlbMagic);
    PutU32(p, kGlbVersion);
    PutU32(p, uint32_t(total));
    PutU32(p, uint32_t(jsonChunk));
    PutU32(p, kChunkJson);
    std::memcpy(p, text, textBytes);
    std::memset(p + textBytes, ' ', jsonChunk - textBytes);
    p += jsonChunk;
    if (binBytes > 0) {
        PutU32(p, uint32_t(binBytes));
        PutU32(p, kChunkBin);
        WriteBuffer(g, p);
        p += binBytes;
    }
    out.size = size_t(p - out.bytes);
    assert(out.size == total);
    return true;
}
