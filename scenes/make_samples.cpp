// kivo_make_samples [--] FOLDER: writes the sample bitmaps of the shipped scenes into FOLDER
// (created when missing) and names each file it wrote.

#include <cstdio>
#include <exception>
#include <string>

#include "scenes/sample_bitmaps.h"

namespace {

constexpr char kUsage[] =
    "usage: kivo_make_samples [--] FOLDER\n"
    "Writes the sample bitmaps of the shipped scenes into FOLDER (created when missing) and\n"
    "names each file it wrote. A folder whose name begins with '-' follows \"--\".\n";

int usageError(const char* what) {
    std::fprintf(stderr, "kivo_make_samples: error: %s\n%s", what, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // Never a folder: a mistyped option must not become one.
            return usageError(("unknown option " + arg).c_str());
        } else if (folder) {
            return usageError("give one folder");
        } else {
            folder = argv[i];
        }
    }
    if (!folder) return usageError("no folder given");
    try {
        for (const std::string& name : samples::writeSamples(folder)) {
            std::printf("%s/%s\n", folder, name.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo_make_samples: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
