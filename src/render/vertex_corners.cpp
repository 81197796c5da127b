// Per-vertex corner values of the band models.
#include "render/vertex_corners.h"

#include "materials/lights.h"
#include "render/draw_faces.h"
#include "scene/mesh.h"
#include "shell/layout.h"

namespace {
constexpr size_t kAlign = 16;
constexpr size_t kShadowMaskBytesPerPixel = 16;     // reserved; the mask uses 1
constexpr size_t kShadowPointBytes = 4;             // a ScreenVertex per vertex
constexpr size_t AlignUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
} // namespace

CornerLookup CornerLookupOf(int model)
{
    switch (model) {
    case 0: return CornerLookup::SpotLight;
    case 2:
    case 6: return CornerLookup::LightIndex;
    case 3:
    case 4:
    case 7:
    case 8: return CornerLookup::Env;
    default: return CornerLookup::None;
    }
}

void ComputeVertexCorners(const FrameInputs& in, int32_t first, int32_t end, VertexCorner* out)
{
    const Mesh& mesh = *in.mesh;
    const Float3* positions = mesh.ViewPositions;
    const Float3* normals = mesh.ViewVertexNormals;
    const Lights& lights = *in.lights;
    const CornerLookup kind = CornerLookupOf(in.drawModel);
    for (int32_t i = first; i < end; ++i) {
        uint32_t lookup = 0;
        switch (kind) {
        case CornerLookup::LightIndex: lookup = uint32_t(CornerLightIndex(EnvCoordOf(normals[i]))); break;
        case CornerLookup::Env: lookup = PackEnv(EnvCoordOf(normals[i])); break;
        case CornerLookup::SpotLight:
            lookup = SpotColour(lights.LightTable[0], lights.SpotLight, positions[i], normals[i]);
            break;
        case CornerLookup::None: break;
        }
        out[i] = VertexCorner{CornerPositionOf(positions[i]), lookup};
    }
}

VertexCorner* VertexCornerSlots(ScreenBuffers& screen, int32_t vertexCount)
{
    if (vertexCount < 0)
        return nullptr;
    const size_t pixels = size_t(screen.W) * size_t(screen.H);
    const size_t start = AlignUp(pixels) + AlignUp(size_t(vertexCount) * kShadowPointBytes);
    const size_t end = pixels * kShadowMaskBytesPerPixel;
    if (start > end || (end - start) / sizeof(VertexCorner) < size_t(vertexCount))
        return nullptr;
    return reinterpret_cast<VertexCorner*>(screen.ShadowMask + start);
}
