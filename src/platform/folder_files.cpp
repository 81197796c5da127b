#include "platform/folder_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

int OpenFolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string folder = slash ? std::string(path, size_t(slash - path)) : std::string(".");
    if (folder.empty())
        folder = "/";
    return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

BeneathOpen OpenRegularBeneath(int folder, const char* relative, int& fd, uint64_t& size)
{
    fd = -1;
    size = 0;
    open_how how{};
    // Non-blocking, so a FIFO without a writer opens at once and is refused
    // below instead of holding the reader.
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long opened = syscall(SYS_openat2, folder, relative, &how, sizeof how);
    if (opened < 0) {
        switch (errno) {
        case ENOENT: case ENOTDIR: return BeneathOpen::Missing;
        case EXDEV: case ELOOP: return BeneathOpen::LeavesFolder;
        case ENXIO: return BeneathOpen::Socket;
        default: return BeneathOpen::Unreadable;
        }
    }
    const int f = int(opened);
    struct stat info {};
    if (fstat(f, &info) != 0) {
        close(f);
        return BeneathOpen::Unreadable;
    }
    BeneathOpen kind = BeneathOpen::Done;
    if (S_ISFIFO(info.st_mode))
        kind = BeneathOpen::Fifo;
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        kind = BeneathOpen::Device;
    else if (S_ISSOCK(info.st_mode))
        kind = BeneathOpen::Socket;
    else if (S_ISDIR(info.st_mode))
        kind = BeneathOpen::Folder;
    else if (!S_ISREG(info.st_mode))
        kind = BeneathOpen::Unreadable;
    if (kind != BeneathOpen::Done) {
        close(f);
        return kind;
    }
    // Reads block as usual from here on.
    fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK);
    fd = f;
    size = uint64_t(info.st_size);
    return BeneathOpen::Done;
}

PathKind KindOfPath(const char* path)
{
    struct stat info {};
    if (stat(path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unreadable;
    if (S_ISREG(info.st_mode))
        return PathKind::Regular;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}
