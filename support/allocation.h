// The library's diagnostic allocation: the global operator new never answers null. When the
// heap cannot supply a request it writes a heap diagnosis to the debugger output and raises
// a char * pointing to a one-line failure text that stays readable on the failing thread.
#pragma once

#include <cstddef>

#include "support/platform/platform.h"

namespace support {

// One step of a heap walk, as platform::heapWalk.
using HeapWalkStep = int (*)(platform::HeapEntry* entry);

// The sum of the sizes of all heap entries, in use or free. Writes nothing. Sums wrap
// silently at the width of std::size_t.
std::size_t getHeapSize(HeapWalkStep step = platform::heapWalk);
// The sum of the sizes of the free heap entries. Writes three "[getFreeHeapMemory]" lines to
// the debugger output: a greeting, the status that ended the walk and the entries visited.
std::size_t getFreeHeapMemory(HeapWalkStep step = platform::heapWalk);

// Composes the failure text for a request of size bytes into area (platform::kTextAreaSize
// bytes), followed by the damage note when the heap check reported damage. Answers the
// length of the text.
int composeFailureText(char* area, std::size_t size, std::size_t heapSize, std::size_t freeBytes,
                       bool heapDamaged);

// Runs the failure path for a request of size bytes: the four diagnostic lines, then the
// char * exception. Shared by operator new and the library's other allocating copies.
[[noreturn]] void raiseAllocationFailure(std::size_t size);

// malloc(size), or the failure path when it answers null.
void* allocateOrRaise(std::size_t size);

}  // namespace support
