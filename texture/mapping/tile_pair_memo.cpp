#include "texture/mapping/tile_pair_memo.h"

#include <limits>
#include <new>

#include "support/aligned_block.h"

TilePairSlot::TilePairSlot() {
    // Entry k serves only tiles whose indices have the low bits of k; each starts out holding
    // a tile of the other parity in x, which no query can ask of it. Its pair is never read.
    for (int k = 0; k < kEntries; ++k) {
        const auto column = static_cast<int>(static_cast<unsigned>(k) & kAxisMask);
        entries[k] = Entry{column ^ 1, k >> kAxisBits, TilePair{0.0f, 0.0f}};
    }
}

void TilePairMemo::build(int threadCount) {
    if (slots && slotCount == threadCount) return;
    destroy();
    constexpr auto kSlotSize = static_cast<std::int32_t>(sizeof(PaddedSlot));
    if (threadCount < 1 || threadCount > std::numeric_limits<std::int32_t>::max() / kSlotSize) {
        return;
    }
    void* block = allocAligned(threadCount * kSlotSize);
    if (!block) return;
    slots = static_cast<PaddedSlot*>(block);
    for (int t = 0; t < threadCount; ++t) new (&slots[t]) PaddedSlot;
    slotCount = threadCount;
}

void TilePairMemo::destroy() {
    freeAligned(slots);  // the slots need no destruction
    slots = nullptr;
    slotCount = 0;
}
