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
#include "materials/lights.h"
#include "materials/textures.h"
#include "render/frame_records.h"
#include "scene/cleanup.h"
#include "shell/editor_panel.h"
#include "shell/history.h"
#include "shell/program.h"
#include "shell/title.h"

#include <sys/stat.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Carries out the panel's commands on the one Program record that every routine here receives.
// Commands that make a new object build it in a separate Mesh and pass it to ReplaceObject, which
// derives its data and installs it, so a failure on the way keeps the current object. File
// commands read the bytes, build, replace, and only then update the file record. DisplaceCommand
// instead edits the current mesh in place, after reserving its scratch. The pointer handlers work
// on the selection and the merge editor, whose state FrameEditOf gathers for the frame.
uint8_t StateOf(const Program& p, Row r) { return ButtonState(p.panel.buttons, r); }

bool PipeEditing(const Program& p) { return StateOf(p, Row::LongPipe) == State::PipeEdit; }

// Null outside pipe editing, which is how the picking and commit routines are told that no pipe is
// being edited.
PipeState* EditedPipe(Program& p) { return PipeEditing(p) ? &p.pipe : nullptr; }

// The read error, with the file and why beside it.
void ShowReadError(Program& p, const char* path, const LoadFailure& why)
{
    std::string detail;
    try {
        detail = LoadFailureText(path, why);
    } catch (const std::bad_alloc&) {
        // The read error stays whole without what happened.
    }
    ShowError(*p.platform, kObjectReadErrorText, MessageOwner::MainWindow, detail.empty() ? nullptr : detail.c_str());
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
    // The last value is how many whole Float3 fit in the pipe point buffer. The record borrows the
    // view and the buffer from p, so it must not outlive them.
    return PipeView{&p.view, {p.layout.ViewCentre[0], p.layout.ViewCentre[1]}, p.screen.PipePoints,
                    size_t(kPipePointsBytes) / sizeof(Float3)};
}

// Editor-panel coordinates of a client point.
int EditorX(const Program& p, int x) { return x - (p.layout.ScreenWidth - kEditorSize); }
// A point left of or above the panel gives negative coordinates; nothing is clamped here.
int EditorY(const Program& p, int y) { return y - (p.layout.ScreenHeight - kEditorPanelBottomGap); }

} // namespace

bool ReplaceObject(Program& p, Mesh& staging, const Rederive& how)
{
    // Rebuilt before it is installed: without the rebuild's memory the new
    // object is dropped and the current one kept.
    if (!RebuildMeshAs(staging, p.panel.buttons, p.workers, how, *p.platform)) {
        ReleaseMesh(staging, *p.platform, MeshArrays::All);
        return false;
    }
    InstallMesh(p.mesh, staging, *p.platform);
    return true;
}

