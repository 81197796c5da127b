// Derived data of the object: fitting, normals, texture coordinates, edges.
#pragma once

#include <string>
#include <cstdint>

struct Mesh;
struct ButtonTable;
struct Workers;
struct Platform;
struct Float3;

// The rebuild's scratch, reserved before anything changes so that a command
// whose memory fails keeps its object: the per-vertex normal sums and face
// counts and the edge set.
struct RebuildScratch {
    void* block = nullptr;
    Float3* sums = nullptr;
    int32_t* counts = nullptr;
    uint64_t* seen = nullptr;
    uint64_t slots = 0;         // a power of two, at least 4/3 of the face entries
    int32_t vertexCapacity = 0, faceCapacity = 0;
};

// Scratch for objects of up to the given counts. False (and "Memory fail."
// shown) when it cannot be had.
bool ReserveRebuildScratch(RebuildScratch& scratch, int32_t vertexCount, int32_t faceCount, Platform& platform);
void ReleaseRebuildScratch(RebuildScratch& scratch, Platform& platform);

// Counts below which the normals are computed on the calling thread.
constexpr int32_t kRebuildSplitThreshold = 200;
constexpr int32_t kCleanupSplitThreshold = 100;

// FitToUnitCube of the vertices, face normals, vertex normals, texture
// coordinates (by the "tex. mapp." state), edges and EdgeCount.
// `scratch` must be reserved for at least the mesh's counts.
void RebuildMesh(Mesh& mesh, const ButtonTable& buttons, Workers& workers, RebuildScratch& scratch);
// The same with scratch of its own: false, with "Memory fail." shown and the
// mesh untouched, when it cannot be had.
bool RebuildMesh(Mesh& mesh, const ButtonTable& buttons, Workers& workers, Platform& platform);

// The same steps without the fitting (clean-up and Bezier commands), with
// the given split thresholds for the two normal steps.
void RecomputeDerived(Mesh& mesh, const ButtonTable& buttons, Workers& workers, int32_t faceThreshold,
                      int32_t vertexThreshold, RebuildScratch& scratch);

// How a new object's derived data is made: RebuildMesh (`fit`), or
// RecomputeDerived with these thresholds on the vertices as they stand.
struct Rederive {
    bool fit = true;
    int32_t faceThreshold = kRebuildSplitThreshold;
    int32_t vertexThreshold = kRebuildSplitThreshold;
    // When given, the note of a fit by the vertices the faces use goes here
    // rather than to stderr (a loader ahead of the drawing shows it in turn).
    std::string* fitNote = nullptr;
    // Every step split over the workers (the fit's boxes, the normal sums,
    // the texture coordinates and the edge set too), for a large object
    // loaded with threads to spare: the same result bit for bit.
    bool wide = false;
};
void RebuildMeshAs(Mesh& mesh, const ButtonTable& buttons, Workers& workers, const Rederive& how,
                   RebuildScratch& scratch);
// The same with scratch of its own: false, with "Memory fail." shown and the
// mesh untouched, when it cannot be had.
bool RebuildMeshAs(Mesh& mesh, const ButtonTable& buttons, Workers& workers, const Rederive& how,
                   Platform& platform);

// RebuildMeshAs with every step split over the workers. `scratch` must be
// fresh from ReserveRebuildScratch (its edge set still zero); `marks` (two
// bytes per face entry, zero, or null: the edges then by one thread) too.
void RebuildMeshWide(Mesh& mesh, const ButtonTable& buttons, Workers& workers, const Rederive& how,
                     RebuildScratch& scratch, uint8_t* marks);

// Face f's normal: Vec3Normalize((p1 - p0) x (p2 - p1)); a face of zero area
// gets (0, 0, 0). Faces [first, end).
void ComputeFaceNormalsRange(Mesh& mesh, int32_t first, int32_t end);
// On the calling thread below `threshold` faces, else split over four tasks.
void ComputeFaceNormals(Mesh& mesh, Workers& workers, int32_t threshold);

// The mean of the normals of the faces that name the vertex (a face naming it
// twice counts twice), added in face-entry order, times the approximate
// reciprocal of the count, normalised. A vertex no face uses gets (0, 0, 0).
void ComputeVertexNormals(Mesh& mesh, Workers& workers, int32_t threshold, RebuildScratch& scratch);

// Texel coordinates from the fitted positions by the "tex. mapp." state
// (0 p.xy, 1 p.xz, 2 p.yz, 3 sph.), rounded to nearest even.
void ComputeTexCoords(Mesh& mesh, uint8_t mappingState);

// Every undirected edge once, in order of first appearance over the faces'
// (i0, i1), (i1, i2), (i2, i0), stored in that first orientation.
// Writes Edges and returns the count.
int32_t BuildEdges(Mesh& mesh, RebuildScratch& scratch);
