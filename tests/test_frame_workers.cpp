// The pool as the frame uses it: passes back to back (threads still
// spinning from the last one), passes after a pause (threads asleep), and
// task counts changing from pass to pass.
#include "platform/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

} // namespace
