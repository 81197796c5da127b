// Why an object file could not become an object: the readers, the import
// child and the parent's checks name the first fault they meet, so a message
// can say it beside the read error.
#pragma once

#include <cstdint>

enum class LoadFault : uint8_t {
    None = 0,
    WrongStart,          // the file does not begin as its format must
    BadHeader,           // a header line or field that cannot be read
    Truncated,           // the file ends before what it announces
    CountBeyondFile,     // a count larger than the rest of the file can hold
    TooManyElements,     // more vertices or faces than an object can hold
    BadNumber,           // a number that cannot be read
    IndexOutOfRange,     // a face names a vertex that is not there
    NoFaces,             // nothing that makes a face or a point
    NotFinite,           // a coordinate that is not a finite number
    SceneRefused,        // the general scene importer refused the file
    ImporterCrashed,     // the import child ended by a signal
    BrokenAnswer,        // the import child's answer did not hold together
    HelperMissing,       // the import helper program was not found or not started
    OutOfMemory,         // the import child ran out of its memory limit
    OutOfTime,           // the import child took longer than its time limit
    OutOfProcessorTime,  // the import child used up its processor time
    NoMemoryHere,        // this program could not get the memory for the object
    Unreadable,          // the file cannot be opened or read
    // A file the model refers to (a glTF buffer, a material library) that is
    // not opened, and why:
    ReferenceAbsolute,   // named by an absolute path
    ReferenceOutside,    // ".." leads out of the model's folder
    ReferenceLinkOut,    // a link on its way leads out of the model's folder
    ReferenceFifo,
    ReferenceDevice,
    ReferenceSocket,
    ReferenceFolder,
    ReferenceMissing,    // not there
    ReferenceBadName,    // a name that cannot be decoded (a broken escape, a NUL)
    ReferenceUnreadable,
    // The object file itself:
    NoSuchFile,
    IsFolder,
    NotRegularFile,      // a FIFO, device or socket
    EmptyFile,
    ThreeDsLength,       // a 3DS file not as long as its main chunk says
    TooLong,             // longer than any object file that can be held
    NotThreeDs,          // where only 3DS files are taken
    ThreeDsUnreadable,   // its chunks do not give an object
    ChunkOutside,        // a 3DS chunk runs past the chunk that holds it
    UnsizedChunk,        // a 3DS chunk of no length where it must be skipped
    NoAscObject,         // read as ASC text (no other format took it), it holds no object
};

inline constexpr LoadFault kLastLoadFault = LoadFault::NoAscObject;

// A short lower-case phrase for `fault` ("the file ends early"); empty for None.
const char* LoadFaultText(LoadFault fault);

// What a reader gives back: done, or the first fault it met.
struct ReadResult {
    LoadFault fault = LoadFault::None;

    constexpr ReadResult() = default;
    constexpr ReadResult(LoadFault f) : fault(f) {}
    constexpr bool ok() const { return fault == LoadFault::None; }
    constexpr explicit operator bool() const { return ok(); }
};
