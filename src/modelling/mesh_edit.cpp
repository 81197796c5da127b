// Mesh editing: not built yet.
#include "modelling/mesh_edit.h"

void DrawEditMarkers(Program&) {}
void PickElement(Program&, int16_t, int16_t) {}
void CommitDrag(Program&, int16_t, int16_t) {}
void ApplyDragPreview(Program&) {}
