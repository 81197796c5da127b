// Displacement: which vertices move, by how much, and the texel coordinates it reads.
#include "modelling/displace.h"

#include "base/maps.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

void SetState(Program& p, Row row, uint8_t state) { RowOf(p.panel.buttons, row).state = state; }

const std::vector<Float3> kTetraVertices = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
const std::vector<Face> kTetraFaces = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};

// Four loose vertices with chosen texel coordinates, normals and view normals.
struct Fixture {
    std::unique_ptr<TestProgram> t = MakeTestProgram();
    Program& p = **t;
    Fixture()
    {
        SetTestMesh(p, {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.25f, 0.25f, 0.5f}}, {}, false);
        const Float3 normals[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.6f, 0.8f, 0}};
        for (int i = 0; i < 4; ++i) {
            p.mesh.VertexNormals[i] = normals[i];
            p.mesh.TexCoords[i] = {int16_t(10 * i), int16_t(3 * i)};
        }
        std::memset(p.materials.Texture, 0, sizeof(p.materials.Texture));
    }
    uint32_t& Texel(int u, int v) { return p.materials.Texture[MapIndex(v, u)]; }
};

} // namespace

TEST(Displace, OnlyVerticesOnNonKeyTexelsMoveByTheirBrightness)
{
    Fixture f;
    Program& p = f.p;
    f.Texel(10, 3) = 0x00FFFFFF;            // vertex 1: white, 765
    f.Texel(20, 6) = 0xAA102030;            // vertex 2: 0x10 + 0x20 + 0x30, top byte ignored
    f.Texel(30, 9) = 0x99000000;            // vertex 3: black but for the top byte: the key
    const std::vector<Float3> before(p.mesh.Vertices, p.mesh.Vertices + 4);
    Displace(p.mesh, p.materials.Texture, 13000, 0x000000, false);
    EXPECT_EQ(std::memcmp(&p.mesh.Vertices[0], &before[0], sizeof(Float3)), 0);
    EXPECT_EQ(std::memcmp(&p.mesh.Vertices[3], &before[3], sizeof(Float3)), 0);
    EXPECT_EQ(p.mesh.Vertices[1].x, 0.5f);
    EXPECT_EQ(p.mesh.Vertices[1].y, 765.f / 13000.f);
    EXPECT_EQ(p.mesh.Vertices[2].z, -(96.f / 13000.f));
    // The effect accumulates from the current object.
    Displace(p.mesh, p.materials.Texture, 13000, 0x000000, false);
    EXPECT_EQ(p.mesh.Vertices[1].y, 765.f / 13000.f + 765.f / 13000.f);
}

TEST(Displace, FrontOnlyMovesVerticesWhoseViewNormalZHasItsSignBitSet)
{
    Fixture f;
    Program& p = f.p;
    for (int i = 0; i < 4; ++i)
        f.Texel(10 * i, 3 * i) = 0x00808080;
    const float z[4] = {-0.5f, -0.0f, 0.0f, 0.3f};
    for (int i = 0; i < 4; ++i)
        p.mesh.ViewVertexNormals[i] = {0.f, 0.f, z[i]};
    const std::vector<Float3> before(p.mesh.Vertices, p.mesh.Vertices + 4);
    Displace(p.mesh, p.materials.Texture, 5800, 0x00FFFFFF, true);
    const bool moves[4] = {true, true, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&p.mesh.Vertices[i], &before[size_t(i)], sizeof(Float3)) != 0, moves[i]) << i;
}

TEST(Displace, TexelCoordinatesPastTheTableReadItsLastRowAndColumn)
{
    struct Case {
        int16_t in;
        uint16_t out;
    };
    const Case cases[] = {{0, 0}, {256, 256}, {511, 511}, {512, 511}, {-1, 511}, {32767, 511}, {-32768, 511}};
    for (const Case& c : cases)
        EXPECT_EQ(DisplaceTexelCoord(c.in), c.out) << c.in;

    Fixture f;
    Program& p = f.p;
    p.mesh.TexCoords[0] = {512, 512};
    f.Texel(511, 511) = 0x00FFFFFF;
    Displace(p.mesh, p.materials.Texture, 765, 0x000000, false);
    EXPECT_EQ(p.mesh.Vertices[0].x, 1.f);
}

TEST(DisplaceCommand, AKeyColouredTextureOrNoFrontVertexOnlyRebuilds)
{
    struct Case {
        const char* name;
        uint32_t texel;
        uint8_t keyState, scope;
    };
    const Case cases[] = {
        {"white on white", 0xFFFFFFFF, State::KeyWhite, State::DisplaceWhole},
        {"black on black", 0x00000000, State::KeyBlack, State::DisplaceWhole},
        {"no front vertex", 0x00808080, State::KeyWhite, State::DisplacePositive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto displaced = MakeTestProgram();
        auto rebuilt = MakeTestProgram();
        for (Program* p : {&**displaced, &**rebuilt}) {
            SetTestMesh(*p, kTetraVertices, kTetraFaces);
            std::fill(std::begin(p->materials.Texture), std::end(p->materials.Texture), c.texel);
        }
        Program& p = **displaced;
        SetState(p, Row::SetTexColour, c.keyState);
        RunCommand(p, int(Row::SetTexColour));
        SetState(p, Row::DisplaceScope, c.scope);
        for (int i = 0; i < 4; ++i)
            p.mesh.ViewVertexNormals[i] = {0.f, 0.f, 0.5f};
        RunCommand(p, int(Row::DoDisplace));
        RebuildMesh((*rebuilt)->mesh, (*rebuilt)->panel.buttons, (*rebuilt)->workers, *(*rebuilt)->platform);
        EXPECT_EQ(std::memcmp(p.mesh.Vertices, (*rebuilt)->mesh.Vertices, 4 * sizeof(Float3)), 0);
    }
}
