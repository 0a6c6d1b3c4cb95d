/*
 * Collects the text that a program sends to the platform's debug output. On Windows a process-wide
 * exception handler copies messages into a static buffer, and the class switches it on and off.
 * Elsewhere fd 2 is pointed at an unlinked temporary file until the destructor puts the old stream
 * back. Both variants supply text(), and lines() builds on that alone, so it is shared.
 */
#include "tests/support/debug_capture.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace supporttest {

#if defined(_WIN32)

namespace {

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's length (its NUL included)
// and the text itself; a vectored handler sees it first and lets it go on to the system's
// own handler. The text goes into static storage, each delivery into a range of its own.
char captured[1 << 16];
std::atomic<std::size_t> capturedLength{0};
std::atomic<bool> capturing{false};

LONG CALLBACK observeDebugOutput(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2 ||
        !capturing.load()) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    const ULONG_PTR withNul = record->ExceptionInformation[0];
    const std::size_t length = withNul > 0 ? withNul - 1 : 0;
    // fetch_add gives concurrent threads separate ranges. The counter grows by the full length
    // even when the buffer is full, so it can pass 65536 and text() has to clamp it.
    const std::size_t at = capturedLength.fetch_add(length);
    if (at < sizeof captured) {
        const std::size_t room = sizeof captured - at;
        std::memcpy(captured + at, text, length < room ? length : room);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugCapture::DebugCapture() {
    if (capturing.exchange(true)) std::abort();  // one capture at a time
    capturedLength = 0;
    handler = AddVectoredExceptionHandler(1, observeDebugOutput);
    if (!handler) std::abort();
}

DebugCapture::~DebugCapture() {
    RemoveVectoredExceptionHandler(handler);
    capturing = false;
}

std::string DebugCapture::text() const {
    const std::size_t length = capturedLength.load();
    return std::string(captured, length < sizeof captured ? length : sizeof captured);
}

#else

DebugCapture::DebugCapture() {
    char path[] = "/tmp/tcb-debug-output-XXXXXX";
    captureFd = ::mkstemp(path);
    if (captureFd < 0) std::abort();
    ::unlink(path);
    savedFd = ::dup(STDERR_FILENO);
    if (savedFd < 0 || ::dup2(captureFd, STDERR_FILENO) < 0) std::abort();
}

DebugCapture::~DebugCapture() {
    ::dup2(savedFd, STDERR_FILENO);
    ::close(savedFd);
    ::close(captureFd);
}

std::string DebugCapture::text() const {
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        // After dup2, captureFd and fd 2 share one file offset. pread leaves that offset alone, so
        // reading in mid-capture does not move the place where the next write lands.
        const ssize_t got = ::pread(captureFd, chunk, sizeof chunk, at);
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

#endif

std::vector<std::string> DebugCapture::lines() const {
    std::vector<std::string> lines;
    const std::string all = text();
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        // The line break stays with its piece: "a", a break and "b" give a first piece of two
        // characters and a second of one.
        const std::size_t next = end == std::string::npos ? all.size() : end + 1;
        lines.push_back(all.substr(start, next - start));
        start = next;
    }
    return lines;
}

}  // namespace supporttest
