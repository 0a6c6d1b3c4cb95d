#include "texture/common/result_cache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/renderer.h"
#include "host/shading_context.h"
#include "support/aligned_block.h"
#include "support/allocation.h"

namespace {

// Each table gets a block of its own of this size; with the 128-byte placement no two tables
// share a 128-byte span, so threads growing their own tables never write a shared line.
constexpr std::int32_t kTableBlockSize = 64;

}  // namespace

void ResultTable::resize(std::int32_t n) {
    if (n > capacity) {
        const std::int32_t grown = n + growStep - n % growStep;
        auto* storage = static_cast<ResultEntry*>(
            support::allocateOrRaise(static_cast<std::size_t>(grown) * sizeof(ResultEntry)));
        if (count > 0) {
            std::memcpy(storage, entries, static_cast<std::size_t>(count) * sizeof(ResultEntry));
        }
        std::free(entries);
        entries = storage;
        capacity = grown;
    }
    count = n;
}

void ResultTable::extendTo(std::int32_t index) {
    const std::int32_t old = count;
    resize(index + 1);
    for (std::int32_t j = old; j <= index; ++j) entries[j].tag = 0;
}

void ResultCache::build(KivoUtils::KivoRenderer* renderer) {
    destroy();
    const std::int32_t n = renderer ? renderer->threadCount() : 0;
    // A count whose array of table pointers would not fit std::size_t (a 32-bit build above
    // 2^30 - 1 threads) cannot be served: every query then runs uncached.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    if (n < 1 || static_cast<std::size_t>(n) > SIZE_MAX / sizeof(ResultTable*)) return;
    // An array of table pointers, one per thread; the tables live in their own blocks.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(ResultTable*);
    tables = static_cast<ResultTable**>(support::allocateOrRaise(bytes));
    tableCount = n;
    for (std::int32_t i = 0; i < n; ++i) {
        void* block = allocAligned(kTableBlockSize);
        tables[i] = block ? new (block) ResultTable : nullptr;
    }
}

void ResultCache::destroy() {
    for (std::int32_t i = 0; i < tableCount; ++i) {
        ResultTable* table = tables[i];
        if (!table) continue;
        std::free(table->entries);
        table->entries = nullptr;
        table->count = 0;
        table->capacity = 0;
        table->~ResultTable();
        freeAligned(table);
    }
    std::free(tables);
    tables = nullptr;
    tableCount = 0;
}

void ResultCache::clear() {
    for (std::int32_t t = 0; t < tableCount; ++t) {
        ResultTable* table = tables[t];
        if (!table) continue;
        for (std::int32_t i = 0; i < table->count; ++i) table->entries[i].tag = 0;
    }
}
