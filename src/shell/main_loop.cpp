// One turn of the main loop.
#include "shell/main_loop.h"

#include "render/frame.h"
#include "shell/commands.h"
#include "shell/program.h"

#include <cstring>

// clang-format off
const char kModelNames[kModelCount][kModelNameLength + 1] = {
    "Shadow + spot light                 ",
    "Flat Shading                        ",
    "Gouraud Shading                     ",
    "Spherical Environment Mapping       ",
    "Bump Mapping                        ",
    "Texture Maping                      ",
    "Gouraud Shading and Texture Mapping ",
    "Double Texture Mapping              ",
    "Bump and Texture Mapping Pararell   ",
    "Gouraud Shaded Line                 ",
    "Flat Shading with Float zBuffer     ",
    "Textured Line - Env. Mapping        ",
    "Textured Line                       ",
    "Simple line without z coord. interp.",
    "Nodes of object                     ",
    "Real Phongs Shading                 ",
    "Tex. with bilinear filtering + Phong",
    "Glass like rendering                ",
    "Glass + texture mapping rendering   ",
    "Weighted transparency               ",
    "Depth peeling transparency          ",
    "File colours                        ",
};
// clang-format on

namespace {
// Wraps a turn into 0..255, so 250 + 10 becomes 4.
constexpr uint32_t kTurnMask = 255;
constexpr int kNameX = 10, kNameY = 10;
} // namespace

FrameRecords FrameRecordsOf(Program& p)
{
    return FrameRecords{&p.mesh,
                        &p.view,
                        &p.panel.buttons,
                        &p.lights,
                        &p.materials,
                        &p.screen,
                        &p.workers,
                        &p.layerPool,
                        &p.faceBins,
                        p.platform,
                        &p.renderConfig,
                        &p.bezier.current,
                        p.input.TexAreaCorners,
                        {p.layout.ViewCentre[0], p.layout.ViewCentre[1]},
                        FrameEditOf(p),
                        p.view.haveCamera ? &p.view.camera : nullptr,
                        {p.view.cameraOrigin[0], p.view.cameraOrigin[1]},
                        &p.fileColours};
}

void RenderFrame(Program& p) { DrawFrame(FrameRecordsOf(p)); }

void RunTurn(Program& p)
{
    const CommandScope command(*p.platform);
    const ButtonTable& b = p.panel.buttons;
    const bool pipeEditing = ButtonState(b, Row::LongPipe) == State::PipeEdit;
    const bool meshEditing = ButtonState(b, Row::EditMesh) != State::EditOff;
    if (pipeEditing)
        RunPipeEditFrame(p);
    else
        RenderFrame(p);
    if (meshEditing && !pipeEditing) {
        std::memset(p.screen.PickBuffer, 0, size_t(p.screen.W) * size_t(p.screen.H) * sizeof(uint32_t));
        DrawEditMarkers(p);
    }
    AdvanceRotation(p);
}

// Sets the angles for the next frame, either directly from the drag or by adding a step to the one
// axis chosen.
void AdvanceRotation(Program& p)
{
    const ButtonTable& b = p.panel.buttons;
    const bool pipeEditing = ButtonState(b, Row::LongPipe) == State::PipeEdit;
    const bool meshEditing = ButtonState(b, Row::EditMesh) != State::EditOff;
    if (pipeEditing || ButtonState(b, Row::Rotary) == State::RotaryCustom) {
        // The drag replaces the angle instead of adding to it, and TurnZ keeps its value. DragTurn
        // is unsigned, so a drag of -8 pixels gives 65534, which the mask turns into 254.
        p.view.TurnY = p.input.DragTurn[1] & kTurnMask;
        p.view.TurnX = p.input.DragTurn[0] & kTurnMask;
        return;
    }
    // The button's state number is itself the step added each turn. Mesh editing forces it to 0,
    // which holds the object still while it is edited.
    const uint32_t step = meshEditing ? 0 : ButtonState(b, Row::RunStop);
    switch (ButtonState(b, Row::Rotary)) {
    case State::RotaryY: p.view.TurnY = (p.view.TurnY + step) & kTurnMask; break;
    case State::RotaryX: p.view.TurnX = (p.view.TurnX + step) & kTurnMask; break;
    case State::RotaryZ: p.view.TurnZ = (p.view.TurnZ + step) & kTurnMask; break;
    default: break;
    }
}

void PresentTurn(Program& p)
{
    Platform& platform = *p.platform;
    Present(platform, BitmapView{p.screen.FrameBuffer, p.screen.W, p.screen.H, p.screen.W}, 0, kTitleStripHeight);
    PresentPanel(p.panel, platform, p.layout.ScreenWidth);
    DrawText(platform, kNameX, kNameY, kModelNames[FrameModel(p.view, DrawModel(p.panel.buttons))], kModelNameLength);
}

// Either mesh editing or full speed is enough to drop the main loop's pause.
bool TurnSleeps(const Program& p)
{
    return ButtonState(p.panel.buttons, Row::EditMesh) == State::EditOff
           && ButtonState(p.panel.buttons, Row::Speed) != State::SpeedFull;
}
