// The reference host's in-memory lookup on its own, against the ways it could be held or made:
//   layout/lookup     P1's filtered lookups (grid.tif, P1's raster) on the bitmap held at its
//                     file's depth (0) and in the plain RGBA float layout (1), with the bytes
//                     that the default scene's bitmaps take in each layout as counters;
//   texsys/*          trilinear lookups of one 2048 by 2048 bitmap at the same points: by the
//                     reference host's MipImage (reference) and by OpenImageIO's TextureSystem
//                     from a tiled mip-mapped file as maketx makes it (oiio, a handle per
//                     thread), at 1 thread and at all processors.
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/texture.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/suite.h"
#include "bench/uvw_samples.h"
#include "render/images/mip_image.h"
#include "scenes/sample_bitmaps.h"

namespace bench {
namespace {

using KivoUtils::AColor;

// Lookups per benchmark iteration.
constexpr int kBatch = 64;
// As P1: grid.tif, 256 by 256 samples over three repeats, the texture's default tiling.
constexpr const char* kLayoutBitmap = "grid.tif";
constexpr int kLayoutRaster = 256;
constexpr float kLayoutExtent = 3.0f;
constexpr int kPeriodic = 1;
// The TextureSystem comparison: footprints of 8 texels, trilinear between levels 3 and 4.
constexpr int kLargeSize = 2048;
constexpr int kLargeRaster = 256;

struct State {
    std::vector<UvwSample> layoutSamples;
    std::shared_ptr<const refhost::MipImage> layouts[2];  // as stored, RGBA float
    double sceneBytes[2] = {0.0, 0.0};
    std::vector<UvwSample> largeSamples;
    std::shared_ptr<const refhost::MipImage> large;
    OIIO::TextureSystem* textures = nullptr;
    OIIO::ustring largeTexture;
};
State* state = nullptr;

std::shared_ptr<const refhost::MipImage> readAs(const std::string& path,
                                                refhost::TexelLayout layout,
                                                const std::string& space = "") {
    refhost::LoadOptions options;
    options.layout = layout;
    std::string error;
    auto image = refhost::MipImage::read(path, space, &error, nullptr, options);
    if (!image) throw std::runtime_error(path + ": " + error);
    return image;
}

std::size_t firstSample(const benchmark::State& s, std::size_t count) {
    return static_cast<std::size_t>(s.thread_index()) * count /
           static_cast<std::size_t>(s.threads());
}

// The lookups of one batch on image from sample k on; answers the next sample's index.
std::size_t referenceBatch(const refhost::MipImage& image, const std::vector<UvwSample>& samples,
                           std::size_t k) {
    for (int b = 0; b < kBatch; ++b) {
        const UvwSample& p = samples[k];
        benchmark::DoNotOptimize(
            image.lookupFiltered(p.uvw.x, p.uvw.y, p.duvw.x, p.duvw.y, kPeriodic));
        if (++k == samples.size()) k = 0;
    }
    return k;
}

void layoutLookup(benchmark::State& s) {
    const refhost::MipImage& image = *state->layouts[s.range(0)];
    std::size_t k = firstSample(s, state->layoutSamples.size());
    for (auto _ : s) k = referenceBatch(image, state->layoutSamples, k);
    s.SetItemsProcessed(s.iterations() * kBatch);
    s.counters["scene_bytes"] = state->sceneBytes[s.range(0)];
}

void referenceLookups(benchmark::State& s) {
    std::size_t k = firstSample(s, state->largeSamples.size());
    for (auto _ : s) k = referenceBatch(*state->large, state->largeSamples, k);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

void textureSystemLookups(benchmark::State& s) {
    OIIO::TextureSystem* ts = state->textures;
    OIIO::TextureSystem::Perthread* thread = ts->get_perthread_info();
    OIIO::TextureSystem::TextureHandle* handle =
        ts->get_texture_handle(state->largeTexture, thread);
    OIIO::TextureOpt options;
    options.mipmode = OIIO::TextureOpt::MipModeTrilinear;
    options.interpmode = OIIO::TextureOpt::InterpBilinear;
    options.swrap = options.twrap = OIIO::TextureOpt::WrapPeriodic;
    const std::vector<UvwSample>& samples = state->largeSamples;
    std::size_t k = firstSample(s, samples.size());
    bool ok = true;
    for (auto _ : s) {
        for (int b = 0; b < kBatch; ++b) {
            const UvwSample& p = samples[k];
            float result[4];
            // The texture's t runs down from the top row.
            ok &= ts->texture(handle, thread, options, p.uvw.x, 1.0f - p.uvw.y, p.duvw.x, 0.0f,
                              0.0f, p.duvw.y, 4, result);
            benchmark::DoNotOptimize(result);
            if (++k == samples.size()) k = 0;
        }
    }
    if (!ok) s.SkipWithError("a TextureSystem lookup failed");
    s.SetItemsProcessed(s.iterations() * kBatch);
}

}  // namespace

void registerReferenceLookupBenchmarks(const Options& options) {
    state = new State;
    const std::vector<std::string> files = samples::writeSamples(options.samplesFolder);
    const std::string folder = options.samplesFolder + "/";
    state->layoutSamples = raster(kLayoutRaster, kLayoutExtent);
    for (int l = 0; l < 2; ++l) {
        const auto layout =
            l == 0 ? refhost::TexelLayout::AsStored : refhost::TexelLayout::RgbaFloat;
        state->layouts[l] = readAs(folder + kLayoutBitmap, layout);
        for (const std::string& file : files) {
            state->sceneBytes[l] +=
                static_cast<double>(readAs(folder + file, layout)->texelBytes());
        }
    }
    // Both sides of the layout row must give the same bits, or it compares different work.
    for (const UvwSample& p : state->layoutSamples) {
        const AColor a =
            state->layouts[0]->lookupFiltered(p.uvw.x, p.uvw.y, p.duvw.x, p.duvw.y, kPeriodic);
        const AColor b =
            state->layouts[1]->lookupFiltered(p.uvw.x, p.uvw.y, p.duvw.x, p.duvw.y, kPeriodic);
        if (a.r != b.r || a.g != b.g || a.b != b.b || a.alpha != b.alpha) {
            throw std::runtime_error("the two layouts of " + std::string(kLayoutBitmap) +
                                     " differ");
        }
    }

    // The large bitmap: 8-bit, read as stored values (no colour conversion), as the
    // TextureSystem reads its tiled copy.
    const std::string plain = folder + "bench_large.tif", tiled = folder + "bench_large.tx";
    OIIO::ImageBuf large = samples::labelledGrid(kLargeSize).image(4);
    if (!large.write(plain, OIIO::TypeDesc::UINT8)) throw std::runtime_error(large.geterror());
    state->large = readAs(plain, refhost::TexelLayout::AsStored, "linear");
    OIIO::ImageBuf stored(plain);
    OIIO::ImageSpec config;
    config.tile_width = config.tile_height = 64;
    if (!OIIO::ImageBufAlgo::make_texture(OIIO::ImageBufAlgo::MakeTxTexture, stored, tiled,
                                          config)) {
        throw std::runtime_error("cannot make " + tiled + ": " + OIIO::geterror());
    }
    state->largeSamples = raster(kLargeRaster, 1.0f);
    state->textures = OIIO::TextureSystem::create(false);
    state->largeTexture = OIIO::ustring(tiled);

    auto* b = benchmark::RegisterBenchmark("layout/lookup", layoutLookup);
    b->ArgName("float")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
    const std::vector<int> counts = threadCounts();
    for (int n : {1, counts.back()}) {
        benchmark::RegisterBenchmark("texsys/reference", referenceLookups)
            ->Threads(n)
            ->UseRealTime()
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark("texsys/oiio", textureSystemLookups)
            ->Threads(n)
            ->UseRealTime()
            ->Unit(benchmark::kNanosecond);
    }
}

void releaseReferenceLookupBenchmarks() {
    if (state && state->textures) OIIO::TextureSystem::destroy(state->textures);
    delete state;
    state = nullptr;
}

}  // namespace bench
