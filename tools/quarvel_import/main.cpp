// The import child: parses one foreign mesh file under limits and writes
// the answer for the program that started it (see io/import_child.h). A
// scene format goes on in the helper with the general importer.
#include "parsers/import_helper.h"

int main(int argc, char** argv) { return RunOwnImportHelper(argc, argv); }
