// Undo and redo by whole snapshots of the object.
#include "shell/history.h"

#include "scene/rebuild.h"
#include "shell/program.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// The arrays a snapshot keeps. The others are per-frame views of these,
// written by every frame before anything reads them.
constexpr bool Kept(int array)
{
    switch (MeshArray(array)) {
    case MeshArray::ViewFaceNormals:
    case MeshArray::ViewVertexNormals:
    case MeshArray::ViewCorners: return false;
    default: return true;
    }
}

const void* ArrayData(const Mesh& mesh, int array) { return *MeshArraySlot(const_cast<Mesh&>(mesh), array); }

uint8_t TexMappingState(const Program& p) { return ButtonState(p.panel.buttons, Row::TexMapping); }

bool SameImage(const Program& p, const ObjectSnapshot& s)
{
    return s.Kind == p.file.Kind && s.foreign == p.file.foreign && s.imageName == p.names.image
           && s.imagePath == p.file.imagePath && s.FileImage == p.file.FileImage
           && std::memcmp(s.boundsBeforeFit, p.file.boundsBeforeFit, sizeof s.boundsBeforeFit) == 0;
}

void DropOldest(History& h)
{
    std::vector<ObjectSnapshot>& list = h.undo.empty() ? h.redo : h.undo;
    // With only redo steps left, the one farthest from the present goes.
    h.bytes -= SnapshotBytes(list.front());
    list.erase(list.begin());
}

// A new change makes the steps taken back unreachable.
void DropRedo(History& h)
{
    for (const ObjectSnapshot& s : h.redo)
        h.bytes -= SnapshotBytes(s);
    h.redo.clear();
}

