// Foreign mesh files are parsed in a child process with limits (the helper
// program quarvel-import); the parent reads plain counts and arrays back and
// checks them as if they came from the file.
#pragma once

#include "io/foreign_formats.h"
#include "io/import_answer.h"
#include "io/load_fault.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct ImportLimits {
    uint64_t addressSpaceBytes = 0;   // beyond what the helper has mapped once started
    int cpuSeconds = 0;
    int wallMilliseconds = 0;         // the parent kills the child after this
};

// Room for a file of `imageBytes`: generous for any real file of that size.
ImportLimits DefaultImportLimits(size_t imageBytes);

// The bytes of `image` that hold data: its 4 KiB pages that are not all
// zero. A sparse file's holes read as zeros and earn no limits.
size_t BytesHoldingData(std::span<const uint8_t> image);

struct ImportRequest {
    std::span<const uint8_t> image;
    ForeignFormat format = ForeignFormat::None;
    const char* path = "";            // its extension is the importer's hint; its folder holds side files
    ImportLimits limits;
};

enum class ImportResult { Done, Rejected, OverLimits };

struct ImportOutcome {
    ImportResult result = ImportResult::Rejected;
    LoadFault fault = LoadFault::None;     // why, when not Done
    std::string reference;                 // the refused reference, for its faults; the limit, for a limit's
};

// Starts the helper (see StartChild) with the image on its fd 3 and the
// answer pipe on its fd 4; the helper sets its address-space limit, parses
// and answers; the parent reads the answer with a deadline and checks it:
// counts within the mesh store's, exactly the announced bytes, every index
// below the vertex count, every coordinate finite, at least one face (or,
// for a point object, at least one vertex). `mesh`
// is filled only on Done. OverLimits (time, memory or a signal of the
// limits) names the limit that applied in `reference`. When this program's
// own memory runs out (the answer's arrays) the fault is NoMemoryHere. `helper` names the helper program;
// null: quarvel-import beside this program (or a folder up).
ImportOutcome ImportIsolated(const ImportRequest& request, ImportedMesh& mesh, const char* helper = nullptr);

// The helper's arguments after its own name: FORMAT ADDRESS-BYTES PATH.
inline constexpr int kImportHelperArguments = 3;
