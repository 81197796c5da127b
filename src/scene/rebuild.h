// Derived data of the object: fitting, normals, texture coordinates, edges.
#pragma once

#include <cstdint>

struct Mesh;
struct ButtonTable;
struct Workers;

// Counts below which the normals are computed on the calling thread.
constexpr int32_t kRebuildSplitThreshold = 200;
constexpr int32_t kCleanupSplitThreshold = 100;

// FitToUnitCube of the vertices, face normals, vertex normals, texture
// coordinates (by the "tex. mapp." state), edges and EdgeCount.
void RebuildMesh(Mesh& mesh, const ButtonTable& buttons, Workers& workers);

// The same steps without the fitting (clean-up and Bezier commands), with
// the given split thresholds for the two normal steps.
void RecomputeDerived(Mesh& mesh, const ButtonTable& buttons, Workers& workers, int32_t faceThreshold,
                      int32_t vertexThreshold);

// How a new object's derived data is made: RebuildMesh (`fit`), or
// RecomputeDerived with these thresholds on the vertices as they stand.
struct Rederive {
    bool fit = true;
    int32_t faceThreshold = kRebuildSplitThreshold;
    int32_t vertexThreshold = kRebuildSplitThreshold;
};
void RebuildMeshAs(Mesh& mesh, const ButtonTable& buttons, Workers& workers, const Rederive& how);

// Face f's normal: Vec3Normalize((p1 - p0) x (p2 - p1)); a face of zero area
// gets (0, 0, 0). Faces [first, end).
void ComputeFaceNormalsRange(Mesh& mesh, int32_t first, int32_t end);
// On the calling thread below `threshold` faces, else split over four workers.
void ComputeFaceNormals(Mesh& mesh, Workers& workers, int32_t threshold);

// The mean of the normals of the faces that name the vertex (a face naming it
// twice counts twice), added in face-entry order, times the approximate
// reciprocal of the count, normalised. A vertex no face uses gets (0, 0, 0).
void ComputeVertexNormals(Mesh& mesh, Workers& workers, int32_t threshold);

// Texel coordinates from the fitted positions by the "tex. mapp." state
// (0 p.xy, 1 p.xz, 2 p.yz, 3 sph.), rounded to nearest even.
void ComputeTexCoords(Mesh& mesh, uint8_t mappingState);

// Every undirected edge once, in order of first appearance over the faces'
// (i0, i1), (i1, i2), (i2, i0), stored in that first orientation.
// Writes Edges and returns the count.
int32_t BuildEdges(Mesh& mesh);
