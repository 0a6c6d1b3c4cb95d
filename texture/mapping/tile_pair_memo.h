// The tile pairs that each render thread used last. Hashing a tile's pair takes longer than the
// rest of a query (four sines one after another, each waiting on the one before), while a
// thread asks for the tiles of a small block of them over and over: a bucket's few tiles in
// turn, or the tiles a textured surface spans in any order, as scattered rays ask. So each
// thread keeps the pairs of its last tiles, up to a 16 by 16 block of them in a slot of its
// own, and hashes a tile only when the slot does not hold it. The pair is a pure function of
// the tile, so a memoised pair is the very one the hash gives, on every thread and in every
// frame.
#pragma once

#include <cstdint>

#include "texture/mapping/placement.h"

// One thread's recent pairs: the entry of a tile is chosen by the lowest four bits of each of its
// indices, so the tiles of any 16 by 16 block can all be held at once.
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
    static constexpr unsigned kAxisBits = 4;
    static constexpr unsigned kAxisMask = (1u << kAxisBits) - 1;
    static constexpr int kEntries = 1 << (2 * kAxisBits);
    static int entryOf(int ix, int iy) {
        return static_cast<int>((static_cast<unsigned>(ix) & kAxisMask) |
                                ((static_cast<unsigned>(iy) & kAxisMask) << kAxisBits));
    }

    Entry entries[kEntries];
};
static_assert(sizeof(TilePairSlot) == 4096, "a slot is 256 entries of 16 bytes, 64 lines");

// A slot per render thread, each on 128-byte spans of its own so that no two threads write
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
