/*
 * Keeps two counters for the whole program: check raises them and summary turns them into the exit
 * status, so summary has to run after the last check.
 */
#include "tests/kivo/checks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace checks {

namespace {

int checked = 0;
int failed = 0;

}  // namespace

void check(bool holds, const char* format, ...) {
    ++checked;
    if (holds) return;
    ++failed;
    std::printf("FAILED: ");
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}

// Null equals nothing, not even another null.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

int summary(const char* program) {
    std::printf("%s: %d checks, %d failed\n", program, checked, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace checks
