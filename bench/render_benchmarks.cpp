// P6: the reference host rendering its default scene with the plug-in on 1, 2, 4, ... threads,
// side by side with the plain arithmetic on as many threads. Each iteration renders one frame,
// timed as the host times it (the render's threads handed the frame, every bucket shaded, every
// thread done), without the render begin and end around it, where the host starts and stops its
// render threads; then as many threads run the arithmetic for about as long, taking it in chunks
// as the render takes its buckets, timed from their common start until the last one is done.
// Whatever the machine does meanwhile falls on both alike, so the render's rate over the
// arithmetic's at N threads, against the same at one thread, is the render's scaling
// normalised by the machine's.
//
// R3D: the same for the 3D demo scene, traced through Embree (R3D/render), and the same rays
// with a constant colour in place of every object's colour texture (R3D/constant): the
// difference is what the plug-in's colour queries, and the host's lookups for them, cost per
// shaded hit. Alpha textures stay, as they decide where rays go on through cut-outs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/arithmetic_chains.h"
#include "bench/suite.h"
#include "render/engine/message_log.h"
#include "render/engine/render_session.h"
#include "render/scene/scene.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// The scenes rendered: the default scene, the 3D demo and the 3D demo in constant colours.
enum SceneIndex { kDefault = 0, kTraced = 1, kTracedConstant = 2 };

struct State {
    Options options;
    refhost::MessageLog log{stderr};
    std::unique_ptr<refhost::RenderSession> session;
    refhost::SceneDescription scenes[3];
    double arithmeticBatchSeconds = 0.0;  // one batch on one thread, measured at set-up
};
State* state = nullptr;

// Seconds per batch of the arithmetic on this thread, from a stretch of a few milliseconds.
double timeArithmeticBatch() {
    constexpr int kBatches = 20000;
    ArithmeticChains chains(0);
    const Clock::time_point start = Clock::now();
    for (int b = 0; b < kBatches; ++b) chains.batch();
    return std::chrono::duration<double>(Clock::now() - start).count() / kBatches;
}

// The session is set up when the first render benchmark is about to run, so that a run that
// filters them out does not pay for it: the plug-in loaded, the scenes read, and one render of
// each that reads every bitmap of the scenes into the session.
void prepare(const benchmark::State&) {
    if (state->session) return;
    state->session = std::make_unique<refhost::RenderSession>(state->log);
    state->session->loadPlugin(state->options.pluginPath);
    state->scenes[kDefault] = refhost::loadScene(state->options.sceneFile);
    state->scenes[kTraced] = refhost::loadScene(state->options.tracedSceneFile);
    refhost::SceneDescription& constant = state->scenes[kTracedConstant];
    constant = state->scenes[kTraced];
    for (refhost::ObjectDesc& o : constant.objects) {
        o.colorIsConstant = true;
        o.colorValue = KivoUtils::AColor{0.5f, 0.5f, 0.5f, 1.0f};
    }
    refhost::RenderOverrides warmUp;
    warmUp.frames = 1;
    warmUp.textureFolder = state->options.samplesFolder;
    for (const refhost::SceneDescription& scene : state->scenes) {
        state->session->render(scene, warmUp, nullptr);
    }
    state->arithmeticBatchSeconds = timeArithmeticBatch();
}

// The arithmetic on threads threads: batches of it in all, handed out in chunks as the render
// hands out its buckets, so that a thread held back by other work on the machine takes fewer
// of them instead of holding up the end. The seconds from the threads' common start until the
// last one is done; starting the threads is not timed.
double runArithmetic(int threads, long long batches) {
    constexpr long long kChunk = 64;  // batches per hand-out, some microseconds of work
    std::atomic<long long> next{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<Clock::time_point> ends(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ArithmeticChains chains(t);
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            for (long long first = next.fetch_add(kChunk); first < batches;
                 first = next.fetch_add(kChunk)) {
                const long long count = std::min(kChunk, batches - first);
                for (long long b = 0; b < count; ++b) chains.batch();
            }
            ends[static_cast<std::size_t>(t)] = Clock::now();
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& w : workers) w.join();
    return std::chrono::duration<double>(*std::max_element(ends.begin(), ends.end()) - start)
        .count();
}

void renderScene(benchmark::State& s, SceneIndex scene) {
    const int threads = static_cast<int>(s.range(0));
    refhost::RenderOverrides overrides;
    overrides.threads = threads;
    overrides.frames = 1;
    overrides.textureFolder = state->options.samplesFolder;
    std::uint64_t points = 0, rays = 0;
    double renderSeconds = 0.0, arithmeticSeconds = 0.0, arithmeticItems = 0.0;
    for (auto _ : s) {
        const refhost::RenderSummary summary =
            state->session->render(state->scenes[scene], overrides, nullptr);
        s.SetIterationTime(summary.stats.seconds);
        points += summary.stats.points;
        rays += summary.stats.rays;
        renderSeconds += summary.stats.seconds;
        // About as many batches per thread as one thread does in the frame's time.
        const long long batches =
            threads * std::max(1LL, static_cast<long long>(summary.stats.seconds /
                                                           state->arithmeticBatchSeconds));
        arithmeticSeconds += runArithmetic(threads, batches);
        arithmeticItems += static_cast<double>(batches) * kArithmeticBatch;
    }
    s.counters["points"] =
        benchmark::Counter(static_cast<double>(points) / static_cast<double>(s.iterations()));
    if (rays > 0) {
        s.counters["rays"] =
            benchmark::Counter(static_cast<double>(rays) / static_cast<double>(s.iterations()));
        s.counters["ray_rate"] = static_cast<double>(rays) / renderSeconds;
    }
    // The rates of the whole machine: points and arithmetic items per second.
    s.counters["query_rate"] = static_cast<double>(points) / renderSeconds;
    s.counters["arithmetic_rate"] = arithmeticItems / arithmeticSeconds;
}

}  // namespace

void registerRenderBenchmarks(const Options& options) {
    state = new State;
    state->options = options;
    const std::pair<const char*, SceneIndex> renders[] = {
        {"P6/render", kDefault}, {"R3D/render", kTraced}, {"R3D/constant", kTracedConstant}};
    for (const auto& [name, scene] : renders) {
        auto* b = benchmark::RegisterBenchmark(name, renderScene, scene)
                      ->Setup(prepare)
                      ->ArgName("threads")
                      ->UseManualTime()
                      ->Unit(benchmark::kMillisecond);
        for (int n : threadCounts()) b->Arg(n);
    }
}

void releaseRenderBenchmarks() {
    delete state;
    state = nullptr;
}

}  // namespace bench
