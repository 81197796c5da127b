// The import helper programs' whole work (tools/quarvel_import).
#pragma once

#include "parsers/foreign_readers.h"

// The helper that has the general scene importer; the other one hands it
// the scene formats, so the importer's libraries load only for those.
inline constexpr const char* kSceneImportHelper = "quarvel-import-scene";

// What reads the image: ImportForeignImage, or ImportOwnImage.
using ForeignImporter = ReadResult (*)(std::span<const uint8_t> image, ForeignFormat format, std::string_view path,
                                       ImportedMesh& mesh, const SideFileReader& sideFiles, std::string* refusedName);

// `quarvel-import FORMAT ADDRESS-BYTES PATH` with the image on fd 3 and the
// answer to fd 4 (see io/import_answer.h), read by `import`. Returns the
// exit code when the arguments or the image are wrong; otherwise ends the
// process itself.
int RunImportHelper(int argc, char** argv, ForeignImporter import);

// The same with our own readers; a scene format goes on in
// kSceneImportHelper beside this program, with the same arguments and
// descriptors. When that cannot start, says so on stderr and returns
// kChildNotStarted (the program then reports the helper as missing).
int RunOwnImportHelper(int argc, char** argv);
