// The render threads of one render: started before its first frame and kept until its end, so
// that a frame only wakes them rather than starting and joining threads of its own. And the
// worker threads of OpenImageIO's shared pool, which the render sizes to its own.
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
    // Starts count threads (at least one). When one cannot start, stops those that did and
    // throws std::system_error saying which ("cannot start render thread 7 of 15: Resource
    // temporarily unavailable").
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

// OpenImageIO makes its shared pool at its first use, with a worker for every processor but
// one, and neither that nor a later resize survives a worker that cannot start (under a limit
// on processes or on address space the process hangs or aborts). So the pool is made empty
// first, and grows only by as many workers as have just been seen to start.

// Where the process's address space is limited (RLIMIT_AS, as `ulimit -v` sets it), has the
// allocator keep two arenas for all threads rather than one per thread: each arena takes 64 MB
// of address space, so that with one per render thread a render of a few megabytes exhausts a
// limit of a gigabyte. Without a limit it changes nothing. Call before the first thread starts.
void shareAllocatorArenasUnderAddressLimit();

// Has OpenImageIO make its pool without workers, so that it runs its work on the calling
// thread. Call before anything else uses OpenImageIO.
void holdImageLibraryPool();
// Gives OpenImageIO's pool count - 1 workers (with the thread that hands out work, count
// threads; at least none). First starts as many plain threads at once and joins them: when one
// cannot start, throws std::system_error saying which ("cannot start OpenImageIO worker thread
// 3 of 14: ...") and leaves the pool as it was. Call while nothing runs in the pool.
void sizeImageLibraryPool(int count);

}  // namespace refhost
