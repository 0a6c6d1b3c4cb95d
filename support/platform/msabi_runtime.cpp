// What Microsoft's C runtime library would give a module of the 32-bit Windows build in
// Microsoft's ABI, kept to what the plug-in, kivo.dll and their test host use: the static
// initializer table, a per-module exit list, the type_info virtual table that every type
// descriptor points to, and the floating-point marker.
#include "support/platform/msabi_runtime.h"

#include <cstdlib>

namespace {

using Initializer = void(__cdecl*)();

// The compiler places a pointer to each translation unit's initializer in .CRT$XCU; the
// linker sorts the .CRT$XC* sections by name, so these two bound the table.
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) const Initializer initializersBegin = nullptr;
__declspec(allocate(".CRT$XCZ")) const Initializer initializersEnd = nullptr;

// Static destructors of the module, registered through atexit while its initializers run.
// The exit list belongs to the module: msvcrt's own atexit would run them at process exit,
// after a plug-in has been unloaded. The module has a fixed number of static objects.
constexpr int kExitListSize = 128;
Initializer exitList[kExitListSize];
int exitCount = 0;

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
    while (exitCount > 0) exitList[--exitCount]();
}

}  // namespace msabi

extern "C" {

int __cdecl atexit(Initializer function) {
    if (exitCount == kExitListSize) return -1;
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
