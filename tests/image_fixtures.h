// PNG and JPEG images made in memory for the texture tests.
#pragma once

#include "scene/mesh_look.h"

#include <cstdint>
#include <vector>

// An RGBA8 PNG of the given texels (top row first).
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<Rgba8>& texels);

// A baseline JPEG at quality 95 of the given RGB texels (alpha ignored), or
// of one grey channel with `grey`.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<Rgba8>& texels, bool grey = false);
