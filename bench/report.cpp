// kivo_bench_report RESULTS.json CHART.png: the table of ratios of one kivo_bench run (its
// Google Benchmark JSON output) on standard output, and the thread-scaling chart as an image.
// Every ratio sets two benchmarks of that one run against each other, each taken as the median
// of its repetitions. Exits 1 when a benchmark is missing or the chart cannot be written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/chart.h"

namespace {

using Json = nlohmann::json;

// A benchmark's repetitions: seconds per item (per query, per noise value, per frame) and its
// thread count.
struct Runs {
    std::vector<double> secondsPerItem;
    // Of a benchmark that times queries and the arithmetic side by side in each thread: each
    // repetition's two rates.
    std::vector<double> queryRates, arithmeticRates;
    // Of a render: each repetition's shading points and rays per frame, and rays per second.
    std::vector<double> points, rays, rayRates;
    int threads = 1;
};

// Takes its argument by value because it sorts it; the caller's order stays as it was. The list
// must not be empty, which the lookups in Results check before they call this. An odd count gives
// the middle value, {3, 1, 2} giving 2, and an even count the mean of the middle two, {4, 1, 3, 2}
// giving 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// A unit other than these three is taken to be seconds already and passes through unchanged.
double toSeconds(double value, const std::string& unit) {
    if (unit == "ns") return value * 1e-9;
    if (unit == "us") return value * 1e-6;
    if (unit == "ms") return value * 1e-3;
    return value;
}

// The run name without the parts that say how it was measured: "/real_time" (before
// "/threads:N"), "/manual_time", and the fixed counts of a benchmark that sets its own
// ("/iterations:N", "/repeats:N", which may differ between the thread counts of one benchmark).
std::string baseName(std::string name) {
    for (const std::string part : {"/real_time", "/manual_time"}) {
        for (std::size_t at = name.find(part); at != std::string::npos; at = name.find(part)) {
            name.erase(at, part.size());
        }
    }
    for (const std::string part : {"/iterations:", "/repeats:"}) {
        for (std::size_t at = name.find(part); at != std::string::npos; at = name.find(part)) {
            std::size_t end = at + part.size();
            while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
            name.erase(at, end - at);
        }
    }
    return name;
}

class Results {
public:
    explicit Results(const Json& doc) {
        for (const Json& b : doc.at("benchmarks")) {
            if (b.value("run_type", "iteration") != "iteration") continue;
            if (b.value("error_occurred", false)) {
                errors.push_back(b.value("name", "?") + ": " + b.value("error_message", ""));
                continue;
            }
            Runs& r = runs[baseName(b.at("run_name").get<std::string>())];
            r.threads = b.value("threads", 1);
            // Items per second counts every thread's items against the wall clock; a benchmark
            // without items (the render) does one item per iteration.
            const double perItem =
                b.contains("items_per_second")
                    ? 1.0 / b.at("items_per_second").get<double>()
                    : toSeconds(b.at("real_time").get<double>(), b.value("time_unit", "ns"));
            r.secondsPerItem.push_back(perItem);
            if (b.contains("rays") && b.contains("ray_rate") && b.contains("points")) {
                r.points.push_back(b.at("points").get<double>());
                r.rays.push_back(b.at("rays").get<double>());
                r.rayRates.push_back(b.at("ray_rate").get<double>());
            }
            if (b.contains("query_rate") && b.contains("arithmetic_rate")) {
                r.queryRates.push_back(b.at("query_rate").get<double>());
                r.arithmeticRates.push_back(b.at("arithmetic_rate").get<double>());
            }
        }
    }

