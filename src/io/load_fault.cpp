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
    case LoadFault::OutOfMemory: return "too big for the importer's memory limit";
    case LoadFault::OutOfTime: return "too big for the importer's time limit";
    case LoadFault::NoMemoryHere: return "not enough memory";
    case LoadFault::Unreadable: return "cannot be read";
    }
    return "";
}
