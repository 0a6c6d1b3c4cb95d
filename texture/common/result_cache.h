// Per-thread cache of colour-stage results: one table per render thread, so that queries
// need no lock, each table in a 64-byte block on a 128-byte boundary of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/shading_context.h"
#include "host/types.h"

namespace KivoUtils {
class KivoRenderer;
}  // namespace KivoUtils

static_assert(offsetof(KivoUtils::AColor, b) == 8 && sizeof(KivoUtils::AColor) == 16,
              "a colour is two 8-byte halves");

// A copy of c read as its two 8-byte halves. A host's sampler writes a colour that way (an
// AColor returned by value travels in two registers), and a processor cannot forward one
// 16-byte read from two such stores: the query would wait for them to reach the cache.
inline KivoUtils::AColor copyByHalves(const KivoUtils::AColor& c) {
    const unsigned char* half = reinterpret_cast<const unsigned char*>(&c);
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, half, sizeof low);
#if defined(__GNUC__)
    // The second half's address is hidden from the compiler, so that it cannot merge the two
    // reads into one, and each half passes through a general register, which no vectoriser
    // merges into one either.
    asm("" : "+r"(half));
#endif
    std::memcpy(&high, half + sizeof low, sizeof high);
#if defined(__GNUC__)
    asm("" : "+r"(low));
    asm("" : "+r"(high));
#endif
    KivoUtils::AColor copy;
    std::memcpy(&copy.r, &low, sizeof low);
    std::memcpy(&copy.b, &high, sizeof high);
    return copy;
}

struct ResultEntry {
    std::uint32_t tag;  // cacheTag of the stored evaluation; 0 marks an empty entry
    KivoUtils::AColor storedColor;
};

struct ResultTable {
    static constexpr std::int32_t kGrowStep = 30;

    std::int32_t count = 0;
    std::int32_t growStep = kGrowStep;
    std::int32_t capacity = 0;
    ResultEntry* entries = nullptr;

    // Sets count to n, growing the storage to the smallest multiple of growStep above n
    // when n exceeds capacity (the first count entries are kept); storage never shrinks.
    // n must lie in [0, kMaxCount].
    void resize(std::int32_t n);

    // The colour stored at index under tag; false when there is none. index >= 0.
    bool find(std::int32_t index, std::uint32_t tag, KivoUtils::AColor* color) const {
        if (index >= count || entries[index].tag != tag) return false;
        *color = copyByHalves(entries[index].storedColor);
        return true;
    }
    // Stores color at index under tag; an index at or beyond count first grows the table to
    // index + 1, with the entries between empty. index in [0, kMaxCount).
    void put(std::int32_t index, std::uint32_t tag, const KivoUtils::AColor& color) {
        if (index >= count) extendTo(index);
        ResultEntry& e = entries[index];
        e.tag = tag;
        e.storedColor = copyByHalves(color);
    }
    // resize to index + 1, the new entries up to index emptied; out of line, as it is rare.
    void extendTo(std::int32_t index);

    // The largest count a table takes: above it the grown capacity, or its size in bytes,
    // would not fit its type. A query whose index needs more runs uncached.
    static constexpr std::int32_t kMaxCount = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::numeric_limits<std::int32_t>::max() - kGrowStep,
        static_cast<std::int64_t>(std::numeric_limits<std::ptrdiff_t>::max() /
                                  sizeof(ResultEntry)) -
            kGrowStep));
};
static_assert(sizeof(ResultTable) <= 64, "a table fits its 64-byte block");

// Lookup and store run on many render threads at once, each touching only the table at its
// own threadIndex; build, destroy and clear run while no query does.
struct ResultCache {
    ResultCache() = default;
    ~ResultCache() { destroy(); }
    ResultCache(const ResultCache&) = delete;
    ResultCache& operator=(const ResultCache&) = delete;

    ResultTable** tables = nullptr;
    std::int32_t tableCount = 0;

    // One empty table per render thread (renderer->threadCount()), in place of any tables
    // built before. A table whose aligned block cannot be had stays null and its thread
    // runs uncached. A null renderer, a thread count below 1, or one whose array of table
    // pointers would not fit std::size_t leaves the cache unbuilt.
    void build(KivoUtils::KivoRenderer* renderer);
    // Frees every table and the array; afterwards tables is null and tableCount 0.
    void destroy();
    // Empties every entry by rewriting its tag; no storage is freed or allocated.
    void clear();
    // The stored colour for the context's thread, index and tag; false when there is none,
    // and also for a threadIndex outside [0, tableCount), a negative cacheIndex or a thread
    // without a table.
    bool lookup(const KivoUtils::ShadingContext& sc, KivoUtils::AColor* color) const {
        const ResultTable* table = tableFor(sc);
        return table && table->find(sc.cacheIndex(), sc.cacheTag(), color);
    }
    // Stores color under the context's thread, index and tag; does nothing where lookup
    // could not serve the context.
    void store(const KivoUtils::ShadingContext& sc, const KivoUtils::AColor& color) {
        if (ResultTable* table = tableFor(sc)) table->put(sc.cacheIndex(), sc.cacheTag(), color);
    }
    // The context's table, or null when the cache cannot serve its thread and index. A
    // query finds it once and uses it for its lookup and its store.
    ResultTable* tableFor(const KivoUtils::ShadingContext& sc) const {
        const int t = sc.threadIndex();
        const int i = sc.cacheIndex();
        // One unsigned test for each range: a negative index wraps above every bound.
        if (!tables || static_cast<std::uint32_t>(t) >= static_cast<std::uint32_t>(tableCount) ||
            static_cast<std::uint32_t>(i) >= static_cast<std::uint32_t>(ResultTable::kMaxCount)) {
            return nullptr;
        }
        return tables[t];
    }
};
