// The glTF 2.0 files of "Save as": the JSON with nlohmann::json, the buffer
// and the GLB container by hand.
#include "io/export_images.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>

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

// The document for a buffer of PositionBytes + IndexBytes bytes; `uri` empty
// for the GLB's own buffer. A glTF accessor or buffer view may not be empty,
// so an object without faces has no index accessor (its vertices are drawn
// as points) and one without vertices has no mesh at all.
std::string GltfJson(const SaveGeometry& g, const std::string& uri)
{
    using nlohmann::json;
    json doc;
    doc["asset"] = {{"version", "2.0"}, {"generator", "Quarvel"}};
    doc["scene"] = 0;
    if (g.vertexCount == 0) {
        doc["scenes"] = json::array({json::object()});
        return doc.dump();
    }
    doc["scenes"] = json::array({{{"nodes", {0}}}});
    doc["nodes"] = json::array({{{"mesh", 0}}});

    Float3 lo = g.positions[0], hi = g.positions[0];
    for (int32_t i = 1; i < g.vertexCount; ++i) {
        const Float3& v = g.positions[i];
        lo = Float3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = Float3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const size_t positionBytes = PositionBytes(g), indexBytes = IndexBytes(g);
    json buffer = {{"byteLength", positionBytes + indexBytes}};
    if (!uri.empty())
        buffer["uri"] = uri;
    doc["buffers"] = json::array({buffer});
    doc["bufferViews"] = json::array(
        {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", positionBytes}, {"target", kTargetArrayBuffer}}});
    // Floats go into the document as doubles, printed in full, so min and max
    // equal the stored values exactly.
    doc["accessors"] = json::array({{{"bufferView", 0},
                                     {"componentType", kComponentFloat},
                                     {"count", g.vertexCount},
                                     {"type", "VEC3"},
                                     {"min", {lo.x, lo.y, lo.z}},
                                     {"max", {hi.x, hi.y, hi.z}}}});
    json primitive = {{"attributes", {{"POSITION", 0}}}, {"mode", kModePoints}};
    if (g.faceCount > 0) {
        doc["bufferViews"].push_back({{"buffer", 0},
                                      {"byteOffset", positionBytes},
                                      {"byteLength", indexBytes},
                                      {"target", kTargetElementArrayBuffer}});
        doc["accessors"].push_back({{"bufferView", 1},
                                    {"componentType", kComponentUnsignedInt},
                                    {"count", int64_t(g.faceCount) * 3},
                                    {"type", "SCALAR"}});
        primitive["indices"] = 1;
        primitive["mode"] = kModeTriangles;
    }
    doc["meshes"] = json::array({{{"primitives", {primitive}}}});
    return doc.dump();
}

// The JSON text, or false with "Memory fail." shown when it cannot be built.
bool JsonText(const SaveGeometry& g, const std::string& uri, Platform& platform, std::string& text)
{
    try {
        text = GltfJson(g, uri);
        return true;
    } catch (const std::exception&) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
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
    std::string text;
    if (!JsonText(g, binUri, platform, text))
        return false;
    if (!ReserveExportBlock(platform, text.size(), json))
        return false;
    std::memcpy(json.bytes, text.data(), text.size());
    json.size = text.size();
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
    std::string text;
    if (!JsonText(g, std::string(), platform, text))
        return false;
    // The JSON chunk is padded with blanks, the binary chunk with zeros, each
    // to a multiple of four bytes (the buffer already is one).
    const size_t jsonChunk = Padded4(text.size());
    const size_t binBytes = PositionBytes(g) + IndexBytes(g);
    const size_t total = kGlbHeaderBytes + kGlbChunkHeaderBytes + jsonChunk
                         + (binBytes > 0 ? kGlbChunkHeaderBytes + binBytes : 0);
    // The caller refused this from the counts already (the JSON is far below
    // its bound); kept so a 32-bit length is never written wrapped.
    if (text.size() > kGltfJsonBound || uint64_t(total) > kMaxGlbBytes) {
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
    std::memcpy(p, text.data(), text.size());
    std::memset(p + text.size(), ' ', jsonChunk - text.size());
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
