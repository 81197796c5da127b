// The readers bring a file's look: per-corner texture coordinates (seams
// kept through the weld, aligned with the faces the fans keep), colours,
// materials and their textures, from small files made here.
#include "parsers/foreign_readers.h"

#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Side files from a table; names not in it are refused.
SideFileReader FilesOf(std::map<std::string, std::vector<uint8_t>> files)
{
    return [files](std::string_view name, std::vector<uint8_t>& bytes, std::string& why) {
        const auto f = files.find(std::string(name));
        if (f == files.end()) {
            why = "not in the model's folder";
            return false;
        }
        bytes = f->second;
        return true;
    };
}

ImportedMesh Read(const std::string& text, ForeignFormat format, const char* path, const SideFileReader& side = nullptr)
{
    ImportedMesh m;
    const std::vector<uint8_t> image = Bytes(text);
    const ReadResult r = ImportForeignImage(image, format, path, m, side);
    EXPECT_TRUE(r.ok()) << LoadFaultText(r.fault);
    EXPECT_EQ(LookMismatch(m.look, int64_t(m.vertices.size()), int64_t(m.faces.size())), nullptr);
    return m;
}

void ExpectUv(const CornerUv& got, float u, float v, const char* what)
{
    EXPECT_FLOAT_EQ(got.u, u) << what;
    EXPECT_FLOAT_EQ(got.v, v) << what;
}

const std::vector<Rgba8> kChecker = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

