// What the platform's allocator can tell about a heap block, for tests that check exact
// storage sizes and frees of storage that comes from malloc directly.
#pragma once

#include <cstddef>
#include <optional>

namespace supporttest {

// Whether requestedSize, and whether isLiveBlock, answer on this platform.
bool knowsRequestedSize();
bool knowsLiveBlocks();

// The size malloc or realloc was asked for, where the allocator keeps it: AddressSanitizer's
// and msvcrt's (_msize) do; glibc's keeps only its chunk size, so there the answer is empty.
std::optional<std::size_t> requestedSize(const void* block);

// Whether block is the start of a live heap block. Known only under AddressSanitizer, whose
// quarantine keeps a freed block from being handed out again at once; empty elsewhere.
std::optional<bool> isLiveBlock(const void* block);

}  // namespace supporttest
