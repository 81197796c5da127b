// The light and environment maps of the start-up lights, made when the
// program is built (tools/map_tables): a fresh process copies them instead
// of making them.
#pragma once

#include "materials/lights.h"

// Copies the start-up light map into `lights` when its light table is the
// one the built map was made from; false (nothing copied) otherwise.
bool CopyStartupLightMap(Lights& lights);
bool CopyStartupEnvMap(Lights& lights);
