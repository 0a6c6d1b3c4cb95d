// The golden table from the Linux build of the plug-in, loaded by path: with --print it writes
// the table as golden_table.inc, the expected data of the Microsoft-ABI host; without, it
// checks that this build still answers every row of the committed table bit for bit.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "host/plugin_desc.h"
#include "tests/msabi/golden_queries.h"
#include "tests/reliability/reliability_host.h"

namespace {

const golden::Row kExpected[] = {
#include "tests/msabi/golden_table.inc"
};

class FirstDesc final : public PluginDescReceiver {
public:
    void addPluginDesc(PluginDesc* d) override {
        if (!desc) desc = d;
    }
    PluginDesc* desc = nullptr;
};

void printRow(const golden::Row& row, void*) {
    std::printf("{%d, %d, {", row.caseIndex, row.pointIndex);
    for (int k = 0; k < golden::kRowValues; ++k) {
        std::printf("%s0x%08xu", k ? ", " : "", static_cast<unsigned>(row.bits[k]));
    }
    std::printf("}},\n");
}

void reportLine(const char* line) { std::fprintf(stderr, "golden_table: %s\n", line); }

}  // namespace

int main(int argc, char** argv) {
    void* library = dlopen(KIVO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "golden_table: %s\n", dlerror());
        return 1;
    }
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(dlsym(library, "getLibDesc"));
    FirstDesc collector;
    if (getLibDesc) getLibDesc()->enumPluginDescs(&collector);
    if (!collector.desc) {
        std::fprintf(stderr, "golden_table: no plug-in class in %s\n", KIVO_PLUGIN_PATH);
        return 1;
    }
    reliability::Renderer renderer(2);
    int status = 0;
    if (argc > 1 && std::strcmp(argv[1], "--print") == 0) {
        std::printf(
            "// The golden table of tests/msabi/golden_queries.cpp as the Linux build answers it:\n"
            "// {case, point, {bits of the 13 values}}. Made by golden_table --print.\n");
        status = golden::run(collector.desc, renderer, printRow, nullptr) < 0 ? 1 : 0;
    } else {
        const int count = static_cast<int>(sizeof kExpected / sizeof kExpected[0]);
        const int differences =
            golden::countDifferences(collector.desc, renderer, kExpected, count, reportLine);
        std::printf("golden_table: %d rows, %d differences\n", count, differences);
        status = differences == 0 ? 0 : 1;
    }
    dlclose(library);
    return status;
}
