// The tile pairs that each render thread used last. Hashing a tile's pair takes longer than the
// rest of a query, while a thread shading a bucket asks for the same few tiles over and over;
// so each thread keeps its last pairs, four to a 64-byte slot of its own, and hashes a tile
// only when the slot does not hold it. The pair is a pure function of the tile, so a memoised
// pair is the very one the hash gives, on every thread and in every frame.
#pragma once

#include <cstdint>

#include "texture/mapping/placement.h"

// One thread's recent pairs: the entry of a tile is chosen by the lowest bits of its indices,
// so the four tiles around any tile corner can all be held at once.
class TilePairSlot {
public:
    TilePairSlot();

    // The tile's pair: the held one, or a freshly hashed one that then replaces the entry.
    TilePair pair(int ix, int iy) {
        Entry& e = entries[entryOf(ix, iy)];
        if (e.ix != ix || e.iy != iy) e = Entry{ix, iy, tileRandomPair(ix, iy)};
        return e.pair;
    }

private:
    struct Entry {
        int ix, iy;
        TilePair pair;
    };
    static constexpr int kEntries = 4;
    static int entryOf(int ix, int iy) {
        return static_cast<int>((static_cast<unsigned>(ix) & 1u) |
                                ((static_cast<unsigned>(iy) & 1u) << 1));
    }

    Entry entries[kEntries];
};
static_assert(sizeof(TilePairSlot) == 64, "a slot is one 64-byte line");

// A slot per render thread, each on a 128-byte span of its own so that no two threads write
// one line. build and destroy run while no query does; slotFor and the slots' pair run on the
// render threads, each thread using only the slot at its own index.
class TilePairMemo {
public:
    TilePairMemo() = default;
    ~TilePairMemo() { destroy(); }
    TilePairMemo(const TilePairMemo&) = delete;
    TilePairMemo& operator=(const TilePairMemo&) = delete;

    // One slot for each of threadCount threads. Slots already built for that many threads are
    // kept, as what they hold never goes stale. A count below 1, or a block that cannot be had,
    // leaves no slots, and every thread then hashes its tiles.
    void build(int threadCount);
    void destroy();

    // The slot of a render thread, or null for an index without one.
    TilePairSlot* slotFor(int threadIndex) const {
        if (!slots || threadIndex < 0 || threadIndex >= slotCount) return nullptr;
        return &slots[threadIndex].slot;
    }

private:
    struct alignas(128) PaddedSlot {
        TilePairSlot slot;
    };

    PaddedSlot* slots = nullptr;
    int slotCount = 0;
};
