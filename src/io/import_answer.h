// What the import child sends back on its fd 4: a header, then the vertices
// and the faces as in memory, then (for Ok) the look (io/look_answer.h).
// Both sides build it from this one header.
#pragma once

#include "io/foreign_mesh.h"
#include "io/load_fault.h"

#include <cstdint>
#include <string_view>

// Counts the mesh store takes from a foreign file: the edges (up to three per
// face) and every derived array still have 32-bit counts.
inline constexpr int64_t kMaxForeignVertices = int64_t(1) << 28;
inline constexpr int64_t kMaxForeignFaces = int64_t(1) << 28;

inline constexpr uint32_t kImportAnswerMagic = 0x51494d50;   // "QIMP"
enum class ImportStatus : uint32_t { Ok = 0, Unreadable = 1, OutOfMemory = 2 };

struct ImportAnswerHeader {
    uint32_t magic = kImportAnswerMagic;
    uint32_t status = 0;          // an ImportStatus
    int64_t vertexCount = 0;
    int64_t faceCount = 0;
    uint32_t fault = 0;           // a LoadFault, for Unreadable
    uint32_t reserved = 0;
    // For a refused reference, its name as the file gives it (cut short,
    // NUL-padded): the parent shows it as text only.
    char reference[248] = {};
};

// Writes the header, the arrays and for Ok the look to `fd`; false when the
// pipe fails. `reference` goes into the header (see there).
bool WriteImportAnswer(int fd, ImportStatus status, LoadFault fault, const ImportedMesh& mesh,
                       std::string_view reference = {});
