// Object loading: not built yet.
#include "io/object_loading.h"

StartupLoad LoadStartupObject(Program&, const char*) { return StartupLoad::Failed; }
bool BuildObjectFromFileImage(Program&) { return false; }
void MergeOrReplaceObject(Program&, bool) {}
bool MergeOrReplaceFromPath(Program&, bool, const char*) { return false; }
