// The files a model refers to (a glTF's buffers and images, an OBJ's
// material library and maps, whatever the scene importer opens beside the
// model), opened by one rule: the name (percent-decoded when the format
// writes URIs) must lead to a regular file inside the model's folder after
// every link is resolved. Absolute names, ".." out of the folder, links out
// of it, FIFOs, devices, sockets and folders are refused with their reason.
#pragma once

#include "io/load_fault.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class ReferenceForm : uint8_t {
    Path,     // the name as it stands (OBJ's mtllib and maps)
    Uri,      // a relative URI: percent escapes decoded first (glTF, COLLADA, X3D)
};

// The model's folder, held open while its references are resolved.
struct ModelFolder {
    int fd = -1;

    ModelFolder() = default;
    // The folder of `modelPath` (the current one when it has no '/').
    explicit ModelFolder(const char* modelPath);
    ~ModelFolder();
    ModelFolder(const ModelFolder&) = delete;
    ModelFolder& operator=(const ModelFolder&) = delete;
};

// Decodes %XX escapes; false on a broken escape or a decoded NUL.
bool PercentDecode(std::string_view uri, std::string& decoded);

struct OpenedReference {
    int fd = -1;                 // the caller closes it
    uint64_t size = 0;
    LoadFault fault = LoadFault::None;
};

// Opens `reference` beneath `folder` by the rule above.
OpenedReference OpenModelReference(const ModelFolder& folder, std::string_view reference, ReferenceForm form);

// The form a format's references take, from the importer's extension hint.
ReferenceForm ReferenceFormOf(std::string_view extension);
