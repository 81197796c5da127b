// Per-vertex corner values of the band models.
#include "render/view_corners.h"

#include "materials/lights.h"
#include "render/frame_records.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"

CornerLookup CornerLookupOf(int model) { return TraitsOf(model).corners; }

void ComputeVertexCorners(const FrameInputs& in, int32_t first, int32_t end)
{
    const Mesh& mesh = *in.mesh;
    VertexCorner* out = mesh.ViewCorners;
    const Float3* positions = mesh.ViewPositions;
    const Float3* normals = mesh.ViewVertexNormals;
    const Lights& lights = *in.lights;
    const CornerLookup kind = CornerLookupOf(in.drawModel);
    if (kind == CornerLookup::SpotLight) {
        // Four corners' colours at a time, the rest one by one.
        constexpr int32_t kFour = 4;
        int32_t i = first;
        for (; i + kFour <= end; i += kFour) {
            uint32_t colours[kFour];
            SpotColours4(lights.LightTable[0], lights.SpotLight, positions + i, normals + i, colours);
            for (int32_t k = 0; k < kFour; ++k) {
                out[i + k].at = CornerPositionOf(positions[i + k]);
                out[i + k].lookup = colours[k];
            }
        }
        first = i;
    }
    for (int32_t i = first; i < end; ++i) {
        uint32_t lookup = 0;
        switch (kind) {
        case CornerLookup::Light: lookup = CornerLight(lights.LightMap, EnvCoordOf(normals[i])); break;
        case CornerLookup::Env: lookup = PackEnv(EnvCoordOf(normals[i])); break;
        case CornerLookup::LineColour: {
            // The normal's x selects the row and its y the column.
            const EnvCoord e = EnvCoordOf(normals[i]);
            lookup = LightMapTexel(lights.LightMap, e.u, e.v);
            break;
        }
        case CornerLookup::SpotLight:
            lookup = SpotColour(lights.LightTable[0], lights.SpotLight, positions[i], normals[i]);
            break;
        case CornerLookup::None: break;
        }
        out[i].at = CornerPositionOf(positions[i]);
        out[i].lookup = lookup;
    }
}
