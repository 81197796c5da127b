// The clears cover only what the last frame may have drawn: every buffer a
// frame leaves must be the one the whole clear gives, through zooms that
// shrink the object, model changes (depth kinds, list depths, PhongDepth),
// motion blur, overlays and edit markers, with the frame's own clears and
// with the drawing regions' clears.
#include "ring_geometry.h"
#include "test_support.h"

#include "base/button_table.h"
#include "render/edit_markers.h"
#include "render/model_traits.h"
#include "render/screen_buffers.h"
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void SetState(Program& p, Row row, uint8_t state) { RowOf(p.panel.buttons, row).state = state; }

// What a frame leaves for later frames and pictures to read.
struct Buffers {
    std::vector<uint32_t> frame, depth, phong;
    bool operator==(const Buffers&) const = default;
};

Buffers Snapshot(const Program& p)
{
    const ScreenBuffers& s = p.screen;
    const size_t n = size_t(s.W) * size_t(s.H);
    return Buffers{{s.FrameBuffer, s.FrameBuffer + n}, {s.ZBuffer, s.ZBuffer + 4 * n}, {s.PhongDepth, s.PhongDepth + n}};
}

// One frame's settings: the zoom as a factor of the fitted one.
struct Step {
    float zoom;
    uint32_t turn;
    bool blur = false;
    bool normals = false;
    bool markers = false;   // the mesh editor's vertex markers after the frame
};

// Large, shrunk well inside the last frame's area, turned, grown again,
// smeared, shown with normals, then with markers.
const Step kSteps[] = {
    {1.2f, 10}, {0.35f, 10}, {0.35f, 60}, {1.5f, 90}, {1.0f, 20, true}, {0.5f, 30},
    {0.4f, 40, false, true}, {0.4f, 50}, {1.0f, 70, false, false, true}, {0.6f, 80},
};

TEST(FrameClears, PartialClearsLeaveTheBuffersOfTheWholeClear)
{
    for (int threads : {0, 3}) {
        // `whole` forgets before every frame what the last one drew, so it
        // clears every buffer whole.
        auto whole = MakeTestProgram(640, 300, 0, threads);
        auto kept = MakeTestProgram(640, 300, 0, threads);
        for (auto* t : {whole.get(), kept.get()}) {
            const Ring ring = MakeRing(24, 10, 0.3);
            SetTestMesh(**t, ring.vertices, ring.faces);
        }
        const float fitted = (*whole)->view.ZoomScale;
        bool drewOutsideOnce = false;
        for (int model = 0; model < kDrawModelCount; ++model) {
            for (size_t k = 0; k < std::size(kSteps); ++k) {
                const Step& step = kSteps[k];
                SCOPED_TRACE(testing::Message() << "threads " << threads << " model " << model << " step " << k);
                for (auto* t : {whole.get(), kept.get()}) {
                    Program& p = **t;
                    SetState(p, Row::DrawModel, uint8_t(model));
                    SetState(p, Row::MotionBlur, step.blur ? State::On : State::Off);
                    SetState(p, Row::DrawNormals, step.normals ? State::NormalsVertex : State::NormalsOff);
                    p.view.ZoomScale = fitted * step.zoom;
                    p.view.TurnY = step.turn;
                    p.view.TurnX = 3 * step.turn + 7;
                }
                ForgetDrawnArea((*whole)->screen);
                RenderFrame(**whole);
                RenderFrame(**kept);
                if (step.markers) {
                    DrawMeshMarkers((*whole)->mesh, State::EditVertex, (*whole)->screen);
                    DrawMeshMarkers((*kept)->mesh, State::EditVertex, (*kept)->screen);
                }
                ASSERT_TRUE(Snapshot(**whole) == Snapshot(**kept));
                const ClipRect a = (*kept)->screen.drawn.area;
                drewOutsideOnce = drewOutsideOnce || a.xend - a.xstart < (*kept)->screen.W / 2;
            }
        }
        // Else the comparison showed nothing: every frame cleared whole.
        EXPECT_TRUE(drewOutsideOnce);
    }
}

} // namespace
