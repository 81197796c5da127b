// Displacement: not built yet.
#include "modelling/displace.h"

void DisplaceCommand(Program&) {}
