#include "render/render_threads.h"

#include <algorithm>

namespace refhost {

namespace {

// How long a thread that finished a job keeps looking for the next before it sleeps. A render's
// jobs follow one another within milliseconds (the bitmaps read ahead, the plug-ins' frame
// begin, the frame). Threads that are still running take the next job at once, each on the
// processor it already has; threads woken together start late, and the scheduler first puts
// several of them on one processor, which the frame's first buckets pay for until it spreads
// them (a 15-thread frame of the default scene lost some 15% that way).
constexpr std::chrono::milliseconds kSpinDuration{5};

}  // namespace

RenderThreads::RenderThreads(int count) {
    const int n = std::max(1, count);
    threads.reserve(static_cast<std::size_t>(n));
    try {
        for (int t = 0; t < n; ++t) threads.emplace_back([this, t] { loop(t); });
    } catch (...) {
        stop();
        throw;
    }
}

RenderThreads::~RenderThreads() { stop(); }

void RenderThreads::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true, std::memory_order_release);
    }
    started.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void RenderThreads::start(const std::function<void(int)>& next) {
    // No thread reads job now: the last start's threads have all counted themselves out.
    job = &next;
    running.store(count(), std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex);
        generation.fetch_add(1, std::memory_order_release);
    }
    started.notify_all();
}

bool RenderThreads::wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return finished.wait_for(lock, timeout,
                             [this] { return running.load(std::memory_order_acquire) == 0; });
}

void RenderThreads::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return running.load(std::memory_order_acquire) == 0; });
}

bool RenderThreads::spinFor(std::uint64_t done) const {
    const auto until = std::chrono::steady_clock::now() + kSpinDuration;
    do {
        if (generation.load(std::memory_order_acquire) != done ||
            stopping.load(std::memory_order_acquire)) {
            return true;
        }
        // Gives the processor to any other thread that wants it, such as the one that is
        // setting up the next job.
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void RenderThreads::loop(int index) {
    std::uint64_t done = 0;
    for (;;) {
        if (!spinFor(done)) {
            std::unique_lock<std::mutex> lock(mutex);
            started.wait(lock, [&] {
                return stopping.load(std::memory_order_relaxed) ||
                       generation.load(std::memory_order_relaxed) != done;
            });
        }
        if (stopping.load(std::memory_order_acquire)) return;
        done = generation.load(std::memory_order_acquire);
        (*job)(index);
        if (running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Under the mutex, so that wait cannot test running before this and sleep after.
            std::lock_guard<std::mutex> lock(mutex);
            finished.notify_all();
        }
    }
}

}  // namespace refhost
