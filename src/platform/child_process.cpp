// fork, exec, memory files, limits, poll and reap for the helper programs.
#include "platform/child_process.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPipeBytes = 1 << 20;
constexpr int kFirstSpareFd = 10;
constexpr auto kExitPoll = std::chrono::milliseconds(1);
constexpr int kLongestPollMs = 1000;

// The mapped bytes of this process, from /proc with plain system calls.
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

} // namespace

int MemoryFileOf(std::span<const uint8_t> bytes)
{
    const int fd = memfd_create("quarvel-child-input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    int error = 0;
    if (!WriteAll(fd, bytes.data(), bytes.size(), error)) {
        close(fd);
        return -1;
    }
    return fd;
}

void CloseDescriptor(int fd)
{
    if (fd >= 0)
        close(fd);
}

bool StartChild(char* const* argv, int input, const ChildLimits& limits, ChildProcess& child)
{
    child = ChildProcess{};
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    // Fewer turns between the two processes for a big answer (best effort).
    fcntl(pipeFds[1], F_SETPIPE_SZ, kPipeBytes);
    // Copies above the child's fixed numbers, so dup2 onto 3 and 4 never
    // meets itself (and the copies close on exec).
    const int inputCopy = fcntl(input, F_DUPFD_CLOEXEC, kFirstSpareFd);
    const int answerCopy = fcntl(pipeFds[1], F_DUPFD_CLOEXEC, kFirstSpareFd);
    close(pipeFds[1]);
    if (inputCopy < 0 || answerCopy < 0) {
        CloseDescriptor(inputCopy);
        CloseDescriptor(answerCopy);
        close(pipeFds[0]);
        return false;
    }
    const rlimit core{0, 0};
    const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        // Dies with the thread that started it; a parent gone before the
        // request took effect is seen as a new parent.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(kChildNotStarted);
        if (dup2(inputCopy, kChildInputFd) < 0 || dup2(answerCopy, kChildAnswerFd) < 0)
            _exit(kChildNotStarted);
        setrlimit(RLIMIT_CORE, &core);
        if (limits.cpuSeconds > 0)
            setrlimit(RLIMIT_CPU, &cpu);
        execv(argv[0], argv);
        _exit(kChildNotStarted);
    }
    close(inputCopy);
    close(answerCopy);
    if (pid < 0) {
        close(pipeFds[0]);
        return false;
    }
    child.pid = pid;
    child.answer = pipeFds[0];
    return true;
}

ChildRead ReadFromChild(const ChildProcess& child, void* data, size_t size, ChildClock::time_point deadline)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChildClock::now()).count();
        if (left <= 0)
            return ChildRead::Late;
        pollfd waitFor{child.answer, POLLIN, 0};
        const int ready = poll(&waitFor, 1, int(std::min<long long>(left, kLongestPollMs)));
        if (ready < 0 && errno != EINTR)
            return ChildRead::Failed;
        if (ready <= 0)
            continue;
        const ssize_t n = read(child.answer, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return ChildRead::Failed;
        if (n == 0)
            return ChildRead::End;
        p += n;
        size -= size_t(n);
    }
    return ChildRead::All;
}

ChildEnd EndChild(ChildProcess& child, ChildClock::time_point deadline)
{
    CloseDescriptor(child.answer);
    child.answer = -1;
    ChildEnd end;
    if (child.pid <= 0)
        return end;
    const pid_t pid = child.pid;
    child.pid = -1;
    int status = 0;
    while (true) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return end;
        if (ChildClock::now() >= deadline) {
            kill(pid, SIGKILL);
            end.killed = true;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(kExitPoll);
    }
    end.exited = WIFEXITED(status);
    end.exitCode = end.exited ? WEXITSTATUS(status) : 0;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

std::string ProgramBesideThisOne(const char* name)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = 0;
    const char* slash = std::strrchr(self, '/');
    if (!slash)
        return {};
    const std::string folder(self, size_t(slash - self));
    for (const char* up : {"/", "/../"}) {
        const std::string path = folder + up + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

uint64_t InheritedAddressSpaceLimit()
{
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY)
        return 0;
    return uint64_t(as.rlim_cur);
}

bool MapChildInput(std::span<const uint8_t>& input)
{
    struct stat info {};
    if (fstat(kChildInputFd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const size_t size = size_t(info.st_size);
    if (size == 0) {
        input = {};
        return true;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, kChildInputFd, 0);
    if (mapped == MAP_FAILED)
        return false;
    input = {static_cast<const uint8_t*>(mapped), size};
    return true;
}

void LimitAddressSpaceFromNow(uint64_t bytes)
{
    // Never above the limit this process was started under (which cannot be raised).
    rlimit inherited{};
    getrlimit(RLIMIT_AS, &inherited);
    const rlim_t space = std::min(rlim_t(MappedBytes() + bytes), inherited.rlim_max);
    const rlimit as{space, space};
    setrlimit(RLIMIT_AS, &as);
}

void BecomeProgram(char* const* argv) { execv(argv[0], argv); }

void IgnoreBrokenPipes()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

void ExitNow(int code) { _exit(code); }
