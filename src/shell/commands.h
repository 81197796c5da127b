// The commands the buttons, keys, the start-up and dropped files start. Each
// reads the buttons it needs, runs the routines of io/, modelling/ and
// scene/ on the records they take, shows the messages, and installs a new
// object with ReplaceObject.
#pragma once

#include "io/export_formats.h"
#include "platform/platform.h"
#include "scene/rebuild.h"

#include <cstdint>

struct FrameEdit;
struct Mesh;
struct Program;

// Runs the command with the given button id (1 .. 34); ids without a command do nothing.
void RunCommand(Program& program, int id);

// How a file read by keys M and N (and a dropped file) is taken.
enum class TakeAs : uint8_t {
    Replace,        // N: the file's object replaces the current one
    Merge,          // M: its faces are added to the current object's
};

// Keys M and N as one undo step: MergeOrReplaceObject, then the names follow
// the file taken.
void MergeOrReplaceFromDialog(Program& program, TakeAs take);

// A file dropped on the window replaces the object as key N does, without the dialog.
void DropObjectFile(Program& program, const char* path);

// Makes the derived data of `staging` (its arrays reserved, its
// MergedVertexCount set) as `how` says and installs it as the object. When
// the rebuild's memory cannot be had, "Memory fail." is shown, `staging` is
// released and the object kept: false.
bool ReplaceObject(Program& program, Mesh& staging, const Rederive& how = Rederive{});

enum class StartupLoad { Loaded, Cancelled, Failed };

// Asks for the start-up object (or takes `path` when not null), reads it
// into the FileImage and builds the Mesh from it with RebuildMesh. A file
// that cannot be read or is rejected shows "Not an 3d object file or read
// error." and gives Failed; a cancelled dialog gives Cancelled.
StartupLoad LoadStartupObject(Program& program, const char* path);

// Builds the Mesh from the kept FileImage by its FileKind, with
// MergedVertexCount 0, then RebuildMesh. The Mesh is unchanged when the image
// is rejected (shown as "Not an 3d object file or read error.") or memory
// fails ("Memory fail.").
bool BuildObjectFromFileImage(Program& program);

// Keys M and N: dialog, read, count pass, new arrays, parse,
// fit, install, MergedVertexCount, RebuildMesh. Any object file is taken
// (3DS, ASC or a foreign mesh).
// On cancel or any failure the object, the FileImage and MergedVertexCount
// stay as they were. True when the object was taken.
bool MergeOrReplaceObject(Program& program, TakeAs take);
// The same from a known path (a file dropped on the window).
bool MergeOrReplaceFromPath(Program& program, TakeAs take, const char* path);

// Key X: dialog, read, convert into the Texture; shows "Not an RAW 512X512
// file or read error." on failure.
void LoadRawTexture(Program& program);
// The same from a known path; returns whether the texture was replaced.
bool LoadRawTextureFromPath(Program& program, const char* path);

// "save obj.": "object.asc", then "object.3ds", of the object as last drawn.
// A save that did not write both files (other than for a position that is
// not finite, which is silent) sets program.shell.saveFailed.
void SaveObject(Program& program);
// The same into another folder; false when a file was not written (other than
// for a position that is not finite).
bool SaveObjectIn(Program& program, const char* folder);

// Ctrl+S, "Save as": the save dialog (opening at the last choice), then the
// object in the coordinates of the file it came from, in the format of the
// chosen name's extension. True when the file was written.
bool SaveAsCommand(Program& program);
// The same to a known path (quarvel-render --save); messages go to `owner`.
// The object is written in the coordinates of the file it came from (the
// fits undone, the edits kept), or with SaveUnits::View in those the
// program works in. False when nothing was written (the message was shown).
bool SaveAsPath(Program& program, const char* path, MessageOwner owner, SaveUnits units = SaveUnits::File);

// Creates the object of the current "cur object" state (file, heart,
// tetrahedron) with MergedVertexCount 0, then rebuilds it. The shapes get
// fresh arrays of their own size first, so a memory failure (or a rejected
// kept image for "file") leaves the current object as it was.
void CreateCurrentObject(Program& program);

// Shows kNeedsFacesText and returns true when the object is points only:
// the tools that work on faces (displacement, subdivision, "rm unu ver")
// refuse it so.
bool RefusePointObject(Program& program);

// "do displ.": Displace by the texture, the factor, the key colour and the
// "t&d wh|pos" scope, then RebuildMesh.
void DisplaceCommand(Program& program);

// "do triang.": Subdivide, reserve the derived arrays for the new counts,
// install, RebuildMesh. Leaves the object as it was when memory fails.
void TriangulateCommand(Program& program);

// "bezier sr.", after the state advanced: state 0 re-creates the object of
// "cur object", states 1 .. 3 build the teapot, cup or spoon.
void BezierCommand(Program& program);

// "Long pipe" by its new state: "edit" fits the control polygon, "calc"
// builds the tube as the new Mesh, "off " re-creates the "cur object".
void LongPipeCommand(Program& program);

// One main-loop turn of the curve editor (instead of RenderFrame).
void RunPipeEditFrame(Program& program);

// Markers and pick ids of the pickable elements, after each rendered frame
// while "edit mesh." is not "off " (the PickBuffer was just cleared).
void DrawEditMarkers(Program& program);

// Selects the element under view position (vx, vy): a mesh element by the
// "edit mesh." mode, or a pipe control point while the pipe is edited.
void PickElement(Program& program, int16_t vx, int16_t vy);

// Carries the dragged element back into object space if (vx, vy) is over a
// marker (view coordinates of the release).
void CommitDrag(Program& program, int16_t vx, int16_t vy);

// Window-procedure hooks while "NextM edit" is "on  " (client coordinates).
// A press on a handle selects it.
void EditorPanelPress(Program& program, int16_t x, int16_t y);
// The selected handle follows the mouse; the panel is redrawn and presented.
void EditorPanelMove(Program& program, int16_t x, int16_t y);

// The editors' state as a frame reads it: the dragged element's vertices and
// offset (none while the pipe is edited), the merged object's scale and shift.
FrameEdit FrameEditOf(const Program& program);

// Key L: drawing model 21, "File colours", on or off; off again, the
// "dr. model" state draws as before. A press of "dr. model" also ends it.
void ToggleFileColours(Program& program);
