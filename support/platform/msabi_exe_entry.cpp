// The entry point of a program of the 32-bit Windows build in Microsoft's ABI: builds its
// static objects, runs main with msvcrt's command line, and destroys them before exiting.
#include <cstdlib>

#include "support/platform/msabi_runtime.h"

extern "C" int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards,
                                     int* startInfo);

// main is the program's; in this ABI it has the C name _main.
extern "C" int __cdecl programMain(int argc, char** argv) __asm__("_main");

extern "C" void __cdecl mainCRTStartup() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    int startInfo = 0;
    __getmainargs(&argc, &argv, &env, 0, &startInfo);
    msabi::runInitializers();
    const int status = programMain(argc, argv);
    msabi::runExitList();
    std::exit(status);
}
