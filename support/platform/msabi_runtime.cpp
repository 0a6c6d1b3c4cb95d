// What Microsoft's C runtime library would give a module of the 32-bit Windows build in
// Microsoft's ABI, kept to what the plug-in, kivo.dll and their test host use: the static
// initializer table, a per-module exit list, the type_info virtual table that every type
// descriptor points to, and the floating-point marker.
#include "support/platform/msabi_runtime.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

using Initializer = void(__cdecl*)();

// The compiler places a pointer to each translation unit's initializer in .CRT$XCU; the
// linker sorts the .CRT$XC* sections by name, so these two bound the table.
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) const Initializer initializersBegin = nullptr;
__declspec(allocate(".CRT$XCZ")) const Initializer initializersEnd = nullptr;

// Static destructors of the module, registered through atexit while its initializers run
// and as function-local statics are first built. The exit list belongs to the module:
// msvcrt's own atexit would run them at process exit, after a plug-in has been unloaded. Its
// first entries sit in the module's data; a longer list moves to a block of msvcrt's heap,
// which doubles when full.
constexpr int kFixedEntries = 128;
Initializer fixedEntries[kFixedEntries];
Initializer* exitList = fixedEntries;
int exitCapacity = kFixedEntries;
int exitCount = 0;

bool growExitList() {
    if (exitCapacity > 0x3fffffff / static_cast<int>(sizeof(Initializer))) return false;
    const int larger = 2 * exitCapacity;
    const std::size_t bytes = static_cast<std::size_t>(larger) * sizeof(Initializer);
    void* const block =
        exitList == fixedEntries ? std::malloc(bytes) : std::realloc(exitList, bytes);
    if (!block) return false;
    if (exitList == fixedEntries) std::memcpy(block, fixedEntries, sizeof fixedEntries);
    exitList = static_cast<Initializer*>(block);
    exitCapacity = larger;
    return true;
}

}  // namespace

namespace msabi {

void runInitializers() {
    // Read through a volatile pointer: the table's extent is unknown to the compiler.
    for (const Initializer* volatile entry = &initializersBegin + 1; entry < &initializersEnd;
         entry = entry + 1) {
        if (*entry) (*entry)();
    }
}

void runExitList() {
    // An exit function may register another, which then runs next; the list may move then.
    while (exitCount > 0) {
        const Initializer function = exitList[--exitCount];
        function();
    }
    if (exitList != fixedEntries) {
        std::free(exitList);
        exitList = fixedEntries;
        exitCapacity = kFixedEntries;
    }
}

}  // namespace msabi

extern "C" {

// 0, or -1 with a line on the debugger output when the heap has no room for a longer list:
// the function would never run, and the module's static object would never be destroyed.
int __cdecl atexit(Initializer function) {
    if (exitCount == exitCapacity && !growExitList()) {
        OutputDebugStringA("atexit: no memory to extend the module's exit list; refused\n");
        return -1;
    }
    exitList[exitCount++] = function;
    return 0;
}

// Marks a module that uses floating point; the linker of Microsoft's ABI asks for it.
int _fltused = 0;

// Called where an exception would leave a noexcept function.
void __cdecl __std_terminate() { std::abort(); }

}  // extern "C"

// The virtual table of type_info, which each type descriptor of a thrown or caught type
// points to. The exception runtime compares descriptors by their names and never calls
// through it; its one slot (the deleting destructor) stays empty.
extern "C" const void* const typeInfoVtable[1] __asm__("??_7type_info@@6B@") = {nullptr};
