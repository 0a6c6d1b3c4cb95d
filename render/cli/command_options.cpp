/*
 * Reads the command line in two stages. CLI11 first fills the result directly where a type and a
 * range are check enough, and leaves the image size, the frame range and the memory limit as text
 * in local strings. The code after the parse then takes those apart, refuses options that
 * contradict each other and picks the action. Errors from both stages leave as UsageError, and a
 * request for help returns before the second stage.
 */
#include "render/cli/command_options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "render/images/bitmap_limits.h"

namespace refhost {

namespace {

// A whole decimal number in [lowest, highest], or false.
bool parseNumber(const std::string& text, long lowest, long highest, int* value) {
    // Nine digits at most: 999999999 fits a 32-bit long and an int, so neither strtol nor the cast
    // below can overflow. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return false;
    // strtol alone would accept "+5", " 5" and the 12 of "12x"; here any character but a digit
    // refuses the text.
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (n < lowest || n > highest) return false;
    *value = static_cast<int>(n);
    return true;
}

// These are long so that CLI::Range(1L, kMaxFrames) sees two arguments of one type, and
// parseNumber compares without a conversion.
constexpr long kMaxFrames = 100000;
constexpr long kMaxSide = 16384;

}  // namespace

CommandOptions parseCommandLine(int argc, const char* const* argv,
                                const std::string& defaultPlugin) {
    CommandOptions o;
    // Has to come before the options are declared, because capture_default_str copies the current
    // value into the help text.
    o.plugin = defaultPlugin;
    CLI::App app{
        "Renders a scene with the TexCustomBitmap plug-in and writes one image per frame, in "
        "the format the output's extension names (PNG, JPEG, TIFF, OpenEXR, ...). Paths on the "
        "command line are relative to the current folder, paths in the scene to the scene "
        "file.",
        "kivo_render"};
    std::string frames, resolution;
    // The -1 stands for "not given". The range check applies only to a value from the command
    // line, so it doesn't reject this one.
    int frameCount = -1;
    bool version = false, describe = false, list = false;
    // Not marked as required, since --version and --describe work without a scene; the check for
    // it comes at the end.
    app.add_option("scene", o.scene, "Scene file (JSON); - reads it from standard input");
    app.add_option("-o,--output", o.output,
                   "Image file; a run of '#' or %0Nd is the frame number (default: the scene's "
                   "\"output\")");
    app.add_option("-t,--textures", o.overrides.textureFolder,
                   "Folder that stands for c:/temp/ (default: the scene's \"textureFolder\")");
    // Without the TakeLast policy CLI11 reports a repeated single-value option as an error.
    app.add_option("-p,--plugin", o.plugin, "Plug-in library to load (the last one given)")
        ->capture_default_str()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("-j,--threads", o.overrides.threads, "Render threads (0: one per processor)")
        ->check(CLI::Range(0, 1024));
    app.add_option("-r,--resolution", resolution, "Image size WxH (default: the scene's)");
    app.add_option("-s,--samples", o.samples, "Samples per pixel along each axis")
        ->check(CLI::Range(1, 16));
    app.add_option("-f,--frames", frames,
                   "A-B: render frames A to B of the animation; N: render frame N alone "
                   "(numbered from 1 as in the whole animation)");
    app.add_option("--frame-count", frameCount,
                   "Number of frames of the animation (default: the scene's render.frames)")
        ->check(CLI::Range(1L, kMaxFrames));
    app.add_option("--frame-start", o.overrides.firstFrame, "First frame to render (from 1)")
        ->check(CLI::Range(1L, kMaxFrames));
    app.add_option("--frame-end", o.overrides.lastFrame, "Last frame to render")
        ->check(CLI::Range(1L, kMaxFrames));
    app.add_flag("--list-frames", list,
                 "Print NUMBER<TAB>PATH of every frame that would be rendered, then stop");
    std::string maxBitmapMemory;
    app.add_option("--max-bitmap-memory", maxBitmapMemory,
                   "The most memory one bitmap may take decoded, in bytes or with a K, M, G or T "
                   "suffix (binary units); 0: no limit (default: a quarter of the memory)");
    app.add_flag("--strict", o.strict,
                 "Missing, unreadable or refused bitmaps are an error: exit 1, no image written");
    app.add_flag("-q,--quiet", o.quiet, "No progress line and no summary");
    app.add_flag("--describe", describe,
                 "List the plug-in classes and their parameters, then stop");
    app.add_flag("--json", o.json, "With --describe: as JSON");
    app.add_flag("--version", version,
                 "Print the versions of the program, plug-in and OpenImageIO");
    // CallForHelp derives from ParseError, so it must be caught first, or --help would end as a
    // usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        o.action = CommandOptions::Action::Help;
        o.helpText = app.help();
        return o;
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }

