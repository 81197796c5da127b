// Light sources, the light and environment maps, random lights and shading.
#pragma once

#include "base/light_vector.h"
#include "base/maps.h"
#include "base/types.h"

#include <cstdint>

struct LightRecord {
    Float3 direction;
    uint16_t diffuse[3];    // blue, green, red
    uint16_t ambient[3];
    uint16_t specular[3];
    uint16_t power;         // 255 selects the exponent 64, anything else 8
};

struct Lights {
    LightRecord LightTable[kLightCount];
    LightVector LightVectors[kLightCount];
    alignas(16) float ShadowLight[4];
    Float3 SpotLight;
    // Lit colour of a surface with normal x = (u - 256) / 256, y = (v - 256) / 256.
    alignas(16) uint32_t LightMap[kMapTexels];
    // The lights' spots, top byte 0xFF.
    alignas(16) uint32_t EnvMap[kMapTexels];
};

// The start-up values of the light table, the light vectors, ShadowLight and SpotLight.
void InitLights(Lights& lights);

void NormaliseLightTable(Lights& lights);
void NormaliseLightVectors(Lights& lights);
void NormaliseShadowLight(Lights& lights);

struct Workers;

// With `workers`, the rows are shared among them; the maps are the same.
void BuildLightMap(Lights& lights, Workers* workers = nullptr);
void BuildEnvMap(Lights& lights, Workers* workers = nullptr);

// New random light records (fixed order of draws), then their LightVectors.
void RandomLights(Lights& lights, uint16_t& randomState);

// Reseeds from the time stamp, moves SpotLight x, y and ShadowLight x, y at
// random, then normalises ShadowLight.
void RandomShading(Lights& lights, uint16_t& randomState, uint64_t timeStamp);
