// The last object file read, kept whole, and the dialogs' path buffers.
#pragma once

#include "platform/platform.h"
#include "scene/types.h"

#include <cstdint>
#include <vector>

enum class FileKind : uint8_t { ThreeDS = 0, Asc = 1 };

struct FileState {
    std::vector<uint8_t> FileImage;            // the bytes of the last object file read
    FileKind Kind = FileKind::ThreeDS;         // what FileImage holds
    char objectPath[kPathBufferSize] = {};     // shared by the start-up, M and N dialogs
    char rawPath[kPathBufferSize] = {};        // the RAW dialog's own
    char savePath[kPathBufferSize] = {};       // the "Save as" dialog's last choice
    std::vector<uint8_t> rawBlock;             // the last RAW file read, kept until the next
    Float3 boundsBeforeFit[2] = {};            // min and max of the start-up object as read
};

// 3DS when the image starts with 0x4D 0x4D, else ASC.
inline FileKind KindOfImage(const std::vector<uint8_t>& image)
{
    return image.size() >= 2 && image[0] == 0x4D && image[1] == 0x4D ? FileKind::ThreeDS : FileKind::Asc;
}
