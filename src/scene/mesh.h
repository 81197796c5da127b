// The current object: counts, arrays and their reservation.
#pragma once

#include "base/types.h"
#include "base/vec.h"
#include "scene/mesh_look.h"

#include <cstddef>
#include <cstdint>

struct Platform;
struct VertexCorner;     // render/view_corners.h

// Bytes of one ViewCorners entry (checked where the record is defined).
constexpr size_t kViewCornerBytes = 16;

// Trailing slack of each array, in bytes, beyond what the counts need: 16-byte
// loads and stores of the last element stay inside, and the built-in shapes
// write a few entries past the count.
constexpr size_t kSmallSlack = 20;
constexpr size_t kLargeSlack = 65536;

// The ten arrays in reservation order.
enum class MeshArray : int {
    Vertices,
    Faces,
    Edges,
    FaceNormals,
    ViewFaceNormals,
    VertexNormals,
    ViewVertexNormals,
    ViewPositions,
    TexCoords,
    ViewCorners,
};
constexpr int kMeshArrayCount = 10;

struct Mesh {
    int32_t FaceCount = 0;
    int32_t VertexCount = 0;
    int32_t EdgeCount = 0;
    // Vertices appended by the last merge; they are the last entries of Vertices.
    int32_t MergedVertexCount = 0;

    Float3* Vertices = nullptr;
    Face* Faces = nullptr;
    Edge* Edges = nullptr;
    Float3* FaceNormals = nullptr;
    Float3* ViewFaceNormals = nullptr;
    Float3* VertexNormals = nullptr;
    Float3* ViewVertexNormals = nullptr;
    Float3* ViewPositions = nullptr;
    TexCoord* TexCoords = nullptr;
    // Per-vertex values the frame computes once for the face and edge walks
    // of every band (screen corner, depths, a table value by model).
    VertexCorner* ViewCorners = nullptr;

    // Where Vertices lie in the coordinates of the file the object came from
    // (the fits since it was read undone): file = vertex * scale + offset.
    // The built-in shapes' own coordinates count as their file's.
    FitUndo fileFromView;

    // Reserved bytes of each array, in the order of MeshArray.
    size_t capacity[kMeshArrayCount] = {};

    // What the file says the object looks like (empty for the built-in
    // shapes, 3DS and ASC files); see scene/mesh_look.h. It goes with
    // Vertices and Faces: released, installed and copied with them.
    MeshLook look;
};

// A point object: vertices and no faces (a scan, a point-only PLY or OBJ).
// The tools that need faces say so instead of running.
inline bool IsPointObject(const Mesh& mesh) { return mesh.FaceCount == 0 && mesh.VertexCount > 0; }

// Bytes each array needs for the given counts, slack included.
size_t MeshArrayBytes(MeshArray array, int64_t vertexCount, int64_t faceCount);

// Bytes of array `array` that reading and rebuilding an object write: the
// entries of its counts; the view arrays (each frame's own) none. The rest
// of each array stays zero as reserved, so a copy into freshly reserved
// arrays takes only these bytes and never touches the pages beyond them.
size_t MeshArrayWrittenBytes(const Mesh& mesh, MeshArray array);

// Which arrays ReserveMesh and ReleaseMesh handle.
enum class MeshArrays : uint8_t {
    All,            // all ten (and, on release, the look)
    DerivedOnly,    // the eight derived ones; Vertices and Faces stay as they are
};

// Reserves `which` arrays of `mesh` for its current VertexCount and
// FaceCount, zero-filled and page-aligned.
//
// All or nothing: when any array cannot be had, "Memory fail." is shown once
// per failed array, whatever was reserved by this call is given back, the
// arrays of `mesh` are left exactly as they were, and false is returned.
// On success the replaced arrays are released.
bool ReserveMesh(Mesh& mesh, Platform& platform, MeshArrays which);

// Releases `which` arrays.
// Releasing what was never reserved is harmless.
void ReleaseMesh(Mesh& mesh, Platform& platform, MeshArrays which);

// Where the mesh keeps array `index` (a MeshArray as int): for code that
// copies or swaps the arrays as a whole.
void** MeshArraySlot(Mesh& mesh, int index);

// Replaces `current` by `next` (whose arrays are reserved): releases every
// array of `current`, then moves counts, arrays and look over and empties
// `next`.
void InstallMesh(Mesh& current, Mesh& next, Platform& platform);

// Reserves one array of `bytes` for a producer that builds new geometry
// before installing it (merge, subdivision); shows "Memory fail." on failure.
void* ReserveMeshArray(Platform& platform, size_t bytes);
