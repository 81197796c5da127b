// Midpoint subdivision: every triangle into four.
#pragma once

struct Program;

// The "do triang." command: Subdivide, reserve the derived arrays for the
// new counts, RebuildMesh. Leaves the object as it was when memory fails.
void TriangulateCommand(Program& program);