    // "1920x1080" splits at index 4 into 1920 and 1080. "x1080" leaves an empty width and
    // "1920x1080x2" a height of "1080x2", and parseNumber refuses both. The test for npos must
    // stay first, as the substrings rely on a separator having been found.
    if (!resolution.empty()) {
        const std::size_t x = resolution.find_first_of("xX");
        if (x == std::string::npos ||
            !parseNumber(resolution.substr(0, x), 1, kMaxSide, &o.width) ||
            !parseNumber(resolution.substr(x + 1), 1, kMaxSide, &o.height)) {
            throw UsageError("--resolution: expected WxH with sides from 1 to " +
                             std::to_string(kMaxSide) + ", got \"" + resolution + "\"");
        }
    }
    if (!frames.empty()) {
        // N is the range N-N, as renderers read a single frame number; the animation's length
        // is --frame-count alone, so that picking a frame never re-times the animation.
        if (o.overrides.firstFrame > 0 || o.overrides.lastFrame > 0) {
            throw UsageError("give the range once: --frames or --frame-start/--frame-end");
        }
        // "3-7" gives 3 and 7. "5" has no dash, so substr takes the whole text and both ends are
        // 5. "3-" and "-5" leave one end empty, which parseNumber refuses rather than reading as
        // an open range.
        const std::size_t dash = frames.find('-');
        const std::string first = frames.substr(0, dash);
        const std::string last = dash == std::string::npos ? first : frames.substr(dash + 1);
        if (!parseNumber(first, 1, kMaxFrames, &o.overrides.firstFrame) ||
            !parseNumber(last, 1, kMaxFrames, &o.overrides.lastFrame)) {
            throw UsageError("--frames: expected a frame number N or a range A-B, from 1 to " +
                             std::to_string(kMaxFrames) + ", got \"" + frames + "\"");
        }
    }
    // Covers both ways of giving the range: --frames 7-3 and --frame-start 7 --frame-end 3 stop
    // here alike. With one end alone there is nothing to compare yet.
    if (o.overrides.firstFrame > 0 && o.overrides.lastFrame > 0 &&
        o.overrides.firstFrame > o.overrides.lastFrame) {
        throw UsageError("the frame range " + std::to_string(o.overrides.firstFrame) + "-" +
                         std::to_string(o.overrides.lastFrame) + " is empty");
    }
    if (!maxBitmapMemory.empty()) {
        std::size_t bytes = 0;
        if (!parseByteSize(maxBitmapMemory, &bytes)) {
            throw UsageError(
                "--max-bitmap-memory: expected a size in bytes, or with a K, M, G or T suffix, got "
                "\"" +
                maxBitmapMemory + "\"");
        }
        o.overrides.maxBitmapBytes = static_cast<std::int64_t>(bytes);
    }
    // Copied even when the option is absent, so the overrides then hold -1.
    o.overrides.frames = frameCount;
    // Tested before the action is chosen, so --json with --version is refused too.
    if (o.json && !describe) throw UsageError("--json goes with --describe");

    // When several are given, --version wins over --describe, and that over --list-frames. Only
    // rendering and listing frames need a scene; without --list-frames the action keeps its
    // initial Render.
    if (version) {
        o.action = CommandOptions::Action::Version;
    } else if (describe) {
        o.action = CommandOptions::Action::Describe;
    } else {
        if (o.scene.empty()) throw UsageError("no scene file given (see --help)");
        if (list) o.action = CommandOptions::Action::ListFrames;
    }
    return o;
}

}  // namespace refhost
