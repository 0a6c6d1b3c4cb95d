/*
 * Keeps each message twice, as its raw format and as formatted text, at matching indexes.
 */
#include "tests/harness/recording_message_log.h"

#include <cstdio>

namespace harness {

void RecordingMessageLog::printArgs(const char* format, va_list args) {
    formats.emplace_back(format);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    messages.emplace_back(text);
}

}  // namespace harness
