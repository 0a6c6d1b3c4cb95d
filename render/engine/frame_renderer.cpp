#include "render/engine/frame_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "render/engine/host_error.h"
#include "render/engine/lookup_counter.h"
#include "render/engine/ray_shader.h"
#include "render/engine/shading_ledger.h"
#include "render/geometry/pair_store.h"
#include "render/geometry/shading_point.h"
#include "render/images/bitmap_limits.h"

namespace refhost {

using KivoUtils::AColor;

void RenderStats::add(const RenderStats& other) {
    points += other.points;
    rays += other.rays;
    asks += other.asks;
    lookups += other.lookups;
    hits += other.hits;
    repeats += other.repeats;
    seconds += other.seconds;
}

namespace {

// An object in pixel units: its bounds and, for a disc, centre and radius.
struct PixelObject {
    const RenderObject* object;
    double x0, y0, x1, y1;
    double cx, cy, r2;
    bool covers(double x, double y) const {
        if (object->disc) {
            const double dx = x - cx, dy = y - cy;
            return dx * dx + dy * dy <= r2;
        }
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    }
    // False only when no point of the pixel rectangle [px0, px1) x [py0, py1) can be covered:
    // the bounds are widened by a pixel so that rounding in covers cannot matter, and bounds
    // that compare with nothing (NaN) keep the object.
    bool mayCover(double px0, double py0, double px1, double py1) const {
        const bool apart = std::max(x0, x1) + 1.0 <= px0 || std::min(x0, x1) - 1.0 >= px1 ||
                           std::max(y0, y1) + 1.0 <= py0 || std::min(y0, y1) - 1.0 >= py1;
        return !apart;
    }
};

PixelObject toPixels(const RenderObject& o, int width, int height) {
    PixelObject p{&o, 0, 0, 0, 0, 0, 0, 0};
    if (o.disc) {
        p.cx = o.shape[0] * width;
        p.cy = o.shape[1] * height;
        const double r = o.shape[2] * height;
        p.r2 = r * r;
        p.x0 = p.cx - r;
        p.x1 = p.cx + r;
        p.y0 = p.cy - r;
        p.y1 = p.cy + r;
    } else {
        p.x0 = o.shape[0] * width;
        p.y0 = o.shape[1] * height;
        p.x1 = o.shape[2] * width;
        p.y1 = o.shape[3] * height;
    }
    return p;
}

struct Bucket {
    int x0, y0, x1, y1;
};

class FrameJob {
public:
    // freshValues: the values at the start of image.rgba whose pages nothing has touched yet.
    FrameJob(KivoUtils::KivoRenderer& renderer, const FrameSettings& settings,
             const std::vector<RenderObject>& objects, FrameImage& image, std::size_t freshValues,
             const std::function<void()>& beforeBuckets)
        : renderer(renderer),
          settings(settings),
          image(image),
          freshValues(freshValues),
          beforeBuckets(beforeBuckets) {
        if (settings.traced) {
            rays = std::make_unique<RayShader>(*settings.traced, objects, settings.background);
        } else {
            for (const RenderObject& o : objects) {
                pixelObjects.push_back(toPixels(o, settings.width, settings.height));
            }
        }
        const int b = std::max(1, settings.bucket);
        for (int y = 0; y < settings.height; y += b) {
            for (int x = 0; x < settings.width; x += b) {
                buckets.push_back(Bucket{x, y, std::min(x + b, settings.width),
                                         std::min(y + b, settings.height)});
            }
        }
    }

