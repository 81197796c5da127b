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

// Test-only: in a helper program built for the tests, runs in place of the
// importer and writes whatever answer it likes to `fd` (see
// WriteImportAnswer for the layout).
using ImportHook = void (*)(int fd);
struct NamedImportHook {
    const char* name;
    ImportHook hook;
};

struct ImportRequest {
    std::span<const uint8_t> image;
    ForeignFormat format = ForeignFormat::None;
    const char* path = "";            // its extension is the importer's hint; its folder holds side files
    ImportLimits limits;
    // The child program; null: "quarvel-import" beside this program (or a
    // folder up, for the tests and benchmarks).
    const char* helper = nullptr;
    const char* hook = nullptr;       // test-only: a hook of the helper by name
};

enum class ImportResult { Done, Rejected, OverLimits };

// Starts the child (fork, processor-time and core limits, then at once exec
// of the helper, so nothing of this threaded process runs in the child),
// which takes the image from a memory file, sets its address-space limit,
// moves to the file's folder (for side files such as a glTF's buffers),
// parses and writes the answer; the parent reads it with a deadline and
// checks it: counts within the mesh store's, exactly the announced bytes,
// every index below the vertex count, every coordinate finite, at least one
// face. `mesh` is filled only on Done. OverLimits (time, memory or a signal
// of the limits) has also been told on stderr.
ImportResult ImportIsolated(const ImportRequest& request, ImportedMesh& mesh);

// The helper program's whole work: `quarvel-import FORMAT ADDRESS-BYTES PATH
// [HOOK]` with the image on fd 3 and the answer to fd 4. `hooks` (test
// helpers only) are looked up by HOOK. Returns the exit code.
int RunImportHelper(int argc, char** argv, std::span<const NamedImportHook> hooks);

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
