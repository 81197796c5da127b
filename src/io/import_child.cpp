// The import child and the parent's side of its pipe.
#include "io/import_child.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kBaseAddressSpace = uint64_t(1) << 30;
constexpr uint64_t kAddressSpacePerImageByte = 32;
constexpr uint64_t kMaxAddressSpace = uint64_t(16) << 30;
// Sanitizer runtimes map shadow memory and keep freed blocks in quarantine,
// all inside the child's address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t kAddressSpaceFactor = 8;
#else
constexpr uint64_t kAddressSpaceFactor = 1;
#endif
constexpr int kBaseCpuSeconds = 30;
constexpr int kImageBytesPerCpuSecondLog2 = 22;     // 4 MiB a second on top
constexpr int kPipeBytes = 1 << 20;
constexpr int kHelperImageFd = 3;
constexpr int kHelperAnswerFd = 4;
constexpr int kFirstSpareFd = 10;
constexpr int kExecFailed = 127;
constexpr int kBadArguments = 2;
constexpr size_t kReadChunkElements = size_t(1) << 20;
constexpr auto kExitPoll = std::chrono::milliseconds(1);

// The child's mapped bytes, from /proc with plain system calls.
uint64_t MappedBytes()
{
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    uint64_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + uint64_t(text[i] - '0');
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// On top of what the helper has mapped once started (its libraries, the
// image, a sanitizer's reservations).
void LimitAddressSpace(uint64_t bytes)
{
    const rlim_t space = rlim_t(MappedBytes() + bytes);
    const rlimit as{space, space};
    setrlimit(RLIMIT_AS, &as);
}

void EnterFolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return;
    std::string folder(path, size_t(slash - path));
    if (folder.empty())
        folder = "/";
    if (chdir(folder.c_str()) != 0)
        return;       // side files are then simply not found
}

// The answer pipe and the image memfd: the reason is not reported.
bool WriteAll(int fd, const void* data, size_t size)
{
    int error = 0;
    return ::WriteAll(fd, data, size, error);
}

// The helper's answer after its limits are set: the hook's, or the import's.
[[noreturn]] void AnswerInHelper(std::span<const uint8_t> image, ForeignFormat format, const char* path,
                                 ImportHook hook, int fd)
{
    // Nothing may unwind out of here; no exit handlers or leak checks run.
    try {
        if (hook) {
            hook(fd);
            _exit(0);
        }
        ImportStatus status = ImportStatus::Unreadable;
        ImportedMesh mesh;
        try {
            EnterFolderOf(path);
            if (ImportForeignImage(image, format, path, mesh))
                status = ImportStatus::Ok;
        } catch (const std::bad_alloc&) {
            status = ImportStatus::OutOfMemory;
        }
        if (status != ImportStatus::Ok)
            mesh = ImportedMesh{};
        WriteImportAnswer(fd, status, mesh);
    } catch (const std::bad_alloc&) {
        const ImportAnswerHeader h{kImportAnswerMagic, uint32_t(ImportStatus::OutOfMemory), 0, 0};
        WriteAll(fd, &h, sizeof h);
    } catch (...) {
    }
    _exit(0);
}

// "quarvel-import" beside this program, or a folder up (the tests and the
// benchmarks live in folders of the build).
bool FindHelper(std::string& helper)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    self[n] = 0;
    const char* slash = std::strrchr(self, '/');
    if (!slash)
        return false;
    const std::string folder(self, size_t(slash - self));
    for (const char* candidate : {"/quarvel-import", "/../quarvel-import"}) {
        const std::string path = folder + candidate;
        if (access(path.c_str(), X_OK) == 0) {
            helper = path;
            return true;
        }
    }
    return false;
}

enum class Got { All, End, Late, Failed };

Got ReadAll(int fd, void* data, size_t size, Clock::time_point deadline)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Got::Late;
        pollfd waitFor{fd, POLLIN, 0};
        const int ready = poll(&waitFor, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return Got::Failed;
        if (ready <= 0)
            continue;
        const ssize_t n = read(fd, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return Got::Failed;
        if (n == 0)
            return Got::End;
        p += n;
        size -= size_t(n);
    }
    return Got::All;
}

