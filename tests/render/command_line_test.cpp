// The kivo_render command: the images it writes, and what it does with scenes it cannot render
// (a message naming the problem on standard error and exit status 1, never a crash).
#include <OpenImageIO/imagebuf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "render/color_conversion.h"
#include "render/frame_paths.h"
#include "tests/render/fixtures.h"

namespace {

// What a test keeps of one run of the command: runCommand fills it once the process has ended, and
// the tests check the status first, streaming err into the failure message so that a failing run
// shows its own diagnosis.
struct CommandRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

// Returns the whole file as text. A file that cannot be opened gives an empty string rather than a
// failure, so a check for empty output cannot tell a missing file from an empty one.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs kivo_render with args in a folder of its own, where scene.json holds scene.
CommandRun runCommand(const std::string& scene, const std::string& args, const std::string& name) {
    // The folder depends on name alone, which lets a test rebuild the path afterwards to open the
    // images. Two runs that share a name share the folder, and the later one wipes the files of
    // the earlier.
    const std::string dir = fixtures::scratch("cli/" + name);
    // Clearing the folder first keeps an image or log left by an earlier run from satisfying, or
    // spoiling, the checks on this one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command opens the scene.
    std::ofstream(dir + "/scene.json") << scene;
    // The cd makes relative names in args and in the scene, and the two redirected logs, land in
    // the run's folder. The paths are single-quoted, but args goes in bare so that the shell
    // splits it into words; a test can therefore write -o '' to pass an empty argument.
    const std::string command = "cd '" + dir +
                                "' && '" KIVO_RENDER_PATH "' -p '" KIVO_PLUGIN_PATH "' -t '" +
                                fixtures::bitmapFolder() + "' " + args + " >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    CommandRun run;
    // std::system returns a wait status, not an exit code, and WEXITSTATUS means something only
    // when WIFEXITED holds. In the other cases status keeps its -1, which matches no status the
    // tests expect.
    if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    run.out = readFile(dir + "/out.txt");
    run.err = readFile(dir + "/err.txt");
    return run;
}

// Two frames with nothing animated, so both show the same picture. The two # signs make the output
// names frame_01.exr and frame_02.exr. Tests that build on this scene rely on its 24 by 16 size.
const char* kGoodScene = R"({"image": {"width": 24, "height": 16},
  "render": {"threads": 2, "frames": 2},
  "textures": {"t": {"params": {"invert": true}}},
  "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "float.exr"},
               "color": "t", "alpha": "t.out_alpha"}],
  "output": "frame_##.exr"})";

TEST(CommandLine, WritesOneImagePerFrameAsRendered) {
    const CommandRun run = runCommand(kGoodScene, "scene.json", "write");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("result-cache hits"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("wrote frame_02.exr"), std::string::npos) << run.out;

    // The files hold what the same scene renders to in memory: EXR exactly, PNG to 8 bits
    // (one step, since its straight alpha is undone and redone on the way).
    const fixtures::Rendered memory = fixtures::render(kGoodScene);
    // Stops the test before frames[0] is indexed if the in-memory render gave a different number
    // of frames.
    ASSERT_EQ(memory.frames.size(), 2u);
    const std::string dir = fixtures::scratch("cli/write") + "/";
    // A separate folder name, since reusing "write" would delete the EXR files that are still to
    // be compared. With -f 1 a single frame is written, so image.png gets no number, and -q must
    // leave standard output empty.
    const CommandRun png = runCommand(kGoodScene, "scene.json -f 1 -o image.png -q", "png");
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_TRUE(png.out.empty()) << png.out;
    const struct {
        std::string path;
        float tolerance;
    } files[] = {{dir + "frame_01.exr", 0.0f},
                 {dir + "frame_02.exr", 0.0f},
                 {fixtures::scratch("cli/png") + "/image.png", 1.0f / 255}};
    for (const auto& f : files) {
        OIIO::ImageBuf image(f.path);
        // Asking for FLOAT puts both formats on one scale: an 8-bit value of 255 reads back as
        // 1.0, comparable with the rendered floats.
        ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT))
            << f.path << ": " << image.geterror();
        ASSERT_EQ(image.roi().width(), 24) << f.path;
        // getpixel writes one float per channel of the image, so px[4] below is large enough only
        // once this has passed.
        ASSERT_EQ(image.nchannels(), 4) << f.path;
        // Frame 0 serves for all three files, frame_02.exr included, because the scene has no
        // animation. Animating kGoodScene would break this comparison.
        const refhost::FrameImage& want = memory.frames[0];
        float worst = 0.0f;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                float px[4];
                image.getpixel(x, y, px);
                const KivoUtils::AColor w = want.pixel(x, y);
                const float ws[4] = {w.r, w.g, w.b, w.alpha};
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(px[c] - ws[c]));
            }
        }
        EXPECT_LE(worst, f.tolerance) << f.path;
    }
}

