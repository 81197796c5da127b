// Displacement of the vertices along their normals by the texture's brightness.
#include "modelling/displace.h"

#include "base/maps.h"
#include "scene/mesh.h"
#include "base/vec.h"

#include <cmath>

namespace {
constexpr uint32_t kColourMask = 0x00FFFFFF;
constexpr uint32_t kByteMask = 0xFF;
} // namespace

// Negative coordinates turn into large unsigned values and so land on the far edge: -1 becomes
// 65535 and then 511, not 0.
uint16_t DisplaceTexelCoord(int16_t coordinate)
{
    const uint16_t c = uint16_t(coordinate);
    return c > kMapCoordMax ? uint16_t(kMapCoordMax) : c;
}

void Displace(Mesh& m, const uint32_t* texture, int32_t divisor, uint32_t keyColour, bool frontOnly)
{
    const float d = float(divisor);
    for (int32_t i = 0; i < m.VertexCount; ++i) {
        const TexCoord tc = m.TexCoords[i];
        const uint32_t texel = texture[MapIndex(DisplaceTexelCoord(tc.v), DisplaceTexelCoord(tc.u))];
        // Only the texel's top byte is masked off, so a keyColour with any of its top eight bits
        // set matches nothing.
        if ((texel & kColourMask) == keyColour)
            continue;
        // The sign bit also counts -0.0 as facing front. ViewVertexNormals is read only when
        // frontOnly is set.
        if (frontOnly && !std::signbit(m.ViewVertexNormals[i].z))
            continue;
        const uint32_t sum = (texel & kByteMask) + ((texel >> 8) & kByteMask) + ((texel >> 16) & kByteMask);
        // The sum is 0 .. 765; with divisor 100 a white texel moves its vertex by 7.65 normal
        // lengths, and a negative divisor moves it the opposite way.
        const float distance = float(sum) / d;
        m.Vertices[i] = Vec3Add(m.Vertices[i], Vec3Scale(m.VertexNormals[i], distance));
    }
}
