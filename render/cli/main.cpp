// kivo_render: renders a scene file with the texture plug-in, loaded by path as a production
// renderer loads it, and writes one image per frame.
//
// Exit status: 0 when every selected frame was written (or the listing asked for was
// printed), 1 when the scene, the plug-in, a file or the render failed (and with --strict when
// a bitmap was missing, unreadable or refused), 2 for a usage error.

#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "render/cli/class_listing.h"
#include "render/cli/command_options.h"
#include "render/engine/host_error.h"
#include "render/engine/render_session.h"
#include "render/engine/render_threads.h"
#include "render/engine/tsan_suppressions.h"
#include "render/images/frame_paths.h"
#include "render/images/image_output.h"
#include "render/images/temporary_files.h"

namespace {

using refhost::CommandOptions;
using refhost::HostError;
using refhost::UsageError;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The plug-in that sits beside this program in the build.
std::string defaultPluginPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string name = KIVO_DEFAULT_PLUGIN_NAME;
    return error ? name : (self.parent_path() / name).string();
}

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return digits;
}

std::string percent(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * part / whole);
    return text;
}

// "0:07", "12:30", "1:02:03".
std::string clockText(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

std::string versionText(const std::string& plugin) {
    const int oiio = OIIO::openimageio_version();
    std::ostringstream out;
    out << "kivo_render " << KIVO_VERSION << "\n";
    refhost::MessageLog log(nullptr);
    try {
        refhost::RenderSession session(log);
        session.loadPlugin(plugin);
        const refhost::PluginLibrary& library = *session.plugins().back();
        out << "plug-in library " << library.path() << ": " << library.name() << ", \""
            << library.description() << "\"\n";
    } catch (const std::exception& e) {
        out << "plug-in library " << plugin << ": not loaded: " << e.what() << "\n";
    }
    out << "OpenImageIO " << oiio / 10000 << "." << oiio / 100 % 100 << "." << oiio % 100 << "\n";
    return out.str();
}

// The frames written to their temporary names and not yet renamed into place. Whatever is
// left when it goes (a failed render, a --strict render with bitmap problems) is removed, so
// that a frame file is either whole under its own name or absent.
class PendingFrames {
public:
    refhost::FrameFile& add(const std::string& path) {
        frames.push_back(std::make_unique<refhost::FrameFile>(path));
        return *frames.back();
    }
    // Renames every pending frame over its own name; answers the names in order.
    std::vector<std::string> commit() {
        std::vector<std::string> written;
        for (std::unique_ptr<refhost::FrameFile>& f : frames) {
            f->commit();
            written.push_back(f->path());
            f.reset();
        }
        frames.clear();
        return written;
    }

private:
    std::vector<std::unique_ptr<refhost::FrameFile>> frames;
};

std::string summaryText(const refhost::SceneDescription& scene,
                        const refhost::RenderSummary& summary, double loading, double total) {
    const refhost::RenderStats& s = summary.stats;
    std::ostringstream out;
    out << "rendered " << summary.frames << (summary.frames == 1 ? " frame" : " frames") << " of "
        << scene.width << "x" << scene.height << " (" << scene.samples << "x" << scene.samples
        << " samples) with " << summary.threads << " threads\n";
    char line[160];
    std::snprintf(line, sizeof line, "  time               %.3f s\n", total);
    out << line;
    std::snprintf(line, sizeof line, "    loading          %.3f s\n", loading);
    out << line;
    std::snprintf(line, sizeof line, "    rendering        %.3f s\n", total - loading);
    out << line;
    out << "  shading points     " << grouped(s.points) << "\n";
    // count per second of rendering, digits grouped; "-" when no time was measured.
    const auto rate = [&s](std::uint64_t count) {
        return s.seconds > 0 ? grouped(static_cast<std::uint64_t>(std::llround(count / s.seconds)))
                             : std::string("-");
    };
    out << "  points per second  " << rate(s.points) << "\n";
    if (s.rays > 0) {
        out << "  rays traced        " << grouped(s.rays) << "\n";
        out << "  rays per second    " << rate(s.rays) << "\n";
    }
    out << "  texture asks       " << grouped(s.asks) << "\n";
    out << "  bitmap lookups     " << grouped(s.lookups) << "\n";
    out << "  result-cache hits  " << grouped(s.hits) << " (" << percent(s.hits, s.asks)
        << " of asks: served without a bitmap lookup after the same texture looked one up"
           " at that point)\n";
    if (s.repeats) out << "  repeated lookups   " << grouped(s.repeats) << "\n";
    out << "  bitmaps            " << summary.missingBitmaps << " missing, "
        << summary.unreadableBitmaps << " unreadable, " << summary.refusedNames << " refused\n";
    return out.str();
}

// The command; main adds the last line of defence.
int run(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    CommandOptions o;
    try {
        o = refhost::parseCommandLine(argc, argv, defaultPluginPath());
    } catch (const UsageError& e) {
        std::fprintf(stderr, "kivo_render: error: %s\n", e.what());
        return 2;
    }
    if (o.action == CommandOptions::Action::Help) {
        std::cout << o.helpText;
        return 0;
    }
    if (o.action == CommandOptions::Action::Version) {
        std::cout << versionText(o.plugin);
        return 0;
    }

    refhost::MessageLog log(stderr);
    refhost::removeTemporaryFilesOnSignals();
    // Runs last, once the render threads are gone.
    struct Release {
        ~Release() { refhost::releaseTemporaryFiles(); }
    } release;
    try {
        refhost::RenderSession session(log);
        session.loadPlugin(o.plugin);
        if (o.action == CommandOptions::Action::Describe) {
            std::cout << (o.json ? refhost::describeClassesAsJson(session.classes())
                                 : refhost::describeClasses(session.classes()));
            return 0;
        }
        refhost::SceneDescription scene = refhost::loadScene(o.scene);
        if (o.width > 0) scene.width = o.width;
        if (o.height > 0) scene.height = o.height;
        if (o.samples > 0) scene.samples = o.samples;
        const std::string pattern = o.output.empty() ? scene.output : o.output;
        if (pattern.empty()) {
            throw HostError(scene.source + ": no output file: give \"output\" in the scene or -o");
        }
        refhost::FrameRange range;
        try {
            range = refhost::selectFrames(scene, o.overrides);
        } catch (const HostError& e) {
            std::fprintf(stderr, "kivo_render: error: %s\n", e.what());
            return 2;
        }
        // The listing only looks at the extension: it leaves the disk as it was.
        refhost::checkOutputFormat(refhost::framePath(pattern, range.first, range.count));
        if (o.action == CommandOptions::Action::ListFrames) {
            session.check(scene);
            std::ostringstream out;
            for (int number = range.first; number <= range.last; ++number) {
                const std::filesystem::path path =
                    std::filesystem::absolute(refhost::framePath(pattern, number, range.count));
                out << number << "\t" << path.lexically_normal().string() << "\n";
            }
            std::cout << out.str();
            return 0;
        }

        std::vector<std::string> framePaths;
        for (int number = range.first; number <= range.last; ++number) {
            framePaths.push_back(refhost::framePath(pattern, number, range.count));
        }
        refhost::checkOutputWritable(framePaths.front());
        refhost::removeStaleTemporaryFiles(framePaths);

        PendingFrames pending;
        std::vector<std::string> written;
        auto sink = [&](int number, int count, const refhost::FrameImage& image,
                        const refhost::RenderStats&) {
            pending.add(refhost::framePath(pattern, number, count)).write(image, scene.outputSpace);
            // With --strict a frame is put in place only once the whole render has passed.
            if (!o.strict) {
                for (std::string& p : pending.commit()) written.push_back(std::move(p));
            }
        };
        refhost::RenderSession::Progress progress;
        if (!o.quiet && log.onTerminal()) {
            // Redrawn at most ten times a second, and at the end of each frame.
            const Clock::time_point renderStart = Clock::now();
            auto last = renderStart - std::chrono::seconds(1);
            progress = [&log, last, renderStart](int number, int position, int selected, int done,
                                                 int total) mutable {
                const auto now = Clock::now();
                if (done < total && now - last < std::chrono::milliseconds(100)) return;
                last = now;
                const double frameShare = total ? static_cast<double>(done) / total : 1.0;
                const double share = (position - 1 + frameShare) / selected;
                const double elapsed = std::chrono::duration<double>(now - renderStart).count();
                const std::string left =
                    share > 0 ? clockText(elapsed * (1.0 - share) / share) : std::string("?");
                char line[128];
                std::snprintf(line, sizeof line, "frame %d (%d/%d)  %3d%%  elapsed %s  left ~%s",
                              number, position, selected, static_cast<int>(100.0 * share),
                              clockText(elapsed).c_str(), left.c_str());
                log.setProgress(line);
            };
        }
        const double loadingBefore = secondsSince(start);
        // The bitmaps' reads and pyramids share their work out as far as the render's threads.
        refhost::sizeImageLibraryPool(refhost::renderThreadCount(scene, o.overrides));
        const refhost::RenderSummary summary = session.render(scene, o.overrides, sink, progress);
        log.setProgress("");
        const int problems =
            summary.missingBitmaps + summary.unreadableBitmaps + summary.refusedNames;
        const bool refused = o.strict && problems > 0;
        if (o.strict && !refused) {
            for (std::string& p : pending.commit()) written.push_back(std::move(p));
        }
        if (!o.quiet) {
            std::string text = summaryText(scene, summary, loadingBefore + summary.setupSeconds,
                                           secondsSince(start));
            for (const std::string& path : written) text += "wrote " + path + "\n";
            std::cout << text << std::flush;
        }
        if (refused) {
            std::fprintf(stderr,
                         "kivo_render: error: --strict: bitmaps %d missing, %d unreadable, %d "
                         "refused; no image written\n",
                         summary.missingBitmaps, summary.unreadableBitmaps, summary.refusedNames);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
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
        // Before anything uses OpenImageIO: its pool gets workers only for a render
        // (render_threads.h).
        refhost::shareAllocatorArenasUnderAddressLimit();
        refhost::holdImageLibraryPool();
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo_render: error: %s\n", e.what());
    } catch (const char* text) {
        std::fprintf(stderr, "kivo_render: error: %s\n", text ? text : "unknown failure");
    } catch (...) {
        std::fprintf(stderr, "kivo_render: error: unknown failure\n");
    }
    return 1;
}
