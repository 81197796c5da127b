// The import helper program's whole work (tools/quarvel_import).
#pragma once

// `quarvel-import FORMAT ADDRESS-BYTES PATH` with the image on fd 3 and the
// answer to fd 4 (see io/import_answer.h). Returns the exit code when the
// arguments or the image are wrong; otherwise ends the process itself.
int RunImportHelper(int argc, char** argv);
