/*
 * Checks the 128-byte aligned allocator in three steps: the offset arithmetic alone, then real
 * blocks, then failing requests. The block test reads the raw start stored just below each block
 * and feeds it back into alignedOffset, so the allocator is held to the same arithmetic as the
 * table.
 */
#include "support/aligned_block.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/heap_exhaustion.h"
#include "tests/support/heap_probe.h"

namespace {

TEST(AlignedOffset, StepsToTheNextBoundaryThatLeavesRoomForThePointerBelowIt) {
    struct Case {
        std::uintptr_t rawMod128;
        std::uintptr_t pointerSize;
        std::uintptr_t offset;
    };
    // The gap must hold the pointer: at 124 with 4-byte pointers the 4 bytes left are just enough,
    // while at 125 only 3 remain, so the offset becomes 3 + 128 = 131.
    const Case cases[] = {
        {0, 4, 128}, {8, 4, 120}, {125, 4, 131}, {124, 4, 4},   {127, 4, 129}, {0, 8, 128},
        {8, 8, 120}, {120, 8, 8}, {121, 8, 135}, {124, 8, 132}, {125, 8, 131},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alignedOffset(c.rawMod128, c.pointerSize), c.offset)
            << "raw mod 128 = " << c.rawMod128 << ", pointers of " << c.pointerSize;
    }
}

TEST(AlignedBlock, StartsOnA128ByteBoundaryInsideItsRawBlockWithTheRawStartBelow) {
    for (const std::int32_t size : {0, 1, 64, 1000, 4096}) {
        for (int repeat = 0; repeat < 8; ++repeat) {
            void* block = allocAligned(size);
            ASSERT_NE(block, nullptr) << "size " << size;
            const auto at = reinterpret_cast<std::uintptr_t>(block);
            EXPECT_EQ(at % 128, 0u) << "size " << size;
            void* raw;
            // Read before freeAligned, because the slot belongs to the block being freed.
            std::memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof raw);
            const auto rawAt = reinterpret_cast<std::uintptr_t>(raw);
            EXPECT_EQ(at - rawAt, alignedOffset(rawAt % 128, sizeof(void*))) << "size " << size;
            if (const auto rawSize = supporttest::requestedSize(raw)) {
                EXPECT_EQ(*rawSize, static_cast<std::size_t>(size) + 256) << "size " << size;
            }
            std::memset(block, 0x5A, static_cast<std::size_t>(size));
            freeAligned(block);
            if (const auto live = supporttest::isLiveBlock(raw)) {
                EXPECT_FALSE(*live);
            }
        }
    }
    freeAligned(nullptr);
}

TEST(AlignedBlock, AnswersNullWithoutRaisingWhenTheHeapCannotSupplyIt) {
    EXPECT_EQ(allocAligned(-1), nullptr);
    if (supporttest::HeapExhaustion::unavailable()) {
        GTEST_SKIP() << "a sanitizer's allocator does not survive an exhausted address space";
    }
    // Results are kept in locals and checked after the inner scope, since a failing gtest check
    // needs heap memory for its message.
    void* block = nullptr;
    bool raised = false;
    bool exhausted = false;
    {
        supporttest::HeapExhaustion heap;
        exhausted = heap.exhausted();
        try {
            block = allocAligned(64);
        } catch (...) {
            raised = true;
        }
    }
    ASSERT_TRUE(exhausted);
    EXPECT_FALSE(raised);
    EXPECT_EQ(block, nullptr);
    freeAligned(block);
}

}  // namespace
