// Files opened only from inside one folder: the side files a model names
// are opened beneath the model's folder, never through a link out of it,
// and only when they are regular files.
#pragma once

#include <cstdint>

enum class BeneathOpen : uint8_t {
    Done,
    Missing,          // nothing of that name
    LeavesFolder,     // the name or a link on its way leads out of the folder
    Fifo,
    Device,
    Socket,
    Folder,
    Unreadable,       // there, but it cannot be opened or sized
};

// A descriptor of the folder holding `path` (its part before the last '/';
// the current folder when there is none); -1 when it cannot be opened.
int OpenFolderOf(const char* path);

// Opens `relative` (no leading '/') beneath `folder` for reading, resolving
// every link inside the folder only and never blocking on a FIFO; on Done
// `fd` and `size` hold the regular file, else nothing is left open.
BeneathOpen OpenRegularBeneath(int folder, const char* relative, int& fd, uint64_t& size);

enum class PathKind : uint8_t { Regular, Missing, Folder, Other, Unreadable };

// What `path` names, following links (Other: a FIFO, device or socket).
PathKind KindOfPath(const char* path);
