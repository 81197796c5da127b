// The window procedure and the command table.
#include "shell/dispatch.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "modelling/merge_editor.h"
#include "modelling/pipe.h"
#include "scene/cleanup.h"
#include "scene/rebuild.h"
#include "shell/commands.h"
#include "shell/program.h"

namespace {

constexpr float kZoomInFactor = 1.2f;
constexpr float kZoomOutFactor = 0.8f;
constexpr int32_t kDisplaceFactors[4] = {6800, 13000, 30000, 60000};
constexpr uint32_t kKeyColours[2] = {0x00FFFFFF, 0x00000000};
constexpr float kRedundantTolerances[7] = {0.00009f, 0.0009f, 0.009f, 0.02f, 0.03f, 0.04f, 0.1f};
constexpr int kPipeQualityStep = 4;

uint8_t StateOf(const Program& p, Row r) { return ButtonState(p.panel.buttons, r); }

bool PipeEditing(const Program& p) { return StateOf(p, Row::LongPipe) == State::PipeEdit; }

bool InPanelArea(const Program& p, int16_t x, int16_t y)
{
    return int16_t(x - p.layout.ScreenWidth) >= -kPanelWidth && y <= kPanelHeight;
}

int16_t PanelX(const Program& p, int16_t x) { return int16_t(x - p.layout.ScreenWidth + kPanelWidth); }

int16_t Clamp16(int v, int lo, int hi) { return int16_t(v < lo ? lo : (v > hi ? hi : v)); }

void PostQuit(Program& p, int code)
{
    p.shell.quitPosted = true;
    p.shell.exitCode = code;
}

void HandleKeyDown(Program& p, uint16_t code)
{
    PressPanelByKey(p.panel, *p.platform, p.layout.ScreenWidth, code);
    switch (code) {
    case VirtualKey::M: MergeOrReplaceObject(p, true); break;
    case VirtualKey::N: MergeOrReplaceObject(p, false); break;
    case VirtualKey::X: LoadRawTexture(p); break;
    case VirtualKey::Escape: PostQuit(p, 0); break;
    default: break;
    }
}

void HandleLeftDown(Program& p, int16_t x, int16_t y)
{
    if (StateOf(p, Row::NextMergeEdit) == State::On)
        EditorPanelPress(p, x, y);
    if (StateOf(p, Row::Rotary) == State::RotaryCustom && !PipeEditing(p)) {
        p.input.DragOrigin[0] = x;
        p.input.DragOrigin[1] = y;
    }
    const int W = p.layout.ViewWidth, H = p.layout.ViewHeight;
    if (1 <= x && x < W + 1 && kTitleStripHeight <= y && y < H + kTitleStripHeight) {
        const int16_t vx = int16_t(x - 1), vy = int16_t(y - kTitleStripHeight);
        bool grabbed = false;
        if (StateOf(p, Row::SetTexArea) == State::On) {
            const uint32_t id = p.screen.PickBuffer[vy * W + vx];
            if (id == kCorner2HandleId) {
                p.input.cornerGrab = CornerGrab::Corner2;
                grabbed = true;
            } else if (id == kCorner1HandleId) {
                p.input.cornerGrab = CornerGrab::Corner1;
                grabbed = true;
            }
        }
        if (grabbed)
            return;
        if (StateOf(p, Row::EditMesh) != State::EditOff || PipeEditing(p))
            PickElement(p, vx, vy);
    }
    if (InPanelArea(p, x, y))
        PressPanelByMouse(p.panel, *p.platform, p.layout.ScreenWidth, PanelX(p, x), y);
}

// Returns false when the message ends early (an editor-panel handle drag).
bool HandleMouseMove(Program& p, int16_t x, int16_t y)
{
    if (StateOf(p, Row::NextMergeEdit) == State::On && p.merge.selectedHandle != 0) {
        EditorPanelMove(p, x, y);
        return false;
    }
    if ((PipeEditing(p) || StateOf(p, Row::Rotary) == State::RotaryCustom) && p.input.DragOrigin[0] != 0) {
        p.input.DragTurn[0] = uint16_t(uint16_t(x - p.input.DragOrigin[0]) >> 2);
        p.input.DragTurn[1] = uint16_t(uint16_t(y - p.input.DragOrigin[1]) >> 2);
    }
    const int W = p.layout.ViewWidth, H = p.layout.ViewHeight;
    if (p.input.cornerGrab != CornerGrab::None) {
        const int corner = p.input.cornerGrab == CornerGrab::Corner1 ? 0 : 1;
        p.input.TexAreaCorners[corner][0] = float(Clamp16(x - 1, kHandleMargin, W - kHandleMargin));
        p.input.TexAreaCorners[corner][1] = float(Clamp16(y - kTitleStripHeight, kHandleMargin, H - kHandleMargin));
    }
    if (p.input.rightDragging) {
        const int dx = p.input.rightDragLast[0] - x, dy = p.input.rightDragLast[1] - y;
        p.input.rightDragLast[0] = x;
        p.input.rightDragLast[1] = y;
        ScrollTexture(p.materials.Texture, dx, dy);
    }
    if (HasSelection(p.edit)) {
        p.edit.dragCurrent[0] = Clamp16(x, kHandleMargin, W - kHandleMargin);
        p.edit.dragCurrent[1] = Clamp16(y - kTitleStripHeight, kHandleMargin, H - kHandleMargin);
    }
    return true;
}

void HandleLeftUp(Program& p, int16_t x, int16_t y)
{
    p.merge.selectedHandle = 0;
    if (!PipeEditing(p))
        p.input.DragOrigin[0] = 0;
    p.input.cornerGrab = CornerGrab::None;
    if (HasSelection(p.edit)) {
        CommitDrag(p, x, int16_t(y - kTitleStripHeight));
        ComputeTexCoords(p.mesh, StateOf(p, Row::TexMapping));
        p.edit = EditSelection{};
    }
    if (InPanelArea(p, x, y))
        ReleasePanelByMouse(p.panel, *p.platform, p.layout.ScreenWidth, PanelX(p, x), y);
    else
        RedrawPanel(p.panel, *p.platform, p.layout.ScreenWidth);
}

} // namespace

