// The parent's side of the import child: limits, the request, and the checks
// on the answer.
#include "io/import_child.h"

#include "io/look_answer.h"
#include "platform/child_process.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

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
constexpr size_t kReadChunkElements = size_t(1) << 20;

// Reads `count` records into `out` a chunk at a time, so a lying count costs
// only what actually arrives.
template <class T>
ChildRead ReadArray(const ChildProcess& child, int64_t count, BigVector<T>& out, ChildClock::time_point deadline)
{
    size_t got = 0;
    while (got < size_t(count)) {
        const size_t chunk = std::min(size_t(count) - got, kReadChunkElements);
        out.resize(got + chunk);
        const ChildRead g = ReadFromChild(child, out.data() + got, chunk * sizeof(T), deadline);
        if (g != ChildRead::All)
            return g;
        got += chunk;
    }
    return ChildRead::All;
}

bool Finite(const Float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Everything the parent checks before the answer may become an object.
LoadFault FaultOfAnswer(const ImportedMesh& m)
{
    const size_t n = m.vertices.size();
    // No faces: a point object, if it has points.
    if (m.faces.empty() && m.vertices.empty())
        return LoadFault::NoFaces;
    for (const Face& f : m.faces)
        if (f.i0 < 0 || f.i1 < 0 || f.i2 < 0 || size_t(f.i0) >= n || size_t(f.i1) >= n || size_t(f.i2) >= n)
            return LoadFault::IndexOutOfRange;
    return std::all_of(m.vertices.begin(), m.vertices.end(), Finite) ? LoadFault::None : LoadFault::NotFinite;
}

// The answer up to its last byte: the fault that stops it, or None with
// `answer` filled. `memoryOut` is set when the child said it ran out.
LoadFault ReadAnswer(const ChildProcess& child, ChildClock::time_point deadline, ImportedMesh& answer,
                     ChildRead& got, bool& memoryOut, std::string& reference)
{
    ImportAnswerHeader h{};
    got = ReadFromChild(child, &h, sizeof h, deadline);
    if (got != ChildRead::All || h.magic != kImportAnswerMagic)
        return LoadFault::BrokenAnswer;
    reference.assign(h.reference, strnlen(h.reference, sizeof h.reference));
    if (h.status == uint32_t(ImportStatus::OutOfMemory)) {
        memoryOut = true;
        return LoadFault::OutOfMemory;
    }
    if (h.status != uint32_t(ImportStatus::Ok)) {
        const LoadFault said = LoadFault(h.fault);
        return h.fault > 0 && h.fault <= uint32_t(kLastLoadFault) ? said : LoadFault::BrokenAnswer;
    }
    if (h.faceCount == 0 && h.vertexCount == 0)
        return LoadFault::NoFaces;
    if (h.vertexCount < 0 || h.faceCount < 0)
        return LoadFault::BrokenAnswer;
    if (h.vertexCount > kMaxForeignVertices || h.faceCount > kMaxForeignFaces)
        return LoadFault::TooManyElements;
    got = ReadArray(child, h.vertexCount, answer.vertices, deadline);
    if (got == ChildRead::All)
        got = ReadArray(child, h.faceCount, answer.faces, deadline);
    if (got != ChildRead::All)
        return LoadFault::BrokenAnswer;
    const LookAnswer look = ReadLookAnswer(
        [&](void* p, size_t n) { return (got = ReadFromChild(child, p, n, deadline)) == ChildRead::All; },
        h.vertexCount, h.faceCount, answer.look, answer.lookNotes);
    if (look != LookAnswer::Sound)
        return LoadFault::BrokenAnswer;
    char extra;
    got = ReadFromChild(child, &extra, 1, deadline);   // the answer must end here
    return got == ChildRead::End ? LoadFault::None : LoadFault::BrokenAnswer;
}

} // namespace

// A 100 MiB image gets 1 GiB + 32 * 100 MiB = 4224 MiB of address space before the factor, 30 + 25
// = 55 s of processor time and 112 s in all. The 16 GiB cap is reached at 480 MiB.
ImportLimits DefaultImportLimits(size_t imageBytes)
{
    ImportLimits l;
    l.addressSpaceBytes = kAddressSpaceFactor
                          * std::min(kMaxAddressSpace, kBaseAddressSpace + kAddressSpacePerImageByte * imageBytes);
    // Cut to 3600 before the conversion, so that neither this int nor the milliseconds made from
    // it can overflow.
    l.cpuSeconds = kBaseCpuSeconds + int(std::min<size_t>(imageBytes >> kImageBytesPerCpuSecondLog2, 3600));
    l.wallMilliseconds = 2 * 1000 * (l.cpuSeconds + 1);
    return l;
}

namespace {

// A child still running when an allocation fails is killed and reaped.
struct EndChildOnUnwind {
    ChildProcess& child;
    ~EndChildOnUnwind()
    {
        if (child.pid > 0)
            EndChild(child, ChildClock::now());
    }
};

} // namespace

