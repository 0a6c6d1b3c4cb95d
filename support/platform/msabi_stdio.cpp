// The entries through which mingw-w64's stdio.h reaches the C runtime's streams and formatted
// output, mapped onto msvcrt.dll's own: its stream table, vfprintf and the bounded formatters.
// stdio.h is not included here: it declares these entries in the forms this file replaces.
#include <cstdarg>
#include <cstddef>

namespace {

// A stream of msvcrt.dll's table, 32 bytes on i686; only its address is used.
struct Stream {
    char bytes[32];
};

}  // namespace

extern "C" {

Stream* __cdecl __iob_func();
int __cdecl vfprintf(Stream* stream, const char* format, va_list args);
int __cdecl _vsnprintf(char* buffer, std::size_t size, const char* format, va_list args);
int __cdecl _vscprintf(const char* format, va_list args);

Stream* __cdecl streamOf(unsigned index) __asm__("___acrt_iob_func");
Stream* __cdecl streamOf(unsigned index) { return __iob_func() + index; }
// stdio.h declares the stream lookup as imported from a DLL; this is its import slot.
extern Stream* (*const streamOfImport)(unsigned)__asm__("__imp____acrt_iob_func") = &streamOf;

int __cdecl __mingw_vfprintf(Stream* stream, const char* format, va_list args) {
    return vfprintf(stream, format, args);
}

// C99's vsnprintf: the whole text's length, and a text cut to size - 1 characters that is
// always terminated (msvcrt's _vsnprintf answers -1 for a cut text and leaves it open).
int __cdecl __mingw_vsnprintf(char* buffer, std::size_t size, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = _vscprintf(format, measure);
    va_end(measure);
    if (size == 0) return length;
    if (length < 0) {
        buffer[0] = '\0';
        return length;
    }
    _vsnprintf(buffer, size - 1, format, args);
    const std::size_t end =
        static_cast<std::size_t>(length) < size - 1 ? static_cast<std::size_t>(length) : size - 1;
    buffer[end] = '\0';
    return length;
}

}  // extern "C"
