// The texture through the loaded plug-in, as a host queries it, against the work it hands on:
//   P1/*        evalColor with the reference "BitmapBuffer" against the same filtered lookups
//               called directly; the *_latency pair makes each query's u wait on the previous
//               result, as a host's shading waits on its texture;
//   P2/scaling  evalColor with the no-work sampler, a loop of plain arithmetic, and the no-work
//               sampler called directly, on 1, 2, 4, ... threads;
//   P2/paired   the plug-in's queries and the direct sampler calls, each alternating with the
//               arithmetic within each thread, on 1, 2, 4, ... threads; and the plug-in's
//               queries with the reference sampler the same way, where the threads share the
//               bitmap's memory;
//   P4/*        "color", "out_alpha" and "out_intensity" asked at one point against "color";
//   P5/*        place mode with tiling and jitter against the whole texture, on samples that
//               reach the bitmap in both: in raster order, where runs of queries share a tile
//               as a bucket's do, and in a random order, where nearly every query moves to
//               another tile;
//   cache/hit   evalColor answered by the result cache (set against P1/plugin, all misses);
//   uvnoise/*   UV noise at 1 to 4 levels, no-work sampler (set against nowork/plugin), still
//               (the default) and animated with a phase, where every level has a z of its own;
//   nowork/*    evalColor with the no-work sampler against a direct call of that sampler.
//   P1/ and nowork/ also have *generator_direct, the host's side of a query without the
//   plug-in (the point's UVW and footprint through the generator's two calls, then the lookup),
//   the measure that evalColor is set against, and *plugin_uncached, evalColor with the
//   context's flag that bypasses the result cache; P1/generator_direct_latency is the host's
//   side with each lookup's u waiting on the previous result, beside P1/plugin_latency.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/arithmetic_chains.h"
#include "bench/bench_host.h"
#include "bench/suite.h"
#include "bench/uvw_samples.h"
#include "render/engine/lookup_counter.h"
#include "scenes/sample_bitmaps.h"

