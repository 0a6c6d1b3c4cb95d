// Per-thread cache of colour-stage results: one table per render thread, so that queries
// need no lock, each table in a 64-byte block on a 128-byte boundary of its own.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace KivoUtils {
class KivoRenderer;
class ShadingContext;
}  // namespace KivoUtils

struct ResultEntry {
    std::uint32_t tag;  // cacheTag of the stored evaluation; 0 marks an empty entry
    KivoUtils::AColor storedColor;
};

struct ResultTable {
    std::int32_t count = 0;
    std::int32_t growStep = 30;
    std::int32_t capacity = 0;
    ResultEntry* entries = nullptr;

    // Sets count to n, growing the storage to the smallest multiple of growStep above n
    // when n exceeds capacity; storage never shrinks.
    void resize(std::int32_t n);
};
static_assert(sizeof(ResultTable) <= 64, "a table fits its 64-byte block");

struct ResultCache {
    ResultTable** tables = nullptr;
    std::int32_t tableCount = 0;

    // threadCount empty tables.
    void build(KivoUtils::KivoRenderer* renderer);
    // Frees every table and the array.
    void destroy();
    // Empties every entry by rewriting its tag; no storage is freed or allocated.
    void clear();
    // The stored colour for the context's thread, index and tag; false when there is none
    // (also for a thread or index the cache cannot serve).
    bool lookup(const KivoUtils::ShadingContext& sc, KivoUtils::AColor* color) const;
    // Stores color under the context's thread, index and tag, where the cache can serve it.
    void store(const KivoUtils::ShadingContext& sc, const KivoUtils::AColor& color);
};
