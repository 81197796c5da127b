// The built-in heart and tetrahedron.
#pragma once

#include <cstdint>

struct Mesh;
struct Platform;

// Write into the current arrays as they stand (each holds at least 4096
// bytes) and set the counts: 76 vertices and 108 faces; 4 and 4.
void MakeHeart(Mesh& mesh);
void MakeTetrahedron(Mesh& mesh);

// The shape of "cur object" state `objectState` (heart or tetrahedron) in
// fresh arrays of its own size, so a memory failure leaves the current
// object as it was: `staging` is an empty Mesh; false when memory fails.
bool BuildShape(Mesh& staging, Platform& platform, uint8_t objectState);
