// Displacement of the vertices along their normals by the texture.
#pragma once

#include <cstdint>

struct Mesh;

// Texel coordinates as the displacement reads them: taken as unsigned 16-bit
// values and clamped to 511, so the 512 of the planar mappings' +1 faces
// reads the last column or row.
uint16_t DisplaceTexelCoord(int16_t coordinate);

// Moves each vertex by (blue + green + red) / divisor along its normal, except
// where the texel's colour is `keyColour` or, when `frontOnly` is set, where
// the view normal's z has its sign bit clear.
void Displace(Mesh& mesh, const uint32_t* texture, int32_t divisor, uint32_t keyColour, bool frontOnly);