// A quad of two faces whose shared corners have other coordinates in each
// (a seam), a degenerate polygon between them that the fan drops, colours
// on the positions, and two materials from the library.
TEST(ReaderLook, ObjCornersColoursAndMaterials)
{
    const std::string obj = "mtllib quad.mtl\n"
                            "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0 0 0 1\nv 0 1 0 1 1 1\n"
                            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
                            "usemtl red\nf 1/1 2/2 3/3\nf 1/1 1/2 2/3\n"
                            "usemtl tex\nf 1/5 3/5 4/-2\n";
    const std::string mtl = "newmtl red\nKd 1 0 0\nnewmtl tex\nKd 1 1 1\nd 0.5\nmap_Kd -clamp on checker.png\n";
    const ImportedMesh m = Read(obj, ForeignFormat::Obj, "quad.obj",
                                FilesOf({{"quad.mtl", Bytes(mtl)}, {"checker.png", EncodePng(2, 2, kChecker)}}));
    ASSERT_EQ(m.faces.size(), 2u);
    const MeshLook& look = m.look;
    ASSERT_EQ(look.cornerUvs.size(), 6u);
    // v runs downward in the look: 1 - the file's.
    ExpectUv(look.cornerUvs[0], 0, 1, "face 0 corner 0");
    ExpectUv(look.cornerUvs[2], 1, 0, "face 0 corner 2");
    ExpectUv(look.cornerUvs[3], 0.5f, 0.5f, "face 1 corner 0 (seam: vertex 1 has (0, 1) in face 0)");
    ExpectUv(look.cornerUvs[5], 0, 0, "face 1 corner 2 (counted back: vt 4)");
    ASSERT_EQ(look.cornerColours.size(), 6u);
    EXPECT_EQ(look.cornerColours[1], (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(look.cornerColours[5], (Rgba8{255, 255, 255, 255}));
    ASSERT_EQ(look.faceMaterials.size(), 2u);
    const LookMaterial& red = look.materials[look.faceMaterials[0]];
    const LookMaterial& tex = look.materials[look.faceMaterials[1]];
    EXPECT_EQ(red.baseColour[1], 0.0f);
    EXPECT_EQ(red.texture, kNoLookTexture);
    EXPECT_EQ(tex.baseColour[3], 0.5f);
    EXPECT_EQ(tex.wrapU, TextureWrap::ClampToEdge);
    ASSERT_EQ(tex.texture, 0);
    EXPECT_EQ(look.textures[0]->texels, kChecker);
    EXPECT_EQ(look.source, ObjectSource::Obj);

    // Faces without vt before the first with: (0, 0) for theirs.
    const ImportedMesh late = Read("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0.25 0.75\nf 1 2 3\nf 2 4/1 3\n",
                                   ForeignFormat::Obj, "late.obj");
    ASSERT_EQ(late.look.cornerUvs.size(), 6u);
    ExpectUv(late.look.cornerUvs[2], 0, 0, "the first face");
    ExpectUv(late.look.cornerUvs[3], 0, 0, "a corner without vt");
    ExpectUv(late.look.cornerUvs[4], 0.25f, 0.25f, "the one vt");
}

// What is missing or refused is noted; the geometry stands.
TEST(ReaderLook, ObjWithoutItsLibraryOrMapKeepsItsShape)
{
    const std::string obj = "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl x\nf 1 2 3\n";
    const ImportedMesh alone = Read(obj, ForeignFormat::Obj, "a.obj", FilesOf({}));
    EXPECT_EQ(alone.faces.size(), 1u);
    EXPECT_FALSE(HasLook(alone.look));
    EXPECT_EQ(alone.lookNotes.textureRefusals, 1u);
    EXPECT_NE(alone.lookNotes.firstRefusal.find("gone.mtl"), std::string::npos);

    const std::string mtl = "newmtl x\nKd 0 0 1\nmap_Kd ../outside.png\n";
    const ImportedMesh refused = Read(obj, ForeignFormat::Obj, "a.obj", FilesOf({{"gone.mtl", Bytes(mtl)}}));
    ASSERT_EQ(refused.look.materials.size(), 2u);
    EXPECT_EQ(refused.look.materials[refused.look.faceMaterials[0]].texture, kNoLookTexture);
    EXPECT_EQ(refused.lookNotes.firstRefusal, "\"../outside.png\": not in the model's folder");

    // A texture coordinate that is no number refuses the file like a position.
    ImportedMesh m;
    const std::vector<uint8_t> nan = Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt nan 0\nf 1/1 2/1 3/1\n");
    EXPECT_EQ(ImportForeignImage(nan, ForeignFormat::Obj, "n.obj", m, nullptr).fault, LoadFault::NotFinite);
    const std::vector<uint8_t> past = Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n");
    EXPECT_EQ(ImportForeignImage(past, ForeignFormat::Obj, "p.obj", m, nullptr).fault, LoadFault::IndexOutOfRange);
}

TEST(ReaderLook, PlyColoursAndTextureCoordinatesOfEveryType)
{
    struct Case {
        const char* what;
        std::string header, rows;
        Rgba8 second;
    } cases[] = {
        {"uchar rgba, s t",
         "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
         "property float s\nproperty float t\n",
         "0 0 0 255 0 0 255 0 0\n1 0 0 0 128 0 64 1 0\n0 1 0 0 0 255 255 0 1\n",
         {0, 128, 0, 64}},
        {"float rgb, u v",
         "property float red\nproperty float green\nproperty float blue\nproperty float u\nproperty float v\n",
         "0 0 0 1 0 0 0 0\n1 0 0 0 1 0.5 1 0\n0 1 0 0 0 1 0 1\n",
         {0, 255, 128, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                "property float z\n" + c.header +
                                "element face 1\nproperty list uchar int vertex_indices\nend_header\n" + c.rows +
                                "3 0 1 2\n";
        const ImportedMesh m = Read(ply, ForeignFormat::Ply, "c.ply");
        ASSERT_EQ(m.look.cornerColours.size(), 3u);
        EXPECT_EQ(m.look.cornerColours[1], c.second);
        ASSERT_EQ(m.look.cornerUvs.size(), 3u);
        ExpectUv(m.look.cornerUvs[1], 1, 1, "vertex 1");
        ExpectUv(m.look.cornerUvs[2], 0, 0, "vertex 2");
        EXPECT_EQ(m.look.source, ObjectSource::Ply);
    }
}

// OFF: a polygon's colour (integers or reals) goes to its fan's corners;
// COFF's vertex colours to the corners that name them.
TEST(ReaderLook, OffFaceAndVertexColours)
{
    const ImportedMesh faces = Read("OFF\n5 3 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 2\n"
                                    "4 0 1 2 3 255 0 0 255\n3 1 4 2\n3 0 4 3 0.0 1.0 0.5\n",
                                    ForeignFormat::Off, "f.off");
    ASSERT_EQ(faces.faces.size(), 4u);
    ASSERT_EQ(faces.look.cornerColours.size(), 12u);
    EXPECT_EQ(faces.look.cornerColours[0], (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(faces.look.cornerColours[5], (Rgba8{255, 0, 0, 255}));     // the quad's second triangle
    EXPECT_EQ(faces.look.cornerColours[6], (Rgba8{255, 255, 255, 255}));  // no colour given
    EXPECT_EQ(faces.look.cornerColours[11], (Rgba8{0, 255, 128, 255}));
    const ImportedMesh vertices = Read("COFF\n3 1 0\n0 0 0 255 0 0 255\n1 0 0 0 255 0 255\n0 1 0 0 0 255 255\n"
                                       "3 0 1 2\n",
                                       ForeignFormat::Off, "v.off");
    ASSERT_EQ(vertices.look.cornerColours.size(), 3u);
    EXPECT_EQ(vertices.look.cornerColours[1], (Rgba8{0, 255, 0, 255}));
}

// One textured, vertex-coloured triangle, every byte in data: URIs.
std::string TriangleGltf(const std::string& imageUri)
{
    std::vector<uint8_t> buffer;
    Append(buffer, std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});             // 36 bytes of positions
    Append(buffer, std::vector<float>{0, 0, 1, 0, 0, 1});                      // 24 bytes of TEXCOORD_0
    Append(buffer, std::vector<float>{1, 0, 0, 1, 0, 0.5f, 0, 1, 0, 0, 1, 0.25f});  // 48 bytes of COLOR_0
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1,"COLOR_0":2},"material":0}]}],
"materials":[{"pbrMetallicRoughness":{"baseColorFactor":[0.5,1,1,1],"baseColorTexture":{"index":0}},
"alphaMode":"MASK","alphaCutoff":0.3}],
"textures":[{"source":0,"sampler":0}],"samplers":[{"wrapS":33071,"wrapT":33648}],
"images":[{"uri":")" + imageUri + R"("}],
"buffers":[{"byteLength":108,"uri":"data:application/octet-stream;base64,)" + Base64(buffer) + R"("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},
{"buffer":0,"byteOffset":60,"byteLength":48}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
{"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"},
{"bufferView":2,"componentType":5126,"count":3,"type":"VEC4"}]})";
}

