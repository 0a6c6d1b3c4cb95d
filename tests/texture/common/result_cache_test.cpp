// ResultCache and ResultTable, alone and as the colour stage uses them.
#include "texture/common/result_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/aligned_block.h"
#include "tests/texture/common/common_fixture.h"
#include "tests/texture/common/test_printers.h"

namespace common_test {
namespace {

constexpr AColor kRed = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr AColor kBlue = {0.0f, 0.0f, 1.0f, 0.5f};

// Member order matters: settings has to exist before the renderer that is given its address, and
// the constructor body sets the thread count before build asks for it.
struct BuiltCache {
    explicit BuiltCache(int threads) : renderer(&settings) {
        settings.threadCount = threads;
        cache.build(&renderer);
    }
    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer;
    ResultCache cache;
};

// A table that starts on its own multiple of 128 shares no 128-byte block with another thread's
// table, so one thread's updates of count and capacity do not disturb its neighbours. Entry
// storage is absent until the first store, hence the null entries beside a growStep already set.
TEST(ResultCache, BuildGivesOneEmptyTablePerThreadOnItsOwnBoundary) {
    BuiltCache built(4);
    ASSERT_NE(built.cache.tables, nullptr);
    EXPECT_EQ(built.cache.tableCount, 4);
    for (int t = 0; t < 4; ++t) {
        const ResultTable* table = built.cache.tables[t];
        ASSERT_NE(table, nullptr) << "at thread " << t;
        EXPECT_EQ(table->count, 0);
        EXPECT_EQ(table->capacity, 0);
        EXPECT_EQ(table->growStep, 30);
        EXPECT_EQ(table->entries, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table) % 128, 0u) << "at thread " << t;
    }
    // Both fields have to go back to the unbuilt state, the count as well as the pointer.
    built.cache.destroy();
    EXPECT_EQ(built.cache.tables, nullptr);
    EXPECT_EQ(built.cache.tableCount, 0);
}

// A negative count has to be turned away before it becomes an array size, because -3 converted to
// an unsigned size is a huge number. A null renderer must end in the same state as zero threads.
TEST(ResultCache, BuildWithoutThreadsLeavesTheCacheUnbuilt) {
    for (int threads : {0, -3}) {
        BuiltCache built(threads);
        EXPECT_EQ(built.cache.tables, nullptr) << "for " << threads << " threads";
        EXPECT_EQ(built.cache.tableCount, 0);
    }
    ResultCache cache;
    cache.build(nullptr);
    EXPECT_EQ(cache.tables, nullptr);
}

// A thread count whose array of table pointers overflows std::size_t (2^30 + 1 pointers of
// 4 bytes wrap to 4 bytes) leaves the cache unbuilt rather than writing past a tiny array.
TEST(ResultCache, ThreadCountWhoseArrayWouldOverflowRunsUncached) {
    // With 8-byte pointers the array takes about 8.6e9 bytes, which a 64-bit size_t holds, so
    // nothing would wrap and the test would ask for a real block of that size.
    if (sizeof(void*) != 4) GTEST_SKIP() << "only a 32-bit size_t overflows for an int count";
    BuiltCache built((1 << 30) + 1);
    EXPECT_EQ(built.cache.tables, nullptr);
    EXPECT_EQ(built.cache.tableCount, 0);
}

// Growth of one thread's table by stores: the count follows the highest index, the storage
// grows to the smallest multiple of 30 above it, and new entries between are empty.
TEST(ResultCache, StoresGrowTheTableInStepsOfThirty) {
    struct Step {
        int index;
        int count;
        int capacity;
    };
    // Storage grows only when the new count exceeds the capacity, and then to the multiple of 30
    // strictly above the count. A first store at 29 needs 30 entries and gets 60, but after a
    // store at 0 the 30 entries already there are enough for index 29, and only index 30 forces
    // 60.
    const struct {
        const char* name;
        Step steps[3];
        // Cases with fewer than three steps leave zeroed ones at the end of the array; without
        // this count they would be replayed as stores at index 0.
        int stepCount;
    } cases[] = {
        {"first store at 0", {{0, 1, 30}}, 1},
        {"first store at 29", {{29, 30, 60}}, 1},
        {"first store at 45", {{45, 46, 60}}, 1},
        {"0, 29, then 30 past a full storage", {{0, 1, 30}, {29, 30, 30}, {30, 31, 60}}, 3},
        {"59 then a lower index", {{59, 60, 90}, {10, 60, 90}}, 2},
        {"3, 28, 64", {{3, 4, 30}, {28, 29, 30}, {64, 65, 90}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCache built(1);
        // The reference stays good through the stores because growth replaces the table's entries,
        // not the table itself.
        const ResultTable& table = *built.cache.tables[0];
        for (int s = 0; s < c.stepCount; ++s) {
            const Step& step = c.steps[s];
            // Tag and colour both follow from the index, so an entry that growth moved to another
            // slot would show. The added 100 keeps the tag of index 0 apart from the empty tag 0.
            const ShadingContext sc = contextAt(0, step.index, 100u + step.index);
            built.cache.store(sc, AColor{static_cast<float>(step.index), 0.0f, 0.0f, 1.0f});
            EXPECT_EQ(table.count, step.count) << "after a store at " << step.index;
            EXPECT_EQ(table.capacity, step.capacity) << "after a store at " << step.index;
        }
        // Every stored entry keeps its tag and colour through later growth; all others are
        // empty.
        for (int i = 0; i < table.count; ++i) {
            bool stored = false;
            for (int s = 0; s < c.stepCount; ++s) stored = stored || c.steps[s].index == i;
            if (stored) {
                EXPECT_EQ(table.entries[i].tag, 100u + i) << "at " << i;
                EXPECT_EQ(table.entries[i].storedColor.r, static_cast<float>(i)) << "at " << i;
            } else {
                // A first store at 45 puts entries 0 to 44 below count although nobody stored
                // them. Leftover memory in their tags could match a context and return a colour
                // that was never computed.
                EXPECT_EQ(table.entries[i].tag, 0u) << "at " << i;
            }
        }
    }
}

// resize(35) brings the capacity to 60, the multiple of 30 above 35. Going down to 5 has to leave
// that storage alone, which the unchanged pointer shows.
TEST(ResultTable, ResizeDownLowersCountOnly) {
    BuiltCache built(1);
    ResultTable& table = *built.cache.tables[0];
    table.resize(35);
    const ResultEntry* storage = table.entries;
    table.resize(5);
    EXPECT_EQ(table.count, 5);
    EXPECT_EQ(table.capacity, 60);
    EXPECT_EQ(table.entries, storage);
}

TEST(ResultCache, LookupMatchesThreadIndexAndTag) {
    BuiltCache built(2);
    built.cache.store(contextAt(1, 4, 9), kRed);
    AColor found{};
    EXPECT_TRUE(built.cache.lookup(contextAt(1, 4, 9), &found));
    EXPECT_EQ(found, kRed);

    // Each context differs from the stored (1, 4, 9) in one part only. The store at index 4 made
    // count 5 and capacity 30, so index 3 is inside but empty, 5 is the first one past count, and
    // 400 lies past the storage.
    const struct {
        const char* name;
        ShadingContext sc;
    } misses[] = {
        {"another tag", contextAt(1, 4, 10)},
        {"another thread", contextAt(0, 4, 9)},
        {"an empty entry below count", contextAt(1, 3, 9)},
        {"an index at count", contextAt(1, 5, 9)},
        {"an index beyond the storage", contextAt(1, 400, 9)},
    };
    for (const auto& m : misses) {
        // Set anew for each miss to a colour other than the stored one, so that a lookup which
        // writes before it decides is caught.
        found = kBlue;
        EXPECT_FALSE(built.cache.lookup(m.sc, &found)) << m.name;
        EXPECT_EQ(found, kBlue) << m.name << ": a miss writes nothing";
    }
}

// Clearing writes tag 0 over the entries below count and leaves count, capacity and colours as
// they are, so the next frame's stores need not grow the table again.
TEST(ResultCache, ClearEmptiesByTagsAndKeepsTheStorage) {
    BuiltCache built(2);
    built.cache.store(contextAt(0, 2, 5), kRed);
    built.cache.store(contextAt(1, 40, 6), kBlue);
    const ResultEntry* storage0 = built.cache.tables[0]->entries;
    const ResultEntry* storage1 = built.cache.tables[1]->entries;

    built.cache.clear();
    AColor found;
    EXPECT_FALSE(built.cache.lookup(contextAt(0, 2, 5), &found));
    EXPECT_FALSE(built.cache.lookup(contextAt(1, 40, 6), &found));
    for (int t = 0; t < 2; ++t) {
        const ResultTable& table = *built.cache.tables[t];
        for (int i = 0; i < table.count; ++i) EXPECT_EQ(table.entries[i].tag, 0u);
    }
    EXPECT_EQ(built.cache.tables[0]->entries, storage0);
    EXPECT_EQ(built.cache.tables[1]->entries, storage1);
    EXPECT_EQ(built.cache.tables[1]->count, 41);
    EXPECT_EQ(built.cache.tables[1]->entries[40].storedColor, kBlue) << "colours stay in place";
}

// Contexts the cache cannot serve run uncached: lookup misses and store touches nothing.
TEST(ResultCache, UnservableContextsTouchNoTable) {
    BuiltCache built(2);
    const int maxInt = std::numeric_limits<int>::max();
    // An index needs a table of index + 1 entries. For the largest int that sum overflows, and for
    // kMaxCount it is one more than the limit, so both have to be refused before any growth.
    const struct {
        const char* name;
        ShadingContext sc;
    } cases[] = {
        {"thread index at tableCount", contextAt(2, 0, 1)},
        {"thread index far beyond", contextAt(1000, 0, 1)},
        {"negative thread index", contextAt(-1, 0, 1)},
        {"negative cache index", contextAt(0, -1, 1)},
        {"most negative cache index", contextAt(1, std::numeric_limits<int>::min(), 1)},
        {"cache index whose table would overflow", contextAt(0, maxInt, 1)},
        {"cache index just above the largest count", contextAt(1, ResultTable::kMaxCount, 1)},
    };
    for (const auto& c : cases) {
        built.cache.store(c.sc, kRed);
        AColor found = kBlue;
        EXPECT_FALSE(built.cache.lookup(c.sc, &found)) << c.name;
        EXPECT_EQ(found, kBlue) << c.name;
    }
    // Both tables are still as build left them: a bad index was neither bent onto a valid table
    // nor allowed to grow one.
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(built.cache.tables[t]->count, 0);
        EXPECT_EQ(built.cache.tables[t]->entries, nullptr);
    }
}

// A thread whose table block could not be had runs uncached while the others cache.
TEST(ResultCache, ThreadWithoutTableRunsUncached) {
    BuiltCache built(3);
    // The block is released before its pointer is overwritten, and the null that follows keeps
    // destroy from freeing it a second time.
    freeAligned(built.cache.tables[1]);
    built.cache.tables[1] = nullptr;

    built.cache.store(contextAt(1, 0, 1), kRed);
    AColor found;
    EXPECT_FALSE(built.cache.lookup(contextAt(1, 0, 1), &found));
    built.cache.store(contextAt(2, 0, 1), kRed);
    EXPECT_TRUE(built.cache.lookup(contextAt(2, 0, 1), &found));
    // clear and destroy walk over all the threads, so they have to step over the null slot too.
    built.cache.clear();
    built.cache.destroy();
    EXPECT_EQ(built.cache.tables, nullptr);
}

// --- the cache as evalColor uses it ------------------------------------------------------

class CachedTexture : public testing::Test {
protected:
    // Nothing is cached yet after construction: the cache comes into being at render begin or
    // frame begin, with the thread count that the settings hold then.
    CachedTexture() : renderer(&settings), tex(&desc) { settings.threadCount = 2; }

    AColor ask(const ShadingContext& sc) { return tex.evalColor(sc); }

    KivoUtils::KivoRenderSettings settings;
    CountingRenderer renderer;
    TestDesc desc;
    TestTexture tex;
};

TEST_F(CachedTexture, RepeatedAskAtOnePointRunsTheStageOnce) {
    tex.renderBegin(&renderer);
    const AColor first = ask(contextAt(1, 7, 3));
    tex.raw = kBlue;  // a second run of the stage would show
    EXPECT_EQ(ask(contextAt(1, 7, 3)), first);
    EXPECT_EQ(tex.colorCalls, 1);
    EXPECT_EQ(ask(contextAt(1, 7, 4)), kBlue) << "another tag is another evaluation";
    EXPECT_EQ(ask(contextAt(0, 7, 3)), kBlue) << "another thread has its own table";
    // One run serves the first two asks; the changed tag and the changed thread add one each.
    EXPECT_EQ(tex.colorCalls, 3);
}

TEST_F(CachedTexture, FrameBeginEmptiesEveryEntry) {
    tex.renderBegin(&renderer);
    ask(contextAt(0, 0, 1));
    ask(contextAt(1, 31, 2));
    tex.frameBegin(&renderer);
    tex.raw = kBlue;
    EXPECT_EQ(ask(contextAt(0, 0, 1)), kBlue);
    EXPECT_EQ(ask(contextAt(1, 31, 2)), kBlue);
    // Two runs before the frame begin and two after it, since neither earlier entry may survive.
    EXPECT_EQ(tex.colorCalls, 4);
    EXPECT_EQ(ask(contextAt(1, 31, 2)), kBlue);
    EXPECT_EQ(tex.colorCalls, 4) << "a store after frame begin is found again";
}

// The interplay of the no-caching bit with entries stored without it: such a query neither
// finds them nor stores its own.
TEST_F(CachedTexture, NoCacheBitNeitherReadsNorWrites) {
    tex.renderBegin(&renderer);
    const ShadingContext plain = contextAt(0, 5, 9);
    // Same thread, index and tag as plain, so the bit alone keeps the stored colour from being
    // returned.
    const ShadingContext uncached = contextAt(0, 5, 9, KivoUtils::kContextNoResultCache);
    const ShadingContext uncachedElsewhere = contextAt(1, 12, 9, KivoUtils::kContextNoResultCache);
    const AColor stored = ask(plain);

    tex.raw = kBlue;
    EXPECT_EQ(ask(uncached), kBlue) << "does not read";
    EXPECT_EQ(ask(uncachedElsewhere), kBlue);
    // Thread 1 is asked only with the bit set, so any growth of its table would come from a
    // forbidden store.
    EXPECT_EQ(tex.resultCache.tables[1]->count, 0) << "does not write";
    EXPECT_EQ(ask(plain), stored) << "the earlier entry is not overwritten";
    EXPECT_EQ(tex.colorCalls, 3);
}

// No render or frame has begun, so evalColor has to cope with a null table array.
TEST_F(CachedTexture, WithoutCacheEveryAskRunsTheStage) {
    ask(contextAt(0, 0, 1));
    ask(contextAt(0, 0, 1));
    EXPECT_EQ(tex.colorCalls, 2);
    EXPECT_EQ(tex.resultCache.tables, nullptr);
}

TEST_F(CachedTexture, FrameBeginBuildsAMissingCache) {
    tex.frameBegin(&renderer);
    ASSERT_NE(tex.resultCache.tables, nullptr);
    EXPECT_EQ(tex.resultCache.tableCount, 2);
    ask(contextAt(1, 0, 1));
    ask(contextAt(1, 0, 1));
    EXPECT_EQ(tex.colorCalls, 1);
    // A later frame begin only empties it.
    ResultTable* const table = tex.resultCache.tables[1];
    tex.frameBegin(&renderer);
    EXPECT_EQ(tex.resultCache.tables[1], table);
    EXPECT_EQ(table->entries[0].tag, 0u);
}

TEST_F(CachedTexture, RenderBeginRebuildsForTheThreadCountAndRenderEndFrees) {
    tex.renderBegin(&renderer);
    ask(contextAt(0, 0, 1));
    // Changed between two render begins with no render end between them, so the second has to
    // replace the old tables rather than keep or merely empty them.
    settings.threadCount = 3;
    tex.renderBegin(&renderer);
    EXPECT_EQ(tex.resultCache.tableCount, 3);
    for (int t = 0; t < 3; ++t) EXPECT_EQ(tex.resultCache.tables[t]->count, 0);
    ask(contextAt(2, 0, 1));
    ask(contextAt(2, 0, 1));
    EXPECT_EQ(tex.colorCalls, 2);

    tex.renderEnd(&renderer);
    EXPECT_EQ(tex.resultCache.tables, nullptr);
    EXPECT_EQ(tex.resultCache.tableCount, 0);
}

// Contexts outside the cache's reach get the right colour, computed every time.
TEST_F(CachedTexture, UnservableContextsRunUncached) {
    tex.renderBegin(&renderer);
    // With two threads, index 2 is the first one without a table.
    const ShadingContext contexts[] = {contextAt(2, 0, 1), contextAt(-1, 0, 1),
                                       contextAt(0, -4, 1)};
    for (const ShadingContext& sc : contexts) {
        const int before = tex.colorCalls;
        EXPECT_EQ(ask(sc), tex.raw);
        EXPECT_EQ(ask(sc), tex.raw);
        EXPECT_EQ(tex.colorCalls, before + 2)
            << "thread " << sc.threadIndex() << ", index " << sc.cacheIndex();
    }
    EXPECT_EQ(tex.resultCache.tables[0]->count, 0);
    EXPECT_EQ(tex.resultCache.tables[1]->count, 0);
}

}  // namespace
}  // namespace common_test