StartupLoad LoadStartupObject(Program& p, const char* path)
{
    if (!path) {
        if (!OpenFileDialog(*p.platform, kObjectFilters, kObjectFilterCount, p.file.objectFilter, p.file.objectPath))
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

bool MergeOrReplaceObject(Program& p, TakeAs take)
{
    if (!OpenFileDialog(*p.platform, kObjectFilters, kObjectFilterCount, p.file.objectFilter, p.file.objectPath))
        return false;
    return MergeOrReplaceFromPath(p, take, p.file.objectPath);
}

bool MergeOrReplaceFromPath(Program& p, TakeAs take, const char* path)
{
    const bool merge = take == TakeAs::Merge;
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
    if (!OpenFileDialog(*p.platform, kRawFilters, kRawFilterCount, p.file.rawFilter, p.file.rawPath))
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
    // There is no caller to report to, so the failure is left as a flag in the shell state; a
    // successful save does not clear it here.
    if (!SaveObjectIn(p, nullptr))
        p.shell.saveFailed = true;
}

bool SaveObjectIn(Program& p, const char* folder) { return WriteObjectFiles(p.mesh, *p.platform, folder); }

bool SaveAsCommand(Program& p)
{
    // The dialog comes first and stops the chain when it returns false, so a cancelled dialog and
    // a failed write give the caller the same result.
    return SaveFileDialog(*p.platform, p.file.savePath) && SaveAsPath(p, p.file.savePath, MessageOwner::MainWindow);
}

bool SaveAsPath(Program& p, const char* path, MessageOwner owner, SaveUnits units)
{
    return SaveObjectAs(path, SaveGeometryOf(p.mesh, units), *p.platform, owner);
}

void CreateCurrentObject(Program& p)
{
    const uint8_t state = StateOf(p, Row::CurrentObject);
    // Only the heart and the tetrahedron are generated; every other state is rebuilt from the kept
    // file image.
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
    if (!BuildSubdivided(p.mesh, refined, p.workers, *p.platform))
        return;
    refined.fileFromView = p.mesh.fileFromView;     // the same object, finer
    ReplaceObject(p, refined);
}

void BezierCommand(Program& p)
{
    const uint8_t state = StateOf(p, Row::BezierSurface);
    // Switching the surface off brings back the object chosen on the panel.
    if (state == State::BezierOff) {
        CreateCurrentObject(p);
        return;
    }
    Mesh surface;
    // Starts as a full rebuild with fitting; it goes through BuildBezierSurface, and ReplaceObject
    // then follows whatever it holds.
    Rederive how;
    if (BuildBezierSurface(p.bezier, state, StateOf(p, Row::ApproxTolerance),
                           StateOf(p, Row::NormalCare) == State::NormalCareOn, *p.platform, surface, how))
        ReplaceObject(p, surface, how);
}

void LongPipeCommand(Program& p)
{
    switch (StateOf(p, Row::LongPipe)) {
    // Editing starts by fitting the control points themselves, in place; the current object is not
    // replaced until the tube is calculated.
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
    // The panel is presented only when the move reports a change, which spares a redraw for every
    // other pointer movement.
    if (MoveEditorHandle(p.merge, int16_t(EditorX(p, x)), int16_t(EditorY(p, y))))
        PresentEditorPanel(p.merge, *p.platform, p.layout.ScreenWidth - kEditorSize,
                           p.layout.ScreenHeight - kEditorPanelBottomGap);
}

FrameEdit FrameEditOf(const Program& p)
{
    FrameEdit e;
    // While the pipe is edited the selection must not be looked up in the mesh, so the drag fields
    // keep their defaults.
    if (HasSelection(p.edit) && !PipeEditing(p)) {
        e.dragVertexCount = SelectedVertices(p.mesh, p.edit, e.dragVertices);
        // The offset is measured from where the drag began, not from the last move: start (100,
        // 80) and current (112, 75) give (12, -5).
        e.dragOffset[0] = float(p.edit.dragCurrent[0] - p.edit.dragStart[0]);
        e.dragOffset[1] = float(p.edit.dragCurrent[1] - p.edit.dragStart[1]);
    }
    // The merge editor's scale and shift are filled in whether or not anything is selected.
    e.mergedScale = MergedScale(p.merge);
    const MergedShift d = MergedShiftOf(p.merge, p.layout.ViewCentre[0], p.layout.ViewCentre[1]);
    e.mergedShift[0] = d.x;
    e.mergedShift[1] = d.y;
    e.mergedShift[2] = d.z;
    return e;
}

// ---- the command table: what the buttons, the keys M and N and a dropped file run ----

namespace {

constexpr float kZoomInFactor = 1.2f;
constexpr float kZoomOutFactor = 0.8f;
constexpr int32_t kDisplaceFactors[4] = {6800, 13000, 30000, 60000};
constexpr uint32_t kKeyColours[2] = {0x00FFFFFF, 0x00000000};
constexpr float kRedundantTolerances[7] = {0.00009f, 0.0009f, 0.009f, 0.02f, 0.03f, 0.04f, 0.1f};
constexpr int kPipeQualityStep = 4;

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

// Names follow a file that was taken: a merge adds its name to the object's.
void NameAfterRead(Program& p, TakeAs take, const char* path)
{
    const bool merge = take == TakeAs::Merge;
    try {
        std::string image = BaseName(path);
        std::string object = merge && !p.names.object.empty() ? p.names.object + " + " + image : image;
        p.names.object = std::move(object);     // moves: nothing can fail from here
        p.names.image = std::move(image);
    } catch (const std::bad_alloc&) {
        // The object was taken; only the title's words are missing. Both old
        // names stay, so the title still names an object, and nothing else
        // reads them: no message for this.
    }
}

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

// Keys M and N: the dialog, then the file, as one step.
void MergeOrReplaceFromDialog(Program& p, TakeAs take)
{
    if (!BeginObjectChange(p, SnapshotImage::With))
        return;
    if (MergeOrReplaceObject(p, take))
        NameAfterRead(p, take, p.file.objectPath);
    EndObjectChange(p);
}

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
                // The object is made; the title keeps the old name (a failed
                // assign leaves the string as it was) and nothing else reads it.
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
        p.view.fileColours = false;     // the cycle takes over from model 21 again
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

void DropObjectFile(Program& p, const char* path)
{
    const CommandScope command(*p.platform);
    if (!BeginObjectChange(p, SnapshotImage::With))
        return;
    if (MergeOrReplaceFromPath(p, TakeAs::Replace, path))
        NameAfterRead(p, TakeAs::Replace, path);
    EndObjectChange(p);
}

void ToggleFileColours(Program& p)
{
    p.view.fileColours = !p.view.fileColours;
    // The name strip is cleared for the next name, as a press of "dr. model" does.
    Present(*p.platform, BitmapView{p.screen.TitleStrip, p.layout.ViewWidth, kTitleStripHeight, p.layout.ViewWidth}, 0,
            0);
}
