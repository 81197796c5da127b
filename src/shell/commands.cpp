// The commands: buttons read, routines run on their records, messages
// shown, results installed.

#include "shell/commands.h"

#include "base/vec.h"
#include "io/export_formats.h"
#include "io/object_loading.h"
#include "io/raw_texture.h"
#include "io/writers.h"
#include "modelling/bezier.h"
#include "modelling/displace.h"
#include "modelling/merge_editor.h"
#include "modelling/mesh_edit.h"
#include "modelling/pipe.h"
#include "modelling/shapes.h"
#include "modelling/subdivide.h"
#include "platform/files.h"
#include "render/edit_markers.h"
#include "render/frame_records.h"
#include "shell/editor_panel.h"
#include "shell/program.h"

#include <utility>
#include <vector>

namespace {

uint8_t StateOf(const Program& p, Row r) { return ButtonState(p.panel.buttons, r); }

bool PipeEditing(const Program& p) { return StateOf(p, Row::LongPipe) == State::PipeEdit; }

PipeState* EditedPipe(Program& p) { return PipeEditing(p) ? &p.pipe : nullptr; }

// The read error, with the file and why beside it.
void ShowReadError(Program& p, const char* path, const LoadFailure& why)
{
    const std::string detail = LoadFailureText(path, why);
    ShowError(*p.platform, kObjectReadErrorText, MessageOwner::MainWindow, detail.c_str());
}

// The whole object file, or its message: "Memory fail." when the block for
// it cannot be had, else the read error.
bool ReadObject(Program& p, const char* path, bool threeDsOnly, std::vector<uint8_t>& image)
{
    LoadFailure why;
    switch (ReadObjectFile(path, threeDsOnly, image, &why)) {
    case ObjectRead::Done: return true;
    case ObjectRead::NoMemory: ShowError(*p.platform, kMemoryFailText, MessageOwner::None); return false;
    case ObjectRead::Refused: break;
    }
    ShowReadError(p, path, why);
    return false;
}

void ShowRawError(Program& p) { ShowError(*p.platform, kRawReadErrorText, MessageOwner::MainWindow); }

PipeCurve PipeCurveOf(const Program& p) { return PipeCurve{StateOf(p, Row::PipeCurveKind), p.input.PipeQuality}; }

PipeView PipeViewOf(Program& p)
{
    return PipeView{&p.view, {p.layout.ViewCentre[0], p.layout.ViewCentre[1]}, p.screen.PipePoints,
                    size_t(kPipePointsBytes) / sizeof(Float3)};
}

// Editor-panel coordinates of a client point.
int EditorX(const Program& p, int x) { return x - (p.layout.ScreenWidth - kEditorSize); }
int EditorY(const Program& p, int y) { return y - (p.layout.ScreenHeight - kEditorPanelBottomGap); }

} // namespace

bool ReplaceObject(Program& p, Mesh& staging, const Rederive& how)
{
    // Rebuilt before it is installed: without the rebuild's memory the new
    // object is dropped and the current one kept.
    if (!RebuildMeshAs(staging, p.panel.buttons, p.workers, how, *p.platform)) {
        ReleaseMesh(staging, *p.platform, false);
        return false;
    }
    InstallMesh(p.mesh, staging, *p.platform);
    return true;
}

StartupLoad LoadStartupObject(Program& p, const char* path)
{
    if (!path) {
        if (!OpenFileDialog(*p.platform, kObjectFilters, kObjectFilterCount, p.file.objectPath))
            return StartupLoad::Cancelled;
        path = p.file.objectPath;
    }
    RememberObjectPath(p.file, path);
    std::vector<uint8_t> image;
    if (!ReadObject(p, path, false, image))
        return StartupLoad::Failed;
    const ObjectImage object = ObjectImageOf(image, path);
    Mesh staging;
    LoadFailure why;
    switch (BuildObjectFromImage(object, staging, *p.platform, &why)) {
    case ObjectBuild::Rejected: ShowReadError(p, path, why); return StartupLoad::Failed;
    case ObjectBuild::NoMemory: return StartupLoad::Failed;
    case ObjectBuild::Done: break;
    }
    Float3 bounds[2];
    BoundsBeforeFit(staging, bounds);
    if (!ReplaceObject(p, staging))
        return StartupLoad::Failed;
    p.file.Kind = object.kind;
    p.file.foreign = object.foreign;
    RememberImagePath(p.file, path);
    p.file.FileImage = std::move(image);
    p.file.boundsBeforeFit[0] = bounds[0];
    p.file.boundsBeforeFit[1] = bounds[1];
    Invalidate(*p.platform);
    return StartupLoad::Loaded;
}