    bool has(const std::string& name) const { return runs.count(name) != 0; }
    // Median of a render's counter (&Runs::points, ::rays or ::rayRates); throws when the run
    // lacks it.
    double counter(const std::string& name, std::vector<double> Runs::*values) const {
        auto it = runs.find(name);
        if (it == runs.end() || (it->second.*values).empty()) {
            throw std::runtime_error("no render counters for " + name + " in this run");
        }
        return median(it->second.*values);
    }
    // Median seconds per item of the benchmark; throws when the run lacks it.
    double seconds(const std::string& name) const {
        auto it = runs.find(name);
        if (it == runs.end() || it->second.secondsPerItem.empty()) {
            throw std::runtime_error("no results for " + name + " in this run");
        }
        return median(it->second.secondsPerItem);
    }
    // Throughput at n threads over n times the throughput at 1 thread, of the benchmarks named
    // by pattern with the thread count in place of %d.
    double efficiency(const std::string& pattern, int n) const {
        return seconds(format(pattern, 1)) / (n * seconds(format(pattern, n)));
    }
    // Of the side-by-side benchmarks named by pattern: the queries' rate over the arithmetic's
    // at n threads against the same at 1 thread (medians of the repetitions' ratios), which is
    // the queries' efficiency over the arithmetic's; and each one's own efficiency.
    double pairedScaling(const std::string& pattern, int n) const {
        return median(rateRatios(format(pattern, n))) / median(rateRatios(format(pattern, 1)));
    }
    double pairedEfficiency(const std::string& pattern, int n, bool queries) const {
        const Runs& one = paired(format(pattern, 1));
        const Runs& many = paired(format(pattern, n));
        const auto rates = [queries](const Runs& r) {
            return median(queries ? r.queryRates : r.arithmeticRates);
        };
        return rates(many) / (n * rates(one));
    }
    static std::string format(const std::string& pattern, int n) {
        const std::size_t at = pattern.find("%d");
        return pattern.substr(0, at) + std::to_string(n) + pattern.substr(at + 2);
    }
    // The thread counts the run has for pattern, ascending.
    std::vector<int> threadCounts(const std::string& pattern) const {
        std::vector<int> counts;
        for (int n = 1; n <= 1024; ++n) {
            if (has(format(pattern, n))) counts.push_back(n);
        }
        return counts;
    }
    // The largest of them; throws when the run has none.
    int mostThreads(const std::string& pattern) const {
        const std::vector<int> counts = threadCounts(pattern);
        if (counts.empty()) throw std::runtime_error("no results for " + pattern + " in this run");
        return counts.back();
    }

    std::vector<std::string> errors;

private:
    // The guarded way to the side-by-side rates: whoever gets a reference from here can take a
    // median without checking for an empty list.
    const Runs& paired(const std::string& name) const {
        auto it = runs.find(name);
        if (it == runs.end() || it->second.queryRates.empty()) {
            throw std::runtime_error("no side-by-side rates for " + name + " in this run");
        }
        return it->second;
    }
    std::vector<double> rateRatios(const std::string& name) const {
        const Runs& r = paired(name);
        std::vector<double> ratios;
        for (std::size_t i = 0; i < r.queryRates.size(); ++i) {
            ratios.push_back(r.queryRates[i] / r.arithmeticRates[i]);
        }
        return ratios;
    }

