// kivo_render: renders a scene file with the texture plug-in, loaded by path as a production
// renderer loads it, and writes one image per frame.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "render/host_error.h"
#include "render/image_output.h"
#include "render/render_session.h"
#include "render/tsan_suppressions.h"

namespace {

using refhost::HostError;

// The plug-in that sits beside this program in the build.
std::string defaultPluginPath() {
    // With an error code passed in, a failing read_symlink does not throw; the bare library name
    // is then returned without a folder.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string name = KIVO_DEFAULT_PLUGIN_NAME;
    return error ? name : (self.parent_path() / name).string();
}

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so a comma put in does not shift the places still to come: 1234567
    // gets one at 4, then at 1, and becomes "1,234,567". Stopping at 0 keeps "123" free of a
    // leading comma.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return digits;
}

std::string percent(std::uint64_t part, std::uint64_t whole) {
    // Nothing to divide by, so a dash stands in for the share; 1 of 8 gives "12.5%".
    if (whole == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * part / whole);
    return text;
}

std::string defaultText(const KivoUtils::KivoParamRow& row) {
    char text[96];
    switch (row.kind) {
        case KivoUtils::KivoParamKind::Int:
            return std::to_string(row.intDefault);
        case KivoUtils::KivoParamKind::Bool:
            return row.intDefault ? "true" : "false";
        case KivoUtils::KivoParamKind::Float:
        // A float that can also take a texture keeps its default in the same field as a plain
        // float.
        case KivoUtils::KivoParamKind::TextureFloat:
            std::snprintf(text, sizeof text, "%g", row.floatDefault);
            return text;
        case KivoUtils::KivoParamKind::Texture:
            std::snprintf(text, sizeof text, "[%g, %g, %g, %g]", row.colorDefault.r,
                          row.colorDefault.g, row.colorDefault.b, row.colorDefault.alpha);
            return text;
        case KivoUtils::KivoParamKind::Plugin:
            std::snprintf(text, sizeof text, "none (interface 0x%llx)",
                          static_cast<unsigned long long>(row.pluginType));
            return text;
        default:
            return "(output)";
    }
}

void describe(const refhost::RenderSession& session) {
    for (const std::string& name : session.classes().classNames()) {
        std::cout << "class " << name << "\n";
        const KivoUtils::KivoParameterListDesc* rows = session.classes().parameterRows(name);
        // A class without a parameter list gives null rows; its name is then printed alone.
        for (int i = 0; rows && i < rows->rowCount(); ++i) {
            const KivoUtils::KivoParamRow& row = *rows->row(i);
            std::cout << "  " << row.name << "  " << KivoUtils::kindName(row.kind) << "  "
                      << defaultText(row);
            if (row.hasDescription) std::cout << "  \"" << row.description << "\"";
            std::cout << "\n";
        }
    }
}

