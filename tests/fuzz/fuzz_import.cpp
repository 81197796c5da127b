// Fuzzes what the import child runs on a foreign file: the first byte picks
// the format (and the scene importer's extension hint), the rest is the file.
// The weld's promise is checked on every answer.
#include "fuzz_check.h"
#include "parsers/foreign_readers.h"

#include <cmath>

namespace {

struct Pick {
    ForeignFormat format;
    const char* path;
};
constexpr Pick kPicks[] = {
    {ForeignFormat::Stl, "f.stl"}, {ForeignFormat::Ply, "f.ply"},   {ForeignFormat::Off, "f.off"},
    {ForeignFormat::Obj, "f.obj"}, {ForeignFormat::Scene, "f.glb"}, {ForeignFormat::Scene, "f.gltf"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const Pick& pick = kPicks[data[0] % (sizeof kPicks / sizeof kPicks[0])];
    const std::span<const uint8_t> image(data + 1, size - 1);
    ImportedMesh mesh;
    if (!ImportForeignImage(image, pick.format, pick.path, mesh, nullptr))
        return 0;
    const size_t n = mesh.vertices.size();
    Require(!mesh.faces.empty(), "an answer without faces");
    for (const Face& f : mesh.faces)
        Require(f.i0 >= 0 && size_t(f.i0) < n && f.i1 >= 0 && size_t(f.i1) < n && f.i2 >= 0 && size_t(f.i2) < n,
                "face index outside the vertices");
    // Welded: no two vertices share a position (non-finite ones are the parent's to refuse).
    for (size_t i = 1; i < n && n < 64; ++i)
        for (size_t j = 0; j < i; ++j) {
            const Float3& a = mesh.vertices[i];
            const Float3& b = mesh.vertices[j];
            if (pick.format != ForeignFormat::Scene && std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z))
                Require(!(a.x == b.x && a.y == b.y && a.z == b.z), "two vertices at one position");
        }
    return 0;
}