bool BuildObjectFromFileImage(Program& p)
{
    Mesh staging;
    const ObjectImage kept{p.file.FileImage, p.file.Kind, p.file.foreign, p.file.imagePath};
    LoadFailure why;
    switch (BuildObjectFromImage(kept, staging, *p.platform, &why)) {
    case ObjectBuild::Rejected: ShowReadError(p, p.file.imagePath, why); return false;
    case ObjectBuild::NoMemory: return false;
    case ObjectBuild::Done: break;
    }
    return ReplaceObject(p, staging);
}

bool MergeOrReplaceObject(Program& p, bool merge)
{
    if (!OpenFileDialog(*p.platform, kObjectFilters, kObjectFilterCount, p.file.objectPath))
        return false;
    return MergeOrReplaceFromPath(p, merge, p.file.objectPath);
}

bool MergeOrReplaceFromPath(Program& p, bool merge, const char* path)
{
    RememberObjectPath(p.file, path);
    std::vector<uint8_t> image;
    // Any object file is taken, as at start-up.
    if (!ReadObject(p, path, false, image))
        return false;
    Mesh staging;
    const ObjectImage object = ObjectImageOf(image, path);
    LoadFailure why;
    switch (BuildMergedObject(object, p.mesh, merge, staging, *p.platform, &why)) {
    case ObjectBuild::Rejected: ShowReadError(p, path, why); return false;
    case ObjectBuild::NoMemory: return false;
    case ObjectBuild::Done: break;
    }
    if (!ReplaceObject(p, staging))
        return false;
    p.file.Kind = object.kind;
    p.file.foreign = object.foreign;
    RememberImagePath(p.file, path);
    p.file.FileImage = std::move(image);
    Invalidate(*p.platform);
    return true;
}

void LoadRawTexture(Program& p)
{
    if (!OpenFileDialog(*p.platform, kRawFilters, kRawFilterCount, p.file.rawPath))
        return;
    LoadRawTextureFromPath(p, p.file.rawPath);
}

bool LoadRawTextureFromPath(Program& p, const char* path)
{
    if (!ReadRawTexture(p.file, path, p.materials.Texture)) {
        ShowRawError(p);
        return false;
    }
    Invalidate(*p.platform);
    return true;
}

void SaveObject(Program& p)
{
    if (!SaveObjectIn(p, nullptr))
        p.shell.saveFailed = true;
}

bool SaveObjectIn(Program& p, const char* folder) { return WriteObjectFiles(p.mesh, *p.platform, folder); }

bool SaveAsCommand(Program& p)
{
    return SaveFileDialog(*p.platform, p.file.savePath) && SaveAsPath(p, p.file.savePath, MessageOwner::MainWindow);
}

bool SaveAsPath(Program& p, const char* path, MessageOwner owner)
{
    return SaveObjectAs(path, SaveGeometryOf(p.mesh), *p.platform, owner);
}

void CreateCurrentObject(Program& p)
{
    const uint8_t state = StateOf(p, Row::CurrentObject);
    if (state != State::ObjectHeart && state != State::ObjectTetrahedron) {
        BuildObjectFromFileImage(p);
        return;
    }
    Mesh staging;
    if (BuildShape(staging, *p.platform, state))
        ReplaceObject(p, staging);
}

bool RefusePointObject(Program& p)
{
    if (!IsPointObject(p.mesh))
        return false;
    ShowError(*p.platform, kNeedsFacesText, MessageOwner::MainWindow);
    return true;
}

