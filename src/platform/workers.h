// The persistent worker pool.
//
// Words: the pool's threads run tasks; a drawing task owns a region of the
// view (raster/regions.h), a band of rows or a quarter's rectangle.
//
// RunWorkers forks n tasks with indices 0 .. n - 1 and returns when all have
// finished. The threads are created once (StartWorkers) and reused; a call
// allocates nothing. The caller takes part in the work, so a pool of three
// threads runs four tasks at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

using WorkerBody = void (*)(void* context, int task);

struct Workers {
    static constexpr int kMaxThreads = 63;     // helper counts stay below kHelperSlots
    std::thread threads[kMaxThreads];
    int threadCount = 0;

    // A pass is published by a new `generation` word: a serial number times
    // kHelperSlots plus the number of helper threads wanted (helpers 0 .. that
    // number - 1), so a thread reads both at once. A helper that took part in
    // the last pass spins on the word a short while, because frames follow
    // each other faster than a sleeping thread wakes; otherwise it sleeps on
    // its own startSignals entry, marked in `asleep`, and only passes that
    // want it wake it. The caller waits for helpersDone the same way.
    // Changes of generation, stopping and asleep happen under `lock`, and so
    // does the last helper's report (the others only count), so no wake-up
    // is lost.
    static constexpr uint64_t kHelperSlots = 64;
    std::mutex lock;
    std::condition_variable startSignals[kMaxThreads];
    bool asleep[kMaxThreads] = {};
    std::condition_variable doneSignal;
    std::atomic<uint64_t> generation{0};
    std::atomic<int> helpersDone{0};
    std::atomic<bool> stopping{false};

    WorkerBody body = nullptr;
    void* context = nullptr;
    int taskCount = 0;
    std::atomic<int> nextTask{0};

    // A pass of RunWorkersOwnFirst: thread t (the caller 0, helper i as
    // i + 1) of `takers` takes its own tasks t, t + takers, ... first, then
    // any left; `taken` marks the tasks claimed.
    static constexpr int kMaxOwnTasks = 64;
    bool ownFirst = false;
    int takers = 1;
    std::atomic<bool> taken[kMaxOwnTasks] = {};
};

// Creates `threadCount` threads (at most Workers::kMaxThreads); 0 runs every
// task on the caller.
void StartWorkers(Workers& workers, int threadCount);
void StopWorkers(Workers& workers);

// Runs body(context, k) for k = 0 .. n - 1 and waits for all of them.
// Tasks are claimed in index order, each by one thread that runs it to its
// end before it claims another (without helpers the caller runs 0 .. n - 1
// in turn). So a task may wait for a lower-numbered task of the same call,
// which is running or done already, but never for a higher one (the motion
// blur's chunks wait so for the chunk above).
void RunWorkers(Workers& workers, int n, WorkerBody body, void* context);

// Convenience form for a lambda or function object taking the task index.
template <typename F> void RunWorkers(Workers& workers, int n, F& body)
{
    RunWorkers(
        workers, n, [](void* c, int k) { (*static_cast<F*>(c))(k); }, &body);
}

// RunWorkers for tasks that wait for none of the others, where the same
// task number touches the same memory frame after frame: each thread takes
// its own task numbers first (task k falls to thread k modulo the threads
// taking part), so that memory stays in its cache, then helps with any left.
// Over Workers::kMaxOwnTasks tasks, as RunWorkers.
void RunWorkersOwnFirst(Workers& workers, int n, WorkerBody body, void* context);
template <typename F> void RunWorkersOwnFirst(Workers& workers, int n, F& body)
{
    RunWorkersOwnFirst(
        workers, n, [](void* c, int k) { (*static_cast<F*>(c))(k); }, &body);
}
