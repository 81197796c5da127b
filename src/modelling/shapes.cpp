// Built-in shapes: not built yet.
#include "modelling/shapes.h"

void MakeHeart(Mesh&) {}
void MakeTetrahedron(Mesh&) {}
void CreateCurrentObject(Program&) {}
