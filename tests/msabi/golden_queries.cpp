/*
 * Renders a fixed list of parameter set-ups, each at the same shading points, and keeps the
 * answers as raw float bits so that two builds can be compared exactly. run makes a new texture
 * for each case, brackets its queries with the render and frame calls and hands one row per point
 * to a sink. countDifferences passes compareRow as that sink, with a Comparison as its context,
 * and matches rows with the expected table by position. The order of the cases, of the points and
 * of the values in a row is therefore part of the expected data.
 */
#include "tests/msabi/golden_queries.h"

#include <cstdio>
#include <cstring>

#include "host/parameter_list.h"
#include "render/scene/constant_textures.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_shading_context.h"
#include "tests/reliability/reliability_host.h"

namespace golden {

namespace {

using KivoUtils::AColor;
using KivoUtils::KivoParameterList;
using KivoUtils::Vector;

// setUp is a plain function pointer, so the lambdas in the table cannot capture; whatever they
// share has to live at namespace scope.
struct Case {
    const char* label;
    void (*setUp)(KivoParameterList* p);
};

// The set-ups hand out the addresses of these two textures and return before the render starts, so
// the objects must outlive every case.
refhost::ConstantColorTexture colorMult{AColor{0.75f, 0.5f, 1.25f, 0.8f}};
refhost::ConstantColorTexture colorOffset{AColor{0.125f, -0.0625f, 0.25f, 0.1f}};

// The colour stage's own parameters, the same in both orders.
void colourStage(KivoParameterList* p) {
    p->setTexture("color_mult", &colorMult);
    p->setTexture("color_offset", &colorOffset);
    p->setInt("invert", 1);
}

// The position in this list becomes caseIndex in every row. A case inserted in the middle shifts
// all later rows against the expected table; one added at the end leaves the earlier rows as they
// are. Each set-up starts from a new instance and names only what departs from the defaults.
const Case kCases[] = {
    {"whole texture, tiled in UV", [](KivoParameterList*) {}},
    {"whole texture, not tiled", [](KivoParameterList* p) { p->setInt("tile", 0); }},
    {"whole texture, tiled in U", [](KivoParameterList* p) { p->setInt("tile", 2); }},
    {"whole texture, tiled in V", [](KivoParameterList* p) { p->setInt("tile", 3); }},
    {"crop",
     [](KivoParameterList* p) {
         // u + w and v + h both come to 0.75.
         p->setInt("placement_type", 1);
         p->setFloat("u", 0.25f);
         p->setFloat("v", 0.125f);
         p->setFloat("w", 0.5f);
         p->setFloat("h", 0.625f);
     }},
    {"place, no tiles, no wrap",
     [](KivoParameterList* p) {
         p->setInt("placement_type", 2);
         p->setFloat("u", 0.2f);
         p->setFloat("v", 0.3f);
         p->setFloat("w", 0.5f);
         p->setFloat("h", 0.4f);
         p->setInt("wrap", 0);
     }},
    {"place, tiles in U and V, jitter",
     [](KivoParameterList* p) {
         p->setInt("placement_type", 2);
         p->setFloat("w", 0.75f);
         p->setFloat("h", 0.6f);
         p->setFloat("jitter", 1.0f);
         p->setInt("tile_u", 1);
         p->setInt("tile_v", 1);
     }},
    {"place, tiles in U, half jitter",
     [](KivoParameterList* p) {
         p->setInt("placement_type", 2);
         p->setFloat("u", 0.1f);
         p->setFloat("w", 0.3f);
         p->setFloat("h", 0.9f);
         p->setFloat("jitter", 0.5f);
         p->setInt("tile_u", 1);
     }},
    {"UV noise",
     [](KivoParameterList* p) {
         p->setInt("uv_noise_on", 1);
         p->setFloat("uv_noise_amount", 0.8f);
         p->setFloat("uv_noise_levels", 2.5f);
         p->setFloat("uv_noise_size", 0.3f);
     }},
    {"UV noise, animated, with phase, in place mode",
     [](KivoParameterList* p) {
         p->setInt("uv_noise_on", 1);
         p->setInt("uv_noise_animate", 1);
         // The key has to be spelled as the class registers it, un_noise_phase, unlike its uv_
         // neighbours.
         p->setFloat("un_noise_phase", 0.7f);
         p->setFloat("uv_noise_levels", 4.0f);
         p->setInt("placement_type", 2);
         p->setFloat("w", 0.5f);
         p->setFloat("h", 0.5f);
         p->setInt("tile_v", 1);
     }},
    {"colour stage in the 3ds Max order",
     [](KivoParameterList* p) {
         colourStage(p);
         p->setInt("compatibility_with", 0);
         p->setFloat("alpha_offset", 0.0f);
     }},
    {"colour stage in the Maya order",
     [](KivoParameterList* p) {
         colourStage(p);
         p->setInt("compatibility_with", 1);
     }},
    {"Maya order, alpha from intensity, alpha not inverted",
     [](KivoParameterList* p) {
         colourStage(p);
         p->setInt("compatibility_with", 1);
         p->setInt("alpha_from_intensity", 1);
         p->setInt("invert_alpha", 0);
     }},
    {"3ds Max order, alpha from intensity, no UVW colour",
     [](KivoParameterList* p) {
         // colourStage is not called and compatibility_with is not set, so the multiplier, the
         // offset, invert and the order keep their defaults.
         p->setInt("alpha_from_intensity", 1);
         p->setInt("invert_alpha", 0);
         p->setInt("tile", 0);
         p->setInt("wrap", 0);
     }},
};

struct Point {
    Vector uvw;
    Vector duvw;
    int filtering;
};

// Besides points inside the unit square there is one with a zero footprint, one close to an edge,
// and several outside on either side, such as (1.37, 2.81) and (-3.25, -1.75), where tiling and
// wrap matter.
const Point kPoints[] = {
    {{0.1f, 0.2f, 0.0f}, {0.01f, 0.02f, 0.0f}, 0},
    {{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0},
    {{0.73f, 0.31f, 0.25f}, {0.03f, 0.01f, 0.0f}, 1},
    {{0.999f, 0.001f, 0.0f}, {0.002f, 0.002f, 0.0f}, 1},
    {{1.37f, 2.81f, 0.0f}, {0.05f, 0.05f, 0.0f}, 0},
    {{-0.42f, 0.66f, 0.5f}, {0.02f, 0.0f, 0.0f}, 1},
    {{-3.25f, -1.75f, 0.0f}, {0.1f, 0.1f, 0.0f}, 0},
    {{12.6f, -7.3f, 1.0f}, {0.25f, 0.125f, 0.0f}, 1},
    {{0.25f, 0.95f, 0.0f}, {0.0f, 0.04f, 0.0f}, 0},
    {{0.6f, 0.15f, 0.0f}, {0.015f, 0.015f, 0.0f}, 1},
};

// Bits tell 0.0 from -0.0 (0x00000000 and 0x80000000), which compare equal as floats, and let a
// NaN match itself. memcpy reads them without breaking the aliasing rules.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

int caseCount() { return static_cast<int>(sizeof kCases / sizeof kCases[0]); }
int pointCount() { return static_cast<int>(sizeof kPoints / sizeof kPoints[0]); }
// The index is not checked; it must lie between 0 and caseCount() - 1.
const char* caseLabel(int caseIndex) { return kCases[caseIndex].label; }

int run(PluginDesc* texClass, reliability::Renderer& renderer,
        void (*sink)(const Row& row, void* context), void* context) {
    // The generator and the attribute source are declared outside the loop, so they outlive each
    // texture that is given their addresses.
    reliability::Generator generator;
    harness::TestAttributeSource wood("wood.png");
    int rows = 0;
    for (int c = 0; c < caseCount(); ++c) {
        reliability::Texture t(texClass);
        // Checked before the first use of any interface. Rows of earlier cases have already gone
        // to the sink when -1 is answered.
        if (!t.plugin || !t.color || !t.params || !t.alpha || !t.intensity || !t.transparency) {
            return -1;
        }
        t.params->setPlugin("uvwgen", &generator);
        kCases[c].setUp(t.params);
        t.plugin->renderBegin(&renderer);
        t.plugin->frameBegin(&renderer);
        for (int i = 0; i < pointCount(); ++i) {
            harness::TestShadingContext sc;
            sc.render = &renderer;
            sc.attributes = &wood;
            // Thread indices alternate between 0 and 1 although all queries run on the calling
            // thread, so the renderer needs at least two threads.
            sc.thread = i % 2;
            sc.index = i;
            sc.tag = static_cast<std::uint32_t>(1 + i);
            sc.filtering = kPoints[i].filtering;
            sc.uvw = kPoints[i].uvw;
            sc.duvw = kPoints[i].duvw;
            const AColor color = t.color->evalColor(sc);
            const AColor transparency = t.transparency->evalColor(sc);
            const float alpha = t.alpha->evalFloat(sc);
            const float intensity = t.intensity->evalFloat(sc);
            const Vector gradient = t.color->evalGradient(sc);
            // The position here is the value number in a report: 0 to 3 colour, 4 to 7
            // transparency, 8 alpha, 9 intensity, 10 to 12 gradient.
            const float values[kRowValues] = {
                color.r,        color.g,        color.b,        color.alpha,
                transparency.r, transparency.g, transparency.b, transparency.alpha,
                alpha,          intensity,      gradient.x,     gradient.y,
                gradient.z};
            Row row{c, i, {}};
            for (int k = 0; k < kRowValues; ++k) row.bits[k] = bitsOf(values[k]);
            // The row is a local of this loop; a sink that wants to keep it has to copy it.
            sink(row, context);
            ++rows;
        }
        t.plugin->frameEnd(&renderer);
        t.plugin->renderEnd(&renderer);
    }
    // With 14 cases of 10 points a full run answers 140.
    return rows;
}

namespace {

struct Comparison {
    const Row* expected;
    int expectedCount;
    void (*report)(const char* line);
    // Counts every row received and doubles as the index of the next expected row.
    int seen = 0;
    int differences = 0;
};

void compareRow(const Row& row, void* context) {
    auto* comparison = static_cast<Comparison*>(context);
    const int n = comparison->seen++;
    // Surplus rows are counted but not compared; countDifferences reports them all in a single
    // line.
    if (n >= comparison->expectedCount) return;
    const Row& want = comparison->expected[n];
    // The indices must match too. If they alone differ, the report line names the case and point
    // and lists no values.
    if (want.caseIndex == row.caseIndex && want.pointIndex == row.pointIndex &&
        std::memcmp(want.bits, row.bits, sizeof row.bits) == 0) {
        return;
    }
    ++comparison->differences;
    char line[512];
    int length = std::snprintf(line, sizeof line, "case %d (%s), point %d:", row.caseIndex,
                               caseLabel(row.caseIndex), row.pointIndex);
    // snprintf answers the length it wanted, not what it wrote, so length can pass the buffer's
    // end; the test stops the loop before the remaining size would go below zero. Thirteen
    // differing values need 575 characters, so such a line is cut.
    for (int k = 0; k < kRowValues && length > 0 && length < static_cast<int>(sizeof line); ++k) {
        if (want.bits[k] == row.bits[k]) continue;
        length +=
            std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                          " value %d is 0x%08x, expected 0x%08x;", k,
                          static_cast<unsigned>(row.bits[k]), static_cast<unsigned>(want.bits[k]));
    }
    comparison->report(line);
}

}  // namespace

int countDifferences(PluginDesc* texClass, reliability::Renderer& renderer, const Row* expected,
                     int expectedCount, void (*report)(const char* line)) {
    Comparison comparison{expected, expectedCount, report};
    const int rows = run(texClass, renderer, compareRow, &comparison);
    // This also catches the -1 of a texture without its interfaces, which reads "-1 rows answered,
    // 140 expected".
    if (rows != expectedCount) {
        char line[128];
        std::snprintf(line, sizeof line, "%d rows answered, %d expected", rows, expectedCount);
        report(line);
        ++comparison.differences;
    }
    return comparison.differences;
}

}  // namespace golden
