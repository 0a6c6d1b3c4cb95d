// The platform layer: the only code of the library that names an operating system. The
// 32-bit Windows build uses the real Windows and msvcrt calls, the Linux build stand-ins.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform {

// Storage of a critical section, sized and aligned for the platform's lock object.
struct alignas(8) LockStorage {
    unsigned char bytes[64];
};
void initLock(LockStorage* lock);
void deleteLock(LockStorage* lock);
void enterLock(LockStorage* lock);
void leaveLock(LockStorage* lock);

// Hands a NUL-terminated text to the debugger output (OutputDebugStringA on Windows, the
// standard error stream on Linux).
void debuggerOutput(const char* text);

// Bounded formatter: writes at most capacity characters; answers the count written, or a
// negative value when the text did not fit (_vsnprintf on Windows, vsnprintf on Linux).
int boundedVFormat(char* buffer, std::size_t capacity, const char* format, va_list args);

// One step of a heap walk. A walk starts with entry.position null. Statuses as the runtime's:
constexpr int kHeapOk = -2;     // an entry was delivered
constexpr int kHeapEnd = -5;    // after the last entry
constexpr int kUsedEntry = 1;   // use flag of an entry in use
struct HeapEntry {
    void* position;
    std::size_t size;
    int useFlag;
};
int heapWalk(HeapEntry* entry);
// -2 for a consistent heap.
int heapCheck();

}  // namespace platform
