#include "tests/kivo/counted_allocation.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

long live = 0;

// A test program that runs out of memory stops: no exception is raised, since the
// Microsoft-ABI build has no C++ library that defines std::bad_alloc.
void* allocate(std::size_t size) {
    void* const block = std::malloc(size ? size : 1);
    if (!block) std::abort();
    ++live;
    return block;
}

void release(void* block) {
    if (!block) return;
    --live;
    std::free(block);
}

}  // namespace

namespace checks {

long liveBlocks() { return live; }

}  // namespace checks

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
