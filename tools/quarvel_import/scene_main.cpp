// The import child for the scene formats, with the general importer (the
// helper for our own formats hands them here).
#include "parsers/import_helper.h"

int main(int argc, char** argv) { return RunImportHelper(argc, argv, ImportForeignImage); }
