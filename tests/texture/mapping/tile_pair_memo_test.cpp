// The tile pair memo: a slot serves exactly the pairs that the hash gives, from its first
// query on and through every kind of eviction, and the memo has a slot for each render thread
// on a span of its own, and none for any other index.
#include "texture/mapping/tile_pair_memo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

std::uint32_t bits(float value) {
    std::uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

void expectHashedPair(TilePairSlot& slot, int ix, int iy) {
    const TilePair held = slot.pair(ix, iy);
    const TilePair hashed = tileRandomPair(ix, iy);
    EXPECT_EQ(bits(held.r1), bits(hashed.r1)) << "r1 of tile (" << ix << ", " << iy << ")";
    EXPECT_EQ(bits(held.r2), bits(hashed.r2)) << "r2 of tile (" << ix << ", " << iy << ")";
}

TEST(TilePairSlot, ServesTheHashedPairOfEveryTileInAnyOrder) {
    // Each walk starts on a fresh slot. The first holds the tiles next to the origin, where a
    // fresh entry's own indices lie; the others revisit tiles along a row, along a column and
    // around a corner, replace entries by tiles that share some low bits, and reach the ends
    // of the index range.
    const std::vector<std::vector<std::pair<int, int>>> walks = {
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 0}, {0, 0}, {4, 0}, {0, 0}},
        {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 2}, {0, 0}},
        {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}, {-1, -1}, {1, 1}, {-1, -1}},
        {{2, 4}, {4, 2}, {2, 4}, {-2, -4}, {6, 0}, {2, 4}},
        // Tiles 16 apart, and negative ones, share the entry of (3, 5).
        {{3, 5}, {19, 5}, {3, 5}, {3, 21}, {19, 21}, {3, 5}, {-13, -11}, {3, 5}, {-13, -11}},
        {{INT_MIN, INT_MAX},
         {INT_MAX, INT_MIN},
         {INT_MIN, INT_MIN},
         {INT_MAX, INT_MAX},
         {INT_MIN, INT_MAX},
         {0, 1},
         {1, 0}},
    };
    for (const auto& walk : walks) {
        TilePairSlot slot;
        for (const auto& [ix, iy] : walk) expectHashedPair(slot, ix, iy);
    }
}

TEST(TilePairMemo, HasASlotOfItsOwnForEachRenderThreadAndNoneBeyond) {
    TilePairMemo memo;
    EXPECT_EQ(memo.slotFor(0), nullptr);  // not built

    memo.build(3);
    std::set<std::uintptr_t> spans;
    for (int t = 0; t < 3; ++t) {
        TilePairSlot* slot = memo.slotFor(t);
        ASSERT_NE(slot, nullptr) << "thread " << t;
        const auto address = reinterpret_cast<std::uintptr_t>(slot);
        EXPECT_EQ(address % 128, 0u) << "thread " << t;
        spans.insert(address / 128);
        expectHashedPair(*slot, 5, -7);
    }
    EXPECT_EQ(spans.size(), 3u);
    for (int outside : {-1, 3, INT_MIN, INT_MAX}) {
        EXPECT_EQ(memo.slotFor(outside), nullptr) << "index " << outside;
    }

    // The same count keeps the slots; another one replaces them; none leaves no slot.
    TilePairSlot* kept = memo.slotFor(2);
    memo.build(3);
    EXPECT_EQ(memo.slotFor(2), kept);
    memo.build(5);
    ASSERT_NE(memo.slotFor(4), nullptr);
    expectHashedPair(*memo.slotFor(4), 5, -7);
    for (int count : {0, -2, INT_MAX}) {
        memo.build(count);
        EXPECT_EQ(memo.slotFor(0), nullptr) << "count " << count;
    }
}

}  // namespace
