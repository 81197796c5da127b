// Undo and redo of the commands that change the object: whole snapshots of
// what those commands change, kept for the last steps within a byte budget.
#pragma once

#include "io/file_image.h"
#include "scene/mesh.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Program;

constexpr size_t kHistoryMaxSteps = 32;
constexpr size_t kHistoryMaxBytes = size_t(1) << 30;    // 1 GiB

// The object as the commands leave it. The six arrays are kept whole (their
// reserved bytes, slack included) so a restored object is byte for byte the
// one taken; the four per-frame arrays get their old sizes, zero-filled, as
// every frame writes them before reading. The look is copied whole, its
// textures shared (they never change). The file image is kept only by
// steps that changed it, with the source file's path and format, so that
// "cur object" = "file" after an undo reads the older file as it was read.
struct ObjectSnapshot {
    int32_t FaceCount = 0, VertexCount = 0, EdgeCount = 0, MergedVertexCount = 0;
    size_t capacity[kMeshArrayCount] = {};
    std::vector<uint8_t> arrays[kMeshArrayCount];     // the per-frame ones stay empty
    MeshLook look;                  // shares the textures with the object
    FitUndo fileFromView;
    int16_t MergeHandles[4] = {};
    uint8_t texMapping = 0;         // the "tex. mapp." state TexCoords were made with
    std::string objectName;         // what the title calls the object
    bool hasImage = false;
    std::vector<uint8_t> FileImage;
    FileKind Kind = FileKind::ThreeDS;
    ForeignFormat foreign = ForeignFormat::None;
    std::string imagePath;          // where it was read (a foreign file's side files are beside it)
    Float3 boundsBeforeFit[2] = {};
    std::string imageName;          // the file the image was read from
};

// Older steps first. `pending` is the object before the command now running.
// The lists keep room for one more step than they may hold, so keeping a
// step after its command has run needs no memory the command could miss.
struct History {
    std::vector<ObjectSnapshot> undo, redo;
    size_t bytes = 0;                       // held by undo and redo together
    size_t maxSteps = kHistoryMaxSteps;
    size_t maxBytes = kHistoryMaxBytes;
    bool pendingTaken = false;
    ObjectSnapshot pending;
    bool handleDrag = false;                // an editor-panel handle is held
    int16_t handlesBefore[4] = {};
};

// The names the title shows; part of what a step restores.
struct ObjectNames {
    std::string object;       // the file's name, or the built-in object's
    std::string image;        // the file the kept image came from
};

// Bytes a snapshot holds.
size_t SnapshotBytes(const ObjectSnapshot& snapshot);

// Whether a snapshot keeps the file image too: only for the commands that may
// replace it (reading another file).
enum class SnapshotImage : uint8_t { Without, With };

// Copies the object out of `program`, with the file image when `image` says.
// False (and the snapshot emptied) when the memory cannot be had.
bool TakeSnapshot(const Program& program, SnapshotImage image, ObjectSnapshot& out);

// Whether the object differs from the snapshot (the image only when kept).
bool ObjectDiffers(const Program& program, const ObjectSnapshot& snapshot);

// Installs the snapshot as the object: new arrays of the kept sizes, then the
// counts, MergedVertexCount, the handles, the names and the kept image.
// Texture coordinates follow a "tex. mapp." state changed since. False
// ("Memory fail." shown) leaves the object as it was.
bool RestoreSnapshot(Program& program, const ObjectSnapshot& snapshot);

// Around every command that may change the object: the first takes the
// object as it is (with the file image when the command may replace it),
// the second keeps it as one undo step if the command changed anything
// (emptying the redo list). A step that does not fit the budget drops the
// oldest steps; one larger than the whole budget empties the history; the
// command runs either way. When the memory for the copy cannot be had,
// BeginObjectChange shows "Memory fail." and returns false: the command must
// not run, as for any memory it needs.
bool BeginObjectChange(Program& program, SnapshotImage image = SnapshotImage::Without);
void EndObjectChange(Program& program);
// The same for a change made over several messages (a handle drag), with the
// object before it built by the caller.
void KeepObjectStep(Program& program, ObjectSnapshot&& before);

// Ctrl+Z and Ctrl+Y: false when there is nothing to take back or redo (or
// the memory for it cannot be had), the object then unchanged.
bool UndoObjectChange(Program& program);
bool RedoObjectChange(Program& program);

// Empties both lists.
void ClearHistory(History& history);
