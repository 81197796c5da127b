// Reservation and release of the Mesh arrays.
#include "scene/mesh.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <utility>

// Sizes, reserves, replaces and releases the mesh arrays by number, so that one loop can treat
// them alike. ReserveMesh obtains a complete new set before it gives up the old one, which leaves
// the mesh intact on failure. With keepGeometry the loops start at Edges and leave the
// lower-numbered arrays alone. InstallMesh hands a finished mesh's arrays over to the current one.
size_t MeshArrayBytes(MeshArray array, int64_t v, int64_t f)
{
    // A negative count would turn into a huge size_t; as zero it leaves only the slack.
    if (v < 0)
        v = 0;
    if (f < 0)
        f = 0;
    switch (array) {
    case MeshArray::Vertices: return size_t(v) * 12 + kSmallSlack;
    case MeshArray::Faces: return size_t(f) * 12 + kLargeSlack;
    case MeshArray::Edges: return size_t(f) * 24 + kLargeSlack;
    case MeshArray::FaceNormals: return size_t(f) * 12 + kLargeSlack;
    case MeshArray::ViewFaceNormals: return size_t(f) * 12 + kLargeSlack;
    case MeshArray::VertexNormals: return size_t(v) * 12 + kLargeSlack;
    case MeshArray::ViewVertexNormals: return size_t(v) * 12 + kLargeSlack;
    case MeshArray::ViewPositions: return size_t(v) * 12 + kSmallSlack;
    case MeshArray::TexCoords: return size_t(v) * 4 + kSmallSlack;
    case MeshArray::ViewCorners: return size_t(v) * kViewCornerBytes + kSmallSlack;
    }
    return 0;
}

size_t MeshArrayWrittenBytes(const Mesh& m, MeshArray array)
{
    const size_t v = size_t(std::max(m.VertexCount, 0)), f = size_t(std::max(m.FaceCount, 0));
    switch (array) {
    case MeshArray::Vertices: return v * sizeof(Float3);
    case MeshArray::Faces: return f * sizeof(Face);
    case MeshArray::Edges: return size_t(std::max(m.EdgeCount, 0)) * sizeof(Edge);
    case MeshArray::FaceNormals: return f * sizeof(Float3);
    case MeshArray::VertexNormals: return v * sizeof(Float3);
    case MeshArray::TexCoords: return v * sizeof(TexCoord);
    case MeshArray::ViewFaceNormals:
    case MeshArray::ViewVertexNormals:
    case MeshArray::ViewPositions:
    case MeshArray::ViewCorners: return 0;
    }
    return 0;
}

// Gives the address of the pointer member, so callers can replace the array as well as read it.
// They dereference the result unchecked, so each index below kMeshArrayCount needs a case here.
void** MeshArraySlot(Mesh& mesh, int index)
{
    switch (MeshArray(index)) {
    case MeshArray::Vertices: return reinterpret_cast<void**>(&mesh.Vertices);
    case MeshArray::Faces: return reinterpret_cast<void**>(&mesh.Faces);
    case MeshArray::Edges: return reinterpret_cast<void**>(&mesh.Edges);
    case MeshArray::FaceNormals: return reinterpret_cast<void**>(&mesh.FaceNormals);
    case MeshArray::ViewFaceNormals: return reinterpret_cast<void**>(&mesh.ViewFaceNormals);
    case MeshArray::VertexNormals: return reinterpret_cast<void**>(&mesh.VertexNormals);
    case MeshArray::ViewVertexNormals: return reinterpret_cast<void**>(&mesh.ViewVertexNormals);
    case MeshArray::ViewPositions: return reinterpret_cast<void**>(&mesh.ViewPositions);
    case MeshArray::TexCoords: return reinterpret_cast<void**>(&mesh.TexCoords);
    case MeshArray::ViewCorners: return reinterpret_cast<void**>(&mesh.ViewCorners);
    }
    return nullptr;
}

void* ReserveMeshArray(Platform& platform, size_t bytes)
{
    void* block = ReservePages(platform, bytes);
    if (!block)
        ShowError(platform, kMemoryFailText, MessageOwner::None);
    return block;
}

bool ReserveMesh(Mesh& mesh, Platform& platform, MeshArrays which)
{
    const bool keepGeometry = which == MeshArrays::DerivedOnly;
    const int first = keepGeometry ? int(MeshArray::Edges) : int(MeshArray::Vertices);
    void* fresh[kMeshArrayCount] = {};
    size_t bytes[kMeshArrayCount] = {};
    bool ok = true;
    for (int i = first; i < kMeshArrayCount; ++i) {
        bytes[i] = MeshArrayBytes(MeshArray(i), mesh.VertexCount, mesh.FaceCount);
        fresh[i] = ReserveMeshArray(platform, bytes[i]);
        ok = ok && fresh[i] != nullptr;
    }
    if (!ok) {
        for (int i = first; i < kMeshArrayCount; ++i)
            ReleasePages(platform, fresh[i]);
        return false;
    }
    for (int i = first; i < kMeshArrayCount; ++i) {
        void** slot = MeshArraySlot(mesh, i);
        ReleasePages(platform, *slot);
        *slot = fresh[i];
        mesh.capacity[i] = bytes[i];
    }
    return true;
}

void ReleaseMesh(Mesh& mesh, Platform& platform, MeshArrays which)
{
    const bool keepGeometry = which == MeshArrays::DerivedOnly;
    const int first = keepGeometry ? int(MeshArray::Edges) : int(MeshArray::Vertices);
    for (int i = first; i < kMeshArrayCount; ++i) {
        void** slot = MeshArraySlot(mesh, i);
        ReleasePages(platform, *slot);
        *slot = nullptr;
        mesh.capacity[i] = 0;
    }
    if (!keepGeometry)
        ClearLook(mesh.look);
}

void InstallMesh(Mesh& current, Mesh& next, Platform& platform)
{
    ReleaseMesh(current, platform, MeshArrays::All);
    current = std::move(next);
    next = Mesh{};
}
