// The built-in heart and tetrahedron, and the "cur object" choice.
#pragma once

struct Mesh;
struct Program;

// Write into the current arrays as they stand (each holds at least 4096
// bytes) and set the counts: 76 vertices and 108 faces; 4 and 4.
void MakeHeart(Mesh& mesh);
void MakeTetrahedron(Mesh& mesh);

// Creates the object of the current "cur object" state (file, heart,
// tetrahedron) with MergedVertexCount 0, then rebuilds it. The shapes get
// fresh arrays of their own size first, so a memory failure (or a rejected
// kept image for "file") leaves the current object as it was.
void CreateCurrentObject(Program& program);
