// The window procedure and the command table.
#include "shell/dispatch.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "modelling/merge_editor.h"
#include "modelling/pipe.h"
#include "scene/cleanup.h"
#include "scene/rebuild.h"
#include "shell/commands.h"
#include "shell/editor_panel.h"
#include "shell/help_text.h"
#include "shell/history.h"
#include "shell/program.h"
#include "shell/screenshot.h"
#include "shell/title.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>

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

constexpr char kSavedAsc[] = "object.asc";
constexpr char kSaved3ds[] = "object.3ds";

// Which file a path names now: device and inode, or none.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

bool InView(const Program& p, int16_t x, int16_t y)
{
    return 1 <= x && x < p.layout.ViewWidth + 1 && kTitleStripHeight <= y && y < p.layout.ViewHeight + kTitleStripHeight;
}

bool IsLetterKey(uint16_t code) { return code >= VirtualKey::A && code <= VirtualKey::Z; }

// Names follow a file that was taken: a merge adds its name to the object's.
// (Names are only words in the title: without the memory for them the old
// ones stay.)
void NameAfterRead(Program& p, bool merge, const char* path)
{
    try {
        const std::string name = BaseName(path);
        p.names.object = merge && !p.names.object.empty() ? p.names.object + " + " + name : name;
        p.names.image = name;
    } catch (const std::bad_alloc&) {
    }
}

// Keys M and N: the dialog, then the file, as one step.
void MergeOrReplaceFromDialog(Program& p, bool merge)
{
    if (!BeginObjectChange(p, true))
        return;
    if (MergeOrReplaceObject(p, merge))
        NameAfterRead(p, merge, p.file.objectPath);
    EndObjectChange(p);
}

// What a restored object still needs from the window: a selection picked on
// the object before refers to its numbering, and the editor panel shows
// the handles as they now are.
void AfterRestore(Program& p)
{
    p.edit = EditSelection{};
    if (StateOf(p, Row::NextMergeEdit) == State::On) {
        RedrawEditorPanel(p.merge);
        PresentEditorPanel(p.merge, *p.platform, p.layout.ScreenWidth - kEditorSize,
                           p.layout.ScreenHeight - kEditorPanelBottomGap);
    }
}

// With Ctrl held, letters are the program's own shortcuts, never buttons.
void HandleControlLetter(Program& p, uint16_t code, bool shift)
{
    bool restored = false;
    switch (code) {
    case VirtualKey::Z: restored = shift ? RedoObjectChange(p) : UndoObjectChange(p); break;
    case VirtualKey::Y: restored = RedoObjectChange(p); break;
    case VirtualKey::P: SaveScreenshot(p); break;
    case VirtualKey::S:
        if (SaveAsCommand(p))
            ShowTitleNotice(p, std::string("wrote ") + p.file.savePath);
        break;
    default: break;
    }
    if (restored)
        AfterRestore(p);
}

void HandleKeyDown(Program& p, uint16_t code, uint8_t modifiers)
{
    if ((modifiers & KeyModifier::Control) && IsLetterKey(code)) {
        HandleControlLetter(p, code, (modifiers & KeyModifier::Shift) != 0);
        return;
    }
    PressPanelByKey(p.panel, *p.platform, p.layout.ScreenWidth, code);
    switch (code) {
    case VirtualKey::M: MergeOrReplaceFromDialog(p, true); break;
    case VirtualKey::N: MergeOrReplaceFromDialog(p, false); break;
    case VirtualKey::X: LoadRawTexture(p); break;
    case VirtualKey::Escape: PostQuit(p, 0); break;
    case VirtualKey::F10: ShowText(*p.platform, kHelpCaption, ButtonHelpText().c_str()); break;
    case VirtualKey::Print: SaveScreenshot(p); break;
    default: break;
    }
}

// Each notch over the view presses "zoom in" (away from the user) or
// "zoom out" once, as its key does.
void HandleWheel(Program& p, int16_t x, int16_t y, int notches)
{
    if (!InView(p, x, y))
        return;
    ButtonRow& row = RowOf(p.panel.buttons, notches > 0 ? Row::ZoomIn : Row::ZoomOut);
    for (int n = std::abs(notches); n > 0; --n) {
        AdvanceButton(p.panel, row);
        RunCommand(p, row.id);
        p.panel.PendingCommand = 0;
    }
    // Once for all the notches: the zoom rows show no state of their own.
    RedrawPanel(p.panel, *p.platform, p.layout.ScreenWidth);
}

