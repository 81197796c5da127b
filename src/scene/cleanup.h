// Removal of redundant (coincident) and orphan (unused) vertices.
#pragma once

#include <cstdint>

struct Mesh;
struct Platform;

// Merges every vertex into a later one within the half-open tolerance box
// (and, with normalCare, whose normals agree within 0.001), drops faces that
// collapse, compacts the vertices. MergedVertexCount becomes the number of
// survivors that came from the merged object. Returns false (object
// unchanged, "Memory fail." shown) when scratch memory cannot be had.
bool RemoveRedundantVertices(Mesh& mesh, float tolerance, bool normalCare, Platform& platform);

// Drops the vertices no face uses and renumbers the faces; returns the new
// VertexCount (also stored in the mesh). MergedVertexCount becomes the number
// of surviving merged vertices. Unchanged when scratch memory cannot be had
// ("Memory fail." shown, *memoryFailed set when given).
int32_t RemoveOrphanVertices(Mesh& mesh, Platform& platform, bool* memoryFailed = nullptr);