// Reads `count` records into `out` a chunk at a time, so a lying count costs
// only what actually arrives.
template <class T>
Got ReadArray(int fd, int64_t count, BigVector<T>& out, Clock::time_point deadline)
{
    size_t got = 0;
    while (got < size_t(count)) {
        const size_t chunk = std::min(size_t(count) - got, kReadChunkElements);
        out.resize(got + chunk);
        const Got g = ReadAll(fd, out.data() + got, chunk * sizeof(T), deadline);
        if (g != Got::All)
            return g;
        got += chunk;
    }
    return Got::All;
}

bool Finite(const Float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Everything the parent checks before the answer may become an object.
bool AnswerIsSound(const ImportedMesh& m)
{
    const size_t n = m.vertices.size();
    if (m.faces.empty())
        return false;
    for (const Face& f : m.faces)
        if (f.i0 < 0 || f.i1 < 0 || f.i2 < 0 || size_t(f.i0) >= n || size_t(f.i1) >= n || size_t(f.i2) >= n)
            return false;
    return std::all_of(m.vertices.begin(), m.vertices.end(), Finite);
}

// Waits for the child until the deadline, then kills it; its wait status.
int Reap(pid_t pid, Clock::time_point deadline, bool& killed)
{
    int status = 0;
    killed = false;
    while (true) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return status;
        if (Clock::now() >= deadline && !killed) {
            kill(pid, SIGKILL);
            killed = true;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(kExitPoll);
    }
}

} // namespace

ImportLimits DefaultImportLimits(size_t imageBytes)
{
    ImportLimits l;
    l.addressSpaceBytes = kAddressSpaceFactor
                          * std::min(kMaxAddressSpace, kBaseAddressSpace + kAddressSpacePerImageByte * imageBytes);
    l.cpuSeconds = kBaseCpuSeconds + int(std::min<size_t>(imageBytes >> kImageBytesPerCpuSecondLog2, 3600));
    l.wallMilliseconds = 2 * 1000 * (l.cpuSeconds + 1);
    return l;
}

bool WriteImportAnswer(int fd, ImportStatus status, const ImportedMesh& mesh)
{
    const ImportAnswerHeader h{kImportAnswerMagic, uint32_t(status), int64_t(mesh.vertices.size()),
                               int64_t(mesh.faces.size())};
    return WriteAll(fd, &h, sizeof h) && WriteAll(fd, mesh.vertices.data(), mesh.vertices.size() * sizeof(Float3))
           && WriteAll(fd, mesh.faces.data(), mesh.faces.size() * sizeof(Face));
}

