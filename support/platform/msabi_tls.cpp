// The static thread-local storage of a module of the 32-bit Windows build in Microsoft's ABI:
// the TLS directory that the loader reads to give every thread its copy of the module's
// .tls data. The compiler places thread_local variables in .tls$ sections and reaches them
// through _tls_index; this object is linked only into modules that do, and its _tls_used
// makes the linker write the image's TLS directory.
#include <windows.h>

extern "C" {

// The module's slot in each thread's TLS array; the loader writes it.
ULONG _tls_index = 0;

// Where the thread's TLS array sits in its thread environment block (fs:[0x2c]), which the
// compiler's thread_local accesses name as the absolute symbol _tls_array.
__asm__(".globl __tls_array\n.set __tls_array, 0x2c");

// The linker sorts .tls$* by name: these two bound the module's initial TLS data.
#pragma section(".tls", read, write)
#pragma section(".tls$ZZZ", read, write)
__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;

// An empty list of TLS callbacks, bounded the same way.
#pragma section(".CRT$XLA", read)
#pragma section(".CRT$XLZ", read)
extern __declspec(allocate(".CRT$XLA")) const PIMAGE_TLS_CALLBACK __xl_a = nullptr;
extern __declspec(allocate(".CRT$XLZ")) const PIMAGE_TLS_CALLBACK __xl_z = nullptr;

extern const IMAGE_TLS_DIRECTORY32 _tls_used = {reinterpret_cast<DWORD>(&_tls_start),
                                                reinterpret_cast<DWORD>(&_tls_end),
                                                reinterpret_cast<DWORD>(&_tls_index),
                                                reinterpret_cast<DWORD>(&__xl_a + 1),
                                                0,
                                                0};

}  // extern "C"
