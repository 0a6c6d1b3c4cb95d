/*
 * Drives GrowingArray with elements that count themselves and with allocation functions that count
 * blocks, so that order, element lifetimes and memory are checked together. The checks compare
 * these counts with what the array should hold at that moment. The count of elements is global, so
 * the three checks run one after another and each has to leave no element alive for the next.
 */
#include "kivo/growing_array.h"

#include <utility>

#include "tests/kivo/checks.h"
#include "tests/kivo/container_tests.h"
#include "tests/kivo/counted_allocation.h"

namespace {

using checks::check;
using checks::liveBlocks;
using KivoUtils::GrowingArray;

// An element that counts the objects alive, so that a lost or doubled destruction shows.
struct Tracked {
    explicit Tracked(int value) : value(value) { ++alive; }
    // The source gets -1, a value no test stores, so an element read after it was moved away
    // counts as out of place. It stays alive until its own destructor runs, hence the ++alive for
    // the new object alone.
    Tracked(Tracked&& other) noexcept : value(other.value) {
        other.value = -1;
        ++alive;
    }
    // Both objects already exist, so alive stays as it is. Moving an object onto itself would
    // leave -1.
    Tracked& operator=(Tracked&& other) noexcept {
        value = other.value;
        other.value = -1;
        return *this;
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { --alive; }

    int value;
    static int alive;
};
int Tracked::alive = 0;

// Appends across many doublings keep every element, in order, and free all blocks after.
void checkAppendAndGrowth() {
    constexpr int kCount = 1000;
    const long before = liveBlocks();
    {
        GrowingArray<Tracked> array;
        for (int i = 0; i < kCount; ++i) array.append(Tracked(i));
        int wrong = 0;
        for (int i = 0; i < kCount; ++i) wrong += array[static_cast<std::size_t>(i)].value != i;
        check(array.size() == kCount && wrong == 0, "%d appends: %d elements out of place", kCount,
              wrong);
        check(Tracked::alive == kCount, "growth leaves only the elements alive (%d)",
              Tracked::alive);
        // One block more than before means that the smaller blocks of earlier growth are freed
        // already.
        check(liveBlocks() == before + 1, "the elements sit in one block (%ld)",
              liveBlocks() - before);
    }
    check(Tracked::alive == 0 && liveBlocks() == before,
          "the array destroys its elements and frees its block (%d alive, %ld blocks)",
          Tracked::alive, liveBlocks() - before);
}

// Insertions at the front, the end and between, against a model array that shifts its
// elements one by one. The block is full before insertions 8, 16 and 24: those grow it while
// inserting at the front, at the end and between.
void checkInsertions() {
    const int positions[] = {0, 0,  2, 1,  4,  0, 3,  7,  0,  9, 5,  11, 12,
                             1, 14, 8, 16, 17, 3, 19, 20, 10, 0, 23, 12};
    constexpr int kCount = static_cast<int>(sizeof positions / sizeof positions[0]);
    int model[kCount];
    int modelSize = 0;
    GrowingArray<Tracked> array;
    for (int i = 0; i < kCount; ++i) {
        const int position = positions[i];
        // Opens the gap from the end down, so nothing is overwritten before it is copied. The
        // first four insertions, at 0, 0, 2 and 1, give 0; then 1 0; then 1 0 2; then 1 3 0 2.
        for (int k = modelSize; k > position; --k) model[k] = model[k - 1];
        model[position] = i;
        ++modelSize;
        array.insert(static_cast<std::size_t>(position), Tracked(i));
        int wrong = 0;
        for (int k = 0; k < modelSize; ++k) {
            wrong += array[static_cast<std::size_t>(k)].value != model[k];
        }
        check(wrong == 0 && static_cast<int>(array.size()) == modelSize,
              "insertion %d at %d: %d elements out of place", i, position, wrong);
    }
    check(Tracked::alive == kCount, "insertions leave only the elements alive (%d)",
          Tracked::alive);
}

void checkMoves() {
    const long before = liveBlocks();
    {
        GrowingArray<Tracked> source;
        for (int i = 0; i < 20; ++i) source.append(Tracked(i));
        // Noted before the move, to show afterwards that the block itself changed hands.
        const Tracked* const elements = source.begin();
        GrowingArray<Tracked> taken(std::move(source));
        // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
        check(taken.begin() == elements && taken.size() == 20 && source.size() == 0,
              "a moved array takes the block, and the source is left empty");
        GrowingArray<Tracked> other;
        other.append(Tracked(99));
        other = std::move(taken);
        // 20 alive, not 21: element 99 is destroyed.
        check(other.size() == 20 && other[19].value == 19 && Tracked::alive == 20,
              "a move assignment destroys the elements it replaces (%d alive)", Tracked::alive);
        source.append(Tracked(5));
        check(source.size() == 1 && source[0].value == 5, "a moved-from array can be used again");
    }
    check(Tracked::alive == 0 && liveBlocks() == before,
          "moves lose and double no element (%d alive, %ld blocks)", Tracked::alive,
          liveBlocks() - before);
}

}  // namespace

void checkGrowingArray() {
    checkAppendAndGrowth();
    checkInsertions();
    // Checked here since the array lives until checkInsertions returns.
    check(Tracked::alive == 0, "the insertions' array destroyed its elements (%d)", Tracked::alive);
    checkMoves();
}
