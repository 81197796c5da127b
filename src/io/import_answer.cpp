#include "io/import_answer.h"

#include "platform/files.h"

#include <algorithm>
#include <cstring>

bool WriteImportAnswer(int fd, ImportStatus status, LoadFault fault, const ImportedMesh& mesh,
                       std::string_view reference)
{
    ImportAnswerHeader h;
    h.status = uint32_t(status);
    h.vertexCount = int64_t(mesh.vertices.size());
    h.faceCount = int64_t(mesh.faces.size());
    h.fault = uint32_t(fault);
    const size_t n = std::min(reference.size(), sizeof h.reference - 1);
    std::memcpy(h.reference, reference.data(), n);
    int error = 0;     // a parent that stopped reading: nothing to tell
    const bool written = WriteAll(fd, &h, sizeof h, error)
                         && WriteAll(fd, mesh.vertices.data(), mesh.vertices.size() * sizeof(Float3), error)
                         && WriteAll(fd, mesh.faces.data(), mesh.faces.size() * sizeof(Face), error);
    if (!written || status != ImportStatus::Ok)
        return written;
    return WriteLookAnswer([&](const void* p, size_t n) { return WriteAll(fd, p, n, error); }, mesh.look,
                           mesh.lookNotes);
}
