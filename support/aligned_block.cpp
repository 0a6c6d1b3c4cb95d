#include "support/aligned_block.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kAlignment = 128;
// Room for the step up to the boundary and the slot below it, whatever malloc answers.
constexpr std::size_t kSlack = 2 * kAlignment;

}  // namespace

void* allocAligned(std::int32_t size) {
    // A negative size asks for nothing that can be handed out; the sum is taken in size_t so
    // that a size near the 32-bit limit cannot overflow.
    if (size < 0) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size) + kSlack));
    if (!raw) return nullptr;
    const std::uintptr_t rawMod128 = reinterpret_cast<std::uintptr_t>(raw) % kAlignment;
    unsigned char* block = raw + alignedOffset(rawMod128, sizeof(void*));
    std::memcpy(block - sizeof(void*), &raw, sizeof(void*));
    return block;
}

void freeAligned(void* block) {
    if (!block) return;
    void* raw;
    std::memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
    std::free(raw);
}
