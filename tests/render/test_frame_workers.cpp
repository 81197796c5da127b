// The pool as the frame uses it: passes back to back (threads still
// spinning from the last one), passes after a pause (threads asleep), task
// counts changing from pass to pass, tasks waiting for lower ones, and the
// motion blur split over the tasks.
#include "platform/workers.h"
#include "render/frame_clears.h"
#include "render/motion_blur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(FrameWorkersThreaded, EveryTaskOfEveryPassRunsOnceBeforeTheCallReturns)
{
    Workers workers;
    StartWorkers(workers, 3);
    constexpr int kMaxTasks = 8;
    std::atomic<int> runs[kMaxTasks];
    std::atomic<int> running{0};
    for (int pass = 0; pass < 3000; ++pass) {
        const int n = 1 + pass % kMaxTasks;
        for (auto& r : runs)
            r.store(0);
        auto body = [&](int k) {
            running.fetch_add(1);
            runs[k].fetch_add(1);
            if (pass % 7 == 0)
                std::this_thread::yield();
            running.fetch_sub(1);
        };
        RunWorkers(workers, n, body);
        ASSERT_EQ(running.load(), 0) << "a task still ran after pass " << pass;
        for (int k = 0; k < kMaxTasks; ++k)
            ASSERT_EQ(runs[k].load(), k < n ? 1 : 0) << "task " << k << " of pass " << pass << " (" << n << " tasks)";
        // Now and then long enough for the idle threads to go to sleep.
        if (pass % 500 == 499)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    StopWorkers(workers);
}

// The blur chain's tasks wait for lower ones; that holds only while the
// pool hands tasks out in index order, whether the helpers are fewer than
// the tasks, slower than the spin (the caller then sleeps until the last
// one reports) or absent.
TEST(FrameWorkersThreaded, TasksMayWaitForLowerOnes)
{
    for (int threads : {0, 1, 3, 7}) {
        Workers workers;
        StartWorkers(workers, threads);
        for (int n : {1, 2, 5, 16}) {
            for (bool slow : {false, true}) {
                std::atomic<bool> done[16] = {};
                std::atomic<int> order{0};
                int finishedAs[16] = {};
                auto body = [&](int k) {
                    if (slow)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (k > 0)
                        while (!done[k - 1].load(std::memory_order_acquire))
                            std::this_thread::yield();
                    finishedAs[k] = order.fetch_add(1);
                    done[k].store(true, std::memory_order_release);
                };
                RunWorkers(workers, n, body);
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(finishedAs[k], k) << threads << " threads, " << n << " tasks";
            }
        }
        StopWorkers(workers);
    }
}

struct Words {
    explicit Words(size_t n) : count(n), p(static_cast<uint32_t*>(std::aligned_alloc(64, (n * 4 + 63) / 64 * 64))) {}
    ~Words() { std::free(p); }
    size_t count;
    uint32_t* p;
};

// The split smear against the serial one, bit for bit, on pictures that
// make the smear ahead wrong for long (stripes, edges, values at both ends
// of the byte) and on random ones, at sizes down to a single group per row
// and heights without a smeared row, for task counts past the row count.
TEST(FrameWorkersThreaded, SplitMotionBlurEqualsTheSerialPass)
{
    using Fill = std::function<uint32_t(int x, int y, std::mt19937& rng)>;
    const struct {
        const char* name;
        Fill pixel;
    } pictures[] = {
        {"random", [](int, int, std::mt19937& rng) { return uint32_t(rng()); }},
        {"one value", [](int, int, std::mt19937&) { return 0x80808080u; }},
        {"near 255", [](int, int, std::mt19937& rng) { return 0xFEFEFEFEu | (rng() & 0x01010101u); }},
        {"near 0", [](int, int, std::mt19937& rng) { return uint32_t(rng() & 0x01010101u); }},
        {"row stripes", [](int, int y, std::mt19937&) { return y % 2 ? 0xFFFFFFFFu : 0u; }},
        {"column stripes", [](int x, int, std::mt19937&) { return (x / 4) % 2 ? 0xFFFFFFFFu : 0u; }},
        {"checks", [](int x, int y, std::mt19937&) { return (x + y) % 2 ? 0x00FF00FFu : 0xFF00FF00u; }},
        {"bright bottom", [](int, int y, std::mt19937&) { return y > 40 ? 0xFFFFFFFFu : 0x01010101u; }},
    };
    const int sizes[][2] = {{4, 1}, {4, 2}, {8, 3}, {4, 4}, {8, 5}, {4, 9}, {8, 40}, {40, 33}, {160, 120}, {1520, 98}};
    constexpr uint32_t kFill = 0x4B189680;
    Workers workers;
    StartWorkers(workers, 7);
    std::mt19937 rng(99);
    for (const auto& size : sizes) {
        const int W = size[0], H = size[1];
        const size_t n = size_t(W) * size_t(H);
        Words before(n), serial(n), split(n), scratch(n);
        for (const auto& picture : pictures) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    before.p[size_t(y) * size_t(W) + size_t(x)] = picture.pixel(x, y, rng);
            std::memcpy(serial.p, before.p, n * 4);
            MotionBlur(serial.p, W, H, 1);
            for (int tasks : {1, 2, 3, 5, 8, 16, 64}) {
                const std::string what = std::string(picture.name) + " " + std::to_string(W) + " x "
                                         + std::to_string(H) + ", " + std::to_string(tasks) + " tasks";
                std::memcpy(split.p, before.p, n * 4);
                for (size_t i = 0; i < n; ++i)
                    scratch.p[i] = uint32_t(rng());
                MotionBlurOnWorkers(split.p, scratch.p, kFill, W, H, workers, tasks);
                ASSERT_EQ(std::memcmp(split.p, serial.p, n * 4), 0) << what;
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(scratch.p[i], kFill) << what << ", scratch word " << i;
            }
        }
    }
    StopWorkers(workers);
}

} // namespace
