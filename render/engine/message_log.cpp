/*
 * Formats each message whole, then keeps and prints it under one mutex, so messages from several
 * threads don't interleave. A progress line is erased before a message and printed again after it.
 */
#include "render/engine/message_log.h"

#include <unistd.h>

namespace refhost {

// The null test comes first because fileno needs a real stream; without one, terminal is false and
// setProgress returns early.
MessageLog::MessageLog(std::FILE* stream)
    : stream(stream), terminal(stream && isatty(fileno(stream))) {}

void MessageLog::printArgs(const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up its va_list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size < 0) return;
    // One char more for the terminating null: "abc" needs 4, then resize cuts back to 3.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(size));
    write(text);
}

void MessageLog::write(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    kept.push_back(text);
    if (text.rfind(kRefusedNamePrefix, 0) == 0) ++refused;
    if (!stream) return;
    clearProgressLocked();
    std::fputs(text.c_str(), stream);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stream);
    if (!progress.empty()) std::fputs(progress.c_str(), stream);
    std::fflush(stream);
}

std::vector<std::string> MessageLog::messages() const {
    std::lock_guard<std::mutex> lock(mutex);
    return kept;
}

int MessageLog::refusedNames() const {
    std::lock_guard<std::mutex> lock(mutex);
    return refused;
}

void MessageLog::setProgress(const std::string& line) {
    if (!terminal) return;
    std::lock_guard<std::mutex> lock(mutex);
    clearProgressLocked();
    progress = line;
    std::fputs(progress.c_str(), stream);
    std::fflush(stream);
}

// The caller must hold mutex already; locking it again here would deadlock.
void MessageLog::clearProgressLocked() {
    // Carriage return and erase-line put the cursor back where the progress line began.
    if (terminal && !progress.empty()) std::fputs("\r\033[K", stream);
}

}  // namespace refhost
