// The platform layer: the only code of the library that names an operating system. The
// 32-bit Windows build uses the real Windows and msvcrt calls, the Linux build stand-ins.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform {

// Storage of a critical section, sized and aligned for the platform's lock object; each
// implementation checks at compile time that its lock fits.
struct alignas(8) LockStorage {
    unsigned char bytes[64];
};
void initLock(LockStorage* lock);
void deleteLock(LockStorage* lock);
void enterLock(LockStorage* lock);
void leaveLock(LockStorage* lock);

// Hands a NUL-terminated text to the debugger output (OutputDebugStringA on Windows, the
// standard error stream on Linux). Obtains no heap memory.
void debuggerOutput(const char* text);

// Bounded formatter: writes at most capacity bytes. Answers the text's length when the whole
// text was written (when the length equals capacity no NUL follows it), or a negative value
// when the text was cut (_vsnprintf on Windows; vsnprintf on Linux, which always writes a
// NUL and therefore reports a text of capacity characters as cut).
int boundedVFormat(char* buffer, std::size_t capacity, const char* format, va_list args);

// One step of a heap walk. A walk starts with entry.position null. Statuses as the runtime's:
constexpr int kHeapOk = -2;          // an entry was delivered
constexpr int kHeapEnd = -5;         // after the last entry
constexpr int kHeapBadPointer = -6;  // entry.position is not a position of the walk
constexpr int kUsedEntry = 1;        // use flag of an entry in use
constexpr int kFreeEntry = 0;        // use flag of a free entry
struct HeapEntry {
    void* position;
    std::size_t size;
    int useFlag;
};
int heapWalk(HeapEntry* entry);
// -2 for a consistent heap.
int heapCheck();

// The calling thread's text area of kTextAreaSize bytes for the allocation-failure text. It
// stays the thread's for the life of the library and no other thread writes into it. It is
// reached without heap memory, also on a thread that has never failed before and while the
// heap is exhausted, while fewer than 256 threads hold one; others take an area from the
// heap. Null when no area can be had (text_area_pool.h).
constexpr int kTextAreaSize = 512;
char* threadTextArea();

}  // namespace platform
