// What a file says the object looks like, besides its shape: texture
// coordinates and colours per face corner, a material per face, textures,
// colours of a point object, and which way is up.
//
// Every record here is optional and no drawing model 0-20, tool or writer of
// 3DS/ASC reads it: an object without any of them (every built-in shape, 3DS
// and ASC file) has an empty MeshLook and behaves exactly as before.
//
// Layout, with F = Mesh::FaceCount and V = Mesh::VertexCount:
//   cornerUvs      empty, or 3 F entries: face f's corners i0, i1, i2 at
//                  3f, 3f + 1, 3f + 2. Per corner, not per vertex, because the
//                  vertices are welded by position and a seam has two values
//                  at one position.
//   cornerColours  empty, or 3 F entries in the same order.
//   faceMaterials  empty when `materials` is; else F entries, each an index
//                  into `materials`.
//   pointColours   empty, or V entries: a point object's colour per vertex
//                  (only when F is 0; a mesh with faces keeps its colours per
//                  corner).
//   materials      at most kMaxLookMaterials; each texture index is
//                  kNoLookTexture or below textures.size().
//   textures       at most kMaxLookTextures, each at most kMaxLookTextureSide
//                  texels a side and all together at most kMaxLookTexels
//                  texels (the importer halves larger images until they fit).
//                  Shared and never changed once made, so an undo step or a
//                  copy of the object costs a pointer, not the texels.
//
// Conventions, the glTF ones throughout:
//   - Texture coordinates: (0, 0) is the top-left corner of the image's first
//     row, u grows to the right and v downward; (1, 1) is the far corner of
//     the last texel. Values outside [0, 1] follow the material's wrap modes.
//     (OBJ and PLY give v upward: their readers store 1 - v.)
//   - Rgba8 colours (texels, corner and point colours) are sRGB-encoded
//     display values with straight (not premultiplied) alpha.
//   - baseColour factors are linear, in [0, 1], as glTF gives them.
//   - Texels run row by row from the top row, no padding.
// A face's colour is baseColour x texel(uv) x corner colour, each factor
// absent counting as white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct CornerUv {
    float u, v;
};
static_assert(sizeof(CornerUv) == 8);

struct Rgba8 {
    uint8_t r, g, b, a;
    bool operator==(const Rgba8&) const = default;
};
static_assert(sizeof(Rgba8) == 4);

enum class AlphaMode : uint8_t {
    Opaque,     // alpha ignored
    Mask,       // drawn where alpha >= alphaCutoff, nothing elsewhere
    Blend,      // the file asks for blending; kept so a saved file says so again
};

enum class TextureWrap : uint8_t { Repeat, ClampToEdge, MirroredRepeat };

constexpr int32_t kNoLookTexture = -1;

struct LookMaterial {
    float baseColour[4] = {1, 1, 1, 1};     // linear RGBA factor
    int32_t texture = kNoLookTexture;       // base colour texture
    AlphaMode alphaMode = AlphaMode::Opaque;
    float alphaCutoff = 0.5f;               // for Mask
    TextureWrap wrapU = TextureWrap::Repeat;
    TextureWrap wrapV = TextureWrap::Repeat;
    bool operator==(const LookMaterial&) const = default;
};

struct LookTexture {
    int32_t width = 0, height = 0;
    std::vector<Rgba8> texels;              // width x height, top row first
};

constexpr size_t kMaxLookMaterials = 4096;
constexpr size_t kMaxLookTextures = 64;
constexpr int32_t kMaxLookTextureSide = 2048;
constexpr int64_t kMaxLookTexels = int64_t(1) << 24;    // 64 MiB of texels over all textures

// The axis the file says points up. Unknown: the format does not say (OBJ,
// PLY, STL, OFF, ...); the viewer picks its default. glTF is +Y by its
// definition.
enum class UpAxis : uint8_t { Unknown, PosX, NegX, PosY, NegY, PosZ, NegZ };

// Where the object came from: the design's own files and shapes keep the
// design's view; foreign files stand on their up axis.
enum class ObjectSource : uint8_t { Native, Gltf, Obj, Ply, Stl, Off, Xyz, OtherForeign };

struct MeshLook {
    std::vector<CornerUv> cornerUvs;
    std::vector<Rgba8> cornerColours;
    std::vector<uint16_t> faceMaterials;
    std::vector<Rgba8> pointColours;
    std::vector<LookMaterial> materials;
    std::vector<std::shared_ptr<const LookTexture>> textures;
    UpAxis up = UpAxis::Unknown;
    ObjectSource source = ObjectSource::Native;
};

// Whether the object has any look of its own (else it is drawn in clay).
bool HasLook(const MeshLook& look);

// Empties every array and resets the facts.
void ClearLook(MeshLook& look);

// Why `look` does not fit an object of the given counts, or null when it
// does: the layout above (sizes, indices, texture sizes and bounds) and
// finite values (coordinates finite, factors and cutoffs finite in [0, 1]).
// The parent checks what the import child sends with it, like the geometry.
const char* LookMismatch(const MeshLook& look, int64_t vertexCount, int64_t faceCount);

// Total texels of the textures.
int64_t LookTexels(const MeshLook& look);

// Bytes the look holds (textures counted whole), for the undo budget.
size_t LookBytes(const MeshLook& look);

// Whether two looks are the same (textures by content).
bool SameLook(const MeshLook& a, const MeshLook& b);

// For routines that compact the faces or vertices in place: face `from`'s
// entries (corners and material) copied to face `to` (to <= from), then the
// arrays cut to `faceCount` faces; the same for a point object's vertices.
// None of them allocates.
void MoveLookFace(MeshLook& look, int32_t from, int32_t to);
void TrimLookFaces(MeshLook& look, int32_t faceCount);
void MoveLookPoint(MeshLook& look, int32_t from, int32_t to);
void TrimLookPoints(MeshLook& look, int32_t vertexCount);

// One halving step: each side (n + 1) / 2, each texel the 2 x 2 box (an odd
// last row or column counted once) with colours weighted by alpha.
LookTexture HalveTexture(const LookTexture& texture);

// Halves the textures, the largest first, until all together hold at most
// `maxTexels` texels.
void FitTexturesTogether(std::vector<std::shared_ptr<const LookTexture>>& textures, int64_t maxTexels);

// Key M: the look of an object whose first `firstVertices` vertices and
// `firstFaces` faces are `first`'s and the rest `second`'s. Each part keeps
// its own look: what only one part has is given to the other as white (no
// texture coordinates: (0, 0); no material: a white one without texture);
// second's materials and textures follow first's, renumbered. A mesh with
// faces keeps no point colours. Throws std::bad_alloc.
MeshLook MergeLooks(const MeshLook& first, int32_t firstVertices, int32_t firstFaces, const MeshLook& second,
                    int32_t secondVertices, int32_t secondFaces);

// The sRGB transfer pair of the 8-bit colours: a linear value in [0, 1]
// (clamped, NaN as 0) to the nearest 8-bit sRGB value, and back.
// LinearToSrgb8(Srgb8ToLinear(c)) == c for every c, so a colour saved as
// glTF's linear COLOR_0 reads back the same.
uint8_t LinearToSrgb8(float linear);
float Srgb8ToLinear(uint8_t srgb);
