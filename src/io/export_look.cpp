// The files of an object with a look: glTF/GLB, OBJ with its .mtl and
// textures, PLY with colours and texture coordinates.
#include "io/export_look.h"

#include "io/export_formats.h"
#include "io/png_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>
#include <unordered_map>

namespace {

constexpr uint64_t kMaxGlbFileBytes = 0xFFFFFFFFull;

// The object's vertices as the file writes them: one per distinct set of
// (vertex, texture coordinate, colour) over the face corners, in the order
// the corners first name them; a point object keeps its vertices.
struct Expanded {
    std::vector<int32_t> source;        // the object's vertex of each
    std::vector<CornerUv> uvs;          // per written vertex, when kept
    std::vector<Rgba8> colours;         // per written vertex, when kept
    std::vector<uint32_t> corners;      // per face corner: its written vertex
};

struct CornerKey {
    int32_t vertex;
    uint32_t u, v, colour;
    bool operator==(const CornerKey&) const = default;
};

struct CornerKeyHash {
    size_t operator()(const CornerKey& k) const
    {
        uint64_t h = uint64_t(uint32_t(k.vertex)) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(k.u) << 32 | k.v) * 0xC2B2AE3D27D4EB4Full;
        h ^= uint64_t(k.colour) * 0x165667B19E3779F9ull;
        return size_t(h ^ (h >> 29));
    }
};

Expanded Expand(const SaveGeometry& g, const MeshLook& look, bool withUvs, bool withColours)
{
    Expanded e;
    if (g.faceCount == 0) {
        for (int32_t v = 0; v < g.vertexCount; ++v)
            e.source.push_back(v);
        if (withColours && look.pointColours.size() == size_t(g.vertexCount))
            e.colours = look.pointColours;
        return e;
    }
    const bool uvs = withUvs && !look.cornerUvs.empty();
    const bool colours = withColours && !look.cornerColours.empty();
    std::unordered_map<CornerKey, uint32_t, CornerKeyHash> seen;
    seen.reserve(size_t(g.vertexCount) * 2);
    e.corners.reserve(size_t(g.faceCount) * 3);
    for (int32_t f = 0; f < g.faceCount; ++f) {
        const int32_t vertex[3] = {g.faces[f].i0, g.faces[f].i1, g.faces[f].i2};
        for (int k = 0; k < 3; ++k) {
            const size_t c = 3 * size_t(f) + size_t(k);
            const CornerUv t = uvs ? look.cornerUvs[c] : CornerUv{0, 0};
            const Rgba8 col = colours ? look.cornerColours[c] : Rgba8{255, 255, 255, 255};
            const CornerKey key{vertex[k], std::bit_cast<uint32_t>(t.u), std::bit_cast<uint32_t>(t.v),
                                std::bit_cast<uint32_t>(col)};
            const auto [at, added] = seen.emplace(key, uint32_t(e.source.size()));
            if (added) {
                e.source.push_back(vertex[k]);
                if (uvs)
                    e.uvs.push_back(t);
                if (colours)
                    e.colours.push_back(col);
            }
            e.corners.push_back(at->second);
        }
    }
    return e;
}

// Shortest forms that read back as the same value.
void PutFloat(std::string& s, float v)
{
    char text[64];
    s.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}
void PutJsonNumber(std::string& s, float v)
{
    char text[64];
    s.append(text, std::to_chars(text, text + sizeof text, double(v)).ptr);
}

