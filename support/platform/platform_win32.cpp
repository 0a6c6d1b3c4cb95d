// The 32-bit Windows platform layer: the kernel's debugger output and critical section, and
// msvcrt's bounded formatter, heap walk and heap check.
#include <malloc.h>
#include <windows.h>

#include <cstdio>

#include "support/platform/platform.h"
#include "support/platform/text_area_pool.h"

namespace platform {

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LockStorage), "LockStorage too small");
static_assert(alignof(CRITICAL_SECTION) <= alignof(LockStorage), "LockStorage under-aligned");
static_assert(_HEAPOK == kHeapOk && _HEAPEND == kHeapEnd && _HEAPBADPTR == kHeapBadPointer &&
                  _USEDENTRY == kUsedEntry && _FREEENTRY == kFreeEntry,
              "heap walk statuses must be msvcrt's");

CRITICAL_SECTION* sectionIn(LockStorage* lock) {
    return reinterpret_cast<CRITICAL_SECTION*>(lock->bytes);
}

// The compiler's thread_local is emulated on this target and allocates a thread's storage
// with malloc at its first touch, aborting when that fails. So each thread claims an area
// (claimTextArea), remembered in a TLS slot: a slot below 64 lives in the thread's own block,
// and neither TlsGetValue nor TlsSetValue needs heap memory then. Threads never give their
// area back (the library asks for no thread detach notifications). Without a slot every
// failure claims an area of its own, so texts never mix either way.

// Holds the slot index plus one, so that 0 (before static construction, or when no slot was
// available) means no slot.
struct TextAreaSlot {
    DWORD indexPlusOne = TlsAlloc() + 1;
    ~TextAreaSlot() {
        if (indexPlusOne != 0) TlsFree(indexPlusOne - 1);
    }
};
TextAreaSlot textAreaSlot;

}  // namespace

void initLock(LockStorage* lock) { InitializeCriticalSection(sectionIn(lock)); }
void deleteLock(LockStorage* lock) { DeleteCriticalSection(sectionIn(lock)); }
void enterLock(LockStorage* lock) { EnterCriticalSection(sectionIn(lock)); }
void leaveLock(LockStorage* lock) { LeaveCriticalSection(sectionIn(lock)); }

void debuggerOutput(const char* text) { OutputDebugStringA(text); }

int boundedVFormat(char* buffer, std::size_t capacity, const char* format, va_list args) {
    return _vsnprintf(buffer, capacity, format, args);
}

int heapWalk(HeapEntry* entry) {
    _HEAPINFO info;
    info._pentry = static_cast<int*>(entry->position);
    info._size = entry->size;
    info._useflag = entry->useFlag;
    const int status = _heapwalk(&info);
    entry->position = info._pentry;
    entry->size = info._size;
    entry->useFlag = info._useflag;
    return status;
}

int heapCheck() { return _heapchk(); }

char* threadTextArea() {
    const DWORD indexPlusOne = textAreaSlot.indexPlusOne;
    if (indexPlusOne != 0) {
        if (void* area = TlsGetValue(indexPlusOne - 1)) return static_cast<char*>(area);
    }
    char* area = claimTextArea();
    if (area && indexPlusOne != 0) TlsSetValue(indexPlusOne - 1, area);
    return area;
}

}  // namespace platform
