// Heap blocks that start on a 128-byte boundary; they come from malloc directly and answer
// null instead of raising when the heap is exhausted.
#pragma once

#include <cstdint>

// size usable bytes on a 128-byte boundary, or null (also for a negative size). The
// pointer-sized slot just below the block holds the start of the raw block, which is
// size + 256 bytes. Writes no report and raises nothing.
void* allocAligned(std::int32_t size);
// Frees a block from allocAligned; null does nothing.
void freeAligned(void* block);

// Offset of the handed-out block from a raw block whose address mod 128 is rawMod128, for a
// pointer width of pointerSize bytes (the placement rule of allocAligned, for both widths):
// the next 128-byte boundary when the slot below it fits above the raw start, else the one
// after.
inline std::uintptr_t alignedOffset(std::uintptr_t rawMod128, std::uintptr_t pointerSize) {
    return 128 - rawMod128 >= pointerSize ? 128 - rawMod128 : 256 - rawMod128;
}