std::vector<uint8_t> PngOf(const LookTexture& t)
{
    std::vector<uint32_t> pixels;
    pixels.reserve(t.texels.size());
    for (const Rgba8& c : t.texels)
        pixels.push_back(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    std::vector<uint8_t> png;
    if (!EncodePng(pixels.data(), t.width, t.height, t.width, PngChannels::Rgba, png))
        throw std::bad_alloc();
    return png;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The texture files beside `target`, one per texture (only those some
// material names are written).
std::vector<std::string> TexturePaths(const std::string& target, const MeshLook& look)
{
    std::vector<std::string> paths;
    for (size_t t = 0; t < look.textures.size(); ++t)
        paths.push_back(SideFilePath(target, "_" + std::to_string(t) + ".png"));
    return paths;
}

std::vector<bool> UsedTextures(const MeshLook& look)
{
    std::vector<bool> used(look.textures.size(), false);
    for (const LookMaterial& m : look.materials)
        if (m.texture >= 0 && size_t(m.texture) < used.size())
            used[size_t(m.texture)] = true;
    return used;
}

// ---- PLY ----------------------------------------------------------------

void PutU32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b.push_back(uint8_t(v >> (8 * k)));
}
void PutF32(std::vector<uint8_t>& b, float v) { PutU32(b, std::bit_cast<uint32_t>(v)); }

std::vector<uint8_t> PlyOf(const SaveGeometry& g, const MeshLook& look)
{
    const Expanded e = Expand(g, look, true, true);
    const bool uvs = !e.uvs.empty(), colours = !e.colours.empty();
    std::string header = "ply\nformat binary_little_endian 1.0\ncomment written by Quarvel\nelement vertex "
                         + std::to_string(e.source.size()) + "\nproperty float x\nproperty float y\nproperty float z\n";
    if (uvs)
        header += "property float s\nproperty float t\n";
    if (colours)
        header += "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
    header += "element face " + std::to_string(g.faceCount) + "\nproperty list uchar int vertex_indices\nend_header\n";
    std::vector<uint8_t> b(header.begin(), header.end());
    b.reserve(b.size() + e.source.size() * 28 + size_t(g.faceCount) * 13);
    for (size_t i = 0; i < e.source.size(); ++i) {
        const Float3 p = g.positions[e.source[i]];
        PutF32(b, p.x);
        PutF32(b, p.y);
        PutF32(b, p.z);
        if (uvs) {
            PutF32(b, e.uvs[i].u);
            PutF32(b, 1.0f - e.uvs[i].v);      // PLY's t runs upward
        }
        if (colours)
            b.insert(b.end(), {e.colours[i].r, e.colours[i].g, e.colours[i].b, e.colours[i].a});
    }
    for (int32_t f = 0; f < g.faceCount; ++f) {
        b.push_back(3);
        for (int k = 0; k < 3; ++k)
            PutU32(b, e.corners[3 * size_t(f) + size_t(k)]);
    }
    return b;
}

// ---- OBJ ----------------------------------------------------------------

void PutColourValue(std::string& s, uint8_t c) { PutFloat(s, float(c) / 255.0f); }

void ObjFiles(const std::string& target, const SaveGeometry& g, const MeshLook& look, std::vector<LookFile>& files)
{
    // Texture coordinates go to their own "vt" list; the vertices split only
    // where colours differ.
    const Expanded e = Expand(g, look, false, true);
    const bool colours = !e.colours.empty();
    const bool uvs = !look.cornerUvs.empty() && g.faceCount > 0;
    const bool materials = !look.materials.empty() && g.faceCount > 0;
    std::string obj = "# written by Quarvel\n";
    const std::vector<std::string> texturePaths = TexturePaths(target, look);
    if (materials) {
        const std::string mtlPath = SideFilePath(target, ".mtl");
        obj += "mtllib " + BaseName(mtlPath) + "\n";
        std::string mtl = "# written by Quarvel\n";
        const std::vector<bool> used = UsedTextures(look);
        for (size_t m = 0; m < look.materials.size(); ++m) {
            const LookMaterial& mat = look.materials[m];
            mtl += "newmtl m" + std::to_string(m) + "\nKd ";
            for (int k = 0; k < 3; ++k) {
                PutFloat(mtl, mat.baseColour[k]);
                mtl += k < 2 ? " " : "\n";
            }
            mtl += "d ";
            PutFloat(mtl, mat.baseColour[3]);
            mtl += "\n";
            if (mat.texture >= 0) {
                if (mat.wrapU == TextureWrap::ClampToEdge && mat.wrapV == TextureWrap::ClampToEdge)
                    mtl += "map_Kd -clamp on " + BaseName(texturePaths[size_t(mat.texture)]) + "\n";
                else
                    mtl += "map_Kd " + BaseName(texturePaths[size_t(mat.texture)]) + "\n";
            }
        }
        for (size_t t = 0; t < look.textures.size(); ++t)
            if (used[t])
                files.push_back({texturePaths[t], PngOf(*look.textures[t])});
        files.push_back({mtlPath, std::vector<uint8_t>(mtl.begin(), mtl.end())});
    }
    obj.reserve(obj.size() + e.source.size() * 64 + size_t(g.faceCount) * 48);
    for (size_t i = 0; i < e.source.size(); ++i) {
        const Float3 p = g.positions[e.source[i]];
        obj += "v ";
        PutFloat(obj, p.x);
        obj += " ";
        PutFloat(obj, p.y);
        obj += " ";
        PutFloat(obj, p.z);
        if (colours) {
            for (uint8_t c : {e.colours[i].r, e.colours[i].g, e.colours[i].b}) {
                obj += " ";
                PutColourValue(obj, c);
            }
        }
        obj += "\n";
    }
    std::vector<uint32_t> vtOfCorner;
    if (uvs) {
        std::unordered_map<uint64_t, uint32_t> seen;
        for (const CornerUv& t : look.cornerUvs) {
            const uint64_t key = uint64_t(std::bit_cast<uint32_t>(t.u)) << 32 | std::bit_cast<uint32_t>(t.v);
            const auto [at, added] = seen.emplace(key, uint32_t(seen.size()));
            if (added) {
                obj += "vt ";
                PutFloat(obj, t.u);
                obj += " ";
                PutFloat(obj, 1.0f - t.v);      // OBJ's v runs upward
                obj += "\n";
            }
            vtOfCorner.push_back(at->second);
        }
    }
    int64_t material = -1;
    for (int32_t f = 0; f < g.faceCount; ++f) {
        if (materials && look.faceMaterials[size_t(f)] != material) {
            material = look.faceMaterials[size_t(f)];
            obj += "usemtl m" + std::to_string(material) + "\n";
        }
        obj += "f";
        for (int k = 0; k < 3; ++k) {
            const size_t c = 3 * size_t(f) + size_t(k);
            obj += " " + std::to_string(e.corners[c] + 1);
            if (uvs)
                obj += "/" + std::to_string(vtOfCorner[c] + 1);
        }
        obj += "\n";
    }
    files.push_back({target, std::vector<uint8_t>(obj.begin(), obj.end())});
}

// ---- glTF ---------------------------------------------------------------

constexpr int kComponentFloat = 5126, kComponentUnsignedInt = 5125;
constexpr int kModePoints = 0, kModeTriangles = 4;

int WrapCode(TextureWrap w)
{
    switch (w) {
    case TextureWrap::ClampToEdge: return 33071;
    case TextureWrap::MirroredRepeat: return 33648;
    default: return 10497;
    }
}

struct GltfOut {
    std::string json;
    std::vector<uint8_t> buffer;
    std::string views;              // the bufferViews, comma-joined
    int viewCount = 0;
};

void Align4(std::vector<uint8_t>& b) { b.resize((b.size() + 3) & ~size_t(3), 0); }

// Appends `bytes` to the buffer as one buffer view; its number.
int AddView(GltfOut& out, const void* bytes, size_t size)
{
    Align4(out.buffer);
    const size_t offset = out.buffer.size();
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out.buffer.insert(out.buffer.end(), p, p + size);
    if (out.viewCount > 0)
        out.views += ",";
    out.views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(size)
                 + "}";
    return out.viewCount++;
}

void GltfDocument(const SaveGeometry& g, const MeshLook& look, bool glb, const std::string& binUri,
                  const std::vector<std::string>& imageUris, GltfOut& out)
{
    const Expanded e = Expand(g, look, true, true);
    std::string accessors;
    int accessorCount = 0;
    auto addAccessor = [&](int view, int component, size_t count, const char* type, const std::string& extra) {
        if (accessorCount > 0)
            accessors += ",";
        accessors += "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(component)
                     + ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + extra + "}";
        return accessorCount++;
    };
    // Positions, with their box.
    std::vector<Float3> positions;
    positions.reserve(e.source.size());
    for (int32_t v : e.source)
        positions.push_back(g.positions[v]);
    Float3 lo = positions.empty() ? Float3{} : positions[0], hi = lo;
    for (const Float3& p : positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    std::string box = ",\"min\":[";
    for (float c : {lo.x, lo.y, lo.z}) {
        PutJsonNumber(box, c);
        box += ",";
    }
    box.back() = ']';
    box += ",\"max\":[";
    for (float c : {hi.x, hi.y, hi.z}) {
        PutJsonNumber(box, c);
        box += ",";
    }
    box.back() = ']';
    std::string attributes = "\"POSITION\":" + std::to_string(addAccessor(
                                 AddView(out, positions.data(), positions.size() * sizeof(Float3)), kComponentFloat,
                                 positions.size(), "VEC3", box));
    if (!e.uvs.empty())
        attributes += ",\"TEXCOORD_0\":"
                      + std::to_string(addAccessor(AddView(out, e.uvs.data(), e.uvs.size() * sizeof(CornerUv)),
                                                   kComponentFloat, e.uvs.size(), "VEC2", ""));
    if (!e.colours.empty()) {
        std::vector<float> linear;
        linear.reserve(e.colours.size() * 4);
        for (const Rgba8& c : e.colours)
            linear.insert(linear.end(), {Srgb8ToLinear(c.r), Srgb8ToLinear(c.g), Srgb8ToLinear(c.b), c.a / 255.0f});
        attributes += ",\"COLOR_0\":"
                      + std::to_string(addAccessor(AddView(out, linear.data(), linear.size() * sizeof(float)),
                                                   kComponentFloat, e.colours.size(), "VEC4", ""));
    }
    // One primitive per run of faces of one material, so the faces keep
    // their order.
    std::string primitives;
    const bool materials = !look.materials.empty() && g.faceCount > 0;
    if (g.faceCount == 0)
        primitives = "{\"attributes\":{" + attributes + "},\"mode\":" + std::to_string(kModePoints) + "}";
    for (int32_t first = 0; first < g.faceCount;) {
        const uint16_t m = materials ? look.faceMaterials[size_t(first)] : 0;
        int32_t end = first + 1;
        while (end < g.faceCount && (!materials || look.faceMaterials[size_t(end)] == m))
            ++end;
        const uint32_t* indices = e.corners.data() + 3 * size_t(first);
        const size_t count = 3 * size_t(end - first);
        const int accessor = addAccessor(AddView(out, indices, count * sizeof(uint32_t)), kComponentUnsignedInt,
                                         count, "SCALAR", "");
        if (!primitives.empty())
            primitives += ",";
        primitives += "{\"attributes\":{" + attributes + "},\"indices\":" + std::to_string(accessor);
        if (materials)
            primitives += ",\"material\":" + std::to_string(m);
        primitives += ",\"mode\":" + std::to_string(kModeTriangles) + "}";
        first = end;
    }
    // Materials: the base colour, its texture and sampler, the alpha mode.
    // Not metallic and fully rough, so other viewers show the base colour.
    std::string materialList, textureList, samplerList;
    int textureCount = 0;
    for (size_t m = 0; materials && m < look.materials.size(); ++m) {
        const LookMaterial& mat = look.materials[m];
        if (m > 0)
            materialList += ",";
        materialList += "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
        for (int k = 0; k < 4; ++k) {
            PutJsonNumber(materialList, mat.baseColour[k]);
            materialList += k < 3 ? "," : "]";
        }
        if (mat.texture >= 0) {
            materialList += ",\"baseColorTexture\":{\"index\":" + std::to_string(textureCount) + "}";
            if (textureCount > 0) {
                textureList += ",";
                samplerList += ",";
            }
            textureList += "{\"sampler\":" + std::to_string(textureCount) + ",\"source\":" + std::to_string(mat.texture)
                           + "}";
            samplerList += "{\"wrapS\":" + std::to_string(WrapCode(mat.wrapU))
                           + ",\"wrapT\":" + std::to_string(WrapCode(mat.wrapV)) + "}";
            ++textureCount;
        }
        materialList += ",\"metallicFactor\":0,\"roughnessFactor\":1}";
        if (mat.alphaMode == AlphaMode::Mask) {
            materialList += ",\"alphaMode\":\"MASK\",\"alphaCutoff\":";
            PutJsonNumber(materialList, mat.alphaCutoff);
        } else if (mat.alphaMode == AlphaMode::Blend) {
            materialList += ",\"alphaMode\":\"BLEND\"";
        }
        materialList += "}";
    }
    std::string images;
    for (size_t t = 0; textureCount > 0 && t < look.textures.size(); ++t) {
        if (t > 0)
            images += ",";
        if (glb) {
            const std::vector<uint8_t> png = PngOf(*look.textures[t]);
            images += "{\"bufferView\":" + std::to_string(AddView(out, png.data(), png.size()))
                      + ",\"mimeType\":\"image/png\"}";
        } else {
            images += "{\"uri\":\"" + imageUris[t] + "\"}";
        }
    }
    Align4(out.buffer);
    std::string& j = out.json;
    j = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Quarvel\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
        "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":["
        + primitives + "]}]";
    if (!materialList.empty())
        j += ",\"materials\":[" + materialList + "]";
    if (textureCount > 0)
        j += ",\"textures\":[" + textureList + "],\"samplers\":[" + samplerList + "],\"images\":[" + images + "]";
    j += ",\"accessors\":[" + accessors + "],\"bufferViews\":[" + out.views + "],\"buffers\":[{\"byteLength\":"
         + std::to_string(out.buffer.size());
    if (!glb)
        j += ",\"uri\":\"" + binUri + "\"";
    j += "}]}";
}

} // namespace

std::string SideFilePath(const std::string& path, const std::string& suffix)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    std::string name = dot == std::string::npos || dot < nameStart ? path.substr(nameStart)
                                                                  : path.substr(nameStart, dot - nameStart);
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'
                           || u == '.' || u == '_' || u == '~';
        if (!plain)
            c = '_';
    }
    return path.substr(0, nameStart) + name + suffix;
}

bool SavesLook(SaveFormat format, const MeshLook& look)
{
    const bool formatHolds = format == SaveFormat::Ply || format == SaveFormat::Obj || format == SaveFormat::Gltf
                             || format == SaveFormat::Glb;
    return formatHolds && HasLook(look);
}

bool BuildLookFiles(SaveFormat format, const std::string& target, const SaveGeometry& g, const MeshLook& look,
                    std::vector<LookFile>& files, std::string& problem)
{
    files.clear();
    switch (format) {
    case SaveFormat::Ply: files.push_back({target, PlyOf(g, look)}); return true;
    case SaveFormat::Obj: ObjFiles(target, g, look, files); return true;
    case SaveFormat::Glb: {
        GltfOut out;
        GltfDocument(g, look, true, {}, {}, out);
        while (out.json.size() % 4)
            out.json += ' ';
        const uint64_t total = 12 + 8 + out.json.size() + 8 + out.buffer.size();
        if (total > kMaxGlbFileBytes) {
            problem = "The object is too large for one GLB file (4 GiB); save it as .gltf.";
            return false;
        }
        std::vector<uint8_t> b;
        b.reserve(size_t(total));
        for (uint32_t v : {0x46546C67u, 2u, uint32_t(total), uint32_t(out.json.size()), 0x4E4F534Au})
            PutU32(b, v);
        b.insert(b.end(), out.json.begin(), out.json.end());
        PutU32(b, uint32_t(out.buffer.size()));
        PutU32(b, 0x004E4942u);
        b.insert(b.end(), out.buffer.begin(), out.buffer.end());
        files.push_back({target, std::move(b)});
        return true;
    }
    case SaveFormat::Gltf: {
        const std::string binPath = SideFilePath(target, ".bin");
        const std::vector<std::string> texturePaths = TexturePaths(target, look);
        std::vector<std::string> uris;
        for (const std::string& p : texturePaths)
            uris.push_back(BaseName(p));
        GltfOut out;
        GltfDocument(g, look, false, BaseName(binPath), uris, out);
        files.push_back({binPath, std::move(out.buffer)});
        // The document lists every texture once any material names one.
        const std::vector<bool> used = UsedTextures(look);
        if (g.faceCount > 0 && std::find(used.begin(), used.end(), true) != used.end())
            for (size_t t = 0; t < look.textures.size(); ++t)
                files.push_back({texturePaths[t], PngOf(*look.textures[t])});
        files.push_back({target, std::vector<uint8_t>(out.json.begin(), out.json.end())});
        return true;
    }
    default: return false;
    }
}
