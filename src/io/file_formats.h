// The object file formats by name: the extensions an Open reads and the
// formats a Save as writes. The open dialog's patterns, the help texts and
// the messages that list formats are all made from these two tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lower-case extension of the last path component without its full stop
// (empty when it has none or it has 16 bytes or more); `lower` holds it.
std::string_view ExtensionOf(std::string_view path, char (&lower)[16]);

// Who reads a file whose content names no format of its own.
enum class OpenedBy : uint8_t {
    Program,        // 3DS and ASC
    OwnReader,      // STL, PLY, OFF, OBJ
    SceneImporter,  // the general importer's others
};

struct OpenExtension {
    std::string_view extension;     // lower case, without the full stop
    OpenedBy by;
};

// Every extension an Open, a drop or an argument reads. The scene importer's
// list leaves 3DS out: an image without a main chunk keeps going to the ASC
// reader.
inline constexpr OpenExtension kOpenExtensions[] = {
    {"3ds", OpenedBy::Program},         {"asc", OpenedBy::Program},
    {"stl", OpenedBy::OwnReader},       {"ply", OpenedBy::OwnReader},
    {"off", OpenedBy::OwnReader},       {"obj", OpenedBy::OwnReader},     {"xyz", OpenedBy::OwnReader},
    {"3d", OpenedBy::SceneImporter},    {"3mf", OpenedBy::SceneImporter},     {"ac", OpenedBy::SceneImporter},
    {"ac3d", OpenedBy::SceneImporter},  {"acc", OpenedBy::SceneImporter},     {"amf", OpenedBy::SceneImporter},
    {"ase", OpenedBy::SceneImporter},   {"ask", OpenedBy::SceneImporter},     {"assbin", OpenedBy::SceneImporter},
    {"b3d", OpenedBy::SceneImporter},   {"blend", OpenedBy::SceneImporter},   {"bsp", OpenedBy::SceneImporter},
    {"bvh", OpenedBy::SceneImporter},   {"cob", OpenedBy::SceneImporter},     {"csm", OpenedBy::SceneImporter},
    {"dae", OpenedBy::SceneImporter},   {"dxf", OpenedBy::SceneImporter},     {"enff", OpenedBy::SceneImporter},
    {"fbx", OpenedBy::SceneImporter},   {"glb", OpenedBy::SceneImporter},     {"gltf", OpenedBy::SceneImporter},
    {"hmp", OpenedBy::SceneImporter},   {"ifc", OpenedBy::SceneImporter},     {"ifczip", OpenedBy::SceneImporter},
    {"iqm", OpenedBy::SceneImporter},   {"irr", OpenedBy::SceneImporter},     {"irrmesh", OpenedBy::SceneImporter},
    {"lwo", OpenedBy::SceneImporter},   {"lws", OpenedBy::SceneImporter},     {"lxo", OpenedBy::SceneImporter},
    {"md2", OpenedBy::SceneImporter},   {"md3", OpenedBy::SceneImporter},     {"md5anim", OpenedBy::SceneImporter},
    {"md5camera", OpenedBy::SceneImporter}, {"md5mesh", OpenedBy::SceneImporter}, {"mdc", OpenedBy::SceneImporter},
    {"mdl", OpenedBy::SceneImporter},   {"mesh", OpenedBy::SceneImporter},    {"mot", OpenedBy::SceneImporter},
    {"ms3d", OpenedBy::SceneImporter},  {"ndo", OpenedBy::SceneImporter},     {"nff", OpenedBy::SceneImporter},
    {"ogex", OpenedBy::SceneImporter},  {"pk3", OpenedBy::SceneImporter},     {"pmx", OpenedBy::SceneImporter},
    {"prj", OpenedBy::SceneImporter},   {"q3o", OpenedBy::SceneImporter},     {"q3s", OpenedBy::SceneImporter},
    {"raw", OpenedBy::SceneImporter},   {"scn", OpenedBy::SceneImporter},     {"sib", OpenedBy::SceneImporter},
    {"smd", OpenedBy::SceneImporter},   {"step", OpenedBy::SceneImporter},    {"stp", OpenedBy::SceneImporter},
    {"ter", OpenedBy::SceneImporter},   {"uc", OpenedBy::SceneImporter},      {"vta", OpenedBy::SceneImporter},
    {"x", OpenedBy::SceneImporter},     {"x3d", OpenedBy::SceneImporter},     {"x3db", OpenedBy::SceneImporter},
    {"xgl", OpenedBy::SceneImporter},   {"xml", OpenedBy::SceneImporter},     {"zae", OpenedBy::SceneImporter},
    {"zgl", OpenedBy::SceneImporter},
};

