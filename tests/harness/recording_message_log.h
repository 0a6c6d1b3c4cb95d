// A renderer message log that keeps every message, for a test to read.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "host/renderer.h"

namespace harness {

// Not for many threads at once.
class RecordingMessageLog final : public KivoUtils::KivoMessageLog {
public:
    // Keeps the format as given and the text it makes (cut at 511 characters).
    void printArgs(const char* format, va_list args) override;

    std::vector<std::string> formats;
    std::vector<std::string> messages;
};

}  // namespace harness