namespace bench {
namespace {

using KivoUtils::AColor;

// Queries per benchmark iteration, so that the loop's own cost stays small against them.
constexpr int kBatch = 64;
static_assert(kArithmeticBatch == kBatch,
              "a batch of arithmetic counts as many items as one of queries");
// The bitmap of the filtered lookups: 512 by 512 texels with a mip pyramid.
constexpr const char* kBitmap = "grid.tif";
// 256 by 256 samples over three repeats: footprints of 6 texels, trilinear between levels 2, 3.
constexpr int kRasterSize = 256;
constexpr float kRasterExtent = 3.0f;
// The no-work sampler's samples stay in the level-2 cache, so that the benchmarks that use it
// measure the plug-in's instructions rather than memory traffic.
constexpr int kSmallRasterSize = 64;
// The place mode's samples cover 8 by 8 tiles, of which each holds a jittered half-size copy.
constexpr float kPlaceExtent = 8.0f;
// The "tile" value that TexCustomBitmap hands to filtered lookups unless it is set.
constexpr int kDefaultTiling = 1;

struct State {
    std::unique_ptr<BenchHost> host;
    TagCounters tags;
    std::vector<UvwSample> samples;                // the raster
    std::vector<UvwSample> smallSamples;           // the small raster
    std::vector<UvwSample> placeSamples;           // samples inside their tile's jittered rectangle
    std::vector<UvwSample> scatteredPlaceSamples;  // the same in a random order
    Texture* reference = nullptr;                  // defaults, reference sampler
    Texture* placed = nullptr;            // place mode with tiling and jitter, reference sampler
    Texture* noWork = nullptr;            // defaults, no-work sampler
    std::vector<Texture*> noise;          // UV noise at 1, 2, 3, 4 levels, no-work sampler
    std::vector<Texture*> animatedNoise;  // the same, animated with a phase
};
State* state = nullptr;

void newFrame(const benchmark::State&) {
    state->host->newFrame();
    state->tags.reset();
}

// Index of the first sample a thread takes: threads start spread over the samples.
std::size_t firstSample(const benchmark::State& s, std::size_t count) {
    return static_cast<std::size_t>(s.thread_index()) * count /
           static_cast<std::size_t>(s.threads());
}

void finish(benchmark::State& s, std::uint32_t nextTag) {
    if (!state->tags.give(s.thread_index(), nextTag)) s.SkipWithError("cache tags ran out");
    s.SetItemsProcessed(s.iterations() * kBatch);
}

// What a benchmark thread's batches of queries work on, from one batch to the next.
struct Loop {
    const Texture* texture;
    const std::vector<UvwSample>* samples;
    BenchPoint point;   // the thread's point; each batch works on a copy in its own frame
    std::uint32_t tag;  // the next fresh cache tag
    std::size_t next;   // the index of the next sample
};
using Batch = void (*)(Loop&);

// How fast a query runs depends, by up to a half, on where the stack lies within its page: a
// load from the texture waits for an earlier store to the stack whose address agrees with its
// own in the low 12 bits. The main thread's stack starts at a random place within its page
// (address space layout randomisation) and other threads' stacks at a fixed one, so a run would
// take its single-thread figures, on the main thread, at a random speed. Each batch runs at one
// of kStackSlots depths spread over a page instead, in turn, so that every figure is the average
// over the places a host's stack may have.
constexpr int kStackSlots = 16;
constexpr std::size_t kStackStep = 4096 / kStackSlots;

// Runs batch with its frame depth bytes further down the stack; not inlined, so that the pad
// lies between the caller's frame and the batch's.
template <std::size_t Depth>
[[gnu::noinline]] void runAtDepth(Batch batch, Loop& loop) {
    volatile char pad[Depth];
    pad[0] = 0;
    batch(loop);
    pad[Depth - 1] = pad[0];
}

template <std::size_t... Slot>
constexpr std::array<void (*)(Batch, Loop&), sizeof...(Slot)> depthRunners(
    std::index_sequence<Slot...>) {
    return {runAtDepth<16 + Slot * kStackStep>...};
}
constexpr auto kDepthRunners = depthRunners(std::make_index_sequence<kStackSlots>());

Loop startLoop(const benchmark::State& s, const Texture* t, const std::vector<UvwSample>* samples) {
    return Loop{t, samples, state->host->pointFor(*t, s.thread_index()),
                state->tags.take(s.thread_index()), firstSample(s, samples->size())};
}

// One batch per iteration, each at the next stack depth.
void runBatches(benchmark::State& s, Batch batch, Loop& loop) {
    int slot = 0;
    for (auto _ : s) {
        kDepthRunners[static_cast<std::size_t>(slot)](batch, loop);
        if (++slot == kStackSlots) slot = 0;
    }
}

// The UVW of a point: the sample's own.
KivoUtils::Vector sampleUvw(const UvwSample& sample) { return sample.uvw; }

// ask(point) at each sample in turn, a fresh tag each; the point carries uvwOf(sample) and the
// sample's footprint.
template <class UvwOf, class Ask>
void pointBatch(Loop& l, UvwOf uvwOf, Ask ask) {
    BenchPoint p = l.point;
    const std::vector<UvwSample>& samples = *l.samples;
    std::size_t k = l.next;
    std::uint32_t tag = l.tag;
    for (int b = 0; b < kBatch; ++b) {
        const UvwSample& sample = samples[k];
        p.uvw = uvwOf(sample);
        p.duvw = sample.duvw;
        p.tag = tag++;
        ask(p);
        if (++k == samples.size()) k = 0;
    }
    l.next = k;
    l.tag = tag;
}

// evalColor of the texture's "color" at each sample.
void colorBatch(Loop& l) {
    const Texture* t = l.texture;
    pointBatch(l, sampleUvw,
               [t](const BenchPoint& p) { benchmark::DoNotOptimize(t->color->evalColor(p)); });
}

// The filtered lookups that evalColor makes at each sample, called on the sampler it bound.
void directBatch(Loop& l) {
    KivoUtils::BitmapSampler* sampler = l.texture->sampler;
    const std::vector<UvwSample>& samples = *l.samples;
    std::size_t k = l.next;
    for (int b = 0; b < kBatch; ++b) {
        const UvwSample& sample = samples[k];
        const float uv[2] = {sample.uvw.x, sample.uvw.y};
        const float duv[2] = {sample.duvw.x, sample.duvw.y};
        AColor c;
        sampler->lookupColorFiltered(&c, uv, duv, kDefaultTiling);
        benchmark::DoNotOptimize(c);
        if (++k == samples.size()) k = 0;
    }
    l.next = k;
}

// u plus the previous result's red times 0: the same u for every finite result, but computed
// from that result, so that a query cannot start before the one before it has answered.
float afterPrevious(float u, const AColor& previous) { return u + previous.r * 0.0f; }

// The sample's UVW with its u waiting on the previous result, as one whole vector, so that the
// point takes it in the same stores as any other UVW.
KivoUtils::Vector uvwAfter(const UvwSample& sample, const AColor& previous) {
    return KivoUtils::Vector{afterPrevious(sample.uvw.x, previous), sample.uvw.y, sample.uvw.z};
}

// directBatch with each lookup's UVW and footprint asked of the texture's generator at a point
// that carries the sample, as the plug-in asks them: the host's side of a query without the
// plug-in. LatencyBound makes each lookup's u wait on the previous lookup's colour.
template <bool LatencyBound>
void generatorDirectBatch(Loop& l) {
    KivoUtils::BitmapSampler* sampler = l.texture->sampler;
    // Laundered, so that the compiler calls the generator through its virtual table, as the
    // plug-in does, rather than inlining the calls it could resolve here.
    KivoUtils::UvwGenerator* generator = state->host->uvwGenerator();
    benchmark::DoNotOptimize(generator);
    BenchPoint p = l.point;
    const std::vector<UvwSample>& samples = *l.samples;
    std::size_t k = l.next;
    AColor c{0.0f, 0.0f, 0.0f, 0.0f};
    for (int b = 0; b < kBatch; ++b) {
        const UvwSample& sample = samples[k];
        p.uvw = LatencyBound ? uvwAfter(sample, c) : sample.uvw;
        p.duvw = sample.duvw;
        bool valid = true;
        bool unused = false;
        const KivoUtils::Vector uvw = generator->getUVW(p, &valid);
        const KivoUtils::Vector duvw = generator->getUVWDerivative(p, &unused);
        const float uv[2] = {uvw.x, uvw.y};
        const float duv[2] = {duvw.x, duvw.y};
        sampler->lookupColorFiltered(&c, uv, duv, kDefaultTiling);
        if (!LatencyBound) benchmark::DoNotOptimize(c);
        if (++k == samples.size()) k = 0;
    }
    benchmark::DoNotOptimize(c);
    l.next = k;
}

// colorBatch with each query's u waiting on the previous query's colour.
void colorLatencyBatch(Loop& l) {
    const Texture* t = l.texture;
    AColor c{0.0f, 0.0f, 0.0f, 0.0f};
    pointBatch(
        l, [&c](const UvwSample& sample) { return uvwAfter(sample, c); },
        [t, &c](const BenchPoint& p) { c = t->color->evalColor(p); });
    benchmark::DoNotOptimize(c);
}

// directBatch with each lookup's u waiting on the previous lookup's colour.
void directLatencyBatch(Loop& l) {
    KivoUtils::BitmapSampler* sampler = l.texture->sampler;
    const std::vector<UvwSample>& samples = *l.samples;
    std::size_t k = l.next;
    AColor c{0.0f, 0.0f, 0.0f, 0.0f};
    for (int b = 0; b < kBatch; ++b) {
        const UvwSample& sample = samples[k];
        const float uv[2] = {afterPrevious(sample.uvw.x, c), sample.uvw.y};
        const float duv[2] = {sample.duvw.x, sample.duvw.y};
        sampler->lookupColorFiltered(&c, uv, duv, kDefaultTiling);
        if (++k == samples.size()) k = 0;
    }
    benchmark::DoNotOptimize(c);
    l.next = k;
}

// The three outputs at each sample, all three under the sample's one tag.
void threeOutputsBatch(Loop& l) {
    const Texture* t = l.texture;
    pointBatch(l, sampleUvw, [t](const BenchPoint& p) {
        benchmark::DoNotOptimize(t->color->evalColor(p));
        benchmark::DoNotOptimize(t->alpha->evalFloat(p));
        benchmark::DoNotOptimize(t->intensity->evalFloat(p));
    });
}

// evalColor at the cache indices 0 to kBatch - 1 under the tag stored there: all hits.
void hitBatch(Loop& l) {
    BenchPoint p = l.point;
    for (int b = 0; b < kBatch; ++b) {
        p.index = b;
        benchmark::DoNotOptimize(l.texture->color->evalColor(p));
    }
}

void evalColor(benchmark::State& s, const Texture* t, const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    runBatches(s, colorBatch, loop);
    finish(s, loop.tag);
}

void directFiltered(benchmark::State& s, const Texture* t, const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    runBatches(s, directBatch, loop);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

void generatorDirect(benchmark::State& s, const Texture* t, const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    runBatches(s, generatorDirectBatch<false>, loop);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

void generatorDirectLatency(benchmark::State& s, const Texture* t,
                            const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    runBatches(s, generatorDirectBatch<true>, loop);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

// evalColor with the result cache bypassed by the context's flag.
void evalColorUncached(benchmark::State& s, const Texture* t,
                       const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    loop.point.flags |= KivoUtils::kContextNoResultCache;
    runBatches(s, colorBatch, loop);
    finish(s, loop.tag);
}

void evalColorLatency(benchmark::State& s, const Texture* t,
                      const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    runBatches(s, colorLatencyBatch, loop);
    finish(s, loop.tag);
}

void directFilteredLatency(benchmark::State& s, const Texture* t,
                           const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    runBatches(s, directLatencyBatch, loop);
    s.SetItemsProcessed(s.iterations() * kBatch);
}

void threeOutputs(benchmark::State& s, const Texture* t, const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    runBatches(s, threeOutputsBatch, loop);
    finish(s, loop.tag);
}

// One store per cache index before the loop, under one tag; then every query is a hit.
void cacheHits(benchmark::State& s, const Texture* t, const std::vector<UvwSample>* samples) {
    Loop loop = startLoop(s, t, samples);
    loop.point.tag = loop.tag++;
    BenchPoint p = loop.point;
    for (int b = 0; b < kBatch; ++b) {
        p.index = b;
        p.place((*samples)[static_cast<std::size_t>(b)]);
        t->color->evalColor(p);
    }
    runBatches(s, hitBatch, loop);
    finish(s, loop.tag);
}

void arithmetic(benchmark::State& s) {
    ArithmeticChains chains(s.thread_index());
    for (auto _ : s) chains.batch();
    s.SetItemsProcessed(s.iterations() * kBatch);
}

// Workload 0 is the arithmetic, 1 the plug-in with the no-work sampler, 2 the same sampler
// called directly: the host's side of the loop alone, without the plug-in.
void scaling(benchmark::State& s) {
    switch (s.range(0)) {
        case 0:
            arithmetic(s);
            break;
        case 1:
            evalColor(s, state->noWork, &state->smallSamples);
            break;
        default:
            directFiltered(s, state->noWork, &state->smallSamples);
            break;
    }
}

// P2 within one benchmark: each thread alternates a stretch of queries with a stretch of the
// arithmetic about as long, timing each on its own clock, and reports both rates. Whatever the
// machine does to the threads meanwhile (other work, the clock with more cores busy, a thread
// moved or held back) falls on both stretches alike, so the ratio of the two rates at N threads
// against the same ratio at one thread is the queries' scaling normalised by the machine's,
// without the drift between two benchmarks run at other times. Workload 1 is evalColor with
// the no-work sampler, 2 that sampler called directly, as in P2/scaling, and 3 evalColor with
// the reference sampler on P1's samples, so that the filtered lookups' traffic to the shared
// bitmap shows. A stretch of about 12 microseconds makes the two clock readings around it
// negligible.
constexpr int kPairedArithmeticBatches = 24;

void paired(benchmark::State& s) {
    using Clock = std::chrono::steady_clock;
    const int workload = static_cast<int>(s.range(0));
    const Batch batch = workload == 2 ? directBatch : colorBatch;
    const int queryBatches = workload == 1 ? 8 : workload == 2 ? 64 : 2;
    Loop loop = workload == 3 ? startLoop(s, state->reference, &state->samples)
                              : startLoop(s, state->noWork, &state->smallSamples);
    ArithmeticChains chains(s.thread_index());
    Clock::duration queryTime{}, arithmeticTime{};
    int slot = 0;
    for (auto _ : s) {
        const Clock::time_point start = Clock::now();
        for (int b = 0; b < queryBatches; ++b) {
            kDepthRunners[static_cast<std::size_t>(slot)](batch, loop);
            if (++slot == kStackSlots) slot = 0;
        }
        const Clock::time_point between = Clock::now();
        for (int b = 0; b < kPairedArithmeticBatches; ++b) chains.batch();
        const Clock::time_point end = Clock::now();
        queryTime += between - start;
        arithmeticTime += end - between;
    }
    const auto perSecond = [&s](int batches, Clock::duration t) {
        return static_cast<double>(s.iterations()) * batches * kBatch /
               std::chrono::duration<double>(t).count();
    };
    // Counters are summed over the threads: the rates of the whole machine.
    s.counters["query_rate"] = perSecond(queryBatches, queryTime);
    s.counters["arithmetic_rate"] = perSecond(kPairedArithmeticBatches, arithmeticTime);
    if (!state->tags.give(s.thread_index(), loop.tag)) s.SkipWithError("cache tags ran out");
}

std::uint32_t bits(float value) {
    std::uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// To the bit, so that a NaN equals itself and 0 differs from -0.
void requireSame(const AColor& a, const AColor& b, const char* what) {
    if (bits(a.r) != bits(b.r) || bits(a.g) != bits(b.g) || bits(a.b) != bits(b.b) ||
        bits(a.alpha) != bits(b.alpha)) {
        throw std::runtime_error(std::string("the plug-in and the direct lookup differ: ") + what);
    }
}

// The samples at which the place-mode texture reaches its bitmap: one lookup per query.
std::vector<UvwSample> reachingBitmap(const Texture& t, const std::vector<UvwSample>& candidates) {
    std::vector<UvwSample> kept;
    BenchPoint p = state->host->pointFor(t, 0);
    p.flags = KivoUtils::kContextNoResultCache;
    for (const UvwSample& sample : candidates) {
        p.place(sample);
        const std::uint64_t before = refhost::threadBitmapLookups;
        t.color->evalColor(p);
        if (refhost::threadBitmapLookups != before) kept.push_back(sample);
    }
    return kept;
}

template <class Fn, class... Args>
benchmark::internal::Benchmark* add(const std::string& name, Fn fn, Args... args) {
    return benchmark::RegisterBenchmark(name.c_str(), fn, args...)
        ->Setup(newFrame)
        ->UseRealTime()
        ->Unit(benchmark::kNanosecond);
}

}  // namespace

void registerTextureBenchmarks(const Options& options) {
    samples::writeSamples(options.samplesFolder);
    state = new State;
    state->host = std::make_unique<BenchHost>(options.pluginPath, options.samplesFolder);
    BenchHost& host = *state->host;
    state->samples = raster(kRasterSize, kRasterExtent);
    state->smallSamples = raster(kSmallRasterSize, kRasterExtent);
    state->reference = host.addTexture(Sampler::Reference, kBitmap, {});
    state->noWork = host.addTexture(Sampler::NoWork, kBitmap, {});
    state->placed = host.addTexture(
        Sampler::Reference, kBitmap,
        {Param::integer("placement_type", 2), Param::real("w", 0.5f), Param::real("h", 0.5f),
         Param::integer("tile_u", 1), Param::integer("tile_v", 1), Param::real("jitter", 1.0f)});
    for (int levels = 1; levels <= 4; ++levels) {
        state->noise.push_back(
            host.addTexture(Sampler::NoWork, kBitmap,
                            {Param::integer("uv_noise_on", 1),
                             Param::real("uv_noise_levels", static_cast<float>(levels))}));
        state->animatedNoise.push_back(host.addTexture(
            Sampler::NoWork, kBitmap,
            {Param::integer("uv_noise_on", 1), Param::integer("uv_noise_animate", 1),
             Param::real("un_noise_phase", 0.37f),
             Param::real("uv_noise_levels", static_cast<float>(levels))}));
    }
    state->placeSamples = reachingBitmap(*state->placed, raster(kRasterSize, kPlaceExtent));
    if (state->placeSamples.size() < kBatch) throw std::runtime_error("too few place samples");
    state->scatteredPlaceSamples = state->placeSamples;
    std::shuffle(state->scatteredPlaceSamples.begin(), state->scatteredPlaceSamples.end(),
                 std::mt19937(20261222u));

    // With every parameter at its default the colour stage passes the lookup through, so the
    // two sides of P1 must agree to the bit; a bench that measured different work is no bench.
    {
        BenchPoint p = host.pointFor(*state->reference, 0);
        p.flags = KivoUtils::kContextNoResultCache;
        for (const UvwSample& sample : state->samples) {
            p.place(sample);
            const float uv[2] = {sample.uvw.x, sample.uvw.y};
            const float duv[2] = {sample.duvw.x, sample.duvw.y};
            AColor direct;
            state->reference->sampler->lookupColorFiltered(&direct, uv, duv, kDefaultTiling);
            requireSame(state->reference->color->evalColor(p), direct, "P1 samples");
        }
    }

    add("P1/plugin", evalColor, state->reference, &state->samples);
    add("P1/direct", directFiltered, state->reference, &state->samples);
    add("P1/plugin_latency", evalColorLatency, state->reference, &state->samples);
    add("P1/direct_latency", directFilteredLatency, state->reference, &state->samples);
    add("P1/generator_direct", generatorDirect, state->reference, &state->samples);
    add("P1/generator_direct_latency", generatorDirectLatency, state->reference, &state->samples);
    add("P1/plugin_uncached", evalColorUncached, state->reference, &state->samples);
    {
        auto* b = add("P2/scaling", scaling)->ArgName("workload")->Arg(0)->Arg(1)->Arg(2);
        for (int n : threadCounts()) b->Threads(n);
        auto* p = add("P2/paired", paired)->ArgName("workload")->Arg(1)->Arg(2)->Arg(3);
        for (int n : threadCounts()) p->Threads(n);
    }
    add("P4/three_outputs", threeOutputs, state->reference, &state->samples);
    add("P4/color", evalColor, state->reference, &state->samples);
    add("P5/place_jitter", evalColor, state->placed, &state->placeSamples);
    add("P5/whole", evalColor, state->reference, &state->placeSamples);
    add("P5/place_jitter_scattered", evalColor, state->placed, &state->scatteredPlaceSamples);
    add("P5/whole_scattered", evalColor, state->reference, &state->scatteredPlaceSamples);
    add("cache/hit", cacheHits, state->reference, &state->samples);
    for (int levels = 1; levels <= 4; ++levels) {
        add("uvnoise/levels:" + std::to_string(levels), evalColor,
            state->noise[static_cast<std::size_t>(levels - 1)], &state->smallSamples);
    }
    for (int levels = 1; levels <= 4; ++levels) {
        add("uvnoise/animated_levels:" + std::to_string(levels), evalColor,
            state->animatedNoise[static_cast<std::size_t>(levels - 1)], &state->smallSamples);
    }
    add("nowork/plugin", evalColor, state->noWork, &state->smallSamples);
    add("nowork/direct", directFiltered, state->noWork, &state->smallSamples);
    add("nowork/generator_direct", generatorDirect, state->noWork, &state->smallSamples);
    add("nowork/plugin_uncached", evalColorUncached, state->noWork, &state->smallSamples);
}

void releaseTextureBenchmarks() {
    delete state;
    state = nullptr;
}

}  // namespace bench
