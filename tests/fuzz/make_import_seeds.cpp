// Writes small seed files for the import fuzzer, one per format, each led by
// the byte that picks its format: STL (binary and ASCII), PLY (ASCII and
// binary), OFF, OBJ, GLB and glTF with an embedded buffer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the bytes exactly as they lie in memory. PutU32 and PutF32 rely on this, so their output
// is little-endian, as the binary formats here need, only on a little-endian host.
void Put(Bytes& b, const void* p, size_t n)
{
    const uint8_t* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
void PutText(Bytes& b, const std::string& s) { Put(b, s.data(), s.size()); }
void PutU32(Bytes& b, uint32_t v) { Put(b, &v, 4); }
void PutF32(Bytes& b, float v) { Put(b, &v, 4); }

// Puts the pick byte in front of the body. The import fuzzer takes it modulo its six-entry table,
// so 0 to 5 select STL, PLY, OFF, OBJ, GLB and glTF in that order. A file that cannot be opened is
// skipped silently.
void Write(const std::filesystem::path& dir, const char* name, uint8_t pick, const Bytes& body)
{
    Bytes all{pick};
    all.insert(all.end(), body.begin(), body.end());
    std::FILE* f = std::fopen((dir / name).string().c_str(), "wb");
    if (!f)
        return;
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
}

const float kQuad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

std::string Base64(const Bytes& b)
{
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each step turns three bytes into four digits, with missing bytes read as zero and their
    // digits replaced by '='. The single byte 0x4D gives v = 0x4D0000, digits 19 and 16, and so
    // "TQ==".
    for (size_t i = 0; i < b.size(); i += 3) {
        const uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < b.size() ? uint32_t(b[i + 1]) << 8 : 0)
                           | (i + 2 < b.size() ? uint32_t(b[i + 2]) : 0);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < b.size() ? kDigits[v >> 6 & 63] : '=';
        out += i + 2 < b.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// Four positions and two triangles (uint16 indices), as one buffer.
Bytes QuadBuffer()
{
    // Twelve floats take 48 bytes and six indices 12, which gives the 60 bytes and the offset 48
    // written as fixed numbers in QuadJson. A change here needs the same change there.
    Bytes b;
    for (const auto& p : kQuad)
        for (float c : p)
            PutF32(b, c);
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    Put(b, idx, sizeof idx);
    return b;
}

// `uri` is pasted in front of byteLength as raw JSON, so it must be empty or a complete member
// with its trailing comma. The node carries a translation, so the importer has a transform to
// apply.
std::string QuadJson(const std::string& uri)
{
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
           "\"nodes\":[{\"mesh\":0,\"translation\":[1,0,0]}],\"meshes\":[{\"primitives\":[{\"attributes\":"
           "{\"POSITION\":0},\"indices\":1}]}],\"buffers\":[{" + uri + "\"byteLength\":60}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":48},{\"buffer\":0,\"byteOffset\":48,"
           "\"byteLength\":12}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\","
           "\"min\":[0,0,0],\"max\":[1,1,0]},{\"bufferView\":1,\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"}]}";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_import_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    // An 80-byte header and a count are followed by 50 bytes per triangle: 12 for the normal, 36
    // for the corners and 2 for the attribute field. Two triangles make 184 bytes in all.
    Bytes stl(80, 0);
    PutU32(stl, 2);
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : tris) {
        for (int i = 0; i < 3; ++i)
            PutF32(stl, 0);
        for (int c : t)
            for (float v : kQuad[c])
                PutF32(stl, v);
        stl.push_back(0);
        stl.push_back(0);
    }
    Write(dir, "binary.stl", 0, stl);
    Bytes ascii;
    // The second facet is in capitals, so the seed covers both spellings of the keywords.
    PutText(ascii, "solid q\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nendloop\n"
                   "endfacet\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVERTEX 1 1 0\nVERTEX 0 1 0\nENDLOOP\n"
                   "ENDFACET\nendsolid q\n");
    Write(dir, "ascii.stl", 0, ascii);

    Bytes ply;
    // Has a vertex property besides the position and a face with four corners, so the reader must
    // step over the one and split the other.
    PutText(ply, "ply\nformat ascii 1.0\ncomment seed\nelement vertex 4\nproperty float x\nproperty float y\n"
                 "property float z\nproperty uchar red\nelement face 1\nproperty list uchar int vertex_indices\n"
                 "end_header\n0 0 0 9\n1 0 0 9\n1 1 0 9\n0 1 0 9\n4 0 1 2 3\n");
    Write(dir, "ascii.ply", 1, ply);
    Bytes bply;
    // The header ends its lines with CR LF, and the binary data starts right after the last of
    // them. The values below must keep the declared widths: three floats per vertex, then a
    // one-byte count and two-byte indices per face.
    PutText(bply, "ply\r\nformat binary_little_endian 1.0\r\nelement vertex 4\r\nproperty float32 x\r\n"
                  "property float32 y\r\nproperty float32 z\r\nelement face 2\r\n"
                  "property list uint8 uint16 vertex_index\r\nend_header\r\n");
    for (const auto& p : kQuad)
        for (float c : p)
            PutF32(bply, c);
    for (const auto& t : tris) {
        bply.push_back(3);
        for (int c : t) {
            const uint16_t i = uint16_t(c);
            Put(bply, &i, 2);
        }
    }
    Write(dir, "binary.ply", 1, bply);

    Bytes off;
    // Covers comments on their own line and after data, a four-corner face, and extra numbers
    // behind its indices.
    PutText(off, "OFF\n# seed\n4 1 0\n0 0 0\n1 0 0 # c\n1 1 0\n0 1 0\n4 0 1 2 3 255 0 0\n");
    Write(dir, "quad.off", 2, off);

    Bytes obj;
    // The last corner, -1, counts back from the newest vertex and so means vertex 4. The line
    // element at the end is not a face.
    PutText(obj, "# seed\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\ng q\nf 1/1/1 2/1/1 3/1/1 -1/1/1\n"
                 "l 1 2\n");
    Write(dir, "quad.obj", 3, obj);

    const Bytes buffer = QuadBuffer();
    std::string json = QuadJson("");
    // GLB chunks have to end on a four-byte boundary, and JSON is padded with spaces. The 60-byte
    // buffer needs no padding.
    while (json.size() % 4)
        json += ' ';
    Bytes glb;
    PutText(glb, "glTF");
    PutU32(glb, 2);
    // The total covers the 12-byte file header, two 8-byte chunk headers and both bodies. It is
    // taken after padding: 600 bytes of JSON would give 688.
    PutU32(glb, uint32_t(12 + 8 + json.size() + 8 + buffer.size()));
    PutU32(glb, uint32_t(json.size()));
    PutText(glb, "JSON");
    PutText(glb, json);
    PutU32(glb, uint32_t(buffer.size()));
    PutText(glb, "BIN");
    // Completes the four-byte chunk type, since PutText adds no terminating zero.
    glb.push_back(0);
    Put(glb, buffer.data(), buffer.size());
    Write(dir, "quad.glb", 4, glb);

    Bytes gltf;
    // The same buffer goes inside the document as a data URI; its 60 bytes become 80 digits
    // without any '='.
    PutText(gltf, QuadJson("\"uri\":\"data:application/octet-stream;base64," + Base64(buffer) + "\","));
    Write(dir, "quad.gltf", 5, gltf);
    return 0;
}
