// Triangulation: not built yet.
#include "modelling/subdivide.h"

void TriangulateCommand(Program&) {}
