// The worker pool and the regions it hands out.
#include "platform/workers.h"
#include "raster/regions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(WorkersThreaded, EveryTaskRunsOnceAndTheCallWaits)
{
    Workers w;
    StartWorkers(w, 3);
    for (int n : {1, 2, 4, 7, 16}) {
        std::vector<int> hits(size_t(n), 0);    // each task writes only its own slot
        for (int round = 0; round < 200; ++round) {
            auto body = [&](int k) { ++hits[size_t(k)]; };
            RunWorkers(w, n, body);
        }
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(hits[size_t(k)], 200) << "n=" << n << " k=" << k;
    }
    StopWorkers(w);
}

// The promise the motion blur's chain is built on: tasks are claimed in
// index order, so a task may spin until the task before it is done. Were a
// thread to take a higher task first and wait on one nobody has claimed,
// the call would hang; the deadline turns that into a failure.
TEST(WorkersThreaded, ATaskMayWaitForTheTaskBeforeIt)
{
    for (int threads : {0, 1, 3, 7}) {
        Workers w;
        StartWorkers(w, threads);
        for (int n : {2, 5, 64}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::atomic<bool>> done(static_cast<size_t>(n));
                std::atomic<bool> stuck{false};
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                auto body = [&](int k) {
                    while (k > 0 && !done[size_t(k - 1)].load(std::memory_order_acquire)) {
                        if (std::chrono::steady_clock::now() > deadline) {
                            stuck = true;
                            break;
                        }
                        std::this_thread::yield();
                    }
                    done[size_t(k)].store(true, std::memory_order_release);
                };
                RunWorkers(w, n, body);
                ASSERT_FALSE(stuck) << "threads " << threads << " tasks " << n;
            }
        }
        StopWorkers(w);
    }
}

TEST(WorkersThreaded, PoolWithoutThreadsRunsOnTheCaller)
{
    Workers w;
    StartWorkers(w, 0);
    int sum = 0;
    auto body = [&](int k) { sum += k; };
    RunWorkers(w, 4, body);
    EXPECT_EQ(sum, 6);
    StopWorkers(w);
}

TEST(Regions, BandsCoverEveryRowOnce)
{
    for (int H : {2, 10, 980}) {
        for (int n : {1, 2, 3, 8}) {
            int next = 0;
            for (int k = 0; k < n; ++k) {
                const Band b = BandFor(k, n, H);
                EXPECT_EQ(b.ystart, next);
                next = b.yend;
            }
            EXPECT_EQ(next, H);
        }
    }
    EXPECT_EQ(BandFor(0, 2, 980).yend, 490);
    EXPECT_EQ(BandFor(1, 2, 980).ystart, 490);
}

TEST(Regions, QuartersAndTheirRowSplits)
{
    const int W = 16, H = 10;
    const ClipRect q[4] = {ClipRectFor(0, 4, W, H), ClipRectFor(1, 4, W, H), ClipRectFor(2, 4, W, H),
                           ClipRectFor(3, 4, W, H)};
    const int expected[4][4] = {{0, 5, 0, 8}, {0, 5, 8, 16}, {5, 10, 0, 8}, {5, 10, 8, 16}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(q[k].ystart, expected[k][0]);
        EXPECT_EQ(q[k].yend, expected[k][1]);
        EXPECT_EQ(q[k].xstart, expected[k][2]);
        EXPECT_EQ(q[k].xend, expected[k][3]);
    }
    // Splitting each quarter into bands keeps the columns and covers its rows.
    std::vector<int> covered(size_t(W * H), 0);
    for (int k = 0; k < 12; ++k) {
        const ClipRect r = ClipRectFor(k, 12, W, H);
        for (int y = r.ystart; y < r.yend; ++y)
            for (int x = r.xstart; x < r.xend; ++x)
                ++covered[size_t(y * W + x)];
    }
    for (int c : covered)
        EXPECT_EQ(c, 1);
}
