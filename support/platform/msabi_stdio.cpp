// The two entries through which mingw-w64's stdio.h reaches the C runtime's streams and
// formatted output, mapped onto msvcrt.dll's own: its stream table and vfprintf. stdio.h is
// not included here: it declares both entries in the forms that this file replaces.
#include <cstdarg>

namespace {

// A stream of msvcrt.dll's table, 32 bytes on i686; only its address is used.
struct Stream {
    char bytes[32];
};

}  // namespace

extern "C" {

Stream* __cdecl __iob_func();
int __cdecl vfprintf(Stream* stream, const char* format, va_list args);

Stream* __cdecl streamOf(unsigned index) __asm__("___acrt_iob_func");
Stream* __cdecl streamOf(unsigned index) { return __iob_func() + index; }
// stdio.h declares the stream lookup as imported from a DLL; this is its import slot.
extern Stream* (*const streamOfImport)(unsigned)__asm__("__imp____acrt_iob_func") = &streamOf;

int __cdecl __mingw_vfprintf(Stream* stream, const char* format, va_list args) {
    return vfprintf(stream, format, args);
}

}  // extern "C"
