// Foreign mesh files are parsed in a child process with limits; the parent
// reads plain counts and arrays back and checks them as if they came from
// the file.
#pragma once

#include "io/foreign_formats.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Counts the mesh store takes from a foreign file: the edges (up to three per
// face) and every derived array still have 32-bit counts.
inline constexpr int64_t kMaxForeignVertices = int64_t(1) << 28;
inline constexpr int64_t kMaxForeignFaces = int64_t(1) << 28;

struct ImportLimits {
    uint64_t addressSpaceBytes = 0;   // beyond what the child shares with the parent at the fork
    int cpuSeconds = 0;
    int wallMilliseconds = 0;         // the parent kills the child after this
};

// Room for a file of `imageBytes`: generous for any real file of that size.
ImportLimits DefaultImportLimits(size_t imageBytes);

// Test-only: runs in the child in place of the importer and writes whatever
// answer it likes to `fd` (see WriteImportAnswer for the layout).
using ImportHook = void (*)(int fd);

struct ImportRequest {
    std::span<const uint8_t> image;
    ForeignFormat format = ForeignFormat::None;
    const char* path = "";            // its extension is the importer's hint; its folder holds side files
    ImportLimits limits;
    ImportHook hook = nullptr;
};

enum class ImportResult { Done, Rejected, OverLimits };

// Forks the child, which sets its limits, moves to the file's folder (for
// side files such as a glTF's buffers), parses and writes the answer; the
// parent reads it with a deadline and checks it: counts within the mesh
// store's, exactly the announced bytes, every index below the vertex count,
// every coordinate finite, at least one face. `mesh` is filled only on Done.
// OverLimits (time, memory or a signal of the limits) has also been told on
// stderr. Call it only while no frame is being drawn: the forked child keeps
// just the calling thread, and the pool's workers then hold no lock.
ImportResult ImportIsolated(const ImportRequest& request, ImportedMesh& mesh);

// The answer's layout: a header, then the vertices and the faces as in memory.
struct ImportAnswerHeader {
    uint32_t magic;
    uint32_t status;
    int64_t vertexCount;
    int64_t faceCount;
};
inline constexpr uint32_t kImportAnswerMagic = 0x51494d50;   // "QIMP"
enum class ImportStatus : uint32_t { Ok = 0, Unreadable = 1, OutOfMemory = 2 };

// Writes the header and the arrays to `fd`; false when the pipe fails.
bool WriteImportAnswer(int fd, ImportStatus status, const ImportedMesh& mesh);
