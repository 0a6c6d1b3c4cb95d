#include "support/allocation.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "support/debug_output.h"
#include "support/platform/text_area_pool.h"

namespace support {

namespace {

// A request's size is as wide as std::size_t. A 32-bit build prints it, and the heap figures,
// as 32-bit values ("%i" and "%u"); a 64-bit build prints the full width, so that the figures
// are never cut to their low half.
#if SIZE_MAX > UINT32_MAX
using SignedSize = long long;
using UnsignedSize = unsigned long long;
#define TCB_SIGNED_SIZE "%lli"
#define TCB_UNSIGNED_SIZE "%llu"
#else
using SignedSize = int;
using UnsignedSize = unsigned int;
#define TCB_SIGNED_SIZE "%i"
#define TCB_UNSIGNED_SIZE "%u"
#endif
static_assert(sizeof(SignedSize) == sizeof(std::size_t), "size formats must match size_t");

}  // namespace

std::size_t getHeapSize(HeapWalkStep step) {
    platform::HeapEntry entry{nullptr, 0, 0};
    std::size_t total = 0;
    while (step(&entry) == platform::kHeapOk) total += entry.size;
    return total;
}

std::size_t getFreeHeapMemory(HeapWalkStep step) {
    debugPrintf("[getFreeHeapMemory] Getting free heap memory.\n");
    platform::HeapEntry entry{nullptr, 0, 0};
    std::uint32_t blocks = 0;
    std::size_t freeBytes = 0;
    int status;
    while ((status = step(&entry)) == platform::kHeapOk) {
        ++blocks;
        if (entry.useFlag != platform::kUsedEntry) freeBytes += entry.size;
    }
    debugPrintf("[getFreeHeapMemory] heapstatus=%i\n", status);
    debugPrintf("[getFreeHeapMemory] Number of blocks visited: %u\n", blocks);
    return freeBytes;
}

int composeFailureText(char* area, std::size_t size, std::size_t heapSize, std::size_t freeBytes,
                       bool heapDamaged) {
    constexpr int kAreaSize = platform::kTextAreaSize;
    int length = boundedFormat(
        area, kAreaSize,
        "Memory allocation failure; " TCB_UNSIGNED_SIZE " bytes requested; " TCB_UNSIGNED_SIZE
        " bytes already in heap; " TCB_UNSIGNED_SIZE " bytes free heap space.",
        static_cast<UnsignedSize>(size), static_cast<UnsignedSize>(heapSize),
        static_cast<UnsignedSize>(freeBytes));
    if (length < 0) length = kAreaSize - 1;
    if (!heapDamaged) return length;
    // The note follows the allocation text instead of replacing it, so the host learns both
    // what failed and that the heap is damaged; a note that does not fit is cut.
    const int noteLength =
        boundedFormat(area + length, kAreaSize - length, " Heap is reported damaged.\n");
    return noteLength < 0 ? kAreaSize - 1 : length + noteLength;
}

void raiseAllocationFailure(std::size_t size) {
    debugPrintf("[operator new] failed (size is " TCB_SIGNED_SIZE ")\n",
                static_cast<SignedSize>(size));
    const std::size_t heapSize = getHeapSize();
    const std::size_t freeBytes = getFreeHeapMemory();
    const bool heapDamaged = platform::heapCheck() != platform::kHeapOk;
    // The thread's own area: it outlives this call, so the handler can read the text, and
    // threads failing at once never write into each other's text.
    char* text = platform::threadTextArea();
    // Without an area of its own the failure raises a fixed text: better without figures
    // than mixed with another thread's.
    if (!text) throw platform::fixedFailureText();
    composeFailureText(text, size, heapSize, freeBytes, heapDamaged);
    throw text;
}

void* allocateOrRaise(std::size_t size) {
    if (void* block = std::malloc(size)) return block;
    raiseAllocationFailure(size);
}

}  // namespace support

// The global allocation of the library. The array forms are defined too: on Windows a
// module's operator new does not serve new[] unless operator new[] is its own as well. The
// nothrow forms keep their contract and answer null without a report; the library uses none.

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size)) return block;
    support::raiseAllocationFailure(size);
}

void* operator new[](std::size_t size) {
    if (void* block = std::malloc(size)) return block;
    support::raiseAllocationFailure(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
