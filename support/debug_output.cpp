#include "support/debug_output.h"

#include <cstdarg>

#include "support/platform/platform.h"

namespace support {

namespace {

constexpr int kLineSize = 512;

int boundedVFormat(char* buffer, int capacity, const char* format, va_list args) {
    if (capacity <= 0) return 0;
    char& last = buffer[capacity - 1];
    last = '\0';
    const int count =
        platform::boundedVFormat(buffer, static_cast<std::size_t>(capacity), format, args);
    // A count of capacity with a non-NUL last byte is a text that filled the buffer without
    // its terminator: it did not fit either.
    const char lastWritten = last;
    last = '\0';
    if (count < 0 || count > capacity || (count == capacity && lastWritten != '\0')) return -1;
    return count;
}

}  // namespace

int boundedFormat(char* buffer, int capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = boundedVFormat(buffer, capacity, format, args);
    va_end(args);
    return count;
}

void debugPrintf(const char* format, ...) {
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    boundedVFormat(line, kLineSize, format, args);
    va_end(args);
    platform::debuggerOutput(line);
}

}  // namespace support
