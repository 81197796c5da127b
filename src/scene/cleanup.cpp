// Vertex clean-up: not built yet.
#include "scene/cleanup.h"

#include "scene/mesh.h"

bool RemoveRedundantVertices(Mesh&, float, bool, Platform&) { return false; }
int32_t RemoveOrphanVertices(Mesh& mesh, Platform&) { return mesh.VertexCount; }