// Room for every step the lists may hold and the one on its way in.
bool ReserveLists(History& h)
{
    try {
        h.undo.reserve(h.maxSteps + 1);
        h.redo.reserve(h.maxSteps + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Keeps a step in `list` (its newest end) within the budget. A step larger
// than the whole budget cannot be kept: the history then restarts empty, so
// no later undo can skip over the change it stood for.
void Keep(History& h, std::vector<ObjectSnapshot>& list, ObjectSnapshot&& step)
{
    const size_t size = SnapshotBytes(step);
    if (size > h.maxBytes || h.maxSteps == 0) {
        ClearHistory(h);
        return;
    }
    while (!(h.undo.empty() && h.redo.empty())
           && (h.bytes + size > h.maxBytes || h.undo.size() + h.redo.size() + 1 > h.maxSteps))
        DropOldest(h);
    if (list.size() == list.capacity() && !ReserveLists(h)) {
        ClearHistory(h);
        return;
    }
    list.push_back(std::move(step));
    h.bytes += size;
}

// Moves one step from `from` to the object, keeping the present in `to`.
bool Step(Program& p, std::vector<ObjectSnapshot>& from, std::vector<ObjectSnapshot>& to)
{
    History& h = p.history;
    if (from.empty())
        return false;
    ObjectSnapshot target = std::move(from.back());
    from.pop_back();
    h.bytes -= SnapshotBytes(target);
    ObjectSnapshot present;
    // Without a copy of the present the step could not be walked back, and
    // the object the user has would be lost: refuse it like any command
    // without memory. The target goes back where it was (pop_back left the
    // room, so that allocates nothing).
    if (!TakeSnapshot(p, target.hasImage ? SnapshotImage::With : SnapshotImage::Without, present)) {
        h.bytes += SnapshotBytes(target);
        from.push_back(std::move(target));
        ShowError(*p.platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    if (!RestoreSnapshot(p, target)) {
        h.bytes += SnapshotBytes(target);
        from.push_back(std::move(target));
        return false;
    }
    Keep(h, to, std::move(present));
    return true;
}

} // namespace

size_t SnapshotBytes(const ObjectSnapshot& s)
{
    size_t total = sizeof(ObjectSnapshot) + s.FileImage.size() + s.objectName.size() + s.imageName.size()
                   + s.imagePath.size();
    for (const std::vector<uint8_t>& a : s.arrays)
        total += a.size();
    return total + LookBytes(s.look);
}

bool TakeSnapshot(const Program& p, SnapshotImage image, ObjectSnapshot& out)
{
    const bool withImage = image == SnapshotImage::With;
    const Mesh& m = p.mesh;
    try {
        ObjectSnapshot s;
        s.FaceCount = m.FaceCount;
        s.VertexCount = m.VertexCount;
        s.EdgeCount = m.EdgeCount;
        s.MergedVertexCount = m.MergedVertexCount;
        for (int i = 0; i < kMeshArrayCount; ++i) {
            const void* data = ArrayData(m, i);
            s.capacity[i] = data ? m.capacity[i] : 0;
            if (Kept(i) && data) {
                const uint8_t* bytes = static_cast<const uint8_t*>(data);
                s.arrays[i].assign(bytes, bytes + m.capacity[i]);
            }
        }
        s.look = m.look;
        s.fileFromView = m.fileFromView;
        std::memcpy(s.MergeHandles, p.merge.MergeHandles, sizeof s.MergeHandles);
        s.texMapping = TexMappingState(p);
        s.objectName = p.names.object;
        if (withImage) {
            s.hasImage = true;
            s.FileImage = p.file.FileImage;
            s.Kind = p.file.Kind;
            s.foreign = p.file.foreign;
            s.imagePath = p.file.imagePath;
            std::memcpy(s.boundsBeforeFit, p.file.boundsBeforeFit, sizeof s.boundsBeforeFit);
            s.imageName = p.names.image;
        }
        out = std::move(s);
        return true;
    } catch (const std::bad_alloc&) {
        out = ObjectSnapshot{};
        return false;
    }
}

bool ObjectDiffers(const Program& p, const ObjectSnapshot& s)
{
    const Mesh& m = p.mesh;
    if (m.FaceCount != s.FaceCount || m.VertexCount != s.VertexCount || m.EdgeCount != s.EdgeCount
        || m.MergedVertexCount != s.MergedVertexCount)
        return true;
    for (int i = 0; i < kMeshArrayCount; ++i) {
        const void* data = ArrayData(m, i);
        if ((data ? m.capacity[i] : 0) != s.capacity[i])
            return true;
        if (Kept(i) && data && std::memcmp(data, s.arrays[i].data(), s.capacity[i]) != 0)
            return true;
    }
    if (!SameLook(m.look, s.look))
        return true;
    if (std::memcmp(p.merge.MergeHandles, s.MergeHandles, sizeof s.MergeHandles) != 0)
        return true;
    if (p.names.object != s.objectName)
        return true;
    return s.hasImage && !SameImage(p, s);
}

bool RestoreSnapshot(Program& p, const ObjectSnapshot& s)
{
    Platform& platform = *p.platform;
    Mesh staging;
    for (int i = 0; i < kMeshArrayCount; ++i) {
        if (s.capacity[i] == 0)
            continue;
        void* block = ReserveMeshArray(platform, s.capacity[i]);
        if (!block) {
            ReleaseMesh(staging, platform, MeshArrays::All);
            return false;
        }
        if (Kept(i))
            std::memcpy(block, s.arrays[i].data(), s.capacity[i]);
        *MeshArraySlot(staging, i) = block;
        staging.capacity[i] = s.capacity[i];
    }
    try {
        staging.look = s.look;
        staging.fileFromView = s.fileFromView;
    } catch (const std::bad_alloc&) {
        ReleaseMesh(staging, platform, MeshArrays::All);
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    staging.FaceCount = s.FaceCount;
    staging.VertexCount = s.VertexCount;
    staging.EdgeCount = s.EdgeCount;
    staging.MergedVertexCount = s.MergedVertexCount;
    InstallMesh(p.mesh, staging, platform);
    std::memcpy(p.merge.MergeHandles, s.MergeHandles, sizeof s.MergeHandles);
    // The coordinates follow the projection the panel shows now.
    if (TexMappingState(p) != s.texMapping && p.mesh.TexCoords)
        ComputeTexCoords(p.mesh, TexMappingState(p));
    p.names.object = s.objectName;
    if (s.hasImage) {
        try {
            p.file.FileImage = s.FileImage;
        } catch (const std::bad_alloc&) {
            // The object is back; "cur object" = "file" keeps the newer image.
            return true;
        }
        p.file.Kind = s.Kind;
        p.file.foreign = s.foreign;
        // Taken from a buffer of the same size, so it fits.
        std::memcpy(p.file.imagePath, s.imagePath.c_str(), s.imagePath.size() + 1);
        std::memcpy(p.file.boundsBeforeFit, s.boundsBeforeFit, sizeof s.boundsBeforeFit);
        p.names.image = s.imageName;
    }
    return true;
}

bool BeginObjectChange(Program& p, SnapshotImage image)
{
    History& h = p.history;
    h.pendingTaken = ReserveLists(h) && TakeSnapshot(p, image, h.pending);
    if (!h.pendingTaken)
        ShowError(*p.platform, kMemoryFailText, MessageOwner::None);
    return h.pendingTaken;
}

void EndObjectChange(Program& p)
{
    History& h = p.history;
    if (!h.pendingTaken)
        return;
    h.pendingTaken = false;
    ObjectSnapshot before = std::move(h.pending);
    h.pending = ObjectSnapshot{};
    if (!ObjectDiffers(p, before))
        return;
    if (before.hasImage && SameImage(p, before)) {
        before.hasImage = false;
        std::vector<uint8_t>().swap(before.FileImage);
        before.imageName.clear();
        before.imagePath.clear();
    }
    DropRedo(h);
    Keep(h, h.undo, std::move(before));
}

void KeepObjectStep(Program& p, ObjectSnapshot&& before)
{
    History& h = p.history;
    if (!ObjectDiffers(p, before))
        return;
    DropRedo(h);
    Keep(h, h.undo, std::move(before));
}

bool UndoObjectChange(Program& p) { return Step(p, p.history.undo, p.history.redo); }
bool RedoObjectChange(Program& p) { return Step(p, p.history.redo, p.history.undo); }

void ClearHistory(History& h)
{
    h.undo.clear();
    h.redo.clear();
    h.bytes = 0;
}