TEST(ReaderLook, GltfTextureCoordinatesColoursAndMaterial)
{
    const ImportedMesh m = Read(TriangleGltf("data:image/png;base64," + Base64(EncodePng(2, 2, kChecker))),
                                ForeignFormat::Scene, "t.gltf");
    ASSERT_EQ(m.faces.size(), 1u);
    const MeshLook& look = m.look;
    ASSERT_EQ(look.cornerUvs.size(), 3u);
    // glTF's own v: as written.
    ExpectUv(look.cornerUvs[m.faces[0].i0 == 0 ? 1 : 0], 1, 0, "the corner at (1, 0, 0)");
    ASSERT_EQ(look.cornerColours.size(), 3u);
    // Linear 0.5 is sRGB 188; alpha stays linear.
    bool sawGreen = false;
    for (const Rgba8& c : look.cornerColours)
        sawGreen = sawGreen || c == Rgba8{0, 188, 0, 255};
    EXPECT_TRUE(sawGreen);
    ASSERT_EQ(look.faceMaterials.size(), 1u);
    const LookMaterial& mat = look.materials[look.faceMaterials[0]];
    EXPECT_FLOAT_EQ(mat.baseColour[0], 0.5f);
    EXPECT_EQ(mat.alphaMode, AlphaMode::Mask);
    EXPECT_FLOAT_EQ(mat.alphaCutoff, 0.3f);
    EXPECT_EQ(mat.wrapU, TextureWrap::ClampToEdge);
    EXPECT_EQ(mat.wrapV, TextureWrap::MirroredRepeat);
    ASSERT_GE(mat.texture, 0);
    EXPECT_EQ(look.textures[size_t(mat.texture)]->texels, kChecker);
    EXPECT_EQ(look.up, UpAxis::PosY);
    EXPECT_EQ(look.source, ObjectSource::Gltf);

    // An image beside the model that the reference rule refuses: the
    // triangle comes without its texture, the reason noted.
    const ImportedMesh refused = Read(TriangleGltf("/etc/passwd"), ForeignFormat::Scene, "t.gltf", FilesOf({}));
    ASSERT_EQ(refused.faces.size(), 1u);
    EXPECT_TRUE(refused.look.textures.empty());
    EXPECT_EQ(refused.lookNotes.textureRefusals, 1u);
}

} // namespace
