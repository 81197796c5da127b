// Key X: a 512 x 512 RAW texture of byte triples.
#pragma once

struct Program;

// Dialog, read, convert into the Texture; reports failures itself.
void LoadRawTexture(Program& program);
// The same from a known path; returns whether the texture was replaced.
bool LoadRawTextureFromPath(Program& program, const char* path);
