// The Linux stand-ins of the platform layer: the standard error stream for the debugger
// output, a standard mutex for the critical section, and heap figures from glibc.
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "support/platform/platform.h"
#include "support/platform/text_area_pool.h"

// The library loads into hosts on glibc 2.28 (Rocky/RHEL 8), so it binds no symbol version
// newer than that. glibc 2.34 moved the thread-key calls and dlsym into libc under a new
// version GLIBC_2.34 and keeps the first versions there for older programs; those versions are
// the ones bound here, which glibc 2.28 defines in libpthread.so.0 and libdl.so.2 (both needed
// by the library, plugin/CMakeLists.txt). mallinfo has only its first version, and binding it
// explicitly would clash with a sanitizer runtime's unversioned mallinfo in programs that link
// the layer; mallinfo2 (glibc 2.33) is looked up at run time.
#if defined(__x86_64__)
__asm__(".symver pthread_key_create,pthread_key_create@GLIBC_2.2.5");
__asm__(".symver pthread_key_delete,pthread_key_delete@GLIBC_2.2.5");
__asm__(".symver pthread_getspecific,pthread_getspecific@GLIBC_2.2.5");
__asm__(".symver pthread_setspecific,pthread_setspecific@GLIBC_2.2.5");
__asm__(".symver dlsym,dlsym@GLIBC_2.2.5");
#endif

namespace platform {

namespace {

static_assert(sizeof(std::mutex) <= sizeof(LockStorage), "LockStorage too small for std::mutex");
static_assert(alignof(std::mutex) <= alignof(LockStorage), "LockStorage under-aligned");

std::mutex* mutexIn(LockStorage* lock) {
    return std::launder(reinterpret_cast<std::mutex*>(lock->bytes));
}

// The positions of the heap walk stand-in: after its in-use entry and after its free entry.
char afterInUseEntry;
char afterFreeEntry;

// The thread's text area is remembered under a key made at load. No thread_local: the
// initial-exec model takes its 512 bytes from glibc's small static TLS reserve for libraries
// loaded with dlopen, which a few copies of the library (or a host's other plug-ins) use up,
// and then the library no longer loads; the default model allocates a thread's block with
// malloc at its first touch and aborts the process when that fails, which is exactly when
// the area is needed. A thread's area is claimed at its first failure (claimTextArea needs no
// heap while the pool lasts) and the key's destructor gives it back at thread end.
struct TextAreaKey {
    pthread_key_t key{};
    bool made = pthread_key_create(&key, releaseArea) == 0;
    ~TextAreaKey() {
        if (made) pthread_key_delete(key);
    }
    static void releaseArea(void* area) { releaseTextArea(static_cast<char*>(area)); }
};
TextAreaKey textAreaKey;

}  // namespace

void initLock(LockStorage* lock) { new (lock->bytes) std::mutex(); }
void deleteLock(LockStorage* lock) { mutexIn(lock)->~mutex(); }
void enterLock(LockStorage* lock) { mutexIn(lock)->lock(); }
void leaveLock(LockStorage* lock) { mutexIn(lock)->unlock(); }

// write(2) rather than stdio: it needs no buffer and no lock that a thread could hold while
// it fails, and whatever fd 2 is at the moment (a terminal, a file, a pipe) receives it.
void debuggerOutput(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nobody listens: the text is discarded
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

int boundedVFormat(char* buffer, std::size_t capacity, const char* format, va_list args) {
    const int length = std::vsnprintf(buffer, capacity, format, args);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return -1;
    return length;
}

namespace {
struct HeapTotals {
    std::size_t inUse;  // bytes in use: arena chunks and mmapped blocks
    std::size_t free;   // the arena's free bytes
};

using Mallinfo2 = struct mallinfo2 (*)();

// mallinfo2 as the process resolves it (the host's own when it brings one, as a direct call
// would), or null before glibc 2.33. Looked up at load, so that a failing allocation never
// enters the dynamic loader.
const Mallinfo2 mallinfo2Function = reinterpret_cast<Mallinfo2>(::dlsym(RTLD_DEFAULT, "mallinfo2"));

// mallinfo, the only figures before glibc 2.33, keeps them in int fields, which glibc fills
// by conversion from its size_t totals: each holds its figure modulo 4 GiB. Read as unsigned,
// a figure is exact below 4 GiB and wraps above it; nothing in the fields tells a wrapped one
// apart, so a heap walk on such a system under-reports a heap of 4 GiB or more.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
HeapTotals totalsFromMallinfo() {
    const struct mallinfo figures = ::mallinfo();
    return {std::size_t{static_cast<unsigned int>(figures.uordblks)} +
                static_cast<unsigned int>(figures.hblkhd),
            static_cast<unsigned int>(figures.fordblks)};
}
#pragma GCC diagnostic pop

HeapTotals totalsFromGlibc() {
    if (!mallinfo2Function) return totalsFromMallinfo();
    const struct mallinfo2 figures = mallinfo2Function();
    return {figures.uordblks + figures.hblkhd, figures.fordblks};
}

// glibc's totals of a process whose allocations it has never served (a host that brings its
// own malloc, or a sanitizer's) come from an arena that mallinfo2 (or mallinfo) sets up at its
// first call, and a second thread asking while the first sets it up walks bins that hold no
// pointers yet and crashes. The first call is made under a function-local static, which the other
// threads wait for (its guard takes no memory), so that several threads failing at once are safe.
HeapTotals heapTotals() {
    static const bool arenaReady = (static_cast<void>(totalsFromGlibc()), true);
    static_cast<void>(arenaReady);
    return totalsFromGlibc();
}
}  // namespace

// glibc offers no walk over its chunks, only totals. The stand-in walk delivers two entries:
// one in use holding every byte in use (arena chunks and mmapped blocks), then one free
// holding the arena's free bytes, and then ends with the runtime's end status.
int heapWalk(HeapEntry* entry) {
    const HeapTotals figures = heapTotals();
    if (entry->position == nullptr) {
        entry->position = &afterInUseEntry;
        entry->size = figures.inUse;
        entry->useFlag = kUsedEntry;
        return kHeapOk;
    }
    if (entry->position == &afterInUseEntry) {
        entry->position = &afterFreeEntry;
        entry->size = figures.free;
        entry->useFlag = kFreeEntry;
        return kHeapOk;
    }
    if (entry->position == &afterFreeEntry) return kHeapEnd;
    return kHeapBadPointer;
}

// glibc checks its chunks as it goes and aborts on damage; there is nothing to ask.
int heapCheck() { return kHeapOk; }

char* threadTextArea() {
    if (textAreaKey.made) {
        if (void* area = pthread_getspecific(textAreaKey.key)) return static_cast<char*>(area);
    }
    char* area = claimTextArea();
    // Setting a key can itself need memory; an area it cannot remember is this failure's
    // alone, and the thread claims another at its next failure.
    if (area && textAreaKey.made) pthread_setspecific(textAreaKey.key, area);
    return area;
}

}  // namespace platform
