#include "io/import_answer.h"

#include "platform/child_process.h"

bool WriteImportAnswer(int fd, ImportStatus status, LoadFault fault, const ImportedMesh& mesh)
{
    ImportAnswerHeader h;
    h.status = uint32_t(status);
    h.vertexCount = int64_t(mesh.vertices.size());
    h.faceCount = int64_t(mesh.faces.size());
    h.fault = uint32_t(fault);
    return WriteWhole(fd, &h, sizeof h) && WriteWhole(fd, mesh.vertices.data(), mesh.vertices.size() * sizeof(Float3))
           && WriteWhole(fd, mesh.faces.data(), mesh.faces.size() * sizeof(Face));
}
