// The exit list of a module in Microsoft's ABI (support/platform/msabi_runtime.cpp), past the
// entries that fit in the module's data: a program registers more functions than that with
// atexit, and every one runs after main, last registered first. main's own status says the
// list failed: only the check that runs last of all, after every other entry, ends the
// program with success, so a list that drops entries or stops early cannot pass.
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Past two doublings of the 128 entries in the module's data.
constexpr int kFunctions = 300;
// What main answers: the exit list never reached the check registered first.
constexpr int kNotChecked = 2;

int ran[kFunctions];
int runCount = 0;

template <int I>
void __cdecl record() {
    if (runCount < kFunctions) ran[runCount] = I;
    ++runCount;
}

template <int... I>
constexpr auto recorders(std::integer_sequence<int, I...>) {
    struct Table {
        void(__cdecl* functions[sizeof...(I)])();
    };
    return Table{{&record<I>...}};
}
constexpr auto kRecorders = recorders(std::make_integer_sequence<int, kFunctions>());

void __cdecl checkOrder() {
    int outOfOrder = 0;
    for (int i = 0; i < runCount && i < kFunctions; ++i) {
        if (ran[i] != kFunctions - 1 - i) {
            if (++outOfOrder <= 5) {
                std::printf("msabi_exit_list: FAILED: run %d was function %d, not %d\n", i, ran[i],
                            kFunctions - 1 - i);
            }
        }
    }
    const bool allRan = runCount == kFunctions;
    if (!allRan) std::printf("msabi_exit_list: FAILED: %d of %d ran\n", runCount, kFunctions);
    std::printf("msabi_exit_list: %d exit functions ran, %d out of order\n", runCount, outOfOrder);
    std::exit(allRan && outOfOrder == 0 ? 0 : 1);
}

}  // namespace

int main(int, char**) {
    if (std::atexit(checkOrder) != 0) {
        std::printf("msabi_exit_list: FAILED: the check was refused\n");
        return 1;
    }
    for (int i = 0; i < kFunctions; ++i) {
        if (std::atexit(kRecorders.functions[i]) != 0) {
            std::printf("msabi_exit_list: FAILED: function %d was refused\n", i);
            return 1;
        }
    }
    return kNotChecked;
}