void HandleLeftDown(Program& p, int16_t x, int16_t y)
{
    if (StateOf(p, Row::NextMergeEdit) == State::On) {
        EditorPanelPress(p, x, y);
        // A handle drag is one step, from the press to the release.
        p.history.handleDrag = p.merge.selectedHandle != 0;
        if (p.history.handleDrag)
            std::memcpy(p.history.handlesBefore, p.merge.MergeHandles, sizeof p.history.handlesBefore);
    }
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

// The object before a handle drag: as it is now, with the handles as they were.
void KeepHandleDrag(Program& p)
{
    History& h = p.history;
    if (!h.handleDrag)
        return;
    h.handleDrag = false;
    if (std::memcmp(h.handlesBefore, p.merge.MergeHandles, sizeof h.handlesBefore) == 0)
        return;
    ObjectSnapshot before;
    if (!TakeSnapshot(p, false, before)) {
        ClearHistory(h);
        return;
    }
    std::memcpy(before.MergeHandles, h.handlesBefore, sizeof before.MergeHandles);
    KeepObjectStep(p, std::move(before));
}

void HandleLeftUp(Program& p, int16_t x, int16_t y)
{
    KeepHandleDrag(p);
    p.merge.selectedHandle = 0;
    if (!PipeEditing(p))
        p.input.DragOrigin[0] = 0;
    p.input.cornerGrab = CornerGrab::None;
    if (HasSelection(p.edit)) {
        if (BeginObjectChange(p)) {
            CommitDrag(p, x, int16_t(y - kTitleStripHeight));
            ComputeTexCoords(p.mesh, StateOf(p, Row::TexMapping));
            EndObjectChange(p);
        }
        p.edit = EditSelection{};
    }
    if (InPanelArea(p, x, y))
        ReleasePanelByMouse(p.panel, *p.platform, p.layout.ScreenWidth, PanelX(p, x), y);
    else
        RedrawPanel(p.panel, *p.platform, p.layout.ScreenWidth);
}

} // namespace

namespace {

// The commands that may change the object, each kept as one undo step.
bool ChangesObject(Row row)
{
    switch (row) {
    case Row::DoDisplace:
    case Row::DoTriangulate:
    case Row::CurrentObject:
    case Row::BezierSurface:
    case Row::RemoveUnused:
    case Row::LongPipe:
    case Row::RemoveRedundant: return true;
    default: return false;
    }
}

const char* BuiltInName(uint8_t objectState)
{
    switch (objectState) {
    case State::ObjectHeart: return "heart";
    case State::ObjectTetrahedron: return "tetrahedron";
    default: return nullptr;      // the file's
    }
}

// The name of the object a command made, or nullptr when it keeps the name.
const char* NameMadeBy(const Program& p, Row row)
{
    const uint8_t curObject = StateOf(p, Row::CurrentObject);
    const char* fromCurObject = BuiltInName(curObject) ? BuiltInName(curObject) : p.names.image.c_str();
    switch (row) {
    case Row::CurrentObject: return fromCurObject;
    case Row::BezierSurface:
        switch (StateOf(p, Row::BezierSurface)) {
        case State::BezierTeapot: return "teapot";
        case State::BezierCup: return "cup";
        case State::BezierSpoon: return "spoon";
        default: return fromCurObject;
        }
    case Row::LongPipe:
        switch (StateOf(p, Row::LongPipe)) {
        case State::PipeCalc: return "long pipe";
        case State::PipeOff: return fromCurObject;
        default: return nullptr;
        }
    default: return nullptr;
    }
}

void RunObjectCommand(Program& p, Row row);

} // namespace

void RunCommand(Program& p, int id)
{
    if (id >= 1 && id <= kButtonRowCount && ChangesObject(Row(id))) {
        if (!BeginObjectChange(p))
            return;
        RunObjectCommand(p, Row(id));
        // Only an object actually made takes the new name.
        const char* name = NameMadeBy(p, Row(id));
        if (name && ObjectDiffers(p, p.history.pending)) {
            try {
                p.names.object = name;
            } catch (const std::bad_alloc&) {
            }
        }
        EndObjectChange(p);
        return;
    }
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
    case Row::SaveObject: {
        // Every save writes a new file and renames it over the old one, so a
        // file whose identity changed is one this save wrote.
        const FileIdentity asc = IdentityOf(kSavedAsc), threeDs = IdentityOf(kSaved3ds);
        SaveObject(p);
        const bool wroteAsc = IdentityOf(kSavedAsc) != asc, wrote3ds = IdentityOf(kSaved3ds) != threeDs;
        if (wroteAsc || wrote3ds)
            ShowTitleNotice(p, wroteAsc && wrote3ds ? "wrote object.asc and object.3ds"
                                                    : (wroteAsc ? "wrote object.asc" : "wrote object.3ds"));
        break;
    }
    case Row::RandomShading:
        RandomShading(p.lights, p.materials.RandomState, ReadTimeStamp(platform));
        break;
    case Row::SetTexColour: p.input.KeyColour = kKeyColours[state]; break;
    case Row::DisplaceFactor: p.input.DisplaceFactor = kDisplaceFactors[state]; break;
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
    default: break;     // the rows whose states other parts read
    }
}

namespace {

void RunObjectCommand(Program& p, Row row)
{
    Platform& platform = *p.platform;
    switch (row) {
    case Row::DoDisplace: DisplaceCommand(p); break;
    case Row::DoTriangulate: TriangulateCommand(p); break;
    case Row::CurrentObject: CreateCurrentObject(p); break;
    case Row::BezierSurface: BezierCommand(p); break;
    case Row::RemoveUnused: {
        // Every point of a point object is unused by faces: they stay.
        if (RefusePointObject(p))
            break;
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
    default: break;
    }
}

} // namespace

void DropObjectFile(Program& p, const char* path)
{
    if (!BeginObjectChange(p, true))
        return;
    if (MergeOrReplaceFromPath(p, false, path))
        NameAfterRead(p, false, path);
    EndObjectChange(p);
}

void HandleMessage(Program& p, const Message& m)
{
    switch (m.kind) {
    case MessageKind::KeyDown: HandleKeyDown(p, m.key, m.modifiers); break;
    case MessageKind::MouseWheel: HandleWheel(p, m.x, m.y, int16_t(m.key)); break;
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
