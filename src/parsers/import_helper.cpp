// The import child: limits on itself, the parse, the answer.
#include "parsers/import_helper.h"

#include "io/import_answer.h"
#include "io/import_child.h"
#include "parsers/foreign_readers.h"
#include "platform/child_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kBadArguments = 2;

// The answer once the limits are set.
[[noreturn]] void Answer(std::span<const uint8_t> image, ForeignFormat format, const char* path, ForeignImporter import)
{
    // Nothing may unwind out of here; no exit handlers or leak checks run.
    try {
        ImportStatus status = ImportStatus::Unreadable;
        LoadFault fault = LoadFault::None;
        ImportedMesh mesh;
        std::string refused;
        try {
            // Side files are opened beneath the model's folder only.
            const ModelFolder folder(path);
            char lower[16];
            const ReferenceForm form = ReferenceFormOf(ExtensionOf(path, lower));
            fault = import(image, format, path, mesh, SideFilesBeneath(folder, form), &refused).fault;
            if (fault == LoadFault::None)
                status = ImportStatus::Ok;
        } catch (const std::bad_alloc&) {
            status = ImportStatus::OutOfMemory;
        }
        if (status != ImportStatus::Ok)
            mesh = ImportedMesh{};
        WriteImportAnswer(kChildAnswerFd, status, fault, mesh, refused);
    } catch (const std::bad_alloc&) {
        WriteImportAnswer(kChildAnswerFd, ImportStatus::OutOfMemory, LoadFault::OutOfMemory, ImportedMesh{});
    } catch (...) {
    }
    ExitNow(0);
}

} // namespace

int RunImportHelper(int argc, char** argv, ForeignImporter import)
{
    if (argc != 1 + kImportHelperArguments)
        return kBadArguments;
    const int format = std::atoi(argv[1]);
    const uint64_t addressBytes = std::strtoull(argv[2], nullptr, 10);
    const char* path = argv[3];
    std::span<const uint8_t> image;
    if (!MapChildInput(image))
        return kBadArguments;
    IgnoreBrokenPipes();
    LimitAddressSpaceFromNow(addressBytes);
    Answer(image, ForeignFormat(format), path, import);
}

int RunOwnImportHelper(int argc, char** argv)
{
    if (argc != 1 + kImportHelperArguments || ForeignFormat(std::atoi(argv[1])) != ForeignFormat::Scene)
        return RunImportHelper(argc, argv, ImportOwnImage);
    std::string program = ProgramBesideThisOne(kSceneImportHelper);
    if (program.empty()) {
        std::fprintf(stderr, "quarvel-import: the scene importer %s was not found beside it\n", kSceneImportHelper);
        return kChildNotStarted;
    }
    char* scene[2 + kImportHelperArguments] = {program.data(), argv[1], argv[2], argv[3], nullptr};
    BecomeProgram(scene);
    std::fprintf(stderr, "quarvel-import: the scene importer %s could not be started: %s\n", program.c_str(),
                 std::strerror(errno));
    return kChildNotStarted;
}
