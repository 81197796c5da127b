// Which foreign mesh format an object file holds, and who reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Stl, Ply, Off and Obj have small readers of our own; everything else goes
// to the general scene importer.
enum class ForeignFormat : uint8_t { None = 0, Stl, Ply, Off, Obj, Scene };

// The format of an image that does not start with a 3DS main chunk, from its
// content (binary glTF's magic, "ply", "OFF", binary STL's size rule, ASCII
// STL's "solid" ... "facet"), else from the extension of `path` for formats
// without a signature (OBJ, glTF text and the scene importer's others).
// None means the image is read as ASC.
ForeignFormat DetectForeignFormat(std::span<const uint8_t> image, std::string_view path);

// The lower-case extension of `path` without its dot (empty when none), the
// hint the scene importer gets since it never sees the file name.
std::string_view ExtensionOf(std::string_view path, char (&lower)[16]);

// The dialog's "meshes" patterns: every readable extension, ';'-separated.
inline constexpr char kMeshFilePatterns[] =
    "*.3ds;*.asc;*.stl;*.ply;*.off;*.obj;*.3d;*.3mf;*.ac;*.ac3d;*.acc;*.amf;*.ase;*.ask;*.assbin;*.b3d;*.blend;"
    "*.bsp;*.bvh;*.cob;*.csm;*.dae;*.dxf;*.enff;*.fbx;*.glb;*.gltf;*.hmp;*.ifc;*.ifczip;*.iqm;*.irr;*.irrmesh;"
    "*.lwo;*.lws;*.lxo;*.md2;*.md3;*.md5anim;*.md5camera;*.md5mesh;*.mdc;*.mdl;*.mesh;*.mot;*.ms3d;*.ndo;*.nff;"
    "*.ogex;*.pk3;*.pmx;*.prj;*.q3o;*.q3s;*.raw;*.scn;*.sib;*.smd;*.step;*.stp;*.ter;*.uc;*.vta;*.x;*.x3d;"
    "*.x3db;*.xgl;*.xml;*.zae;*.zgl";
