#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/plugin_desc.h"

int main(int, char**) {
    HMODULE library = LoadLibraryA(KIVO_PLUGIN_PATH);
    if (!library) return 1;
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(GetProcAddress(library, "getLibDesc"));
    if (!getLibDesc) return 2;
    std::printf("name %s\n", getLibDesc()->getName());
    try {
        throw "x";
    } catch (const char* p) {
        std::printf("caught %s\n", p);
    }
    FreeLibrary(library);
    return 0;
}
