// Long pipe: not built yet.
#include "modelling/pipe.h"

void MakePipeCircle(PipeState&) {}
void LongPipeCommand(Program&) {}
void RunPipeEditFrame(Program&) {}
