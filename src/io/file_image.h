// The last object file read, kept whole, and the dialogs' path buffers.
#pragma once

#include "io/foreign_formats.h"
#include "platform/platform.h"
#include "base/types.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class FileKind : uint8_t { ThreeDS = 0, Asc = 1, Foreign = 2 };

struct FileState {
    std::vector<uint8_t> FileImage;            // the bytes of the last object file read
    FileKind Kind = FileKind::ThreeDS;         // what FileImage holds
    ForeignFormat foreign = ForeignFormat::None;  // which foreign format, for Foreign
    char imagePath[kPathBufferSize] = {};      // where FileImage came from (a foreign file's side files are beside it)
    char objectPath[kPathBufferSize] = {};     // shared by the start-up, M and N dialogs
    char rawPath[kPathBufferSize] = {};        // the RAW dialog's own
    int objectFilter = 0, rawFilter = 0;       // the filter each kind of dialog last showed
    char savePath[kPathBufferSize] = {};       // the "Save as" dialog's last choice
    std::vector<uint8_t> rawBlock;             // the last RAW file read, kept until the next
    Float3 boundsBeforeFit[2] = {};            // min and max of the start-up object as read
};

// 3DS when the image starts with 0x4D 0x4D, else ASC.
inline FileKind KindOfImage(const std::vector<uint8_t>& image)
{
    return image.size() >= 2 && image[0] == 0x4D && image[1] == 0x4D ? FileKind::ThreeDS : FileKind::Asc;
}

// The same, with the foreign formats between the two: 3DS by its first two
// bytes, then a foreign format by content or by the extension of `path`,
// everything else ASC.
inline FileKind KindOfImage(std::span<const uint8_t> image, std::string_view path, ForeignFormat& foreign)
{
    foreign = ForeignFormat::None;
    if (image.size() >= 2 && image[0] == 0x4D && image[1] == 0x4D)
        return FileKind::ThreeDS;
    foreign = DetectForeignFormat(image, path);
    return foreign == ForeignFormat::None ? FileKind::Asc : FileKind::Foreign;
}

// The format name the facts give (`--info --json`, the engine's ObjectFacts):
// 3DS and ASC by kind, our own readers' formats by reader, and those of the
// general importer by the file's extension ("gltf", "fbx"; "glb" for binary
// glTF, which its magic names whatever the file is called).
std::string FormatNameOf(FileKind kind, ForeignFormat foreign, std::span<const uint8_t> image, std::string_view path);
