// The render threads of one render: started before its first frame and kept until its end, so
// that a frame only wakes them rather than starting and joining threads of its own.
#pragma once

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
    void stop();

    std::mutex mutex;
    std::condition_variable started;
    std::condition_variable finished;
    const std::function<void(int)>* job = nullptr;
    std::uint64_t generation = 0;  // starts so far
    int running = 0;               // threads still in the current job
    bool stopping = false;
    std::vector<std::thread> threads;
};

}  // namespace refhost
