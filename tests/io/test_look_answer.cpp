// The look's part of the import answer: what the child writes the parent
// reads back the same; counts, sizes and values that cannot belong to the
// object, and answers cut anywhere, are refused.
#include "io/look_answer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

std::vector<uint8_t> Written(const MeshLook& look, const LookNotes& notes = {})
{
    std::vector<uint8_t> bytes;
    const bool ok = WriteLookAnswer(
        [&](const void* p, size_t n) {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
            return true;
        },
        look, notes);
    EXPECT_TRUE(ok);
    return bytes;
}

LookAnswer Read(const std::vector<uint8_t>& bytes, int64_t v, int64_t f, MeshLook& look, LookNotes& notes)
{
    size_t at = 0;
    return ReadLookAnswer(
        [&](void* p, size_t n) {
            if (bytes.size() - at < n)
                return false;
            std::memcpy(p, bytes.data() + at, n);
            at += n;
            return true;
        },
        v, f, look, notes);
}

// Two faces over four vertices with everything a look can hold.
MeshLook FullLook()
{
    MeshLook look;
    for (int c = 0; c < 6; ++c) {
        look.cornerUvs.push_back({0.25f * float(c), -1.5f + float(c)});
        look.cornerColours.push_back({uint8_t(c), uint8_t(c * 40), 3, uint8_t(255 - c)});
    }
    LookMaterial m;
    m.baseColour[1] = 0.5f;
    m.texture = 1;
    m.alphaMode = AlphaMode::Mask;
    m.alphaCutoff = 0.25f;
    m.wrapU = TextureWrap::ClampToEdge;
    m.wrapV = TextureWrap::MirroredRepeat;
    look.materials = {LookMaterial{}, m};
    look.faceMaterials = {1, 0};
    for (int side : {1, 3}) {
        auto t = std::make_shared<LookTexture>();
        t->width = side;
        t->height = 2;
        for (int i = 0; i < side * 2; ++i)
            t->texels.push_back({uint8_t(i), uint8_t(side), 9, 255});
        look.textures.push_back(t);
    }
    look.up = UpAxis::PosY;
    look.source = ObjectSource::Gltf;
    return look;
}

TEST(LookAnswer, WhatIsWrittenIsReadBack)
{
    LookNotes notes{2, "texture \"../x.png\": outside the model's folder\n\x1b[31m"};
    for (const MeshLook& look : {FullLook(), MeshLook{}}) {
        MeshLook got;
        LookNotes gotNotes;
        ASSERT_EQ(Read(Written(look, notes), 4, 2, got, gotNotes), LookAnswer::Sound);
        EXPECT_TRUE(SameLook(got, look));
        EXPECT_EQ(gotNotes.textureRefusals, 2u);
        // Control characters never reach the terminal.
        EXPECT_EQ(gotNotes.firstRefusal, "texture \"../x.png\": outside the model's folder??[31m");
    }
    MeshLook points;
    points.pointColours = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    MeshLook got;
    LookNotes gotNotes;
    ASSERT_EQ(Read(Written(points), 2, 0, got, gotNotes), LookAnswer::Sound);
    EXPECT_EQ(got.pointColours, points.pointColours);
}

TEST(LookAnswer, AnswersThatCannotBelongToTheObjectAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto header = [](std::vector<uint8_t>& b) { return reinterpret_cast<LookAnswerHeader*>(b.data()); };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"magic", [&](std::vector<uint8_t>& b) { header(b)->magic ^= 1; }},
        {"uv count of another object", [&](std::vector<uint8_t>& b) { header(b)->cornerUvCount = 9; }},
        {"huge colour count", [&](std::vector<uint8_t>& b) { header(b)->cornerColourCount = int64_t(1) << 60; }},
        {"negative material count", [&](std::vector<uint8_t>& b) { header(b)->faceMaterialCount = -2; }},
        {"too many materials", [&](std::vector<uint8_t>& b) { header(b)->materialCount = 1u << 31; }},
        {"too many textures", [&](std::vector<uint8_t>& b) { header(b)->textureCount = 100000; }},
        {"unknown up axis", [&](std::vector<uint8_t>& b) { header(b)->up = 200; }},
        {"NaN uv",
         [&](std::vector<uint8_t>& b) { std::memcpy(b.data() + sizeof(LookAnswerHeader) + 4, &nan, 4); }},
        {"face material past the list",
         [&](std::vector<uint8_t>& b) {
             b[sizeof(LookAnswerHeader) + 6 * sizeof(CornerUv) + 6 * sizeof(Rgba8)] = 7;
         }},
        {"texture side past the bound",
         [&](std::vector<uint8_t>& b) {
             const size_t at = sizeof(LookAnswerHeader) + 6 * 8 + 6 * 4 + 2 * 2 + 2 * sizeof(MaterialRecord);
             const int32_t side = kMaxLookTextureSide + 1;
             std::memcpy(b.data() + at, &side, 4);
         }},
        {"texture side negative",
         [&](std::vector<uint8_t>& b) {
             const size_t at = sizeof(LookAnswerHeader) + 6 * 8 + 6 * 4 + 2 * 2 + 2 * sizeof(MaterialRecord) + 4;
             const int32_t side = -3;
             std::memcpy(b.data() + at, &side, 4);
         }},
    };
    const std::vector<uint8_t> good = Written(FullLook());
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        MeshLook got;
        LookNotes notes;
        EXPECT_EQ(Read(bytes, 4, 2, got, notes), LookAnswer::Broken) << c.what;
        EXPECT_FALSE(HasLook(got)) << c.what;
    }
    // Point colours belong to a point object only.
    MeshLook points;
    points.pointColours = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    MeshLook got;
    LookNotes notes;
    EXPECT_EQ(Read(Written(points), 2, 1, got, notes), LookAnswer::Broken);
}

TEST(LookAnswer, AnAnswerCutAnywhereIsNeverTaken)
{
    const std::vector<uint8_t> good = Written(FullLook());
    for (size_t n = 0; n < good.size(); ++n) {
        MeshLook got;
        LookNotes notes;
        const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(Read(cut, 4, 2, got, notes), LookAnswer::Short) << n;
    }
}

} // namespace
