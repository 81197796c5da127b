// Telling foreign mesh formats apart and sending each to its reader.
#include "io/foreign_formats.h"

#include "io/file_image.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kStlHeaderBytes = 80;
constexpr size_t kStlCountEnd = 84;
constexpr size_t kStlFacetBytes = 50;
constexpr size_t kSniffBytes = 1024;       // how far the ASCII STL test looks for "facet"

bool StartsWith(std::span<const uint8_t> image, std::string_view word)
{
    return image.size() >= word.size() && std::memcmp(image.data(), word.data(), word.size()) == 0;
}

char Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); }

bool StartsWithCaseBlind(std::span<const uint8_t> image, size_t at, std::string_view word)
{
    if (at > image.size() || image.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(image[at + i]) != word[i])
            return false;
    return true;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "ply" alone on the first line.
bool IsPly(std::span<const uint8_t> image)
{
    return StartsWith(image, "ply") && image.size() > 3 && (image[3] == '\n' || image[3] == '\r');
}

// "OFF" and its lettered variants (ST, C, N before it) as the first word.
bool IsOff(std::span<const uint8_t> image)
{
    size_t i = 0;
    while (i < image.size() && i < 3 && (image[i] == 'S' || image[i] == 'T' || image[i] == 'C' || image[i] == 'N'))
        ++i;
    if (!StartsWith(image.subspan(i), "OFF"))
        return false;
    return image.size() == i + 3 || IsBlank(image[i + 3]) || image[i + 3] == '#';
}

// "solid" first (after blanks), "facet" soon after, and text only: a binary
// STL's count field holds a zero byte unless it has 16M facets.
bool IsAsciiStl(std::span<const uint8_t> image)
{
    size_t i = 0;
    while (i < image.size() && IsBlank(image[i]))
        ++i;
    if (!StartsWithCaseBlind(image, i, "solid"))
        return false;
    const size_t sniff = std::min(image.size(), kSniffBytes);
    if (std::memchr(image.data(), 0, std::min(sniff, kStlCountEnd)))
        return false;
    for (size_t at = i + 5; at + 5 <= sniff; ++at)
        if (StartsWithCaseBlind(image, at, "facet"))
            return true;
    return false;
}

// The count field agrees with the size; up to a facet's worth of trailing
// bytes (a newline some writers add) is allowed.
bool IsBinaryStl(std::span<const uint8_t> image)
{
    if (image.size() < kStlCountEnd)
        return false;
    const uint8_t* c = image.data() + kStlHeaderBytes;
    const uint64_t count = uint64_t(c[0]) | uint64_t(c[1]) << 8 | uint64_t(c[2]) << 16 | uint64_t(c[3]) << 24;
    return count > 0 && (image.size() - kStlCountEnd) / kStlFacetBytes == count;
}

} // namespace

ForeignFormat DetectForeignFormat(std::span<const uint8_t> image, std::string_view path)
{
    if (StartsWith(image, "glTF"))
        return ForeignFormat::Scene;
    if (IsPly(image))
        return ForeignFormat::Ply;
    if (IsOff(image))
        return ForeignFormat::Off;
    if (IsAsciiStl(image) || IsBinaryStl(image))
        return ForeignFormat::Stl;
    char lower[16];
    const std::string_view ext = ExtensionOf(path, lower);
    if (ext == "obj")
        return ForeignFormat::Obj;
    if (ext == "xyz")
        return ForeignFormat::Xyz;
    if (!ext.empty() && IsOpenExtension(ext, OpenedBy::SceneImporter))
        return ForeignFormat::Scene;
    return ForeignFormat::None;
}

std::string FormatNameOf(FileKind kind, ForeignFormat foreign, std::span<const uint8_t> image, std::string_view path)
{
    switch (kind) {
    case FileKind::ThreeDS: return "3ds";
    case FileKind::Asc: return "asc";
    case FileKind::Foreign: break;
    }
    switch (foreign) {
    case ForeignFormat::Stl: return "stl";
    case ForeignFormat::Ply: return "ply";
    case ForeignFormat::Off: return "off";
    case ForeignFormat::Obj: return "obj";
    case ForeignFormat::None: return "other";
    case ForeignFormat::Scene:
    case ForeignFormat::Xyz: break;
    }
    if (StartsWith(image, "glTF"))
        return "glb";
    char lower[16];
    const std::string_view extension = ExtensionOf(path, lower);
    return extension.empty() ? "other" : std::string(extension);
}
