#include "support/platform/text_area_pool.h"

#include <atomic>
#include <cstdlib>

#include "support/platform/platform.h"

namespace platform {

namespace {

// Enough for every render thread of a large machine; a thread claims an area at its first
// failure only, so most threads never take one.
constexpr int kPoolAreas = 256;
char poolAreas[kPoolAreas][kTextAreaSize];
// One flag per area: set while a thread holds it.
std::atomic<bool> poolAreaHeld[kPoolAreas];
static_assert(std::atomic<bool>::is_always_lock_free, "claiming an area must take no lock");

char fixedText[] = "Memory allocation failure; no text area was left for its figures.";

bool inPool(const char* area) {
    return area >= poolAreas[0] && area < poolAreas[0] + sizeof poolAreas;
}

}  // namespace

char* claimTextArea() {
    for (int i = 0; i < kPoolAreas; ++i) {
        bool held = false;
        if (poolAreaHeld[i].compare_exchange_strong(held, true, std::memory_order_acquire)) {
            return poolAreas[i];
        }
    }
    // Most failures are of large requests, so the heap can often still give this much.
    return static_cast<char*>(std::malloc(kTextAreaSize));
}

void releaseTextArea(char* area) {
    if (!area) return;
    if (!inPool(area)) {
        std::free(area);
        return;
    }
    const auto index = static_cast<int>((area - poolAreas[0]) / kTextAreaSize);
    poolAreaHeld[index].store(false, std::memory_order_release);
}

char* fixedFailureText() { return fixedText; }

}  // namespace platform
