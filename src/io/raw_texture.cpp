// RAW textures: not built yet.
#include "io/raw_texture.h"

void LoadRawTexture(Program&) {}
bool LoadRawTextureFromPath(Program&, const char*) { return false; }
