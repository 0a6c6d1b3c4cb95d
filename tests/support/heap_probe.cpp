#include "tests/support/heap_probe.h"

#if defined(_WIN32)
#include <malloc.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator interface (GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);
extern "C" int __sanitizer_get_ownership(const volatile void* block);
#endif

namespace supporttest {

bool knowsRequestedSize() {
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
    return true;
#else
    return false;
#endif
}

bool knowsLiveBlocks() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

std::optional<std::size_t> requestedSize(const void* block) {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_allocated_size(block);
#elif defined(_WIN32)
    return _msize(const_cast<void*>(block));
#else
    (void)block;
    return std::nullopt;
#endif
}

std::optional<bool> isLiveBlock(const void* block) {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_ownership(block) != 0;
#else
    (void)block;
    return std::nullopt;
#endif
}

}  // namespace supporttest

// The tests ask for blocks that no heap can supply, to see the library's failure path. The
// sanitizers' allocators stop the program on such a request unless told to answer null, as
// the runtime's malloc does.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif
