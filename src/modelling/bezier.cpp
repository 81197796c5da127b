// Bezier surfaces: not built yet.
#include "modelling/bezier.h"

void LoadBuiltInPatchData(BezierState&) {}
void ConvertPatchIndices(BezierState& bezier)
{
    for (uint16_t& index : bezier.patchIndices)
        index = uint16_t(index - 1);
}
void BezierCommand(Program&) {}
