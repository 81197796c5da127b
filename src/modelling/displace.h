// Displacement of the vertices along their normals by the texture.
#pragma once

struct Program;

// The "do displ." command: Displace, then RebuildMesh.
void DisplaceCommand(Program& program);