void RunCommand(Program& p, int id)
{
    Platform& platform = *p.platform;
    const uint8_t state = (id >= 1 && id <= kButtonRowCount) ? StateOf(p, Row(id)) : 0;
    switch (Row(id)) {
    case Row::ZoomIn: p.view.ZoomScale *= kZoomInFactor; break;
    case Row::ZoomOut: p.view.ZoomScale *= kZoomOutFactor; break;
    case Row::TexMapping: ComputeTexCoords(p.mesh, state); break;
    case Row::RandomLight:
        RandomLights(p.lights, p.materials.RandomState);
        NormaliseLightTable(p.lights);
        BuildLightMap(p.lights);
        BuildEnvMap(p.lights);
        break;
    case Row::DrawModel:
        Present(platform, BitmapView{p.screen.TitleStrip, p.layout.ViewWidth, kTitleStripHeight, p.layout.ViewWidth},
                0, 0);
        break;
    case Row::Bumps: BuildBumpMap(p.materials, state); break;
    case Row::Texture:
        FillTextureByState(p.materials, state);
        BuildBumpMap(p.materials, StateOf(p, Row::Bumps));
        break;
    case Row::SaveObject: SaveObject(p); break;
    case Row::DoDisplace: DisplaceCommand(p); break;
    case Row::DoTriangulate: TriangulateCommand(p); break;
    case Row::CurrentObject: CreateCurrentObject(p); break;
    case Row::RandomShading:
        RandomShading(p.lights, p.materials.RandomState, ReadTimeStamp(platform));
        break;
    case Row::SetTexColour: p.input.KeyColour = kKeyColours[state]; break;
    case Row::DisplaceFactor: p.input.DisplaceFactor = kDisplaceFactors[state]; break;
    case Row::BezierSurface: BezierCommand(p); break;
    case Row::RemoveUnused: {
        // The rebuild's memory before the clean-up, which only shrinks the
        // counts: either both happen or neither.
        RebuildScratch scratch;
        if (!ReserveRebuildScratch(scratch, p.mesh.VertexCount, p.mesh.FaceCount, platform))
            break;
        bool failed = false;
        RemoveOrphanVertices(p.mesh, platform, &failed);
        if (!failed)
            RebuildMesh(p.mesh, p.panel.buttons, p.workers, scratch);
        ReleaseRebuildScratch(scratch, platform);
        break;
    }
    case Row::LongPipe:
        // A pick made in one mode must not be committed in the other: a pipe
        // control point's id would otherwise land on the mesh vertex with
        // the same number.
        p.edit = EditSelection{};
        LongPipeCommand(p);
        break;
    case Row::PipeSegments:
        p.pipe.PipeSegments = kPipeSegmentCounts[state];
        MakePipeCircle(p.pipe);
        break;
    case Row::PipeQuality: p.input.PipeQuality = kPipeQualityStep * (state + 1); break;
    case Row::NextMergeEdit:
        RedrawEditorPanel(p.merge);
        PresentEditorPanel(p.merge, platform, p.layout.ScreenWidth - kEditorSize,
                           p.layout.ScreenHeight - kEditorPanelBottomGap);
        break;
    case Row::RemoveRedundant: {
        RebuildScratch scratch;
        if (!ReserveRebuildScratch(scratch, p.mesh.VertexCount, p.mesh.FaceCount, platform))
            break;
        if (RemoveRedundantVertices(p.mesh, kRedundantTolerances[StateOf(p, Row::ApproxTolerance)],
                                    StateOf(p, Row::NormalCare) == State::NormalCareOn, platform))
            RecomputeDerived(p.mesh, p.panel.buttons, p.workers, kCleanupSplitThreshold, kCleanupSplitThreshold,
                             scratch);
        ReleaseRebuildScratch(scratch, platform);
        break;
    }
    default: break;     // the rows whose states other parts read
    }
}

void HandleMessage(Program& p, const Message& m)
{
    switch (m.kind) {
    case MessageKind::KeyDown: HandleKeyDown(p, m.key); break;
    case MessageKind::LeftButtonDown: HandleLeftDown(p, m.x, m.y); break;
    case MessageKind::MouseMove:
        if (!HandleMouseMove(p, m.x, m.y)) {
            p.panel.PendingCommand = 0;
            return;
        }
        break;
    case MessageKind::LeftButtonUp: HandleLeftUp(p, m.x, m.y); break;
    case MessageKind::RightButtonDown:
        if (PipeEditing(p)) {
            p.input.DragOrigin[0] = m.x;
            p.input.DragOrigin[1] = m.y;
        }
        p.input.rightDragging = true;
        p.input.rightDragLast[0] = m.x;
        p.input.rightDragLast[1] = m.y;
        break;
    case MessageKind::RightButtonUp:
        p.input.rightDragging = false;
        if (PipeEditing(p))
            p.input.DragOrigin[0] = 0;
        break;
    case MessageKind::Destroy: PostQuit(p, 0); break;
    }
    if (p.panel.PendingCommand != 0) {
        const int id = p.panel.PendingCommand;
        RunCommand(p, id);
        p.panel.PendingCommand = 0;
    }
}