size_t BytesHoldingData(std::span<const uint8_t> image)
{
    constexpr size_t kPage = 4096;
    size_t bytes = 0;
    for (size_t at = 0; at < image.size(); at += kPage) {
        const size_t n = std::min(kPage, image.size() - at);
        const uint8_t* p = image.data() + at;
        bool zero = true;
        for (size_t i = 0; i < n && zero; i += sizeof(uint64_t)) {
            uint64_t word = 0;
            std::memcpy(&word, p + i, std::min(sizeof word, n - i));
            zero = word == 0;
        }
        if (!zero)
            bytes += n;
    }
    return bytes;
}

namespace {

ImportOutcome ImportIsolatedOrThrow(const ImportRequest& request, ImportedMesh& mesh, const char* helper)
{
    // Everything the child needs is made before the fork.
    const std::string program = helper ? std::string(helper) : ProgramBesideThisOne("quarvel-import");
    if (program.empty()) {
        std::fprintf(stderr, "quarvel: the import helper quarvel-import was not found beside the program\n");
        return {ImportResult::Rejected, LoadFault::HelperMissing};
    }
    std::string arguments[1 + kImportHelperArguments] = {program, std::to_string(int(request.format)),
                                                         std::to_string(request.limits.addressSpaceBytes),
                                                         request.path ? request.path : ""};
    char* argv[2 + kImportHelperArguments] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                                              arguments[3].data(), nullptr};

    const int input = MemoryFileOf(request.image);
    if (input < 0)
        return {ImportResult::Rejected, LoadFault::HelperMissing};
    ChildProcess child;
    const EndChildOnUnwind ending{child};
    const bool started = StartChild(argv, input, {request.limits.cpuSeconds}, child);
    CloseDescriptor(input);
    if (!started)
        return {ImportResult::Rejected, LoadFault::HelperMissing};
    const ChildClock::time_point deadline =
        ChildClock::now() + std::chrono::milliseconds(request.limits.wallMilliseconds);

    ImportedMesh answer;
    ChildRead got = ChildRead::Failed;
    bool memoryOut = false;
    std::string reference;
    LoadFault fault = ReadAnswer(child, deadline, answer, got, memoryOut, reference);
    const bool late = got == ChildRead::Late;
    const ChildEnd end = EndChild(child, late ? ChildClock::now() : deadline);
    const bool cpuOut = !end.exited && end.signal == SIGXCPU;
    const bool overLimits = late || end.killed || memoryOut || cpuOut || (!end.exited && end.signal == SIGKILL);
    if (overLimits) {
        // The limit that applied, by name and size.
        if (memoryOut) {
            const uint64_t inherited = InheritedAddressSpaceLimit();
            if (inherited != 0 && inherited < request.limits.addressSpaceBytes)
                return {ImportResult::OverLimits, LoadFault::OutOfMemory,
                        std::to_string(inherited / kMiB) + " MiB, this program's own ulimit -v"};
            return {ImportResult::OverLimits, LoadFault::OutOfMemory,
                    std::to_string(request.limits.addressSpaceBytes / kMiB) + " MiB"};
        }
        if (late || end.killed)
            return {ImportResult::OverLimits, LoadFault::OutOfTime,
                    std::to_string(request.limits.wallMilliseconds / 1000) + " s"};
        return {ImportResult::OverLimits, LoadFault::OutOfProcessorTime,
                std::to_string(request.limits.cpuSeconds) + " s"};
    }
    if (end.exited && end.exitCode == kChildNotStarted) {
        std::fprintf(stderr, "quarvel: the import helper %s could not be started\n", program.c_str());
        return {ImportResult::Rejected, LoadFault::HelperMissing};
    }
    if (!end.exited)
        return {ImportResult::Rejected, LoadFault::ImporterCrashed};
    // Ended with a failing code before its answer held together: a crash
    // that a handler (a sanitizer's) turned into an exit.
    if (end.exitCode != 0 && fault == LoadFault::BrokenAnswer)
        return {ImportResult::Rejected, LoadFault::ImporterCrashed};
    if (fault == LoadFault::None && end.exitCode != 0)
        fault = LoadFault::BrokenAnswer;
    if (fault == LoadFault::None)
        fault = FaultOfAnswer(answer);
    if (fault != LoadFault::None)
        return {ImportResult::Rejected, fault, reference};
    mesh = std::move(answer);
    return {ImportResult::Done, LoadFault::None};
}

} // namespace

ImportOutcome ImportIsolated(const ImportRequest& request, ImportedMesh& mesh, const char* helper)
{
    // The helper's path and arguments, the answer's arrays and its look are
    // this program's memory: when it runs out, the import fails as such.
    try {
        return ImportIsolatedOrThrow(request, mesh, helper);
    } catch (const std::bad_alloc&) {
        mesh = ImportedMesh{};
        return {ImportResult::Rejected, LoadFault::NoMemoryHere};
    }
}
