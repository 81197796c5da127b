#include "io/load_fault.h"

const char* LoadFaultText(LoadFault fault)
{
    switch (fault) {
    case LoadFault::None: return "";
    case LoadFault::WrongStart: return "the file does not start as its format requires";
    case LoadFault::BadHeader: return "a header that cannot be read";
    case LoadFault::Truncated: return "the file ends early";
    case LoadFault::CountBeyondFile: return "a count larger than the file can hold";
    case LoadFault::TooManyElements: return "more vertices or faces than an object can hold";
    case LoadFault::BadNumber: return "a number that cannot be read";
    case LoadFault::IndexOutOfRange: return "a face names a vertex that is not there";
    case LoadFault::NoFaces: return "no faces or points";
    case LoadFault::NotFinite: return "a coordinate that is not a finite number";
    case LoadFault::SceneRefused: return "the scene importer could not read it";
    case LoadFault::ImporterCrashed: return "the importer crashed on it";
    case LoadFault::BrokenAnswer: return "the importer's answer was broken";
    case LoadFault::HelperMissing: return "the import helper could not be started";
    case LoadFault::OutOfMemory: return "too big for the import's limits: it needs more memory than the limit";
    case LoadFault::OutOfTime: return "too big for the import's limits: it takes longer than the time limit";
    case LoadFault::OutOfProcessorTime:
        return "too big for the import's limits: it needs more processor time than the limit";
    case LoadFault::NoMemoryHere: return "not enough memory";
    case LoadFault::Unreadable: return "cannot be read";
    case LoadFault::ReferenceAbsolute: return "refers to a file by an absolute path";
    case LoadFault::ReferenceOutside: return "refers to a file outside the model's folder";
    case LoadFault::ReferenceLinkOut: return "refers to a link that leads out of the model's folder";
    case LoadFault::ReferenceFifo: return "refers to a FIFO, not a file";
    case LoadFault::ReferenceDevice: return "refers to a device, not a file";
    case LoadFault::ReferenceSocket: return "refers to a socket, not a file";
    case LoadFault::ReferenceFolder: return "refers to a folder, not a file";
    case LoadFault::ReferenceMissing: return "refers to a file that is not there";
    case LoadFault::ReferenceBadName: return "refers to a file by a name that cannot be decoded";
    case LoadFault::ReferenceUnreadable: return "refers to a file that cannot be read";
    case LoadFault::NoSuchFile: return "there is no such file";
    case LoadFault::IsFolder: return "a folder, not a file";
    case LoadFault::NotRegularFile: return "not a regular file";
    case LoadFault::EmptyFile: return "the file is empty";
    case LoadFault::ThreeDsLength: return "a 3DS file whose length is not its main chunk's";
    case LoadFault::TooLong: return "longer than any object file that can be held";
    case LoadFault::NotThreeDs: return "not a 3DS file";
    case LoadFault::ThreeDsUnreadable: return "its 3DS chunks hold no object that can be read";
    case LoadFault::ChunkOutside: return "a 3DS chunk runs past the chunk that holds it";
    case LoadFault::UnsizedChunk: return "a 3DS chunk without a length where it must be skipped";
    case LoadFault::NoAscObject: return "not a format this program reads (no ASC object in it either)";
    }
    return "";
}
