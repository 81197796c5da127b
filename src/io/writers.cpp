// Object writers: not built yet.
#include "io/writers.h"

void SaveObject(Program&) {}