void DisplaceCommand(Program& p)
{
    // Points have no normals to move along.
    if (RefusePointObject(p))
        return;
    // The rebuild's memory first: without it nothing has moved yet.
    RebuildScratch scratch;
    if (!ReserveRebuildScratch(scratch, p.mesh.VertexCount, p.mesh.FaceCount, *p.platform))
        return;
    Displace(p.mesh, p.materials.Texture, p.input.DisplaceFactor, p.input.KeyColour,
             StateOf(p, Row::DisplaceScope) == State::DisplacePositive);
    RebuildMesh(p.mesh, p.panel.buttons, p.workers, scratch);
    ReleaseRebuildScratch(scratch, *p.platform);
}

void TriangulateCommand(Program& p)
{
    if (RefusePointObject(p))
        return;
    Mesh refined;
    if (BuildSubdivided(p.mesh, refined, p.workers, *p.platform))
        ReplaceObject(p, refined);
}

void BezierCommand(Program& p)
{
    const uint8_t state = StateOf(p, Row::BezierSurface);
    if (state == State::BezierOff) {
        CreateCurrentObject(p);
        return;
    }
    Mesh surface;
    Rederive how;
    if (BuildBezierSurface(p.bezier, state, StateOf(p, Row::ApproxTolerance),
                           StateOf(p, Row::NormalCare) == State::NormalCareOn, *p.platform, surface, how))
        ReplaceObject(p, surface, how);
}

void LongPipeCommand(Program& p)
{
    switch (StateOf(p, Row::LongPipe)) {
    case State::PipeEdit: FitToUnitCube(p.pipe.PipeControlPoints, size_t(PipeControlPointCount(p.pipe))); break;
    case State::PipeCalc: {
        Mesh tube;
        if (BuildPipeTube(p.pipe, PipeCurveOf(p), PipeViewOf(p), *p.platform, tube))
            ReplaceObject(p, tube);
        break;
    }
    default: CreateCurrentObject(p); break;
    }
}

void RunPipeEditFrame(Program& p)
{
    TakePipeEditCurve(p.pipe, PipeCurveOf(p), PipeViewOf(p), p.edit);
    const PipeEditPicture picture{p.screen.PipePoints, p.pipe.curvePointCount, p.pipe.PipeViewControlPoints,
                                  PipeControlPointCount(p.pipe)};
    DrawPipeEditor(picture, p.screen);
}

void DrawEditMarkers(Program& p) { DrawMeshMarkers(p.mesh, StateOf(p, Row::EditMesh), p.screen); }

void PickElement(Program& p, int16_t vx, int16_t vy)
{
    PickEditElement(p.edit, PickedId(p.screen, vx, vy), p.mesh, StateOf(p, Row::EditMesh), EditedPipe(p), vx, vy);
}

void CommitDrag(Program& p, int16_t vx, int16_t vy)
{
    if (!HasSelection(p.edit) || PickedId(p.screen, vx, vy) == 0)
        return;
    CommitDraggedElement(p.edit, p.mesh, EditedPipe(p), p.view, p.layout.ViewCentre, p.merge);
}

void EditorPanelPress(Program& p, int16_t x, int16_t y) { PressEditorHandle(p.merge, EditorX(p, x), EditorY(p, y)); }

void EditorPanelMove(Program& p, int16_t x, int16_t y)
{
    if (MoveEditorHandle(p.merge, int16_t(EditorX(p, x)), int16_t(EditorY(p, y))))
        PresentEditorPanel(p.merge, *p.platform, p.layout.ScreenWidth - kEditorSize,
                           p.layout.ScreenHeight - kEditorPanelBottomGap);
}

FrameEdit FrameEditOf(const Program& p)
{
    FrameEdit e;
    if (HasSelection(p.edit) && !PipeEditing(p)) {
        e.dragVertexCount = SelectedVertices(p.mesh, p.edit, e.dragVertices);
        e.dragOffset[0] = float(p.edit.dragCurrent[0] - p.edit.dragStart[0]);
        e.dragOffset[1] = float(p.edit.dragCurrent[1] - p.edit.dragStart[1]);
    }
    e.mergedScale = MergedScale(p.merge);
    const MergedShift d = MergedShiftOf(p.merge, p.layout.ViewCentre[0], p.layout.ViewCentre[1]);
    e.mergedShift[0] = d.x;
    e.mergedShift[1] = d.y;
    e.mergedShift[2] = d.z;
    return e;
}
