// The persistent fork-join pool.
#include "platform/workers.h"

#include <cassert>
#include <chrono>

namespace {

// How long an idle thread (or the waiting caller) spins before it sleeps:
// longer than the gaps inside a frame and between back-to-back frames,
// short enough that an idle program stops spinning at once.
constexpr auto kSpinTime = std::chrono::microseconds(500);

// `self`: 0 for the caller, helper i as i + 1.
void DrainTasks(Workers& w, int self)
{
    if (w.ownFirst) {
        auto claim = [&w](int k) {
            return !w.taken[k].load(std::memory_order_relaxed) && !w.taken[k].exchange(true, std::memory_order_relaxed);
        };
        for (int k = self; k < w.taskCount; k += w.takers)
            if (claim(k))
                w.body(w.context, k);
        for (int k = 0; k < w.taskCount; ++k)
            if (claim(k))
                w.body(w.context, k);
        return;
    }
    for (int k; (k = w.nextTask.fetch_add(1, std::memory_order_relaxed)) < w.taskCount;)
        w.body(w.context, k);
}

// Spins until done() holds or the spin time is over; returns done().
template <typename Done> bool SpinFor(Done done)
{
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (int round = 0;; ++round) {
        if (done())
            return true;
        __builtin_ia32_pause();   // the spin-wait hint
        if ((round & 63) == 63) {
            if (std::chrono::steady_clock::now() >= until)
                return done();
            // On a busy machine the thread being waited for may be waiting
            // for this processor; on an idle one this returns at once.
            std::this_thread::yield();
        }
    }
}

// `seen` is the generation when the pool was started: a thread that starts
// late must still take part in a fork made before it first ran.
void WorkerLoop(Workers& w, int helperNumber, uint64_t seen)
{
    // A pass that leaves this thread out is skipped without waking it.
    auto wantsMe = [&] {
        if (w.stopping.load(std::memory_order_acquire))
            return true;
        const uint64_t g = w.generation.load(std::memory_order_acquire);
        return g != seen && helperNumber < int(g % Workers::kHelperSlots);
    };
    for (;;) {
        // After a pass the next one usually follows at once: spin first.
        if (!SpinFor(wantsMe)) {
            std::unique_lock<std::mutex> guard(w.lock);
            w.asleep[helperNumber] = true;
            w.startSignals[helperNumber].wait(guard, wantsMe);
            w.asleep[helperNumber] = false;
        }
        if (w.stopping.load(std::memory_order_acquire))
            return;
        // The pass's fields were written before the generation word, so the
        // acquire makes them visible; neither changes until this thread
        // reports, because the caller waits for every wanted helper.
        seen = w.generation.load(std::memory_order_acquire);
        const int wanted = int(seen % Workers::kHelperSlots);
        DrainTasks(w, helperNumber + 1);
        // Only the last helper takes the lock: helpers that all took it to
        // report queued on it, which cost more than a small pass itself. The
        // caller checks helpersDone under the lock before it sleeps, and this
        // notify happens under the lock after the count, so no wake-up is lost.
        if (w.helpersDone.fetch_add(1, std::memory_order_acq_rel) + 1 == wanted) {
            std::lock_guard<std::mutex> guard(w.lock);
            w.doneSignal.notify_one();
        }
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
            w.threads[i] = std::thread(WorkerLoop, std::ref(w), i, w.generation.load(std::memory_order_relaxed));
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
        w.stopping.store(true, std::memory_order_release);
        for (std::condition_variable& signal : w.startSignals)
            signal.notify_all();
    }
    for (int i = 0; i < w.threadCount; ++i)
        w.threads[i].join();
    w.threadCount = 0;
}

namespace {

void Run(Workers& w, int n, WorkerBody body, void* context, bool ownFirst)
{
    if (n <= 0)
        return;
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
        w.ownFirst = ownFirst;
        w.takers = helpers + 1;
        if (ownFirst)
            for (int k = 0; k < n; ++k)
                w.taken[k].store(false, std::memory_order_relaxed);
        w.nextTask.store(0, std::memory_order_relaxed);
        w.helpersDone.store(0, std::memory_order_relaxed);
        const uint64_t serial = w.generation.load(std::memory_order_relaxed) / Workers::kHelperSlots + 1;
        w.generation.store(serial * Workers::kHelperSlots + uint64_t(helpers), std::memory_order_release);
        for (int i = 0; i < helpers; ++i)
            if (w.asleep[i])
                w.startSignals[i].notify_one();
    }
    DrainTasks(w, 0);
    auto finished = [&] { return w.helpersDone.load(std::memory_order_acquire) == helpers; };
    if (SpinFor(finished))
        return;
    std::unique_lock<std::mutex> guard(w.lock);
    w.doneSignal.wait(guard, finished);
}

} // namespace

void RunWorkers(Workers& w, int n, WorkerBody body, void* context) { Run(w, n, body, context, false); }

void RunWorkersOwnFirst(Workers& w, int n, WorkerBody body, void* context)
{
    Run(w, n, body, context, n <= Workers::kMaxOwnTasks);
}
