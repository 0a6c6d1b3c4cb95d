#include "render/engine/render_threads.h"

#include <OpenImageIO/imageio.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <system_error>

namespace refhost {

namespace {

// How long a thread that finished a job keeps looking for the next before it sleeps. A render's
// jobs follow one another within milliseconds (the bitmaps read ahead, the plug-ins' frame
// begin, the frame). Threads that are still running take the next job at once, each on the
// processor it already has; threads woken together start late, and the scheduler first puts
// several of them on one processor, which the frame's first buckets pay for until it spreads
// them (a 15-thread frame of the default scene lost some 15% that way).
constexpr std::chrono::milliseconds kSpinDuration{5};

std::system_error cannotStart(const std::system_error& e, const char* what, int index, int count) {
    return std::system_error(e.code(), std::string("cannot start ") + what + " " +
                                           std::to_string(index + 1) + " of " +
                                           std::to_string(count));
}

// The threads of this process as the kernel counts them, also against the limit on a user's
// processes; 0 when unknown.
int processThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

// A joined thread still counts against the limits for a moment after the join returns, until
// the kernel has reaped it, and a thread started meanwhile may be refused for it. Waits until
// at most count threads are left, for a tenth of a second at most.
void awaitThreadsAtMost(int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (processThreads() > count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

}  // namespace

RenderThreads::RenderThreads(int count) {
    const int n = std::max(1, count);
    threads.reserve(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) {
        try {
            threads.emplace_back([this, t] { loop(t); });
        } catch (const std::system_error& e) {
            stop();
            throw cannotStart(e, "render thread", t, n);
        } catch (...) {
            stop();
            throw;
        }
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

void shareAllocatorArenasUnderAddressLimit() {
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        // Two: the render threads allocate little once a frame runs, and what they do
        // allocate (bitmaps read at render begin) is large and rare.
        mallopt(M_ARENA_MAX, 2);
    }
}

void holdImageLibraryPool() {
    const int before = processThreads();
    // OpenImageIO sizes a new pool by this variable, reading it only then, so it must be set
    // before the pool exists: "threads" alone would make the pool at its full size first. It
    // still makes one worker, which the attribute joins again.
    setenv("OPENIMAGEIO_THREADS", "1", 1);
    try {
        OIIO::attribute("threads", 1);
    } catch (const std::system_error& e) {
        throw cannotStart(e, "OpenImageIO worker thread", 0, 1);
    }
    awaitThreadsAtMost(before);
}

void sizeImageLibraryPool(int count) {
    const int workers = std::max(0, count - 1);
    const int before = processThreads();
    {
        // All of them at once, as the pool will hold them, each with a block of memory: a
        // thread's first allocation gives it an arena of the allocator's (64 MB of address
        // space), which a pool thread that takes the probe's place inherits.
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::vector<std::thread> probes;
        probes.reserve(static_cast<std::size_t>(workers));
        auto joinAll = [&] {
            release.set_value();
            for (std::thread& t : probes) t.join();
        };
        for (int t = 0; t < workers; ++t) {
            try {
                probes.emplace_back([released] {
                    const std::unique_ptr<volatile char[]> block(new volatile char[64]);
                    block[0] = 1;
                    released.wait();
                });
            } catch (const std::system_error& e) {
                joinAll();
                throw cannotStart(e, "OpenImageIO worker thread", t, workers);
            } catch (...) {
                joinAll();
                throw;
            }
        }
        joinAll();
    }
    awaitThreadsAtMost(before);
    try {
        OIIO::attribute("threads", workers + 1);
    } catch (const std::system_error& e) {
        // Another process took the room meanwhile. The pool is left half made, and taking it
        // down at exit would crash: the process ends here, as the command ends on an error.
        std::fprintf(stderr, "kivo_render: error: cannot start OpenImageIO's worker threads: %s\n",
                     e.code().message().c_str());
        std::_Exit(1);
    }
}

}  // namespace refhost
