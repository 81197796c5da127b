// Writes seed inputs for the reader fuzzers into the folder given as argument:
// <folder>/3ds, <folder>/asc and <folder>/raw.
#include "io/raw_texture.h"
#include "io/writers.h"
#include "platform/platform_scripted.h"
#include "test_io_fixtures.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Writes the bytes as a new file or over an old one. A file that cannot be opened is skipped
// silently, and an empty vector still leaves an empty file.
void Save(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Takes the block by reference, so it sees what the builder filled in even though the build call
// stands in the same argument list. The block is released whether or not the build succeeded; a
// failed build gives an empty seed.
std::vector<uint8_t> Take(Platform& platform, bool built, OutputBlock& block)
{
    std::vector<uint8_t> bytes;
    if (built)
        bytes.assign(block.bytes, block.bytes + block.size);
    ReleaseOutputBlock(platform, block);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path top = argv[1];
    for (const char* kind : {"3ds", "asc", "raw"})
        std::filesystem::create_directories(top / kind);

    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    const std::vector<Float3> tetra = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
    const std::vector<Face> tetraFaces = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};
    // One block serves all the builds in turn, because Take releases it before the next build
    // starts.
    OutputBlock block;
    Save(top / "3ds" / "tetrahedron.3ds", Take(platform, Build3dsImage(tetra.data(), 4, tetraFaces.data(), 4, platform, block), block));
    Save(top / "asc" / "tetrahedron.asc", Take(platform, BuildAscText(tetra.data(), 4, tetraFaces.data(), 4, platform, block), block));
    const auto cube = CubePoints();
    const auto cubeFaces = CubeFaces();
    Save(top / "asc" / "cube.asc", Take(platform, BuildAscText(cube.data(), 8, cubeFaces.data(), 12, platform, block), block));

    Save(top / "3ds" / "two-objects.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}, {OctahedronPoints(), OctahedronFaces()}}, true));
    // Begin and End must pair up. The first two chunks stay open across the objects: "light" has
    // no mesh data, "dots" has points but no faces, and "box" has both, with extra chunks around
    // them. The last line closes the inner one, adds a leaf beside it and closes the outer one.
    ChunkWriter w;
    w.Begin(0x4D4D).Begin(0x3D3D).Leaf(0x3D3E, 4);
    w.Begin(0x4000).Text("light").Leaf(0x4600, 12).End();
    w.Begin(0x4000).Text("dots").Begin(0x4100).Points(OctahedronPoints()).End().End();
    w.Begin(0x4000).Text("box").Begin(0x4100).Points(CubePoints()).Leaf(0x4140, 66).BeginFaces(CubeFaces());
    w.Begin(0x4130).Text("mat").U16(1).U16(0).End().Leaf(0x4150, 48).End().End().End();
    w.End().Leaf(0xB000, 20).End();
    Save(top / "3ds" / "odd-objects.3ds", w.bytes);

    Save(top / "asc" / "mapped.asc",
         Bytes("Named object: \"Box\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\nMapped\r\nVertex list:\r\n"
               "Vertex 0:  X:-10.0     Y: .5     Z:3.14159265 U:0.25 V:0.75\r\n"
               "Vertex 1:  X:1     Y:0     Z:0 U:1 V:0\r\nPage 2\r\nVertex 2:  X:0 Y:1 Z:0 U:0 V:1\r\n"
               "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0\r\nMaterial:\"r255g255b255a0\"\r\n"));

    std::vector<uint8_t> raw(kRawTextureBytes);
    // The product wraps at 256, so byte 20 holds 260 - 256 = 4. Neighbouring bytes differ, which
    // lets a swapped byte order show.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 13);
    Save(top / "raw" / "exact.raw", raw);
    // One byte less than the size rule asks for, to seed the refusal path.
    raw.pop_back();
    Save(top / "raw" / "short.raw", raw);
    return 0;
}
