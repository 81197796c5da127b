// Object files entering the program: the start-up load, merge (M), replace
// (N) and the rebuild of "cur object" = "file" from the kept image.
#pragma once

struct Program;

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

// Keys M (merge = true) and N: dialog, read, count pass, new arrays, parse,
// fit, install, MergedVertexCount, RebuildMesh. Any object file is taken
// (3DS, ASC or a foreign mesh).
// On cancel or any failure the object, the FileImage and MergedVertexCount
// stay as they were.
void MergeOrReplaceObject(Program& program, bool merge);
// The same from a known path (a file dropped on the window).
bool MergeOrReplaceFromPath(Program& program, bool merge, const char* path);
