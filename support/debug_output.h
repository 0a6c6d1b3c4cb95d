// printf-style formatting that needs no heap memory: a bounded formatter for a caller's
// buffer, and lines for the platform's debugger output.
#pragma once

namespace support {

// Formats into buffer (capacity bytes). Answers the text's length when it fitted in
// capacity - 1 characters, -1 when it was cut, 0 (touching nothing) when capacity <= 0. The
// last byte of the buffer is always NUL afterwards.
int boundedFormat(char* buffer, int capacity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Formats at most 511 characters and hands them to the debugger output unchanged: the
// format carries any line break. Safe on any thread, also while the heap is exhausted.
void debugPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace support
