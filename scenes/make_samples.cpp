// kivo_make_samples FOLDER: writes the sample bitmaps of the default scene into FOLDER.

#include <cstdio>
#include <exception>

#include "scenes/sample_bitmaps.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        for (const std::string& name : samples::writeSamples(argv[1])) {
            std::printf("%s/%s\n", argv[1], name.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo_make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
