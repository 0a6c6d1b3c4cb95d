#include "tests/support/heap_exhaustion.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdlib>

namespace supporttest {

namespace {

constexpr std::size_t kSmallest = 16;
constexpr std::size_t kSweepFrom = 4096;

#if !defined(_WIN32)

// Headroom above the current address space: what the test still maps before the heap is
// full (the allocations that exhaust it come out of this).
constexpr unsigned long long kHeadroom = 64ull << 20;
constexpr std::size_t kLargest = 16u << 20;

// glibc gives threads arenas of their own and lets a failing malloc retry in another arena;
// with one arena for the whole test program, exhausting it leaves no thread anything.
const bool oneArena = ::mallopt(M_ARENA_MAX, 1) == 1;

// The address space in use, from /proc/self/statm (its first field, in pages); 0 if unknown.
unsigned long long addressSpaceInUse() {
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return 0;
    char text[128] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    const unsigned long long pages = std::strtoull(text, nullptr, 10);
    return pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

// The main thread's stack grows on demand, and its growth counts against the limit: touch
// enough of it now that the code under test does not need more once the limit is reached.
__attribute__((noinline)) void touchStack() {
    volatile char depth[512 * 1024];
    for (std::size_t at = 0; at < sizeof depth; at += 1024) depth[at] = 1;
}

#else

constexpr std::size_t kLargest = 64u << 20;

#endif

}  // namespace

bool HeapExhaustion::unavailable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

HeapExhaustion::HeapExhaustion(std::size_t spare) {
    if (unavailable()) return;
#if !defined(_WIN32)
    rlimit limit{};
    const unsigned long long inUse = addressSpaceInUse();
    if (!oneArena || inUse == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < inUse + kHeadroom) return;
    touchStack();
    savedLimit = limit.rlim_cur;
    limit.rlim_cur = inUse + kHeadroom;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return;
    limitLowered = true;
#endif
    // The spare is taken while there is memory and given back at the end, with a kept block
    // after it so that it cannot merge with a neighbour into a larger free block.
    void* spareBlock = spare > 0 ? std::malloc(spare) : nullptr;
    takeOne(kSmallest);
    for (std::size_t size = kLargest; size > kSweepFrom; size /= 2) takeAll(size);
    // Allocators keep freed small blocks in lists by size that serve only their own size
    // (glibc's tcache and fastbins, Wine's low-fragmentation bins): each small size is taken
    // on its own.
    for (std::size_t size = kSweepFrom; size >= kSmallest; size -= 8) takeAll(size);
    std::free(spareBlock);
    done = spare == 0 || spareBlock != nullptr;
}

bool HeapExhaustion::takeOne(std::size_t size) {
    auto* block = static_cast<Block*>(std::malloc(size));
    if (!block) return false;
    block->next = blocks;
    blocks = block;
    return true;
}

void HeapExhaustion::takeAll(std::size_t size) {
    while (takeOne(size)) {
    }
}

HeapExhaustion::~HeapExhaustion() {
    while (blocks) {
        Block* next = blocks->next;
        std::free(blocks);
        blocks = next;
    }
#if !defined(_WIN32)
    if (limitLowered) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(savedLimit);
        ::setrlimit(RLIMIT_AS, &limit);
    }
#endif
}

}  // namespace supporttest
