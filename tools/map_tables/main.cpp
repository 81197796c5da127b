// Writes the light and environment maps of the start-up lights, as the
// program makes them, for the build to put into the programs: every picture
// of a fresh process reads one, and making it is most of a small thumbnail.
// The file: the normalised light table the maps are made from, then the
// light map, then the environment map.
#include "materials/lights.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarvel-map-tables FILE\n");
        return 2;
    }
    auto lights = std::make_unique<Lights>();
    InitLights(*lights);
    NormaliseLightTable(*lights);
    BuildLightMap(*lights);
    BuildEnvMap(*lights);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f)
        return 1;
    bool ok = std::fwrite(lights->LightTable, sizeof lights->LightTable, 1, f) == 1
              && std::fwrite(lights->LightMap, sizeof lights->LightMap, 1, f) == 1
              && std::fwrite(lights->EnvMap, sizeof lights->EnvMap, 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}
