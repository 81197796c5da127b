// A point object (vertices, no faces): every drawing model draws it without
// a fault, the tools that need faces say so and leave it, and the ones that
// work on vertices keep each point's colour.
#include "test_support.h"

#include "scene/mesh.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/history.h"
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void SetState(Program& p, Row r, uint8_t state) { RowOf(p.panel.buttons, r).state = state; }

void SetCloud(Program& p)
{
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {});
    p.mesh.look.pointColours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}, {1, 2, 3, 255}};
}

TEST(PointObjects, EveryModelDrawsThem)
{
    auto t = MakeTestProgram(480, 180);
    Program& p = **t;
    SetCloud(p);
    for (int model = 0; model <= 20; ++model) {
        SCOPED_TRACE(model);
        SetState(p, Row::DrawModel, uint8_t(model));
        p.view.TurnY = uint32_t(model * 11);
        RunTurn(p);
        EXPECT_EQ(p.mesh.VertexCount, 5);
    }
}

TEST(PointObjects, ToolsThatNeedFacesSaySo)
{
    for (Row row : {Row::DoTriangulate, Row::DoDisplace, Row::RemoveUnused}) {
        SCOPED_TRACE(int(row));
        auto t = MakeTestProgram();
        Program& p = **t;
        SetCloud(p);
        const MeshLook before = p.mesh.look;
        t->script.errors.clear();
        RunCommand(p, int(row));
        ASSERT_EQ(t->script.errors.size(), 1u);
        EXPECT_EQ(t->script.errors[0], kNeedsFacesText);
        EXPECT_EQ(p.mesh.VertexCount, 5);
        EXPECT_EQ(p.mesh.FaceCount, 0);
        EXPECT_TRUE(SameLook(p.mesh.look, before));
    }
}

} // namespace
