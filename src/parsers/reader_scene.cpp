// Every other format through the general scene importer: each node's meshes
// (for glTF, one mesh's primitives) form one vertex space, welded in the
// mesh's own coordinates, then placed by the node's accumulated transform.
// The look comes along: texture coordinates of set 0, colours of set 0, a
// material per triangle with its base colour factor, base colour texture
// (embedded, or a side file by the reference rule), alpha mode and wraps.
#include "parsers/foreign_readers.h"
#include "parsers/look_builder.h"
#include "parsers/model_folder_io.h"
#include "parsers/texture_decode.h"

#include <assimp/GltfMaterial.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// What the walk over the nodes needs besides the scene.
struct SceneWalk {
    const aiScene& scene;
    bool gltf;                  // colours are linear, the up axis is +Y
    bool withMaterials;         // the scene's materials say anything
    ImportedMesh& out;
    VertexSpace points;         // every point primitive, in world coordinates
};

Rgba8 ColourOf(const aiColor4D& c, bool linear)
{
    if (linear)
        return {LinearToSrgb8(c.r), LinearToSrgb8(c.g), LinearToSrgb8(c.b), UnitTo8(c.a)};
    return {UnitTo8(c.r), UnitTo8(c.g), UnitTo8(c.b), UnitTo8(c.a)};
}

// The mesh's texture coordinates and colours after the space's first `base`
// positions (earlier meshes without them padded).
void AddMeshLook(const aiMesh& mesh, size_t base, bool linear, VertexSpace& space)
{
    const size_t n = mesh.mNumVertices;
    if (mesh.mTextureCoords[0]) {
        space.uvs.resize(base, CornerUv{});
        // The importer turns every format's v upward; ours runs downward.
        for (size_t v = 0; v < n; ++v)
            space.uvs.push_back({mesh.mTextureCoords[0][v].x, 1.0f - mesh.mTextureCoords[0][v].y});
    }
    if (mesh.mColors[0]) {
        space.colours.resize(base, Rgba8{255, 255, 255, 255});
        for (size_t v = 0; v < n; ++v)
            space.colours.push_back(ColourOf(mesh.mColors[0][v], linear));
    }
}

void AddNode(SceneWalk& walk, const aiNode& node, const aiMatrix4x4& parent, int depth)
{
    constexpr int kMaxDepth = 1024;      // a cyclic or absurd tree ends here
    if (depth > kMaxDepth)
        return;
    const aiScene& scene = walk.scene;
    ImportedMesh& out = walk.out;
    const aiMatrix4x4 world = parent * node.mTransformation;
    if (node.mNumMeshes > 0 && node.mMeshes) {
        VertexSpace space;
        std::vector<int64_t> corners;
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            if (node.mMeshes[m] >= scene.mNumMeshes)
                continue;
            const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
            if (!mesh || !mesh->mVertices || !mesh->mFaces)
                continue;
            const int64_t base = int64_t(space.positions.size());
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                space.positions.push_back({mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
            AddMeshLook(*mesh, size_t(base), walk.gltf, space);
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                if (face.mNumIndices == 1 && face.mIndices && face.mIndices[0] < mesh->mNumVertices) {
                    const unsigned i = face.mIndices[0];
                    const aiVector3D p = world * mesh->mVertices[i];
                    walk.points.positions.push_back({p.x, p.y, p.z});
                    if (mesh->mColors[0]) {
                        walk.points.colours.resize(walk.points.positions.size() - 1, Rgba8{255, 255, 255, 255});
                        walk.points.colours.push_back(ColourOf(mesh->mColors[0][i], walk.gltf));
                    }
                    continue;
                }
                if (face.mNumIndices < 3 || !face.mIndices)
                    continue;
                corners.clear();
                bool inside = true;
                for (unsigned k = 0; k < face.mNumIndices; ++k) {
                    inside = inside && face.mIndices[k] < mesh->mNumVertices;
                    corners.push_back(base + int64_t(face.mIndices[k]));
                }
                if (inside)
                    AddPolygonFan(corners.data(), corners.size(), space);
            }
            if (walk.withMaterials)
                space.triangleMaterials.resize(
                    space.triangles.size(),
                    uint16_t(mesh->mMaterialIndex < kMaxLookMaterials ? mesh->mMaterialIndex : 0));
        }
        if (!space.uvs.empty())
            space.uvs.resize(space.positions.size(), CornerUv{});
        if (!space.colours.empty())
            space.colours.resize(space.positions.size(), Rgba8{255, 255, 255, 255});
        const float transform[12] = {world.a1, world.a2, world.a3, world.a4, world.b1, world.b2,
                                     world.b3, world.b4, world.c1, world.c2, world.c3, world.c4};
        constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        bool identity = true;
        for (int i = 0; i < 12; ++i)
            identity = identity && transform[i] == kIdentity[i];
        AppendWelded(space, identity ? nullptr : transform, out);
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        if (node.mChildren && node.mChildren[c])
            AddNode(walk, *node.mChildren[c], world, depth + 1);
}

TextureWrap WrapOf(aiTextureMapMode mode)
{
    switch (mode) {
    case aiTextureMapMode_Clamp:
    case aiTextureMapMode_Decal: return TextureWrap::ClampToEdge;
    case aiTextureMapMode_Mirror: return TextureWrap::MirroredRepeat;
    default: return TextureWrap::Repeat;
    }
}

// An embedded image: compressed bytes (PNG, JPEG) or the importer's own
// BGRA texels.
int32_t EmbeddedTexture(const aiTexture& t, int index, const std::string& name, TextureSet& set)
{
    const std::string key = "embedded:" + std::to_string(index);
    if (!t.pcData)
        return kNoLookTexture;
    if (t.mHeight == 0)
        return TextureFromBytes(set, key, name, {reinterpret_cast<const uint8_t*>(t.pcData), size_t(t.mWidth)});
    if (const auto known = set.byKey.find(key); known != set.byKey.end())
        return known->second;
    if (int64_t(t.mWidth) * t.mHeight > kMaxDecodedTexels || set.textures.size() >= kMaxLookTextures) {
        NoteRefusedTexture(set, name, "the image is too large");
        set.byKey.emplace(key, kNoLookTexture);
        return kNoLookTexture;
    }
    LookTexture texture;
    texture.width = int32_t(t.mWidth);
    texture.height = int32_t(t.mHeight);
    texture.texels.reserve(size_t(t.mWidth) * t.mHeight);
    for (size_t i = 0; i < size_t(t.mWidth) * t.mHeight; ++i)
        texture.texels.push_back({t.pcData[i].r, t.pcData[i].g, t.pcData[i].b, t.pcData[i].a});
    while (texture.width > kMaxLookTextureSide || texture.height > kMaxLookTextureSide)
        texture = HalveTexture(texture);
    const int32_t at = int32_t(set.textures.size());
    set.textures.push_back(std::make_shared<const LookTexture>(std::move(texture)));
    FitTexturesTogether(set.textures, kMaxLookTexels);
    set.byKey.emplace(key, at);
    return at;
}

LookMaterial MaterialOf(const aiScene& scene, const aiMaterial& m, TextureSet& set, const SideFileReader& sideFiles)
{
    LookMaterial out;
    aiColor4D c(1, 1, 1, 1);
    if (m.Get(AI_MATKEY_BASE_COLOR, c) == aiReturn_SUCCESS || m.Get(AI_MATKEY_COLOR_DIFFUSE, c) == aiReturn_SUCCESS) {
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k)
            out.baseColour[k] = UnitFactor(rgba[k]);
    }
    for (aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
        aiString path;
        aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
        if (m.GetTextureCount(type) == 0
            || m.GetTexture(type, 0, &path, nullptr, nullptr, nullptr, nullptr, modes) != aiReturn_SUCCESS)
            continue;
        out.wrapU = WrapOf(modes[0]);
        out.wrapV = WrapOf(modes[1]);
        const std::string name(path.C_Str());
        const auto [embedded, index] = scene.GetEmbeddedTextureAndIndex(path.C_Str());
        if (embedded)
            out.texture = EmbeddedTexture(*embedded, index, name, set);
        else if (!name.empty() && name[0] != '*')
            out.texture = TextureFromSideFile(set, name, sideFiles);
        break;
    }
    aiString mode;
    if (m.Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == aiReturn_SUCCESS) {
        const std::string text(mode.C_Str());
        out.alphaMode = text == "MASK" ? AlphaMode::Mask : text == "BLEND" ? AlphaMode::Blend : AlphaMode::Opaque;
    }
    float cutoff = 0.5f;
    if (m.Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff) == aiReturn_SUCCESS)
        out.alphaCutoff = UnitFactor(cutoff);
    return out;
}

