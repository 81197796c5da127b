// The persistent fork-join pool.
#include "render/workers.h"

#include <cassert>

namespace {

// Runs numbered tasks on the calling thread and on helper threads that sleep between forks.
// RunWorkers publishes a job under the lock, advances the generation and wakes the pool; the
// caller and the wanted helpers then claim task numbers from one shared counter. The caller
// returns once those helpers have reported back. The band and rectangle functions give each task
// number its own part of the view.
void DrainTasks(Workers& w)
{
    for (int k; (k = w.nextTask.fetch_add(1, std::memory_order_relaxed)) < w.taskCount;)
        w.body(w.context, k);
}

// `seen` is the generation when the pool was started: a thread that starts
// late must still take part in a fork made before it first ran.
void WorkerLoop(Workers& w, int helperNumber, uint64_t seen)
{
    std::unique_lock<std::mutex> guard(w.lock);
    for (;;) {
        w.startSignal.wait(guard, [&] { return w.stopping || w.generation != seen; });
        if (w.stopping)
            return;
        seen = w.generation;
        // An unwanted helper has already noted this generation, so it sleeps until the next fork
        // and must not count itself as done.
        if (helperNumber >= w.helpersWanted)
            continue;
        guard.unlock();
        DrainTasks(w);
        guard.lock();
        if (++w.helpersDone == w.helpersWanted)
            w.doneSignal.notify_one();
    }
}

} // namespace

void StartWorkers(Workers& w, int threadCount)
{
    assert(w.threadCount == 0);
    if (threadCount > Workers::kMaxThreads)
        threadCount = Workers::kMaxThreads;
    w.stopping = false;
    for (int i = 0; i < threadCount; ++i) {
        // A thread that cannot be created leaves the pool smaller; the tasks
        // still all run, on fewer threads.
        try {
            w.threads[i] = std::thread(WorkerLoop, std::ref(w), i, w.generation);
        } catch (...) {
            break;
        }
        w.threadCount = i + 1;
    }
}

void StopWorkers(Workers& w)
{
    {
        std::lock_guard<std::mutex> guard(w.lock);
        w.stopping = true;
    }
    w.startSignal.notify_all();
    for (int i = 0; i < w.threadCount; ++i)
        w.threads[i].join();
    w.threadCount = 0;
}

void RunWorkers(Workers& w, int n, WorkerBody body, void* context)
{
    if (n <= 0)
        return;
    // The caller takes tasks too: with 8 threads and n = 4, only 3 helpers are wanted.
    const int helpers = w.threadCount < n - 1 ? w.threadCount : n - 1;
    if (helpers <= 0) {
        for (int k = 0; k < n; ++k)
            body(context, k);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(w.lock);
        w.body = body;
        w.context = context;
        w.taskCount = n;
        w.nextTask.store(0, std::memory_order_relaxed);
        w.helpersWanted = helpers;
        w.helpersDone = 0;
        ++w.generation;
    }
    w.startSignal.notify_all();
    DrainTasks(w);
    std::unique_lock<std::mutex> guard(w.lock);
    // Waits for the helpers, not just the tasks, because a helper still draining would read the
    // next job's fields and counter.
    w.doneSignal.wait(guard, [&] { return w.helpersDone == w.helpersWanted; });
}

Band BandFor(int k, int n, int viewHeight)
{
    // Neighbours share a bound, so no row is lost: height 100 in 3 bands gives 0-33, 33-66,
    // 66-100.
    return Band{int(int64_t(k) * viewHeight / n), int(int64_t(k + 1) * viewHeight / n)};
}

ClipRect ClipRectFor(int k, int n, int viewWidth, int viewHeight)
{
    assert(n >= 4 && n % 4 == 0);
    const int split = n / 4;
    const int quarter = k / split;
    const int part = k % split;
    const int halfW = viewWidth / 2, halfH = viewHeight / 2;
    const int y0 = (quarter >= 2) ? halfH : 0;
    const int y1 = (quarter >= 2) ? viewHeight : halfH;
    const int x0 = (quarter & 1) ? halfW : 0;
    const int x1 = (quarter & 1) ? viewWidth : halfW;
    const int rows = y1 - y0;
    // For k = 5, n = 8 at 640 x 480: quarter 2, part 1, so rows 360-480 and columns 0-320.
    return ClipRect{y0 + int(int64_t(part) * rows / split), y0 + int(int64_t(part + 1) * rows / split), x0, x1};
}
