// Every other format through the general scene importer: each node's meshes
// (for glTF, one mesh's primitives) form one vertex space, welded in the
// mesh's own coordinates, then placed by the node's accumulated transform.
#include "parsers/foreign_readers.h"
#include "parsers/model_folder_io.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <string>
#include <vector>

namespace {

void AddNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, ImportedMesh& out, int depth)
{
    constexpr int kMaxDepth = 1024;      // a cyclic or absurd tree ends here
    if (depth > kMaxDepth)
        return;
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
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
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
        }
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
            AddNode(scene, *node.mChildren[c], world, out, depth + 1);
}

} // namespace

ReadResult ReadScene(std::span<const uint8_t> image, std::string_view extension, const ModelFolder& folder,
                     ImportedMesh& mesh, std::string* refusedName)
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
        if (files->refusal() == LoadFault::None)
            return LoadFault::SceneRefused;
        if (refusedName)
            *refusedName = files->refusedName();
        return files->refusal();
    }
    AddNode(*scene, *scene->mRootNode, aiMatrix4x4(), mesh, 0);
    return {};
}
