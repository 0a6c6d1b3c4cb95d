// Exhausts the heap of the test process for the life of the object, so that a following
// allocation really fails, and gives everything back at its end. On Linux the soft limit of
// the address space is lowered to a little above what the process uses; a 32-bit Windows
// process runs out of address space on its own.
#pragma once

#include <cstddef>

namespace supporttest {

class HeapExhaustion {
public:
    // Allocates until malloc fails for every size down to 16 bytes, then gives back one block
    // of spare bytes taken beforehand (none for 0): allocations well below that size can
    // still succeed then, while every request larger than spare fails.
    explicit HeapExhaustion(std::size_t spare = 0);
    ~HeapExhaustion();
    HeapExhaustion(const HeapExhaustion&) = delete;
    HeapExhaustion& operator=(const HeapExhaustion&) = delete;

    // False when the heap could not be exhausted (the limit could not be lowered).
    bool exhausted() const { return done; }

    // True while the process runs with a sanitizer, whose allocator and shadow memory do not
    // survive an exhausted address space.
    static bool unavailable();

private:
    // The list of blocks taken is threaded through the blocks themselves.
    struct Block {
        Block* next;
    };
    bool takeOne(std::size_t size);
    void takeAll(std::size_t size);

    Block* blocks = nullptr;
    bool done = false;
    bool limitLowered = false;
    unsigned long long savedLimit = 0;
};

}  // namespace supporttest