// The command; main adds the last line of defence.
int run(int argc, char** argv) {
    CLI::App app{
        "Renders a scene with the TexCustomBitmap plug-in and writes one image per "
        "frame (PNG, EXR, TIFF, JPEG by extension)."};
    // plugin gets its value before the options are declared, because capture_default_str copies
    // the value it holds at that moment into the help text.
    std::string scenePath, output, plugin = defaultPluginPath();
    refhost::RenderOverrides overrides;
    bool quiet = false, list = false;
    app.add_option("scene", scenePath, "Scene file (JSON)");
    app.add_option("-o,--output", output,
                   "Image file; '#' marks the frame number (default: the scene's \"output\")");
    app.add_option("-t,--textures", overrides.textureFolder,
                   "Folder that stands for c:/temp/ (default: the scene's \"textureFolder\")");
    app.add_option("-p,--plugin", plugin, "Plug-in library to load (the last one given)")
        ->capture_default_str()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // 0 is a real choice here and overrides the scene, since the session falls back to the scene's
    // count only for negative values.
    app.add_option("-j,--threads", overrides.threads, "Render threads (0: one per processor)")
        ->check(CLI::Range(0, 1024));
    // Starts at 1 because the session reads 0 or less as "not given" and takes the scene's frame
    // count.
    app.add_option("-f,--frames", overrides.frames, "Number of frames")
        ->check(CLI::Range(1, 100000));
    app.add_flag("-q,--quiet", quiet, "No progress line and no summary");
    app.add_flag("--describe", list, "List the plug-in classes and their parameters, then stop");
    // The macro returns from run by itself, with CLI11's exit code, after --help or a wrong
    // option.
    CLI11_PARSE(app, argc, argv);

    // Declared outside the try block, so the log outlives the session that uses it and is still
    // there for the handlers below.
    refhost::MessageLog log(stderr);
    try {
        refhost::RenderSession session(log);
        // Comes before the scene is looked at: --describe needs the plug-in's classes but no
        // scene, which is also why the scene is checked by hand below and not marked as required.
        session.loadPlugin(plugin);
        if (list) {
            describe(session);
            return 0;
        }
        if (scenePath.empty()) throw HostError("no scene file given (see --help)");
        const refhost::SceneDescription scene = refhost::loadScene(scenePath);
        const std::string pattern = output.empty() ? scene.output : output;
        if (pattern.empty()) {
            throw HostError(scenePath + ": no output file: give \"output\" in the scene or -o");
        }
        std::vector<std::string> written;
        // Runs once for each finished frame, with numbers from 1. The path is noted only after
        // writeImage returns, so the summary lists no file whose writing threw; such an exception
        // leaves through render and ends the run.
        auto sink = [&](int number, int count, const refhost::FrameImage& image,
                        const refhost::RenderStats&) {
            const std::string path = refhost::framePath(pattern, number, count);
            refhost::writeImage(path, image, scene.outputSpace);
            written.push_back(path);
        };
        refhost::RenderSession::Progress progress;
        // Left empty, progress makes the session skip its bucket reports, so nothing is drawn with
        // --quiet or when the log is not on a terminal.
        if (!quiet && log.onTerminal()) {
            // Redrawn at most ten times a second, and at the end of each frame.
            auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
            // last is captured by value and changed between calls, which is why the lambda is
            // mutable; log is captured by reference and outlives the render.
            progress = [&log, last](int frame, int frames, int done, int total) mutable {
                const auto now = std::chrono::steady_clock::now();
                if (done < total && now - last < std::chrono::milliseconds(100)) return;
                last = now;
                char line[96];
                // Integer division rounds down, so 199 of 200 buckets show 99% and 100% appears
                // only when all are done; a total of 0 shows 100% instead of dividing by zero.
                std::snprintf(line, sizeof line, "frame %d/%d  %3d%%  (%d/%d buckets)", frame,
                              frames, total ? 100 * done / total : 100, done, total);
                log.setProgress(line);
            };
        }
        const refhost::RenderSummary summary = session.render(scene, overrides, sink, progress);
        log.setProgress("");
        if (quiet) return 0;
        const refhost::RenderStats& s = summary.stats;
        // The summary is gathered as one text and goes to standard output, while errors go to
        // standard error, so the two can be redirected apart.
        std::ostringstream out;
        out << "rendered " << summary.frames << (summary.frames == 1 ? " frame" : " frames")
            << " of " << scene.width << "x" << scene.height << " (" << scene.samples << "x"
            << scene.samples << " samples) with " << summary.threads << " threads\n";
        char line[160];
        std::snprintf(line, sizeof line, "  time               %.3f s\n", s.seconds);
        out << line;
        out << "  shading points     " << grouped(s.points) << "\n";
        // 3000000 points in 1.5 s show as 2,000,000; a time of 0 shows a dash. The string that
        // grouped returns lives until the end of this whole call, so its c_str stays valid while
        // snprintf reads it.
        std::snprintf(
            line, sizeof line, "  points per second  %s\n",
            s.seconds > 0
                ? grouped(static_cast<std::uint64_t>(std::llround(s.points / s.seconds))).c_str()
                : "-");
        out << line;
        out << "  texture asks       " << grouped(s.asks) << "\n";
        out << "  bitmap lookups     " << grouped(s.lookups) << "\n";
        out << "  result-cache hits  " << grouped(s.hits) << " (" << percent(s.hits, s.asks)
            << " of asks: served without a bitmap lookup after the same texture looked one up"
               " at that point)\n";
        if (s.repeats) out << "  repeated lookups   " << grouped(s.repeats) << "\n";
        for (const std::string& path : written) out << "wrote " << path << "\n";
        std::cout << out.str();
        return 0;
    } catch (const HostError& e) {
        // The session has already been destroyed by unwinding here; the progress text is emptied
        // first so that the error does not share its line.
        log.setProgress("");
        std::fprintf(stderr, "kivo_render: error: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        // Takes the standard library's exceptions, such as std::bad_alloc, to the same message and
        // exit code.
        log.setProgress("");
        std::fprintf(stderr, "kivo_render: error: %s\n", e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever escapes (an allocation failure, raised as a text by the plug-in) ends the run
    // with a message rather than a crash.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo_render: error: %s\n", e.what());
    } catch (const char* text) {
        // The text may be null, which %s must not be given.
        std::fprintf(stderr, "kivo_render: error: %s\n", text ? text : "unknown failure");
    } catch (...) {
        std::fprintf(stderr, "kivo_render: error: unknown failure\n");
    }
    // Reached only after one of the handlers above, so each of them ends with the failure code.
    return 1;
}