    RenderStats run(RenderThreads& threads, const std::function<void(int, int)>& progress) {
        std::vector<RenderStats> stats(static_cast<std::size_t>(threads.count()));
        threadCount = threads.count();
        const std::function<void(int)> job = [this, &stats](int t) {
            touchPages(t);
            if (beforeBuckets) beforeBuckets();
            // No bucket writes a page that another thread may still be touching.
            while (freshValues > 0 &&
                   shared.touched.load(std::memory_order_acquire) < threadCount) {
                std::this_thread::yield();
            }
            work(t, stats[static_cast<std::size_t>(t)]);
        };
        threads.start(job);
        const int total = static_cast<int>(buckets.size());
        if (progress) {
            // The count of buckets done, every 100 ms while the render threads shade.
            do {
                progress(shared.done.load(std::memory_order_relaxed), total);
            } while (!threads.wait(std::chrono::milliseconds(100)));
        } else {
            threads.wait();
        }
        if (failure) std::rethrow_exception(failure);
        if (progress) progress(total, total);
        RenderStats sum;
        for (const RenderStats& s : stats) sum.add(s);
        return sum;
    }

private:
    // The fresh pages of the frame fault on the render threads, each thread taking one run of
    // them, before any bucket. Faulted by the buckets instead, the rows of a bucket fall on as
    // many pages as it has rows, each shared with the buckets beside it, so the threads fault
    // the same pages at once (fresh pages cost a 15-thread first frame of the default scene
    // some 2.5 ms). Writes a value at each page, which its bucket overwrites.
    void touchPages(int threadIndex) {
        if (freshValues == 0) return;
        const std::size_t pageValues = kPageBytes / sizeof(float);
        float* values = image.rgba.data();
        const auto begin = reinterpret_cast<std::uintptr_t>(values);
        const std::size_t n = static_cast<std::size_t>(threadCount);
        const std::size_t t = static_cast<std::size_t>(threadIndex);
        std::size_t first = freshValues * t / n;
        const std::size_t last = freshValues * (t + 1) / n;
        // Each run touches the pages that start inside it; the first run also the page that
        // holds the frame's first value.
        if (t == 0 && first < last) values[0] = 0.0f;
        const std::size_t offset = (begin / sizeof(float) + first) % pageValues;
        if (offset != 0) first += pageValues - offset;
        for (std::size_t i = first; i < last; i += pageValues) values[i] = 0.0f;
        shared.touched.fetch_add(1, std::memory_order_release);
    }

