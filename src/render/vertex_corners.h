// Per-vertex corner values of the band models, computed once per frame.
//
// Every band worker walks every face and needs P, Zi (or Zf) and one table
// value per corner; computed per face they cost three per face per band,
// about six per vertex per band on a closed object. The frame computes them
// once per vertex instead, with the same routines, so the pictures are the
// same; the face walk then only looks them up.
#pragma once

#include "render/corner_values.h"

#include <cstdint>

struct FrameInputs;
struct ScreenBuffers;

struct VertexCorner {
    CornerPosition at;      // P, Zi, Zf of ViewPositions
    uint32_t lookup;        // by model: see CornerLookupOf
};
static_assert(sizeof(VertexCorner) == 16);

// What `lookup` holds for a drawing model.
enum class CornerLookup : uint8_t {
    None,           // models 1, 5, 10: nothing per vertex beyond P and depth
    LightIndex,     // models 2, 6: the LightMap index of Lc
    Env,            // models 3, 4, 7, 8: E packed by PackEnv
    SpotLight,      // model 0: the spot-light colour
};
CornerLookup CornerLookupOf(int drawModel);

inline uint32_t PackEnv(EnvCoord e) { return uint32_t(uint16_t(e.u)) | uint32_t(uint16_t(e.v)) << 16; }
inline EnvCoord UnpackEnv(uint32_t packed) { return EnvCoord{int16_t(packed & 0xFFFF), int16_t(packed >> 16)}; }

// Vertices [first, end) of the centred ViewPositions for in.drawModel.
void ComputeVertexCorners(const FrameInputs& in, int32_t first, int32_t end, VertexCorner* out);

// The values live in the ShadowMask's reserved tail, after the mask's W x H
// bytes and after room for model 0's shadow points (ShadowPointSlots), each
// part 16-byte aligned. Null when `vertexCount` of them do not fit; the face
// walk then computes the values per face as before.
VertexCorner* VertexCornerSlots(ScreenBuffers& screen, int32_t vertexCount);
