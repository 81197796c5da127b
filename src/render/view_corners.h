// Per-vertex corner values, computed once per frame into Mesh::ViewCorners.
//
// Every band's task walks every face (or edge) and needs P, Zi (or Zf) and
// one table value per corner; computed per face they cost three per face per
// band, about six per vertex per band on a closed object. The frame computes
// them once per vertex instead, with the same routines, so the pictures are
// the same; the walks then only look them up.
#pragma once

#include "raster/screen_vertex.h"
#include "render/corner_formulas.h"
#include "render/model_traits.h"
#include "scene/mesh.h"

#include <cstdint>

struct FrameInputs;

struct VertexCorner {
    CornerPosition at;          // P, Zi, Zf of the centred ViewPositions
    union {
        uint32_t lookup;        // by model: see CornerLookupOf
        ScreenVertex shadow;    // model 0, during the floor pass only: ShadowPoint of the vertex
    };
};
static_assert(sizeof(VertexCorner) == kViewCornerBytes);
static_assert(alignof(VertexCorner) <= 16);

// What `lookup` holds for a drawing model: its row of the traits table.
CornerLookup CornerLookupOf(int drawModel);

inline uint32_t PackEnv(EnvCoord e) { return uint32_t(uint16_t(e.u)) | uint32_t(uint16_t(e.v)) << 16; }
inline EnvCoord UnpackEnv(uint32_t packed) { return EnvCoord{int16_t(packed & 0xFFFF), int16_t(packed >> 16)}; }

// Vertices [first, end) of the centred ViewPositions for in.drawModel, into
// in.mesh->ViewCorners.
void ComputeVertexCorners(const FrameInputs& in, int32_t first, int32_t end);
