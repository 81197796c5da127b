// The built-in tea set tables (generated into teaset_data.cpp).
#pragma once

#include "modelling/bezier.h"
#include "base/types.h"

#include <cstdint>

// 16 indices per patch, 1-based, the spoon's, then the teapot's, then the cup's.
extern const uint16_t kBuiltInPatchIndices[kPatchIndexCount];
extern const Float3 kBuiltInTeapotPoints[kTeapotPoints];
extern const Float3 kBuiltInCupPoints[kCupPoints];
extern const Float3 kBuiltInSpoonPoints[kSpoonPoints];