ImportResult ImportIsolated(const ImportRequest& request, ImportedMesh& mesh)
{
    // Everything the child needs is made before the fork: between fork and
    // exec it only moves descriptors, sets two limits and calls exec.
    std::string helper;
    if (request.helper)
        helper = request.helper;
    else if (!FindHelper(helper)) {
        std::fprintf(stderr, "quarvel: the import helper quarvel-import was not found beside the program\n");
        return ImportResult::Rejected;
    }
    std::string arguments[5] = {helper, std::to_string(int(request.format)),
                                std::to_string(request.limits.addressSpaceBytes), request.path ? request.path : "",
                                request.hook ? request.hook : ""};
    char* argv[6] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                     request.hook ? arguments[4].data() : nullptr, nullptr};

    const int imageFd = memfd_create("quarvel-import-image", MFD_CLOEXEC);
    if (imageFd < 0)
        return ImportResult::Rejected;
    if (!WriteAll(imageFd, request.image.data(), request.image.size())) {
        close(imageFd);
        return ImportResult::Rejected;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        close(imageFd);
        return ImportResult::Rejected;
    }
    // Fewer turns between the two processes for a big answer (best effort).
    fcntl(pipeFds[1], F_SETPIPE_SZ, kPipeBytes);
    // Copies above the helper's fixed numbers, so dup2 onto 3 and 4 never
    // meets itself (and the copies close on exec).
    const int imageCopy = fcntl(imageFd, F_DUPFD_CLOEXEC, kFirstSpareFd);
    const int answerCopy = fcntl(pipeFds[1], F_DUPFD_CLOEXEC, kFirstSpareFd);
    close(imageFd);
    close(pipeFds[1]);
    if (imageCopy < 0 || answerCopy < 0) {
        if (imageCopy >= 0)
            close(imageCopy);
        if (answerCopy >= 0)
            close(answerCopy);
        close(pipeFds[0]);
        return ImportResult::Rejected;
    }
    const rlimit core{0, 0};
    const rlimit cpu{rlim_t(request.limits.cpuSeconds), rlim_t(request.limits.cpuSeconds + 1)};

    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(imageCopy, kHelperImageFd) < 0 || dup2(answerCopy, kHelperAnswerFd) < 0)
            _exit(kExecFailed);
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_CPU, &cpu);
        execv(argv[0], argv);
        _exit(kExecFailed);
    }
    close(imageCopy);
    close(answerCopy);
    if (pid < 0) {
        close(pipeFds[0]);
        return ImportResult::Rejected;
    }
    const int fd = pipeFds[0];
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.limits.wallMilliseconds);

    ImportedMesh answer;
    ImportAnswerHeader h{};
    Got got = ReadAll(fd, &h, sizeof h, deadline);
    bool sound = got == Got::All && h.magic == kImportAnswerMagic;
    const bool outOfMemory = sound && h.status == uint32_t(ImportStatus::OutOfMemory);
    sound = sound && h.status == uint32_t(ImportStatus::Ok) && h.vertexCount >= 0 && h.faceCount > 0
            && h.vertexCount <= kMaxForeignVertices && h.faceCount <= kMaxForeignFaces;
    if (sound)
        got = ReadArray(fd, h.vertexCount, answer.vertices, deadline);
    if (sound && got == Got::All)
        got = ReadArray(fd, h.faceCount, answer.faces, deadline);
    if (sound && got == Got::All) {
        char extra;
        got = ReadAll(fd, &extra, 1, deadline);   // the answer must end here
        sound = got == Got::End;
    } else {
        sound = false;
    }
    close(fd);
    const bool late = got == Got::Late;
    bool killed = false;
    const int status = Reap(pid, late ? Clock::now() : deadline, killed);
    const bool exitedCleanly = !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool overLimits = late || killed || outOfMemory
                            || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL));
    if (overLimits) {
        std::fprintf(stderr,
                     "quarvel: the importer needed more than its limits (%llu MiB, %d s of processor time, "
                     "%d s in all) for this file\n",
                     static_cast<unsigned long long>(request.limits.addressSpaceBytes / kMiB),
                     request.limits.cpuSeconds, request.limits.wallMilliseconds / 1000);
        return ImportResult::OverLimits;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExecFailed)
        std::fprintf(stderr, "quarvel: the import helper %s could not be started\n", helper.c_str());
    if (!sound || !exitedCleanly || !AnswerIsSound(answer))
        return ImportResult::Rejected;
    mesh = std::move(answer);
    return ImportResult::Done;
}

int RunImportHelper(int argc, char** argv, std::span<const NamedImportHook> hooks)
{
    if (argc != 4 && argc != 5)
        return kBadArguments;
    const int format = std::atoi(argv[1]);
    const uint64_t addressBytes = std::strtoull(argv[2], nullptr, 10);
    const char* path = argv[3];
    ImportHook hook = nullptr;
    if (argc == 5) {
        for (const NamedImportHook& h : hooks)
            if (std::strcmp(h.name, argv[4]) == 0)
                hook = h.hook;
        if (!hook)
            return kBadArguments;
    }
    struct stat info {};
    if (fstat(kHelperImageFd, &info) != 0)
        return kBadArguments;
    const size_t size = size_t(info.st_size);
    const void* mapped = nullptr;
    if (size > 0) {
        mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, kHelperImageFd, 0);
        if (mapped == MAP_FAILED)
            return kBadArguments;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    LimitAddressSpace(addressBytes);
    AnswerInHelper({static_cast<const uint8_t*>(mapped), size}, ForeignFormat(format), path, hook, kHelperAnswerFd);
}
