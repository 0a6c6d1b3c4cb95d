// A table of queries that every build of the plug-in must answer with the same bits: each
// placement mode, tiling and wrap, UV noise, and the colour stage in both orders, asked of a
// texture through its interfaces alone during a render of the reliability host's objects.
#pragma once

#include <cstdint>

class PluginDesc;

namespace reliability {
class Renderer;
}

namespace golden {

// The answers at one point of one case: the colour, the transparency, the alpha and the
// intensity outputs and the colour's gradient, as the bits of each single-precision value.
struct Row {
    int caseIndex;
    int pointIndex;
    std::uint32_t bits[13];
};

constexpr int kRowValues = 13;

// The number of cases and of points per case.
int caseCount();
int pointCount();
// The case's description, for a report.
const char* caseLabel(int caseIndex);

// Renders every case with renderer and a new instance of texClass (the TexCustomBitmap
// descriptor), and hands each row to sink in case and point order. Answers the number of
// rows, or -1 when an instance lacks one of its interfaces. Each instance is deleted after
// its render.
int run(PluginDesc* texClass, reliability::Renderer& renderer,
        void (*sink)(const Row& row, void* context), void* context);

// Runs the table and compares each row with expected, bit for bit. Writes one line through
// report (a NUL-terminated text without line break) for each row that differs and for a row
// count that differs; answers the number of such lines, 0 when the table holds.
int countDifferences(PluginDesc* texClass, reliability::Renderer& renderer, const Row* expected,
                     int expectedCount, void (*report)(const char* line));

}  // namespace golden