// Whether the extension (lower case) is in kOpenExtensions with that reader.
bool IsOpenExtension(std::string_view extension, OpenedBy by);

enum class SaveFormat : uint8_t { Unknown, Stl, Ply, Obj, Off, Gltf, Glb, ThreeDS, Asc };

struct SaveFormatName {
    std::string_view extension;     // lower case, without the full stop
    SaveFormat format;
    std::string_view described;     // in lists of formats; empty: named with the one before
};

inline constexpr SaveFormatName kSaveFormats[] = {
    {"stl", SaveFormat::Stl, "binary STL"},
    {"ply", SaveFormat::Ply, "binary PLY"},
    {"obj", SaveFormat::Obj, "OBJ"},
    {"off", SaveFormat::Off, "OFF"},
    {"gltf", SaveFormat::Gltf, "glTF (.gltf + .bin, or .glb)"},
    {"glb", SaveFormat::Glb, ""},
    {"3ds", SaveFormat::ThreeDS, "3DS"},
    {"asc", SaveFormat::Asc, "ASC"},
};

// "a, b, c or d"
std::string JoinedWithOr(const std::vector<std::string>& names);

// ".stl, .ply, ... or .asc"
std::string SaveExtensionList();
// "binary STL, binary PLY, ... 3DS or ASC"
std::string SaveFormatList();

namespace file_format_text {

// "*.3ds;*.asc;...": every extension an Open reads, as one dialog pattern;
// without 3DS and ASC when `programs` is false.
constexpr size_t OpenPatternsSize(bool programs)
{
    size_t n = 0;
    for (const OpenExtension& e : kOpenExtensions)
        if (programs || e.by != OpenedBy::Program)
            n += 2 + e.extension.size() + 1;        // "*." ext, then ';' or the closing zero
    return n;
}
template <bool programs>
constexpr std::array<char, OpenPatternsSize(programs)> OpenPatterns()
{
    std::array<char, OpenPatternsSize(programs)> text{};
    size_t at = 0;
    for (const OpenExtension& e : kOpenExtensions) {
        if (!programs && e.by == OpenedBy::Program)
            continue;
        if (at > 0)
            text[at++] = ';';
        text[at++] = '*';
        text[at++] = '.';
        for (const char c : e.extension)
            text[at++] = c;
    }
    return text;
}

// ".stl .ply ... .asc": the save extensions separated by blanks.
constexpr size_t SpacedSaveExtensionsSize()
{
    size_t n = 0;
    for (const SaveFormatName& f : kSaveFormats)
        n += 1 + f.extension.size() + 1;        // "." ext, then ' ' or the closing zero
    return n;
}
constexpr std::array<char, SpacedSaveExtensionsSize()> SpacedSaveExtensions()
{
    std::array<char, SpacedSaveExtensionsSize()> text{};
    size_t at = 0;
    for (const SaveFormatName& f : kSaveFormats) {
        if (at > 0)
            text[at++] = ' ';
        text[at++] = '.';
        for (const char c : f.extension)
            text[at++] = c;
    }
    return text;
}

} // namespace file_format_text

// The open dialog's patterns, ';'-separated: every format it opens ("all
// objects and meshes"), and the foreign ones ("meshes").
inline constexpr auto kObjectFilePatterns = file_format_text::OpenPatterns<true>();
inline constexpr auto kMeshFilePatterns = file_format_text::OpenPatterns<false>();
inline constexpr auto kSaveExtensionsSpaced = file_format_text::SpacedSaveExtensions();