// The scene's materials, or none when every one is plain white (the
// importer's default material says nothing of the file's look).
std::vector<LookMaterial> MaterialsOf(const aiScene& scene, TextureSet& set, const SideFileReader& sideFiles)
{
    std::vector<LookMaterial> materials;
    bool saysSomething = false;
    for (unsigned i = 0; i < scene.mNumMaterials && i < kMaxLookMaterials; ++i) {
        materials.push_back(scene.mMaterials[i] ? MaterialOf(scene, *scene.mMaterials[i], set, sideFiles)
                                                : LookMaterial{});
        saysSomething = saysSomething || !(materials.back() == LookMaterial{});
    }
    if (!saysSomething)
        materials.clear();
    return materials;
}

} // namespace

ReadResult ReadScene(std::span<const uint8_t> image, std::string_view extension, const ModelFolder& folder,
                     ImportedMesh& mesh, const SideFileReader& sideFiles, std::string* refusedName)
{
    Assimp::Importer importer;
    // Owned by the importer from here on.
    ModelFolderIO* files = new ModelFolderIO(folder, ReferenceFormOf(extension));
    importer.SetIOHandler(files);
    // Bones only (an animation file) are not an object.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const std::string hint(extension);
    const aiScene* scene = importer.ReadFileFromMemory(image.data(), image.size(), 0, hint.c_str());
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        // The importer catches its own failed allocations and only says so.
        if (std::strstr(importer.GetErrorString(), "bad_alloc"))
            throw std::bad_alloc();
        if (files->refusal() == LoadFault::None)
            return LoadFault::SceneRefused;
        if (refusedName)
            *refusedName = files->refusedName();
        return files->refusal();
    }
    const bool gltf = extension == "gltf" || extension == "glb";
    TextureSet textures;
    std::vector<LookMaterial> materials = MaterialsOf(*scene, textures, sideFiles);
    SceneWalk walk{*scene, gltf, !materials.empty(), mesh, {}};
    AddNode(walk, *scene->mRootNode, aiMatrix4x4(), 0);
    if (!walk.points.colours.empty())
        walk.points.colours.resize(walk.points.positions.size(), Rgba8{255, 255, 255, 255});
    if (mesh.faces.empty() && !walk.points.positions.empty())
        AppendPoints(walk.points, mesh);
    if (!mesh.faces.empty())
        mesh.look.materials = std::move(materials);
    else
        mesh.look.faceMaterials.clear();
    FinishTextures(textures, mesh.look, mesh.lookNotes);
    if (mesh.look.materials.empty())
        mesh.look.textures.clear();
    mesh.look.source = gltf ? ObjectSource::Gltf : ObjectSource::OtherForeign;
    mesh.look.up = gltf ? UpAxis::PosY : UpAxis::Unknown;
    return {};
}
