// The files a model refers to (a glTF's buffers and images, an OBJ's
// material library and maps, whatever the scene importer opens beside the
// model), opened by one rule: the name (percent-decoded when the format
// writes URIs) must lead to a regular file inside the model's folder after
// every link is resolved. Absolute names, ".." out of the folder, links out
// of it, FIFOs, devices, sockets and folders are refused with their reason.
#pragma once

#include "io/load_fault.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class ReferenceForm : uint8_t {
    Path,     // the name as it stands (OBJ's mtllib and maps)
    Uri,      // a relative URI: percent escapes decoded first (glTF, COLLADA, X3D)
};

// The model's folder, opened when the first reference is resolved (a model
// that refers to nothing never touches it) and held open after.
class ModelFolder {
public:
    // The folder of `modelPath` (the current one when it has no '/').
    explicit ModelFolder(const char* modelPath);
    ~ModelFolder();
    ModelFolder(const ModelFolder&) = delete;
    ModelFolder& operator=(const ModelFolder&) = delete;

    // Its descriptor, or -1 when it cannot be opened.
    int Descriptor() const;

private:
    std::string modelPath_;
    mutable int fd_ = -1;
    mutable bool tried_ = false;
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

// Reads a whole side file opened by OpenModelReference: false with the
// reason in `why` when it is refused or cannot be read.
bool ReadModelReference(const ModelFolder& folder, std::string_view reference, ReferenceForm form,
                        std::vector<uint8_t>& bytes, std::string& why);

// ReadModelReference as the readers take it (look_builder.h's SideFileReader).
std::function<bool(std::string_view, std::vector<uint8_t>&, std::string&)> SideFilesBeneath(const ModelFolder& folder,
                                                                                            ReferenceForm form);
