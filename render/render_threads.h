// The render threads of one render: started before its first frame and kept until its end, so
// that a frame only wakes them rather than starting and joining threads of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace refhost {

class RenderThreads {
public:
    // Starts count threads (at least one); throws std::system_error when one cannot start.
    explicit RenderThreads(int count);
    // Stops and joins the threads; no job may be running.
    ~RenderThreads();
    RenderThreads(const RenderThreads&) = delete;
    RenderThreads& operator=(const RenderThreads&) = delete;

    int count() const { return static_cast<int>(threads.size()); }

    // Has every thread call job once with its index (0 to count() - 1). job must not throw and
    // must stay alive until wait has answered true.
    void start(const std::function<void(int)>& job);
    // True once every thread has returned from the job of the last start; false when timeout
    // passed first.
    bool wait(std::chrono::milliseconds timeout);
    void wait();

private:
    void loop(int index);
    // True once a start after done, or the stop, is there; false when the spin time passed first.
    bool spinFor(std::uint64_t done) const;
    void stop();

    std::mutex mutex;
    std::condition_variable started;
    std::condition_variable finished;
    // Written by start before it counts the start in generation, read by the threads after.
    const std::function<void(int)>* job = nullptr;
    // The starts so far and the stop: changed under mutex, so that a thread that goes to sleep
    // on started cannot miss one, and read without it by the threads that spin.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> stopping{false};
    std::atomic<int> running{0};  // threads still in the current job
    std::vector<std::thread> threads;
};

}  // namespace refhost
