// A small kit of checks for test programs that run in every build, the Microsoft-ABI one
// included, where no test framework is at hand: each failed check prints one line, and the
// program's status says whether any failed.
#pragma once

namespace checks {

// Counts the check; when it does not hold, prints "FAILED: " and the description, which is
// formatted as printf formats.
void check(bool holds, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Prints the count of checks and failures under program's name; the program's exit status.
int summary(const char* program);

// Whether both texts exist and are equal. Out of line, so that the compiler cannot see a text
// unused and drop the allocation that holds it, which a count of blocks would miss.
bool same(const char* a, const char* b);

}  // namespace checks
