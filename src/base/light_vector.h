// The lights as the shading rules read them, shared by the light builders
// and the fillers.
#pragma once

// One light laid out for four-lane arithmetic (lanes blue, green, red, fourth).
struct alignas(16) LightVector {
    float direction[4];     // x, y, z, 0
    float halfDiffuse[4];
    float halfAmbient[4];
    float specular[4];
};

constexpr int kLightCount = 3;
