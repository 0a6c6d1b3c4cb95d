// The entry point of a DLL of the 32-bit Windows build in Microsoft's ABI: builds the module's
// static objects when it is loaded and destroys them when it is unloaded.
#include <windows.h>

#include "support/platform/msabi_runtime.h"

extern "C" BOOL WINAPI _DllMainCRTStartup(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        // The library keeps no per-thread state that needs a notification.
        DisableThreadLibraryCalls(module);
        msabi::runInitializers();
    } else if (reason == DLL_PROCESS_DETACH) {
        msabi::runExitList();
    }
    return TRUE;
}
