// The built maps, put into the program by the assembler.
#include "materials/startup_maps.h"

#include <cstring>

#ifdef QUARVEL_STARTUP_MAPS_FILE
// The generator's file as it is: the light table, the light map, the environment map.
__asm__(".section .rodata\n"
        ".balign 64\n"
        ".globl quarvel_startup_maps\n"
        ".hidden quarvel_startup_maps\n"
        "quarvel_startup_maps:\n"
        ".incbin \"" QUARVEL_STARTUP_MAPS_FILE "\"\n"
        ".previous\n");
extern "C" const unsigned char quarvel_startup_maps[];
#endif

namespace {

constexpr size_t kTableBytes = sizeof(Lights::LightTable);
constexpr size_t kMapBytes = sizeof(Lights::LightMap);

bool CopyMap(Lights& lights, size_t at, uint32_t* map)
{
#ifdef QUARVEL_STARTUP_MAPS_FILE
    if (std::memcmp(lights.LightTable, quarvel_startup_maps, kTableBytes) != 0)
        return false;
    std::memcpy(map, quarvel_startup_maps + kTableBytes + at, kMapBytes);
    return true;
#else
    (void)lights, (void)at, (void)map;
    return false;
#endif
}

} // namespace

bool CopyStartupLightMap(Lights& lights) { return CopyMap(lights, 0, lights.LightMap); }

bool CopyStartupEnvMap(Lights& lights) { return CopyMap(lights, kMapBytes, lights.EnvMap); }