    // Keyed by what baseName returns, never by the raw run name.
    std::map<std::string, Runs> runs;
};

const char* const kArithmetic = "P2/scaling/workload:0/threads:%d";
const char* const kPluginScaling = "P2/scaling/workload:1/threads:%d";
const char* const kDirectScaling = "P2/scaling/workload:2/threads:%d";
const char* const kRender = "P6/render/threads:%d";
const char* const kTraced = "R3D/render/threads:%d";
const char* const kTracedConstant = "R3D/constant/threads:%d";
const char* const kPaired = "P2/paired/workload:1/threads:%d";
const char* const kFirstFrame = "firstframe/default/threads:%d";
const char* const kFirstFrameUhd = "firstframe/uhd/threads:%d";
const char* const kReferenceLookups = "texsys/reference/threads:%d";
const char* const kTextureSystem = "texsys/oiio/threads:%d";
const char* const kPairedDirect = "P2/paired/workload:2/threads:%d";
const char* const kPairedReference = "P2/paired/workload:3/threads:%d";

// One line of the table. print decides by goal whether there is a verdict: with an empty goal it
// shows a dash and ignores met, so rows for information can pass whatever they like there.
struct Row {
    std::string pair, what;
    double value;
    std::string unit;  // "" for a ratio
    std::string goal;  // "" without a goal
    bool met;
    std::string detail;
};

// Fixed-point text with the given digits after the point; snprintf cuts off anything that does not
// fit the buffer.
std::string number(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

std::string nanoseconds(double seconds) { return number(seconds * 1e9, 1) + " ns"; }

// a / b without a goal.
Row ratioOnly(const Results& r, const std::string& pair, const std::string& what,
              const std::string& a, const std::string& b) {
    const double ta = r.seconds(a), tb = r.seconds(b);
    return Row{pair, what, ta / tb, "", "", false, nanoseconds(ta) + " / " + nanoseconds(tb)};
}

Row ratioAtMost(const Results& r, const std::string& pair, const std::string& what,
                const std::string& a, const std::string& b, double goal) {
    const double ta = r.seconds(a), tb = r.seconds(b);
    const double ratio = ta / tb;
    return Row{pair,
               what,
               ratio,
               "",
               "<= " + number(goal, 2),
               ratio <= goal,
               nanoseconds(ta) + " / " + nanoseconds(tb)};
}

// The efficiency of the benchmarks named by pattern at n threads over the arithmetic's, each
// measured alone in the run (a cold first frame has no arithmetic beside it).
Row scalingAtLeast(const Results& r, const std::string& pair, const std::string& what,
                   const std::string& pattern, int n, double goal) {
    // Both efficiencies are taken at the same n, so the run must have the arithmetic at this count
    // and at 1 thread too. For example, 0.72 for the benchmark over 0.90 for the arithmetic gives
    // 0.80, the share of the machine's own scaling that was reached.
    const double e = r.efficiency(pattern, n);
    const double base = r.efficiency(kArithmetic, n);
    const double normalised = e / base;
    return Row{pair,
               what + " at " + std::to_string(n) + " threads",
               normalised,
               "",
               ">= " + number(goal, 2),
               normalised >= goal,
               "efficiency " + number(e, 3) + " / arithmetic " + number(base, 3)};
}

void print(const std::vector<Row>& rows) {
    // Column widths start at the lengths of the headings and grow to the longest cell. That takes
    // a first pass over all rows before anything is printed, and the formatted values are kept so
    // that the second pass prints exactly what was measured.
    std::size_t wp = 4, ww = 4, wv = 5, wg = 4;
    std::vector<std::string> values;
    for (const Row& row : rows) {
        // Ratios get three decimals, values with a unit one decimal and the unit: 0.953 stays
        // "0.953", while 4.27 in ns becomes "4.3 ns".
        values.push_back(row.unit.empty() ? number(row.value, 3)
                                          : number(row.value, 1) + " " + row.unit);
        wp = std::max(wp, row.pair.size());
        ww = std::max(ww, row.what.size());
        wv = std::max(wv, values.back().size());
        wg = std::max(wg, row.goal.size());
    }
    auto line = [&](const std::string& p, const std::string& w, const std::string& v,
                    const std::string& g, const std::string& m, const std::string& d) {
        // The star widths of printf read an int, hence the casts from size_t. The last column is
        // not padded because nothing follows it.
        std::printf("%-*s  %-*s  %*s  %-*s  %-4s  %s\n", static_cast<int>(wp), p.c_str(),
                    static_cast<int>(ww), w.c_str(), static_cast<int>(wv), v.c_str(),
                    static_cast<int>(wg), g.c_str(), m.c_str(), d.c_str());
    };
    line("Pair", "What", "Ratio", "Goal", "Met", "Measured (medians)");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        line(row.pair, row.what, values[i], row.goal.empty() ? "-" : row.goal,
             row.goal.empty() ? "-" : (row.met ? "yes" : "NO"), row.detail);
    }
}

// One point for each thread count found. A benchmark absent from the run gives an empty series,
// but one that lacks only its 1-thread result throws, since every point is relative to that.
chart::Series efficiencySeries(const Results& r, const std::string& label, chart::Rgb color,
                               const std::string& pattern) {
    chart::Series s{label, color, {}, {}, false};
    for (int n : r.threadCounts(pattern)) {
        s.x.push_back(n);
        s.y.push_back(r.efficiency(pattern, n));
    }
    return s;
}

// As efficiencySeries, but a name that is present without side-by-side rates throws.
chart::Series pairedSeries(const Results& r, const std::string& label, chart::Rgb color,
                           const std::string& pattern) {
    chart::Series s{label, color, {}, {}, false};
    for (int n : r.threadCounts(pattern)) {
        s.x.push_back(n);
        s.y.push_back(r.pairedScaling(pattern, n));
    }
    return s;
}

// Two points at the same height make a level line; the final true sets it apart from the measured
// series, which pass false.
chart::Series goalLine(const std::string& label, chart::Rgb color, double x0, double x1, double y) {
    return chart::Series{label, color, {x0, x1}, {y, y}, true};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kivo_bench_report RESULTS.json CHART.png\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        const Results r(Json::parse(in));
        for (const std::string& e : r.errors)
            std::fprintf(stderr, "benchmark error: %s\n", e.c_str());

        const std::vector<int> counts = r.threadCounts(kPluginScaling);
        if (counts.empty()) throw std::runtime_error("no thread-scaling results in this run");
        const int cores = counts.back();

        std::vector<Row> rows;
        // P1 sets evalColor against the host's side of the same query: the generator's two
        // calls at the point, then the filtered lookup that evalColor makes.
        rows.push_back(ratioAtMost(
            r, "P1", "evalColor, reference BitmapBuffer / host's side (generator + lookup)",
            "P1/plugin", "P1/generator_direct", 1.05));
        rows.push_back(ratioAtMost(r, "P1",
                                   "the same, each query's u waiting on the previous result",
                                   "P1/plugin_latency", "P1/generator_direct_latency", 1.05));
        rows.push_back(
            ratioOnly(r, "-", "P1 evalColor / the direct lookup alone", "P1/plugin", "P1/direct"));
        rows.push_back(ratioOnly(r, "-", "the same, each query's u waiting on the previous result",
                                 "P1/plugin_latency", "P1/direct_latency"));
        {
            const double p2 = r.pairedScaling(kPaired, cores);
            rows.push_back(Row{
                "P2",
                "evalColor, no-work sampler, normalised at " + std::to_string(cores) + " threads",
                p2, "", ">= 0.95", p2 >= 0.95,
                "side by side: efficiency " + number(r.pairedEfficiency(kPaired, cores, true), 3) +
                    " / arithmetic " + number(r.pairedEfficiency(kPaired, cores, false), 3) +
                    "; alone: " + number(r.efficiency(kPluginScaling, cores), 3) + " / " +
                    number(r.efficiency(kArithmetic, cores), 3) +
                    "; the sampler called directly, side by side " +
                    number(r.pairedScaling(kPairedDirect, cores), 3)});
            const double reference = r.pairedScaling(kPairedReference, cores);
            rows.push_back(Row{"-",
                               "P2 with the reference sampler, normalised at " +
                                   std::to_string(cores) + " threads",
                               reference, "", "", false,
                               "side by side: efficiency " +
                                   number(r.pairedEfficiency(kPairedReference, cores, true), 3) +
                                   " / arithmetic " +
                                   number(r.pairedEfficiency(kPairedReference, cores, false), 3)});
        }
        rows.push_back(ratioAtMost(r, "P3", "PerlinNoise::noise / stb_perlin_noise3", "P3/perlin",
                                   "P3/stb_perlin", 1.0));
        rows.push_back(ratioAtMost(r, "P4", "color+out_alpha+out_intensity / color",
                                   "P4/three_outputs", "P4/color", 1.15));
        rows.push_back(ratioAtMost(r, "P5", "place with jitter / whole texture", "P5/place_jitter",
                                   "P5/whole", 1.3));
        {
            const double placed = r.seconds("P5/place_jitter_scattered");
            const double whole = r.seconds("P5/whole_scattered");
            rows.push_back(Row{"-", "P5 with the samples in a random order", placed / whole, "",
                               "<= 1.40", placed / whole <= 1.40,
                               nanoseconds(placed) + " / " + nanoseconds(whole)});
        }
        {
            const int n = r.threadCounts(kRender).back();
            const double p6 = r.pairedScaling(kRender, n);
            rows.push_back(Row{
                "P6",
                "reference host, default scene, normalised at " + std::to_string(n) + " threads",
                p6, "", ">= 0.80", p6 >= 0.80,
                "raw efficiency " + number(r.pairedEfficiency(kRender, n, true), 3) +
                    "; side by side the arithmetic's " +
                    number(r.pairedEfficiency(kRender, n, false), 3)});
        }
        {
            const int n = r.threadCounts(kTraced).back();
            const double scaling = r.pairedScaling(kTraced, n);
            rows.push_back(Row{"-",
                               "3D demo (Embree), normalised at " + std::to_string(n) + " threads",
                               scaling, "", ">= 0.90", scaling >= 0.90,
                               "raw efficiency " + number(r.pairedEfficiency(kTraced, n, true), 3) +
                                   "; side by side the arithmetic's " +
                                   number(r.pairedEfficiency(kTraced, n, false), 3)});
            const std::string at = Results::format(kTraced, n);
            const double rays = r.counter(at, &Runs::rays);
            rows.push_back(Row{"-", "3D demo, rays per second at " + std::to_string(n) + " threads",
                               r.counter(at, &Runs::rayRates) / 1e6, "M rays/s", "", false,
                               number(rays / 1e6, 2) + " M rays and " +
                                   number(r.counter(at, &Runs::points) / 1e6, 2) +
                                   " M shading points per frame"});
            // The same rays with constant colours: what the texture queries add.
            for (int threads : {1, n}) {
                const std::string textured = Results::format(kTraced, threads);
                const std::string constant = Results::format(kTracedConstant, threads);
                const double a = r.seconds(textured), b = r.seconds(constant);
                const double points = r.counter(textured, &Runs::points);
                rows.push_back(
                    Row{"-",
                        "3D demo at " + std::to_string(threads) +
                            (threads == 1 ? " thread" : " threads") +
                            ": texture queries' share of the render",
                        (a - b) / a, "", "", false,
                        number(a * 1e3, 1) + " ms / " + number(b * 1e3, 1) +
                            " ms with constant colours; same rays: " +
                            (r.counter(textured, &Runs::rays) == r.counter(constant, &Runs::rays)
                                 ? "yes"
                                 : "no")});
                if (threads == 1) {
                    rows.push_back(Row{"-", "3D demo: the texture's cost per shaded hit, 1 thread",
                                       (a - b) / points * 1e9, "ns", "", false,
                                       number(points / 1e6, 2) + " M shading points per frame"});
                }
            }
        }
        rows.push_back(scalingAtLeast(r, "-", "cold first frame, default scene, normalised",
                                      kFirstFrame, r.mostThreads(kFirstFrame), 0.85));
        rows.push_back(scalingAtLeast(r, "-", "cold first frame, 3840x2160 4x4 samples, normalised",
                                      kFirstFrameUhd, r.mostThreads(kFirstFrameUhd), 0.95));
        rows.push_back(ratioAtMost(r, "-", "reference lookup, bitmap as stored / RGBA float",
                                   "layout/lookup/float:0", "layout/lookup/float:1", 1.10));
        for (int n : {1, r.mostThreads(kTextureSystem)}) {
            const std::string ts = Results::format(kTextureSystem, n);
            const std::string ref = Results::format(kReferenceLookups, n);
            const double a = r.seconds(ts), b = r.seconds(ref);
            std::string detail = nanoseconds(a * n) + " / " + nanoseconds(b * n) + " per lookup";
            if (n > 1) {
                detail += "; efficiency " + number(r.efficiency(kTextureSystem, n), 3) + " / " +
                          number(r.efficiency(kReferenceLookups, n), 3);
            }
            rows.push_back(Row{"-",
                               "TextureSystem / reference lookup, trilinear, " + std::to_string(n) +
                                   (n == 1 ? " thread" : " threads"),
                               a / b, "", "", false, detail});
        }
        {
            const double hit = r.seconds("cache/hit"), miss = r.seconds("P1/plugin");
            rows.push_back(Row{"-", "result cache hit / miss (reference BitmapBuffer)", hit / miss,
                               "", "", false, nanoseconds(hit) + " / " + nanoseconds(miss)});
        }
        // Least-squares slope of the query time over the level count 1 to 4, still (the
        // default) and animated.
        for (const bool animated : {false, true}) {
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            int n = 0;
            std::string detail;
            for (int levels = 1; levels <= 4; ++levels) {
                const double t = r.seconds(std::string("uvnoise/") +
                                           (animated ? "animated_levels:" : "levels:") +
                                           std::to_string(levels)) *
                                 1e9;
                sx += levels, sy += t, sxx += levels * levels, sxy += levels * t;
                ++n;
                detail += (detail.empty() ? "" : ", ") + number(t, 1);
            }
            const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
            // The goal is the still noise's, the default; the animated row is shown beside it.
            rows.push_back(Row{
                "-",
                animated ? "UV noise animated, cost per level (no-work sampler)"
                         : "UV noise, cost per level (no-work sampler)",
                slope, "ns", animated ? "" : "<= 15 ns", slope <= 15.0,
                "levels 1-4: " + detail + " ns; off: " + nanoseconds(r.seconds("nowork/plugin"))});
        }
        // The plug-in's time beyond the direct lookup, in three parts: the host's generator
        // calls with the point they read, the result cache's lookup and store, and the rest.
        for (const std::string set : {"P1", "nowork"}) {
            const double plugin = r.seconds(set + "/plugin");
            const double uncached = r.seconds(set + "/plugin_uncached");
            const double generator = r.seconds(set + "/generator_direct");
            const double direct = r.seconds(set + "/direct");
            rows.push_back(Row{"-", set + ": evalColor's time beyond the direct lookup",
                               (plugin - direct) * 1e9, "ns", "", false,
                               "generator calls " + nanoseconds(generator - direct) +
                                   ", result cache " + nanoseconds(plugin - uncached) +
                                   ", the rest " + nanoseconds(uncached - generator)});
        }
        // What the plug-in adds to a query beyond what any texture costs the host: evalColor
        // less the host's side of the same query (the generator's two calls, then the sampler
        // call), so that neither the generator nor the sampler counts as the plug-in's.
        {
            const double plugin = r.seconds("nowork/plugin");
            const double host = r.seconds("nowork/generator_direct");
            const double direct = r.seconds("nowork/direct");
            const double own = (plugin - host) * 1e9;
            rows.push_back(Row{"-", "plug-in's own cost: evalColor - host's side, no-work sampler",
                               own, "ns", "<= 2.5 ns", own <= 2.5,
                               "evalColor " + nanoseconds(plugin) +
                                   ", host's side (generator calls + sampler call) " +
                                   nanoseconds(host) + ", of it the sampler call " +
                                   nanoseconds(direct)});
        }
        print(rows);

        // Two panels: each measured series alone, then normalised by the arithmetic run beside
        // it, with the goals.
        const auto panel = [&](const std::string& title, double yMax) {
            chart::LineChart c;
            c.title = title;
            c.xLabel = "threads";
            c.yLabel = "efficiency";
            c.xMin = 0;
            c.xMax = cores + 1;
            c.yMin = 0;
            c.yMax = yMax;
            c.xTicks.assign(counts.begin(), counts.end());
            c.yTicks = {0, 0.2, 0.4, 0.6, 0.8, 1.0};
            return c;
        };
        chart::LineChart alone =
            panel("Thread scaling alone: throughput at N threads / (N x one thread)", 1.15);
        alone.series.push_back(
            efficiencySeries(r, "plain arithmetic", {0.55f, 0.55f, 0.6f}, kArithmetic));
        alone.series.push_back(
            efficiencySeries(r, "plug-in, no-work sampler", {0.95f, 0.6f, 0.2f}, kPluginScaling));
        alone.series.push_back(efficiencySeries(r, "no-work sampler called directly",
                                                {0.6f, 0.8f, 0.45f}, kDirectScaling));
        alone.series.push_back(
            efficiencySeries(r, "reference host render", {0.45f, 0.65f, 0.95f}, kRender));
        chart::LineChart beside =
            panel("Normalised: each one's efficiency / the arithmetic's run beside it", 1.15);
        beside.series.push_back(
            pairedSeries(r, "P2: plug-in / arithmetic", {0.85f, 0.25f, 0.1f}, kPaired));
        beside.series.push_back(
            pairedSeries(r, "direct call / arithmetic", {0.3f, 0.6f, 0.2f}, kPairedDirect));
        beside.series.push_back(pairedSeries(r, "reference sampler / arithmetic",
                                             {0.75f, 0.45f, 0.8f}, kPairedReference));
        beside.series.push_back(
            pairedSeries(r, "P6: render / arithmetic", {0.1f, 0.3f, 0.8f}, kRender));
        beside.series.push_back(goalLine("P2 goal 0.95", {0.85f, 0.25f, 0.1f}, 1, cores, 0.95));
        beside.series.push_back(goalLine("P6 goal 0.80", {0.1f, 0.3f, 0.8f}, 1, cores, 0.80));
        std::string error;
        if (!chart::write({alone, beside}, 1280, 520, argv[2], &error)) {
            throw std::runtime_error(error);
        }
        std::printf("chart: %s\n", argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo_bench_report: %s\n", e.what());
        return 1;
    }
}
