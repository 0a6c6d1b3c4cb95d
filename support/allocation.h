// The library's diagnostic allocation: the global operator new never answers null. When the
// heap cannot supply a request it writes a heap diagnosis to the debugger output and raises
// a char * pointing to a one-line failure text that stays readable on the failing thread.
#pragma once

#include <cstddef>

namespace support {

// Heap figures of the failure diagnosis. Sums wrap silently at the width of std::size_t.
std::size_t getHeapSize();
// Writes three "[getFreeHeapMemory]" lines to the debugger output.
std::size_t getFreeHeapMemory();

// Runs the failure path for a request of size bytes: the four diagnostic lines, then the
// char * exception. Shared by operator new and the library's other allocating copies.
[[noreturn]] void raiseAllocationFailure(std::size_t size);

// malloc(size), or the failure path when it answers null.
void* allocateOrRaise(std::size_t size);

}  // namespace support