TEST(CommandLine, OutputConversionEncodesSrgbOnWriting) {
    std::string scene = kGoodScene;
    // Replacing zero characters inserts the setting just before the "output" key and leaves the
    // rest of the scene as it was.
    scene.replace(scene.find("\"output\""), 0,
                  R"("colorConversion": {"output": "linear_to_srgb"}, )");
    const CommandRun run = runCommand(scene, "scene.json -f 1 -o encoded.exr -q", "encoded");
    ASSERT_EQ(run.status, 0) << run.err;
    // Rendered from the unmodified scene, so these pixels are still linear and the test applies
    // the curve itself. A conversion that also altered the alpha, or was applied twice, would show
    // up as a difference.
    const fixtures::Rendered memory = fixtures::render(kGoodScene);
    OIIO::ImageBuf image(fixtures::scratch("cli/encoded") + "/encoded.exr");
    ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
    for (int y = 0; y < 16; y += 5) {
        for (int x = 0; x < 24; x += 5) {
            float px[4];
            image.getpixel(x, y, px);
            const KivoUtils::AColor w = memory.frames[0].pixel(x, y);
            EXPECT_FLOAT_EQ(px[0], refhost::linearToSrgb(w.r)) << x << ", " << y;
            EXPECT_FLOAT_EQ(px[1], refhost::linearToSrgb(w.g)) << x << ", " << y;
            EXPECT_FLOAT_EQ(px[3], w.alpha) << x << ", " << y;  // alpha stays linear
        }
    }
}

// A single frame keeps the pattern unchanged. Otherwise a run of # in the file name sets the
// zero-padded width, and without one an underscore and four digits go before the extension: frame
// 3 of 12 turns out.png into out_0003.png. The width is a minimum, so frame 12 in out_#.png gives
// out_12.png. Dots and # signs in folder names are left alone.
TEST(CommandLine, FrameFileNames) {
    const struct {
        const char* pattern;
        int number, count;
        const char* path;
    } cases[] = {{"out.png", 1, 1, "out.png"},
                 {"out.png", 3, 12, "out_0003.png"},
                 {"out_###.exr", 7, 9, "out_007.exr"},
                 {"out_#.png", 12, 20, "out_12.png"},
                 {"dir.v2/out", 2, 3, "dir.v2/out_0002"},
                 {"a#/b.png", 2, 3, "a#/b_0002.png"}};
    for (const auto& c : cases) {
        EXPECT_EQ(refhost::framePath(c.pattern, c.number, c.count), c.path) << c.pattern;
    }
}

TEST(CommandLine, DescribeListsTheClassesAndTheirParameters) {
    // The scene file is empty and not named in the arguments: describing the plug-in has to work
    // without any scene.
    const CommandRun run = runCommand("", "--describe", "describe");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* part :
         {"class BitmapBuffer", "class TexCustomBitmap", "un_noise_phase  float  0",
          "invert_alpha  boolean  true", "out_intensity  output float texture"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    }
}

