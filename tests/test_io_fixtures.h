// Small object files built in memory for the reader, loader and writer tests.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

// Appends 3DS chunks; Begin/End nest and End fills in the length.
struct ChunkWriter {
    std::vector<uint8_t> bytes;
    std::vector<size_t> open;

    ChunkWriter& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ChunkWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    ChunkWriter& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    ChunkWriter& F32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return U32(u);
    }
    ChunkWriter& Text(const char* s)
    {
        while (*s)
            U8(uint8_t(*s++));
        return U8(0);
    }
    ChunkWriter& Begin(uint16_t id)
    {
        open.push_back(bytes.size());
        return U16(id).U32(0);
    }
    ChunkWriter& End()
    {
        const size_t at = open.back();
        open.pop_back();
        const uint32_t length = uint32_t(bytes.size() - at);
        std::memcpy(&bytes[at + 2], &length, 4);
        return *this;
    }
    // A leaf chunk with the given payload bytes.
    ChunkWriter& Leaf(uint16_t id, size_t payload, uint8_t fill = 0)
    {
        Begin(id);
        bytes.insert(bytes.end(), payload, fill);
        return End();
    }
    ChunkWriter& Points(const std::vector<Float3>& points)
    {
        Begin(0x4110).U16(uint16_t(points.size()));
        for (const Float3& p : points)
            F32(p.x).F32(p.y).F32(p.z);
        return End();
    }
    // Opens the face list and writes the records; the caller may nest chunks, then End.
    ChunkWriter& BeginFaces(const std::vector<Face>& faces)
    {
        Begin(0x4120).U16(uint16_t(faces.size()));
        for (const Face& f : faces)
            U16(uint16_t(f.i0)).U16(uint16_t(f.i1)).U16(uint16_t(f.i2)).U16(0);
        return *this;
    }
    // A whole named object with one triangle mesh.
    ChunkWriter& MeshObject(const char* name, const std::vector<Float3>& points, const std::vector<Face>& faces)
    {
        Begin(0x4000).Text(name).Begin(0x4100).Points(points).BeginFaces(faces).End().End();
        return End();
    }
};

// The eight corners of a cube of side 2 and its twelve triangles.
inline std::vector<Float3> CubePoints()
{
    return {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
}
inline std::vector<Face> CubeFaces()
{
    return {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
}
// The six tips of an octahedron and its eight triangles.
inline std::vector<Float3> OctahedronPoints()
{
    return {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
}
inline std::vector<Face> OctahedronFaces()
{
    return {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
}

// A main chunk holding an editor chunk with the given objects, then a keyframer chunk.
inline std::vector<uint8_t> ThreeDsFile(const std::vector<std::pair<std::vector<Float3>, std::vector<Face>>>& objects,
                                        bool keyframer = false)
{
    ChunkWriter w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    for (const auto& [points, faces] : objects)
        w.MeshObject("obj", points, faces);
    w.End();
    if (keyframer)
        w.Begin(0xB000).Leaf(0xB00A, 12).Begin(0xB002).Leaf(0xB010, 9).End().End();
    w.End();
    return w.bytes;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A folder of its own for one test, removed at the end.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& name)
    {
        path = std::filesystem::temp_directory_path()
               / ("quarvel-" + name + "-" + std::to_string(uint64_t(std::hash<std::string>{}(name)) ^ uint64_t(getpid())));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& data) const
    {
        const std::string file = (path / name).string();
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (f) {
            if (!data.empty())
                std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
        }
        return file;
    }
};

// One-triangle glTF text documents whose buffer URI is hostile, in
// `folder`/model, each with the reason its load must give; a good one
// ("good.gltf", its buffer under a name that needs percent-encoding) first.
struct HostileReference {
    std::string file;
    std::string reason;       // "" for the good one
};
inline std::vector<HostileReference> WriteHostileReferences(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const fs::path in = folder / "model";
    fs::create_directories(in);
    const std::string positions = std::string(12, '\0') + std::string("\0\0\x80\x3f", 4) + std::string(12, '\0')
                                  + std::string("\0\0\x80\x3f", 4) + std::string(4, '\0');
    auto write = [](const fs::path& path, const std::string& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write(in / "my model.bin", positions);
    write(folder / "outside.bin", positions);
    fs::create_symlink("../outside.bin", in / "out-link.bin");
    fs::create_symlink("/dev/zero", in / "zero-link.bin");
    mkfifo((in / "fifo.bin").c_str(), 0600);
    const struct {
        const char* name;
        const char* uri;
        const char* reason;
    } cases[] = {
        {"good", "my%20model.bin", ""},
        {"absolute", "/etc/passwd", "refers to a file by an absolute path (/etc/passwd)"},
        {"device", "/dev/zero", "refers to a file by an absolute path (/dev/zero)"},
        {"up", "../outside.bin", "refers to a file outside the model's folder (../outside.bin)"},
        {"encoded-up", "%2E%2E/outside.bin", "refers to a file outside the model's folder (%2E%2E/outside.bin)"},
        {"link-out", "out-link.bin", "refers to a link that leads out of the model's folder (out-link.bin)"},
        {"device-link", "zero-link.bin", "refers to a link that leads out of the model's folder (zero-link.bin)"},
        {"fifo", "fifo.bin", "refers to a FIFO, not a file (fifo.bin)"},
    };
    std::vector<HostileReference> made;
    for (const auto& c : cases) {
        const std::string json =
            std::string("{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"") + c.uri
            + "\",\"byteLength\":36}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"accessors\":[{\"bufferView\":0,"
              "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],"
              "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
              "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
        const fs::path file = in / (std::string(c.name) + ".gltf");
        write(file, json);
        made.push_back({file.string(), c.reason});
    }
    return made;
}
