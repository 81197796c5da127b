// An import child for the tests, started as quarvel-import is: the file
// name of its PATH argument picks a hook that runs in place of the importer
// (crashes, hangs, unbounded allocation, lying answers).
#include "io/import_answer.h"
#include "io/import_child.h"
#include "io/look_answer.h"
#include "platform/child_process.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr Float3 kTriangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

void CrashHook(int) { std::raise(SIGSEGV); }
void AbortHook(int) { std::abort(); }
void SleepHook(int)
{
    while (true)
        pause();
}
void SpinHook(int)
{
    volatile uint64_t n = 0;
    while (true)
        n = n + 1;
}
void AllocateHook(int)
{
    constexpr size_t kBlock = size_t(64) << 20;
    std::vector<char*> blocks;
    while (true) {
        char* b = new char[kBlock];
        std::memset(b, 1, kBlock);
        blocks.push_back(b);
    }
}
// The parent may stop reading a lying answer at once: write errors are expected.
void AnswerWith(int fd, uint32_t magic, uint32_t status, int64_t vertices, int64_t faces, const std::vector<Float3>& v,
                const std::vector<Face>& f)
{
    ImportAnswerHeader h;
    h.magic = magic;
    h.status = status;
    h.vertexCount = vertices;
    h.faceCount = faces;
    if (write(fd, &h, sizeof h) != ssize_t(sizeof h))
        return;
    if (!v.empty() && write(fd, v.data(), v.size() * sizeof(Float3)) < 0)
        return;
    if (!f.empty() && write(fd, f.data(), f.size() * sizeof(Face)) < 0)
        return;
    const LookAnswerHeader look;     // no look
    if (write(fd, &look, sizeof look) < 0)
        return;
}
// An honest triangle with a look that does not fit it.
void LookAnswerWith(int fd, int64_t uvCount, float u)
{
    ImportAnswerHeader h;
    h.vertexCount = 3;
    h.faceCount = 1;
    const Face face{0, 1, 2};
    LookAnswerHeader look;
    look.cornerUvCount = uvCount;
    const std::vector<CornerUv> uvs(size_t(uvCount), CornerUv{u, 0});
    if (write(fd, &h, sizeof h) < 0 || write(fd, kTriangle, sizeof kTriangle) < 0 || write(fd, &face, sizeof face) < 0
        || write(fd, &look, sizeof look) < 0)
        return;
    if (write(fd, uvs.data(), uvs.size() * sizeof(CornerUv)) < 0)
        return;
}
void LookCountHook(int fd) { LookAnswerWith(fd, 4, 0); }
void LookNanHook(int fd) { LookAnswerWith(fd, 3, std::nanf("")); }
const std::vector<Float3> kTri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
void HonestHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, 3, 1, kTri, {{0, 1, 2}}); }
void ShortHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, 300, 1, kTri, {{0, 1, 2}}); }
void LongHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, 3, 1, kTri, {{0, 1, 2}, {0, 1, 2}}); }
void HugeHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, int64_t(1) << 40, 1, kTri, {}); }
void NegativeHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, -3, 1, kTri, {}); }
void IndexHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, 3, 1, kTri, {{0, 1, 3}}); }
void NegativeIndexHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, 3, 1, kTri, {{0, -1, 2}}); }
void NanHook(int fd)
{
    AnswerWith(fd, kImportAnswerMagic, 0, 3, 1, {{0, 0, 0}, {std::nanf(""), 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
}
void NoFaceHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, 3, 0, kTri, {}); }
void EmptyHook(int fd) { AnswerWith(fd, kImportAnswerMagic, 0, 0, 0, {}, {}); }
void MagicHook(int fd) { AnswerWith(fd, 0x12345678, 0, 3, 1, kTri, {{0, 1, 2}}); }
void ExitHook(int fd)
{
    HonestHook(fd);
    _exit(7);
}
void LingerHook(int fd)
{
    HonestHook(fd);
    close(fd);
    SleepHook(fd);
}
void OutOfMemoryHook(int fd) { AnswerWith(fd, kImportAnswerMagic, uint32_t(ImportStatus::OutOfMemory), 0, 0, {}, {}); }


using Hook = void (*)(int fd);
struct NamedHook {
    std::string_view name;
    Hook hook;
};

constexpr NamedHook kHooks[] = {
    {"honest", HonestHook},       {"crash", CrashHook},         {"abort", AbortHook},
    {"sleep", SleepHook},         {"spin", SpinHook},           {"allocate", AllocateHook},
    {"short", ShortHook},         {"long", LongHook},           {"huge", HugeHook},
    {"negative", NegativeHook},   {"index", IndexHook},         {"negative-index", NegativeIndexHook},
    {"nan", NanHook},             {"no-face", NoFaceHook},      {"magic", MagicHook},
    {"exit", ExitHook},           {"linger", LingerHook},       {"out-of-memory", OutOfMemoryHook},
    {"look-count", LookCountHook}, {"look-nan", LookNanHook},  {"empty", EmptyHook},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 1 + kImportHelperArguments)
        return 2;
    const std::string_view path = argv[3];
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    if (name == "limits") {
        // Tells the limits it was given: (address-space MiB, processor seconds, 0).
        rlimit cpu{};
        getrlimit(RLIMIT_CPU, &cpu);
        const float mib = float(std::strtoull(argv[2], nullptr, 10) >> 20);
        AnswerWith(kChildAnswerFd, kImportAnswerMagic, 0, 3, 1, {{mib, float(cpu.rlim_cur), 0}, {1, 0, 0}, {0, 1, 0}},
                   {{0, 1, 2}});
        ExitNow(0);
    }
    for (const NamedHook& h : kHooks)
        if (h.name == name) {
            std::span<const uint8_t> image;
            if (!MapChildInput(image))
                return 2;
            IgnoreBrokenPipes();
            LimitAddressSpaceFromNow(std::strtoull(argv[2], nullptr, 10));
            h.hook(kChildAnswerFd);
            ExitNow(0);
        }
    return 2;
}
