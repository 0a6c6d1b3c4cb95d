#include "render/render_threads.h"

#include <algorithm>

namespace refhost {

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
        stopping = true;
    }
    started.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void RenderThreads::start(const std::function<void(int)>& next) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = &next;
        running = count();
        ++generation;
    }
    started.notify_all();
}

bool RenderThreads::wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return finished.wait_for(lock, timeout, [this] { return running == 0; });
}

void RenderThreads::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return running == 0; });
}

void RenderThreads::loop(int index) {
    std::uint64_t done = 0;
    for (;;) {
        const std::function<void(int)>* current = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            started.wait(lock, [&] { return stopping || generation != done; });
            if (stopping) return;
            done = generation;
            current = job;
        }
        (*current)(index);
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) finished.notify_all();
    }
}

}  // namespace refhost
