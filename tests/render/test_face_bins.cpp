// Face bins: every face a region's walk would draw is in that region's bin,
// the bins keep index order, and a frame whose entries do not fit walks
// every face.
#include "raster/per_pixel_setup.h"
#include "raster/triangle_setup.h"
#include "render/face_bins.h"
#include "render/view_corners.h"
#include "base/button_table.h"
#include "shell/main_loop.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// `faces` faces on 3 x faces vertices whose rows are set by hand: most
// small, some tall, some above, below or across the whole view, some flat.
void SetRandomRows(Program& p, int faces, int H, uint32_t seed)
{
    std::vector<Float3> v(size_t(3 * faces), Float3{0, 0, 0});
    std::vector<Face> f;
    for (int i = 0; i < faces; ++i)
        f.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    SetTestMesh(p, v, f, false);
    std::mt19937 rng(seed);
    auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int i = 0; i < faces; ++i) {
        const int kind = integer(0, 9);
        const int y = integer(-40, H + 40);
        for (int c = 0; c < 3; ++c) {
            int row = y;
            if (kind < 6)
                row = y + integer(-3, 3);               // small
            else if (kind < 8)
                row = integer(-H, 2 * H);               // tall, often past the view
            else if (kind == 8)
                row = y;                                // flat: no rows
            else
                row = c == 0 ? -5000 : H + 5000;         // across everything
            p.mesh.ViewCorners[3 * i + c].at.p = ScreenVertex{int16_t(integer(-20, 200)), int16_t(row)};
        }
    }
}

void ExpectOrdered(const FaceList& list)
{
    ASSERT_NE(list.faces, nullptr);
    for (int32_t k = 1; k < list.count; ++k)
        ASSERT_LT(list.faces[k - 1], list.faces[k]);
}

bool Holds(const FaceList& list, int32_t face) { return std::binary_search(list.faces, list.faces + list.count, face); }

TEST(FaceBins, EveryBinHoldsWhatItsWalkDrawsInIndexOrder)
{
    auto t = MakeTestProgram(560, 198);
    Program& p = **t;
    const int W = p.screen.W, H = p.screen.H;
    constexpr int kFaces = 3000;
    SetRandomRows(p, kFaces, H, 5);
    ASSERT_TRUE(ReserveFaceBins(p.faceBins, *p.platform, kFaces));
    for (int bands : {1, 2, 3, 7, 16, 64}) {
        SCOPED_TRACE(::testing::Message() << bands << " bands");
        BinFacesByBands(p.faceBins, p.mesh, p.workers, 5, bands, H);
        ASSERT_EQ(p.faceBins.bandCount, bands);
        for (int k = 0; k < bands; ++k) {
            const FaceList list = BandFaces(p.faceBins, k);
            ExpectOrdered(list);
            const Band band = BandFor(k, bands, H);
            for (int32_t f = 0; f < kFaces; ++f) {
                int y[3];
                for (int c = 0; c < 3; ++c)
                    y[c] = p.mesh.ViewCorners[3 * f + c].at.p.y;
                std::sort(y, y + 3);
                if (!OutsideBand(y[0], y[2], band.ystart, band.yend)) {
                    ASSERT_TRUE(Holds(list, f)) << "band " << k << " face " << f;
                }
            }
        }
    }
    for (int splits : {1, 2, 3, 16}) {
        SCOPED_TRACE(::testing::Message() << splits << " row parts per quarter");
        BinFacesByQuarterRows(p.faceBins, p.mesh, p.workers, 3, splits, W, H);
        for (int k = 0; k < 4 * splits; ++k) {
            const FaceList list = QuarterFaces(p.faceBins, k, splits);
            ExpectOrdered(list);
            const ClipRect rect = ClipRectFor(k, 4 * splits, W, H);
            for (int32_t f = 0; f < kFaces; ++f) {
                const VertexCorner* c = p.mesh.ViewCorners + 3 * f;
                if (!TriangleMissesRect(c[0].at.p, c[1].at.p, c[2].at.p, rect)) {
                    ASSERT_TRUE(Holds(list, f)) << "rect " << k << " face " << f;
                }
            }
        }
    }
    // Room for fewer entries than the faces need: no bins, every face walked.
    p.faceBins.capacity = kFaces / 2;
    BinFacesByBands(p.faceBins, p.mesh, p.workers, 4, 16, H);
    EXPECT_EQ(p.faceBins.bandCount, 0);
    EXPECT_EQ(BandFaces(p.faceBins, 3).faces, nullptr);
    EXPECT_EQ(BandFaces(p.faceBins, 3).CountIn(kFaces), kFaces);
}

