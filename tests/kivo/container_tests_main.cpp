// Runs the checks of kivo's own containers and prints one line per failed check and a
// summary; exits non-zero when a check failed.
#include "tests/kivo/checks.h"
#include "tests/kivo/container_tests.h"

int main() {
    checkOwnedString();
    checkGrowingArray();
    checkSortedNameTable();
    return checks::summary("kivo_container_tests");
}