    // result receives what the thread counted when it ends; until then it counts on its own
    // stack, so that no two threads write to the same cache line per shading point.
    void work(int threadIndex, RenderStats& result) noexcept {
        RenderStats stats;
        try {
            TagSequence tags;
            ShadingPoint point;
            point.thread = threadIndex;
            point.render = &renderer;
            point.filtering = settings.filtering ? 1 : 0;
            std::vector<std::size_t> near;
            near.reserve(pixelObjects.size());
            const int total = static_cast<int>(buckets.size());
            for (;;) {
                const int b = shared.next.fetch_add(1, std::memory_order_relaxed);
                if (b >= total || shared.failed.load(std::memory_order_relaxed)) break;
                shadeBucket(buckets[static_cast<std::size_t>(b)], near, point, tags, stats);
                shared.done.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (...) {
            shared.failed.store(true, std::memory_order_relaxed);
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
        result = stats;
    }

    // near: room for the indices of the objects that may cover a sample of the bucket, in the
    // order of the scene; only those are tested at its samples.
    void shadeBucket(const Bucket& b, std::vector<std::size_t>& near, ShadingPoint& point,
                     TagSequence& tags, RenderStats& stats) {
        near.clear();
        for (std::size_t k = 0; k < pixelObjects.size(); ++k) {
            if (pixelObjects[k].mayCover(b.x0, b.y0, b.x1, b.y1)) near.push_back(k);
        }
        const int n = std::max(1, settings.samples);
        const double step = 1.0 / n;
        const float weight = 1.0f / static_cast<float>(n * n);
        for (int y = b.y0; y < b.y1; ++y) {
            for (int x = b.x0; x < b.x1; ++x) {
                float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        const double sx = x + (i + 0.5) * step, sy = y + (j + 0.5) * step;
                        const AColor c = rays ? rays->shade(sx, sy, step, point, tags, stats)
                                              : shadeSample(sx, sy, step, near, point, tags, stats);
                        sum[0] += c.r;
                        sum[1] += c.g;
                        sum[2] += c.b;
                        sum[3] += c.alpha;
                    }
                }
                float* out = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
                for (int c = 0; c < 4; ++c) out[c] = sum[c] * weight;
            }
        }
    }

    AColor shadeSample(double x, double y, double step, const std::vector<std::size_t>& near,
                       ShadingPoint& point, TagSequence& tags, RenderStats& stats) {
        AColor acc = settings.background;
        for (const std::size_t k : near) {
            const PixelObject& p = pixelObjects[k];
            if (!p.covers(x, y)) continue;
            const RenderObject& o = *p.object;
            const double w = p.x1 - p.x0, h = p.y1 - p.y0;
            storePair(point.object, (x - p.x0) / w, (p.y1 - y) / h);
            storePair(point.stepRight, step / w, 0.0);
            storePair(point.stepDown, 0.0, -step / h);
            point.objectMapping = o.mapping;
            point.attributes = o.attributes;
            // One cache entry per object; the tag tells the points at that entry apart.
            point.index = static_cast<int>(k);
            std::uint32_t tag = 1;
            point.flags = tags.next(&tag) ? 0u : KivoUtils::kContextNoResultCache;
            point.tag = tag;
            ++stats.points;

            AskLedger ledger;
            std::uint64_t before = threadBitmapLookups;
            const AColor c = o.color->evalColor(point);
            ledger.note(o.colorTexture, threadBitmapLookups - before, stats);
            float a = o.alphaValue;
            if (o.alpha) {
                before = threadBitmapLookups;
                a = o.alpha->evalFloat(point);
                ledger.note(o.alphaTexture, threadBitmapLookups - before, stats);
            }
            a = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;  // NaN composites as 0
            acc.r = c.r * a + acc.r * (1.0f - a);
            acc.g = c.g * a + acc.g * (1.0f - a);
            acc.b = c.b * a + acc.b * (1.0f - a);
            acc.alpha = a + acc.alpha * (1.0f - a);
        }
        return acc;
    }

    static constexpr std::size_t kPageBytes = 4096;

    KivoUtils::KivoRenderer& renderer;
    const FrameSettings& settings;
    FrameImage& image;
    const std::size_t freshValues;
    const std::function<void()>& beforeBuckets;
    int threadCount = 1;
    std::vector<PixelObject> pixelObjects;
    std::unique_ptr<RayShader> rays;  // a scene with a camera
    std::vector<Bucket> buckets;
    // What every render thread writes once per bucket, on a cache line of its own: the next
    // bucket to take, the buckets done, and whether a thread stopped on an exception; and the
    // threads that have touched their pages.
    struct alignas(64) BucketCounters {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        std::atomic<bool> failed{false};
        std::atomic<int> touched{0};
    };
    BucketCounters shared;
    // The first exception that stopped a render thread.
    std::mutex failureMutex;
    std::exception_ptr failure;
};

}  // namespace

RenderStats renderFrame(RenderThreads& threads, KivoUtils::KivoRenderer& renderer,
                        const FrameSettings& settings, const std::vector<RenderObject>& objects,
                        FrameImage& image, const std::function<void(int, int)>& progress,
                        const std::function<void()>& beforeBuckets) {
    image.width = settings.width;
    image.height = settings.height;
    // Not cleared: the buckets cover the frame and each writes all of its pixels, so the pages
    // of a new frame are first touched by the render threads in parallel (a 3840 x 2160 frame
    // is 133 MB, some 50 ms to clear on one thread). An image that holds room enough keeps it.
    const std::size_t values = static_cast<std::size_t>(settings.width) * settings.height * 4;
    const bool fresh = image.rgba.capacity() < values;
    try {
        // Nothing of the last frame to copy into the new memory.
        if (fresh) decltype(image.rgba)().swap(image.rgba);
        image.rgba.resize(values);
    } catch (const std::bad_alloc&) {
        throw HostError("cannot allocate the frame buffer: " + std::to_string(settings.width) +
                        " x " + std::to_string(settings.height) + " pixels of 4 floats take " +
                        byteSizeText(values * sizeof(float)) + " (" +
                        std::to_string(values * sizeof(float)) + " bytes)");
    }
    const auto start = std::chrono::steady_clock::now();
    FrameJob job(renderer, settings, objects, image, fresh ? values : 0, beforeBuckets);
    RenderStats stats;
    try {
        stats = job.run(threads, progress);
    } catch (const std::exception& e) {
        throw HostError(std::string("a render thread stopped: ") + e.what());
    } catch (const char* text) {
        throw HostError(std::string("a render thread stopped: ") + (text ? text : "?"));
    } catch (...) {
        throw HostError("a render thread stopped on an unknown exception");
    }
    stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return stats;
}

}  // namespace refhost