// Bins are reserved once for the largest object so far; a failed
// reservation leaves none (the frame then walks every face).
TEST(FaceBins, ReservedOnceAndKeptWhileBigEnough)
{
    auto t = MakeTestProgram(480, 180);
    Program& p = **t;
    ASSERT_TRUE(ReserveFaceBins(p.faceBins, *p.platform, 1000));
    const long made = t->script.reservationsMade;
    ASSERT_TRUE(ReserveFaceBins(p.faceBins, *p.platform, 900));
    EXPECT_EQ(t->script.reservationsMade, made);
    EXPECT_GE(p.faceBins.capacity, 2 * 1000u);
    t->script.failReservationNumber = t->script.reservationsMade + 1;     // the entries after the spans
    EXPECT_FALSE(ReserveFaceBins(p.faceBins, *p.platform, 2000));
    EXPECT_EQ(p.faceBins.bandRanges, nullptr);
    EXPECT_EQ(p.faceBins.rangeCapacity, 0u);
}

// The models with one colour per face take Cf from the binning pass; where
// the colours' pages cannot be had, the bins still serve and the walks form
// Cf themselves: the same picture either way.
TEST(FaceBins, FaceColoursFromTheBinsOrTheWalksDrawAlike)
{
    auto draw = [](bool failColours, int model) {
        auto t = MakeTestProgram(480, 180, 0, 3);
        Program& p = **t;
        p.renderConfig.binFacesFrom = 0;
        std::vector<Float3> v;
        std::vector<Face> f;
        for (int i = 0; i < 60; ++i) {
            const float a = 0.11f * float(i);
            v.insert(v.end(), {{std::cos(a), std::sin(a), 0.2f}, {std::cos(a + 2.f), std::sin(a + 2.5f), -0.3f},
                               {0.3f * std::cos(3 * a), 0.4f * std::sin(a), 0.5f}});
            f.push_back({3 * i, 3 * i + 1, 3 * i + 2});
        }
        SetTestMesh(p, v, f);
        if (failColours) {  // spans, entries, then the colours; kept for the frame
            ReleaseFaceBins(p.faceBins, *p.platform);
            t->script.failReservationNumber = t->script.reservationsMade + 2;
            EXPECT_TRUE(ReserveFaceBins(p.faceBins, *p.platform, std::max(p.mesh.FaceCount, p.mesh.EdgeCount)));
            t->script.failReservationNumber = -1;
        }
        RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(model);
        p.view.TurnY = 37;
        RenderFrame(p);
        EXPECT_EQ(p.faceBins.colours == nullptr, failColours);
        EXPECT_GT(p.faceBins.bandCount, 1);
        const ScreenBuffers& s = p.screen;
        return std::vector<uint32_t>(s.FrameBuffer, s.FrameBuffer + size_t(s.W) * size_t(s.H));
    };
    for (int model : {1, 10}) {
        const std::vector<uint32_t> fromBins = draw(false, model), fromWalks = draw(true, model);
        EXPECT_TRUE(fromBins == fromWalks) << "model " << model;
        const uint32_t background = fromBins[0];
        EXPECT_GT(std::count_if(fromBins.begin(), fromBins.end(), [background](uint32_t px) { return px != background; }),
                  1000)
            << "model " << model;
    }
}

} // namespace

namespace {

// With bins in use, frames after the first reserve nothing, every model.
TEST(FaceBins, FramesAfterTheFirstReserveNothing)
{
    auto t = MakeTestProgram(480, 180, 0, 4);
    Program& p = **t;
    p.renderConfig.binFacesFrom = 0;
    std::vector<Float3> v;
    std::vector<Face> f;
    for (int i = 0; i < 40; ++i) {
        const float a = 0.15f * float(i);
        v.insert(v.end(), {{std::cos(a), std::sin(a), 0.2f}, {std::cos(a + 2.f), std::sin(a + 2.f), -0.3f},
                           {0.2f * std::cos(a), 0.2f, 0.5f}});
        f.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    SetTestMesh(p, v, f);
    RenderFrame(p);
    const long reserved = t->script.reservationsMade;
    for (int model = 0; model < 21; ++model) {
        RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(model);
        for (int frame = 0; frame < 2; ++frame) {
            p.view.TurnY = uint32_t(frame * 40 + model);
            RenderFrame(p);
        }
        if (model == 20)
            continue;       // model 20's layer pool grows with the layers it meets
        EXPECT_EQ(t->script.reservationsMade, reserved) << "model " << model;
    }
}

} // namespace
