// Captures what the library hands to the platform's debugger output while the capture lives:
// on Linux the standard error stream (fd 2) is redirected to a temporary file, on Windows the
// exception that OutputDebugStringA raises for a debugger is observed. Setting up and reading
// obtain heap memory; in between, capturing needs none.
#pragma once

#include <string>
#include <vector>

namespace supporttest {

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Everything delivered so far, in the order of delivery.
    std::string text() const;
    // text() split after each line break; a last piece without one is kept too.
    std::vector<std::string> lines() const;

private:
#if defined(_WIN32)
    void* handler = nullptr;
#else
    int savedFd = -1;
    int captureFd = -1;
#endif
};

}  // namespace supporttest