TEST(CommandLine, BadScenesStopWithAMessageNamingTheProblem) {
    // Wraps a textures object in an otherwise complete scene, so that the fault under test is the
    // one reported. Both arguments are pasted in as raw JSON, which is why color has to carry its
    // own quotes, as in "\"t.out_alfa\"".
    const auto scene = [](const std::string& textures, const std::string& color = "\"t\"") {
        return R"({"image": {"width": 4, "height": 4}, "textures": )" + textures +
               R"(, "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"},
                   "color": )" +
               color + R"(}], "output": "out.png"})";
    };
    // Each message is a fragment searched for anywhere in standard error, so wording around it may
    // change, but the quoted names, suggestions and lists of valid choices in it may not.
    const struct {
        const char* name;
        std::string scene;
        std::string message;
    } cases[] = {
        {"malformed", "{\"image\": {\"width\": 4,,}", "malformed JSON: parse error at line 1"},
        {"number beyond double range", "{\"image\": {\"width\": 8e860}}",
         "malformed JSON: number overflow parsing '8e860'"},
        {"unknown key", R"({"objetcs": []})", "unknown key \"objetcs\""},
        {"unknown parameter", scene(R"({"t": {"params": {"colr_mult": [1, 1, 1]}}})"),
         "texture \"t\": unknown parameter \"colr_mult\" (did you mean \"color_mult\"?)"},
        {"unknown class", scene(R"({"t": {"class": "TexWood"}})"),
         "unknown plug-in class \"TexWood\" (registered classes: BitmapBuffer, TexCustomBitmap)"},
        {"class without textures", scene(R"({"t": {"class": "BitmapBuffer"}})"),
         "class \"BitmapBuffer\" makes no textures"},
        {"integer given text", scene(R"({"t": {"params": {"tile": "yes"}}})"),
         "parameter \"tile\" takes an integer (or true/false), got \"yes\""},
        {"colour given a number", scene(R"({"t": {"params": {"color_mult": 2}}})"),
         "parameter \"color_mult\" takes a colour"},
        {"float given a colour", scene(R"({"t": {"params": {"jitter": [1, 2, 3]}}})"),
         "parameter \"jitter\" takes a number, got [1,2,3]"},
        {"setting an output", scene(R"({"t": {"params": {"out_alpha": 1}}})"),
         "\"out_alpha\" is an output of the texture"},
        {"unknown output", scene(R"({"t": {}})", "\"t.out_alfa\""),
         "texture \"t\" has no output \"out_alfa\" (its outputs: color, out_transparency, "
         "out_alpha, out_intensity)"},
        {"unknown output in a connection",
         scene(R"({"t": {"params": {"alpha_mult": {"connect": "u.alpha"}}}, "u": {}})"),
         "texture \"u\" has no output \"alpha\""},
        {"output of the wrong kind",
         scene(R"({"t": {"params": {"alpha_mult": {"connect": "u.color"}}}, "u": {}})"),
         "takes a float texture, but \"u.color\" is a colour output"},
        {"unknown texture in a connection",
         scene(R"({"t": {"params": {"color_mult": {"connect": "nope"}}}})"),
         "connects to unknown texture \"nope\" (textures: t)"},
        {"connections in a loop", scene(R"({"t": {"params": {"color_mult": {"connect": "u"}}},
                   "u": {"params": {"color_offset": {"connect": "t.out_transparency"}}}})"),
         "textures connect in a loop"},
        {"unknown generator", scene(R"({"t": {"params": {"uvwgen": "planar9"}}})"),
         "unknown UVW generator \"planar9\""},
        {"animating a non-float", scene(R"({"t": {}}, "animate": [{"texture": "t",
            "parameter": "tile", "from": 0, "to": 1}])"),
         "\"tile\" is not a float parameter of texture \"t\""},
        {"object without colour", R"({"objects": [{"rect": [0, 0, 1, 1]}]})",
         "objects[0]: needs a \"color\""},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommand(c.scene, "scene.json", "bad");
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find("kivo_render: error: scene.json: "), std::string::npos)
            << c.name << "\n"
            << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        // This has force for the scenes built by the helper above, which name out.png as their
        // output: the error must come before any image is written. It relies on runCommand
        // emptying the shared "bad" folder for each case.
        EXPECT_FALSE(std::filesystem::exists(fixtures::scratch("cli/bad") + "/out.png")) << c.name;
    }
}

TEST(CommandLine, AMissingBitmapIsNotAnError) {
    const char* scene = R"({"image": {"width": 4, "height": 4}, "textures": {"t": {}},
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "gone.png"}, "color": "t"}],
      "output": "out.png"})";
    const CommandRun run = runCommand(scene, "scene.json -q", "missing");
    EXPECT_EQ(run.status, 0) << run.err;
    // The warning has to reach standard error even though -q is given.
    EXPECT_NE(run.err.find("[BitmapBuffer] cannot read \"c:/temp/gone.png\""), std::string::npos)
        << run.err;
    OIIO::ImageBuf image(fixtures::scratch("cli/missing") + "/out.png");
    // Starting from zeros means that a getpixel call that stored nothing would fail the red and
    // blue checks below.
    float px[4] = {0, 0, 0, 0};
    ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
    image.getpixel(2, 2, px);
    // The surface shows magenta in place of the bitmap. Its channels are all 0 or 1, which 8-bit
    // storage holds exactly, so no tolerance is needed.
    EXPECT_EQ(px[0], 1.0f);
    EXPECT_EQ(px[1], 0.0f);
    EXPECT_EQ(px[2], 1.0f);
}

// Problems with the scene, output or plug-in end with status 1, while an option value rejected on
// the command line ends with 105. The plug-in case adds a second -p after the one runCommand
// always passes.
TEST(CommandLine, UsageAndFileProblemsExitNonZero) {
    const struct {
        const char* name;
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"no such scene", "missing.json", 1, "missing.json: cannot open the scene file"},
        {"no output", "scene.json -o ''", 1, "no output file"},
        {"bad plug-in", "scene.json -p /nonexistent/plugin.so", 1, "cannot load plug-in library"},
        {"bad option", "scene.json --frames 0", 105, "--frames"},
    };
    // Valid but without an "output" key, so that with -o '' there is no file name from either
    // source. The missing.json case works because the folder holds only scene.json when the
    // command starts.
    const std::string noOutput = R"({"textures": {}, "objects": []})";
    for (const auto& c : cases) {
        const CommandRun run = runCommand(noOutput, c.args, "usage");
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
    }
}

}  // namespace
