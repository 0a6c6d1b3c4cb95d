// The kivo_render command: the images it writes, and what it does with scenes it cannot render
// (a message naming the problem on standard error and exit status 1, never a crash).
#include <OpenImageIO/imagebuf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "render/images/frame_paths.h"
#include "tests/render/fixtures.h"

namespace {

// What one finished run left behind. out and err hold the complete text of the two streams, so
// they stay usable after a later run has wiped the folder.
struct CommandRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs kivo_render with args in a folder of its own, where scene.json holds scene; from names
// a subfolder of it to run in instead.
CommandRun runCommand(const std::string& scene, const std::string& args, const std::string& name,
                      const std::string& from = "") {
    // Runs that share a name share this folder, so each one wipes what the run before it left.
    // Tests must look at the files of a run before they start the next one under the same name.
    const std::string dir = fixtures::scratch("cli/" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/" + from);
    // The temporary stream is closed at the end of this statement, so the scene is complete on
    // disk before the command starts. Binary mode and the string's own length keep line ends and
    // null bytes as given.
    std::ofstream(dir + "/scene.json", std::ios::binary) << scene;
    // The paths stand in single quotes but args does not: the shell splits it into words and obeys
    // a redirection in it, as in "- -q < ../scene.json". The output files are named after the cd,
    // so dir has to be an absolute path.
    const std::string command =
        "cd '" + dir + "/" + from + "' && '" KIVO_RENDER_PATH "' -p '" KIVO_PLUGIN_PATH "' -t '" +
        fixtures::bitmapFolder() + "' " + args + " >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
    // system returns a wait status and not the exit code, so the code has to be extracted; -1
    // means that no shell could be run.
    const int raw = std::system(command.c_str());
    CommandRun run;
    if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    run.out = readFile(dir + "/out.txt");
    run.err = readFile(dir + "/err.txt");
    return run;
}

// The files of a folder and its subfolders but the command's own out.txt, err.txt and
// scene.json, relative to it, sorted.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    // Folders are walked but not listed, so an empty subfolder that a command leaves behind does
    // not show in the result.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        // Lexically: a file that the command removes meanwhile (its write probe) has no
        // canonical path any more.
        const std::string name = entry.path().lexically_relative(dir).string();
        // The whole relative name is compared, so only the three files at the top are left out; a
        // "sub/out.txt" would be listed.
        if (name != "out.txt" && name != "err.txt" && name != "scene.json") names.push_back(name);
    }
    // The order of a directory walk is unspecified; sorting lets the tests compare the list with a
    // fixed text.
    std::sort(names.begin(), names.end());
    return names;
}

// Turns a file list into one text, so that a single comparison checks names and count together and
// a failure prints both lists. No files gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
    return text;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Nothing is animated here, so both frames hold the same picture. The scene goes to the command as
// a file and to fixtures::render as text, which lets the two results be compared.
const char* kGoodScene = R"({"image": {"width": 24, "height": 16},
  "render": {"threads": 2, "frames": 2},
  "textures": {"t": {"params": {"invert": true}}},
  "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "float.exr"},
               "color": "t", "alpha": "t.out_alpha"}],
  "output": "frame_##.exr"})";

TEST(CommandLine, WritesOneImagePerFrameAsRendered) {
    const CommandRun run = runCommand(kGoodScene, "scene.json", "write");
    ASSERT_EQ(run.status, 0) << run.err;
    // The 768 shading points are 24 x 16 = 384 pixels times 2 frames. The line breaks around an
    // entry tie it to the start or the end of an output line.
    for (const char* line :
         {"\n  time               ", "\n    loading          ", "\n    rendering        ",
          "\n  shading points     768\n", "result-cache hits",
          "\n  bitmaps            0 missing, 0 unreadable, 0 refused\n",
          "\nwrote frame_01.exr\nwrote frame_02.exr\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    // Each frame went to a temporary name first; none is left.
    EXPECT_EQ(joined(filesIn(fixtures::scratch("cli/write"))), "frame_01.exr frame_02.exr");

    // The files hold what the same scene renders to in memory: EXR exactly, a PNG written
    // linear to 8 bits (one step, since its straight alpha is undone and redone on the way).
    const fixtures::Rendered memory = fixtures::render(kGoodScene);
    // Has to stop the test here, because frames[0] is read below.
    ASSERT_EQ(memory.frames.size(), 2u);
    const std::string dir = fixtures::scratch("cli/write") + "/";
    std::string linearScene = kGoodScene;
    // A replaced length of 0 makes this an insertion: the new key goes in just before "output",
    // and its trailing comma keeps the JSON valid.
    linearScene.replace(linearScene.find("\"output\""), 0,
                        R"("colorSpaces": {"output": "linear"}, )");
    // -f 1 picks the first of the scene's two frames: its file keeps the frame's number.
    const CommandRun png = runCommand(linearScene, "scene.json -f 1 -o image.png -q", "png");
    ASSERT_EQ(png.status, 0) << png.err;
    // With -q a successful run prints nothing on standard output, not even the names of the files
    // it wrote.
    EXPECT_TRUE(png.out.empty()) << png.out;
    const struct {
        std::string path;
        float tolerance;
    } files[] = {{dir + "frame_01.exr", 0.0f},
                 {dir + "frame_02.exr", 0.0f},
                 {fixtures::scratch("cli/png") + "/image_0001.png", 1.0f / 255}};
    // The two EXR files allow no difference at all; the PNG may be off by 1/255, one step of an
    // 8-bit channel.
    for (const auto& f : files) {
        OIIO::ImageBuf image(f.path);
        // Reads the first subimage at full size, at once, converted to float, so that the PNG's
        // 8-bit values arrive in the same 0 to 1 range as the EXR's.
        ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT))
            << f.path << ": " << image.geterror();
        ASSERT_EQ(image.roi().width(), 24) << f.path;
        // getpixel writes one float for each channel of the file, and px has room for four, so the
        // count is settled before any pixel is read.
        ASSERT_EQ(image.nchannels(), 4) << f.path;
        // Frame 1 serves as the reference for all three files, frame_02.exr included, since the
        // two frames are equal.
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

TEST(CommandLine, TheSceneNamesTheOutputsColourSpace) {
    // A grey of linear 0.5 in an OpenEXR file: kept as it is by default, encoded when the scene
    // asks for sRGB, through the new key and the older one.
    const auto scene = [](const std::string& keys) {
        // keys is pasted in front of "objects", so it is either empty or ends with a comma.
        return R"({"image": {"width": 4, "height": 4}, )" + keys +
               R"("objects": [{"rect": [0, 0, 1, 1], "color": [0.5, 0.5, 0.5]}]})";
    };
    const struct {
        const char* name;
        std::string keys;
        // Expected value in the file. For linear 0.5 the sRGB curve gives 1.055 * 0.5^(1/2.4) -
        // 0.055 = 0.7353570.
        float stored;
    } cases[] = {
        {"default", "", 0.5f},
        // [model: 0.5 written as sRGB]
        {"colorSpaces", R"("colorSpaces": {"output": "sRGB"}, )", 0.7353570f},
        // [model: 0.5 written as sRGB]
        {"colorConversion", R"("colorConversion": {"output": "linear_to_srgb"}, )", 0.7353570f}};
    for (const auto& c : cases) {
        // The case's name is part of the folder, so the three images stay side by side after the
        // test.
        const CommandRun run =
            runCommand(scene(c.keys), "scene.json -o grey.exr -q", std::string("exr_") + c.name);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        OIIO::ImageBuf image(fixtures::scratch(std::string("cli/exr_") + c.name) + "/grey.exr");
        ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
        float px[4];
        // The rectangle fills the 4 x 4 image with a single colour, so one inner pixel stands for
        // all of them.
        image.getpixel(2, 2, px);
        // OpenImageIO's sRGB curve comes within 1e-5 of the exact one.
        EXPECT_NEAR(px[0], c.stored, 1e-5f) << c.name;
        EXPECT_NEAR(px[2], c.stored, 1e-5f) << c.name;
        // The object gives no alpha, so it is opaque, and neither colour setting may change that.
        EXPECT_EQ(px[3], 1.0f) << c.name;
    }
}

TEST(CommandLine, FrameFileNames) {
    // A name without a marker stays as it is for a single frame, and gets "_" and four digits
    // before its extension when count is above 1. A run of # or a %d form in the file name becomes
    // the number, even for a single frame, padded to its width but not cut: # with 12 gives 12.
    // Markers and dots in the folder part are left alone, and a width like %0100d is no marker, so
    // such a name gets the suffix.
    const struct {
        const char* pattern;
        int number, count;
        const char* path;
    } cases[] = {{"out.png", 1, 1, "out.png"},
                 {"out.png", 3, 12, "out_0003.png"},
                 {"out_###.exr", 7, 9, "out_007.exr"},
                 {"out_#.png", 12, 20, "out_12.png"},
                 {"out_#.png", 1, 1, "out_1.png"},
                 {"a_##_b_####.exr", 3, 10, "a_03_b_0003.exr"},
                 {"f_%04d.tif", 5, 8, "f_0005.tif"},
                 {"f_%d_%03d.png", 12, 20, "f_12_012.png"},
                 {"v%02d/f_#.png", 4, 8, "v%02d/f_4.png"},
                 {"100%.png", 2, 3, "100%_0002.png"},
                 {"f_%0100d.png", 2, 3, "f_%0100d_0002.png"},
                 {"dir.v2/out", 2, 3, "dir.v2/out_0002"},
                 {"a#/b.png", 2, 3, "a#/b_0002.png"}};
    for (const auto& c : cases) {
        EXPECT_EQ(refhost::framePath(c.pattern, c.number, c.count), c.path) << c.pattern;
    }
    // The temporary name stays in the same folder and keeps the extension at the end; the leading
    // dot and the number, for which the command uses its process id, set it apart from the final
    // name.
    EXPECT_EQ(refhost::temporaryPath("out/f_01.exr", 42), "out/.f_01.tmp-42.exr");
    EXPECT_EQ(refhost::temporaryPath("f.png", 7), ".f.tmp-7.png");
}

TEST(CommandLine, DescribeListsTheClassesAndTheirParameters) {
    // The empty scene still puts an empty scene.json in the folder, but the arguments do not name
    // it: the listing needs no scene.
    const CommandRun run = runCommand("", "--describe", "describe");
    ASSERT_EQ(run.status, 0) << run.err;
    // The last three entries hold name, kind and, for an input, the default, with the two spaces
    // that separate the columns; changing the layout of the listing breaks them.
    for (const char* part :
         {"class BitmapBuffer", "class TexCustomBitmap", "un_noise_phase  float  0",
          "invert_alpha  boolean  true", "out_intensity  output float texture"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    }

    // Reusing the folder wipes the first run's files, which is harmless because their text is
    // already in run.
    const CommandRun json = runCommand("", "--describe --json", "describe");
    ASSERT_EQ(json.status, 0) << json.err;
    // Output that is not valid JSON throws here and so fails the test.
    const nlohmann::json listing = nlohmann::json::parse(json.out);
    // Points into listing, which therefore has to outlive it; null means that the class is not
    // listed.
    const nlohmann::json* texture = nullptr;
    for (const nlohmann::json& c : listing.at("classes")) {
        if (c.at("name") == "TexCustomBitmap") texture = &c;
    }
    ASSERT_NE(texture, nullptr) << json.out;
    std::map<std::string, nlohmann::json> rows;
    // Indexed by name so that the checks do not depend on the order in which the parameters are
    // listed.
    for (const nlohmann::json& row : texture->at("parameters")) rows[row.at("name")] = row;
    // The kind needs a check of its own, since the JSON library holds 1 and 1.0 equal and the
    // default alone would not tell an integer from a float.
    EXPECT_EQ(rows["tile"].at("kind"), "integer");
    EXPECT_EQ(rows["tile"].at("default"), 1);
    // A boolean's default has to be written as true: the JSON library does not hold the number 1
    // equal to it.
    EXPECT_EQ(rows["invert_alpha"].at("default"), true);
    EXPECT_EQ(rows["nouvw_color"].at("default"), nlohmann::json::parse("[0.5, 0.5, 0.5, 1]"));
    // An output row has no "default" key at all, rather than a null one.
    EXPECT_FALSE(rows["out_alpha"].contains("default"));
}

TEST(CommandLine, BadScenesStopWithAMessageNamingTheProblem) {
    // Both arguments are raw JSON. color carries its own quotes, and textures may close its object
    // and go on with another top-level key, as the "animate" case does.
    const auto scene = [](const std::string& textures, const std::string& color = "\"t\"") {
        return R"({"image": {"width": 4, "height": 4}, "textures": )" + textures +
               R"(, "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"},
                   "color": )" +
               color + R"(}], "output": "out.png"})";
    };
    const struct {
        const char* name;
        // The complete text of scene.json. The binary case passes a length of 16, because a string
        // built from the bare literal would end at its first null byte, after 8. The integer
        // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, an ordinary value that nobody
        // would notice.
        std::string scene;
        // A part of the expected error. Columns count from 1 and point at the last character of
        // the number: 8e860 fills columns 21 to 25. The deep value sits under four objects, 54
        // levels in all, so it passes the limit of 64 and reaches the parameter check; its text is
        // then cut to 60 characters, 50 brackets, the 1, 6 closing brackets and three dots.
        std::string message;
    } cases[] = {
        {"malformed", "{\"image\": {\"width\": 4,,}", "malformed JSON: parse error at line 1"},
        {"number beyond double range", "{\"image\": {\"width\": 8e860}}",
         "malformed JSON: number overflow at line 1, column 25: the number 8e860 lies beyond the "
         "range of a double"},
        {"number beyond double range, on a later line",
         "{\"image\": {\"width\": 4},\n \"render\": {\"frames\": -1e999}}",
         "malformed JSON: number overflow at line 2, column 28: the number -1e999"},
        {"integer beyond 32 bits", scene(R"({"t": {"params": {"placement_type": 4294967297}}})"),
         "texture \"t\", parameter \"placement_type\" takes an integer from -2147483648 to "
         "2147483647, got 4294967297"},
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
        {"no output", R"({"textures": {}, "objects": []})",
         "no output file: give \"output\" in the scene or -o"},
        {"a binary file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "this is a binary file, not a scene (JSON text)"},
        // 100,000 levels once crashed the loader while it wrote its message.
        {"nested too deep", std::string(100000, '[') + std::string(100000, ']'),
         "arrays and objects nested more than 64 deep"},
        {"a deep value in a message",
         scene(R"({"t": {"params": {"jitter": )" + std::string(50, '[') + "1" +
               std::string(50, ']') + "}}}"),
         "takes a number, got " + std::string(50, '[') + "1]]]]]]...\n"},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommand(c.scene, "scene.json", "bad");
        // Status 1 belongs to a scene that cannot be used; mistakes on the command line give 2.
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
        // The prefix is checked apart from the message, since some messages name the texture or
        // object between the two.
        EXPECT_NE(run.err.find("kivo_render: error: scene.json: "), std::string::npos)
            << c.name << "\n"
            << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        // The scenes built by the helper name out.png as their output, so its absence shows that
        // the command stopped before writing.
        EXPECT_FALSE(std::filesystem::exists(fixtures::scratch("cli/bad") + "/out.png")) << c.name;
    }
}

TEST(CommandLine, AMissingBitmapIsNotAnError) {
    const char* scene = R"({"image": {"width": 4, "height": 4}, "textures": {"t": {}},
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "gone.png"}, "color": "t"}],
      "output": "out.png"})";
    // -q silences standard output only; the message about the bitmap still has to reach standard
    // error.
    const CommandRun run = runCommand(scene, "scene.json -q", "missing");
    EXPECT_EQ(run.status, 0) << run.err;
    // The log gives the name under c:/temp/ that the texture asks for, not the folder passed with
    // -t where the file is looked up.
    EXPECT_NE(run.err.find("[BitmapBuffer] cannot read \"c:/temp/gone.png\""), std::string::npos)
        << run.err;
    OIIO::ImageBuf image(fixtures::scratch("cli/missing") + "/out.png");
    float px[4] = {0, 0, 0, 0};
    ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
    image.getpixel(2, 2, px);
    // Magenta, (1, 0, 1), is the colour that stands for a bitmap that could not be read.
    EXPECT_EQ(px[0], 1.0f);
    EXPECT_EQ(px[1], 0.0f);
    EXPECT_EQ(px[2], 1.0f);
}

// A value outside its parameter's range is a warning on the message log, given once when the
// scene loads, and no error: the frame is written and the status is 0, with --strict too.
TEST(CommandLine, AValueOutsideItsRangeIsAWarningNotAnError) {
    // Two frames, so that a warning given per frame would appear twice.
    const char* scene = R"({"image": {"width": 4, "height": 4}, "render": {"frames": 2},
      "textures": {"t": {"params": {"tile": 99}}},
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"}, "color": "t"}],
      "output": "f_#.png"})";
    const std::string warning =
        "scene.json: warning: texture \"t\": tile 99 lies outside [0, 3]; the texture hands it to "
        "its bitmap's filtered lookups, which tile in u and v as with 1\n";
    const struct {
        const char* args;
        const char* files;
    } cases[] = {{"scene.json -q", "f_1.png f_2.png"},
                 {"scene.json -q --strict", "f_1.png f_2.png"},
                 {"scene.json --list-frames", ""}};
    for (const auto& c : cases) {
        const CommandRun run = runCommand(scene, c.args, "warning");
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.err;
        // Compares the whole stream and not a part of it: a second copy of the warning or any
        // other message fails the test.
        EXPECT_EQ(run.err, warning) << c.args;
        // --list-frames loads the scene, and so warns, but renders nothing and leaves no file.
        EXPECT_EQ(joined(filesIn(fixtures::scratch("cli/warning"))), c.files) << c.args;
    }
}

TEST(CommandLine, ExitStatusAndMessageOfEachCommandLine) {
    // The three frames matter to the cases below: frames 1-3 exist, and a range that reaches 4 is
    // accepted only together with --frame-count 4. A start of 4 without an end takes the last
    // frame as its end, hence the "4-3" in that message.
    const std::string animated = R"({"image": {"width": 4, "height": 4},
      "render": {"frames": 3}, "textures": {"t": {}},
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"}, "color": "t"}],
      "output": "f_#.png"})";
    const struct {
        const char* name;
        // Follows the options that runCommand adds itself. The "bad plug-in" case thus gives -p a
        // second time, and its error shows that the later one counts.
        std::string args;
        // 2 for a command line that makes no sense, in itself or for this animation; 1 for a
        // scene, plug-in or image format that cannot be used.
        int status;
        const char* message;  // in the error stream, or for status 0 in the output
    } cases[] = {
        {"help", "--help", 0, "Usage: kivo_render [OPTIONS] [scene]"},
        {"version", "--version", 0, "TexCustomBitmap, \"Custom bitmap Texture plugin for Kivo\""},
        {"version names OpenImageIO", "--version", 0, "\nOpenImageIO 2."},
        {"unknown option", "scene.json --bogus", 2,
         "kivo_render: error: The following argument was not expected: --bogus"},
        {"two scenes", "scene.json other.json", 2,
         "kivo_render: error: The following argument was not expected: other.json"},
        {"no scene", "-q", 2, "kivo_render: error: no scene file given"},
        {"bad frame number", "scene.json --frames 0", 2,
         "kivo_render: error: --frames: expected a frame number N or a range A-B"},
        {"bad range", "scene.json --frames 2-x", 2,
         "kivo_render: error: --frames: expected a frame number N or a range A-B"},
        {"empty range", "scene.json --frame-start 3 --frame-end 2", 2,
         "kivo_render: error: the frame range 3-2 is empty"},
        {"range given twice", "scene.json --frames 1-2 --frame-end 2", 2,
         "kivo_render: error: give the range once"},
        {"a frame and a range", "scene.json -f 2 --frame-start 1", 2,
         "kivo_render: error: give the range once"},
        {"a frame outside the animation", "scene.json -f 4", 2,
         "kivo_render: error: frames 4-4 are not in the animation, which has frames 1-3"},
        {"range outside the animation", "scene.json --frames 2-4", 2,
         "kivo_render: error: frames 2-4 are not in the animation, which has frames 1-3"},
        {"start outside the animation", "scene.json --frame-start 4", 2,
         "frames 4-3 are not in the animation, which has frames 1-3"},
        {"count makes the range fit", "scene.json --frames 2-4 --frame-count 4 -q", 0, ""},
        {"count makes the frame fit", "scene.json -f 4 --frame-count 4 -q", 0, ""},
        {"bad resolution", "scene.json -r 12", 2, "kivo_render: error: --resolution: expected WxH"},
        {"bad samples", "scene.json -s 0", 2, "kivo_render: error: --samples"},
        {"--json alone", "scene.json --json", 2, "kivo_render: error: --json goes with --describe"},
        {"no such scene", "missing.json", 1, "missing.json: cannot open the scene file"},
        {"a folder as the scene", ".", 1, "kivo_render: error: .: is a folder, not a scene file"},
        {"bad plug-in", "scene.json -p /nonexistent/plugin.so", 1, "cannot load plug-in library"},
        {"unknown format", "scene.json -o f.xyz", 1,
         "kivo_render: error: cannot write \"f_0001.xyz\": OpenImageIO has no image format for the "
         "extension \".xyz\""},
        {"a format that cannot hold the channels", "scene.json -o f_#.zfile", 1,
         "kivo_render: error: cannot write \"f_1.zfile\": a one-pixel trial of the zfile "
         "format with 3 channels failed: Zfile only supports 1 channel"},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommand(animated, c.args, "usage");
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        // An empty message is found in any text, so the two --frame-count cases check their status
        // alone.
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.message), std::string::npos)
            << c.name << "\n"
            << run.out << run.err;
        // Nothing but a render that went through writes files.
        if (c.status != 0) {
            EXPECT_EQ(joined(filesIn(fixtures::scratch("cli/usage"))), "") << c.name;
            // The summary speaks of rendered frames, so a failed command must not have got as far
            // as printing it.
            EXPECT_EQ(run.out.find("rendered"), std::string::npos) << c.name;
        }
    }
}

// Frame numbers, sizes and paths: a range renders those frames of the whole animation, under
// their own numbers; paths in the scene follow the scene file, paths on the command line the
// current folder.
TEST(CommandLine, FrameRangesSizesAndPaths) {
    // The noise phase moves from frame to frame, so each frame has a picture of its own, and one
    // rendered at the wrong time would not match the reference.
    const std::string animated = R"({"image": {"width": 8, "height": 6},
      "render": {"frames": 4, "threads": 2},
      "textures": {"t": {"params": {"uv_noise_on": 1, "uv_noise_animate": 1,
                                    "uv_noise_amount": 3}}},
      "animate": [{"texture": "t", "parameter": "un_noise_phase", "from": 0, "to": 3}],
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"}, "color": "t"}],
      "output": "frames/f_%02d.exr"})";
    // The full animation rendered in memory; frame number N is its element N - 1.
    const fixtures::Rendered whole = fixtures::render(animated);
    ASSERT_EQ(whole.frames.size(), 4u);

    // -f N is the range N-N: frame N of the four, not an animation of N frames, which would
    // re-time the noise and write frames 1 to N.
    const struct {
        const char* name;
        const char* args;
        // The frames that must be written, by number and in rising order, to match the sorted file
        // list.
        std::vector<int> numbers;
    } ranges[] = {{"range", "--frames 2-3", {2, 3}},
                  {"frame", "-f 3", {3}},
                  {"frame, long option", "--frames=1", {1}}};
    for (const auto& r : ranges) {
        // The command runs in "sub" with the scene one folder up. The images are expected in
        // "frames" next to the scene, so a path taken from the current folder would show as
        // "sub/frames".
        const CommandRun run =
            runCommand(animated, std::string("../scene.json -q ") + r.args, "range", "sub");
        ASSERT_EQ(run.status, 0) << r.name << "\n" << run.err;
        const std::string dir = fixtures::scratch("cli/range");
        std::vector<std::string> names;
        for (int number : r.numbers)
            names.push_back("frames/f_0" + std::to_string(number) + ".exr");
        // Comparing the whole list also rules out frames outside the range and temporary files
        // left behind.
        EXPECT_EQ(joined(filesIn(dir)), joined(names)) << r.name;
        for (int number : r.numbers) {
            OIIO::ImageBuf image(dir + "/frames/f_0" + std::to_string(number) + ".exr");
            ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
            float worst = 0.0f;
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 8; ++x) {
                    float px[4];
                    image.getpixel(x, y, px);
                    const KivoUtils::AColor w = whole.frames[number - 1].pixel(x, y);
                    worst = std::max({worst, std::fabs(px[0] - w.r), std::fabs(px[1] - w.g),
                                      std::fabs(px[2] - w.b)});
                }
            }
            // No tolerance: rendering part of the animation must give the same floats as rendering
            // all of it.
            EXPECT_EQ(worst, 0.0f) << r.name << ": frame " << number;
        }
    }

    // A start without an end runs to the last frame, here 4 alone. The name still gets its number,
    // out_0004.png, because the animation has four frames, and the file lands in "sub", since -o
    // counts from the current folder.
    const CommandRun resized = runCommand(
        animated, "../scene.json --frame-start 4 -r 12x10 -s 2 -o out.png -q", "resized", "sub");
    ASSERT_EQ(resized.status, 0) << resized.err;
    OIIO::ImageBuf image(fixtures::scratch("cli/resized") + "/sub/out_0004.png");
    ASSERT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
    // -r replaces the 8 x 6 of the scene.
    EXPECT_EQ(image.roi().width(), 12);
    EXPECT_EQ(image.roi().height(), 10);

    // Standard input: paths relative to the current folder.
    const CommandRun piped =
        runCommand(animated, "- --frames 1-1 -q < ../scene.json", "piped", "sub");
    ASSERT_EQ(piped.status, 0) << piped.err;
    // From standard input there is no scene file to start from, so the same "frames/" output now
    // lies under "sub".
    EXPECT_EQ(joined(filesIn(fixtures::scratch("cli/piped"))), "sub/frames/f_01.exr");

    // The listing loads the scene and names the files, absolute, without rendering anything
    // or reading a bitmap (this one is missing, which a render would report).
    std::string missing = animated;
    // 11 is the length of "pattern.png".
    missing.replace(missing.find("pattern.png"), 11, "absent.png");
    const CommandRun listed =
        runCommand(missing, "../scene.json --list-frames -f 3-4", "list", "sub");
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The command prints resolved paths, so symbolic links in the scratch path have to be resolved
    // here too before the texts can be equal.
    const std::string listDir = std::filesystem::canonical(fixtures::scratch("cli/list")).string();
    // One line per frame: number, tab, path. Scripts can split it, so the text is compared
    // exactly.
    EXPECT_EQ(listed.out,
              "3\t" + listDir + "/frames/f_03.exr\n4\t" + listDir + "/frames/f_04.exr\n");
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(joined(filesIn(listDir)), "");
    // The range is checked when listing as well: 4-5 goes past the fourth and last frame. This run
    // wipes the folder that the checks above used.
    const CommandRun listedBadly =
        runCommand(missing, "scene.json --list-frames --frames 4-5", "list");
    EXPECT_EQ(listedBadly.status, 2) << listedBadly.err;
}

// Bitmaps that sample as magenta are counted in the summary and make --strict fail after the
// render, with no image written; a refused name is reported once per render, not per frame.
TEST(CommandLine, BitmapProblemsAreCountedAndStrictRefusesThem) {
    // The name looks like an image but the contents are not one, which makes the bitmap count as
    // unreadable and not as missing. It is written to the bitmap folder that the other tests use
    // too, and stays there.
    std::ofstream(fixtures::bitmapFolder() + "/garbage.png") << "not an image";
    // The bitmap's name goes into the JSON unescaped, so it must not hold a quote or a backslash.
    const auto scene = [](const char* bitmap) {
        return std::string(R"({"image": {"width": 6, "height": 4},
          "render": {"frames": 2, "threads": 2}, "textures": {"t": {}},
          "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": ")") +
               bitmap + R"("}, "color": "t"}], "output": "out.png"})";
    };
    const std::string refusedLine =
        "[TexCustomBitmap] Refused \"bmpname\" \"../x.png\": a bitmap name must stay inside "
        "c:/temp/ (no \"..\" segment, no leading \"/\" or \"\\\", no \":\").\n";
    const struct {
        const char* name;
        const char* bitmap;
        const char* args;
        int status;
        // Counts bitmaps and not frames: two frames use the same one, and the expected number is
        // still 1.
        const char* counts;  // the summary's bitmaps line
        const char* files;
    } cases[] = {
        {"refused", "../x.png", "", 0, "0 missing, 0 unreadable, 1 refused",
         "out_0001.png out_0002.png"},
        {"refused, strict", "../x.png", "--strict", 1, "0 missing, 0 unreadable, 1 refused", ""},
        {"missing, strict", "gone.png", "--strict", 1, "1 missing, 0 unreadable, 0 refused", ""},
        {"unreadable", "garbage.png", "", 0, "0 missing, 1 unreadable, 0 refused",
         "out_0001.png out_0002.png"},
        {"present, strict", "pattern.png", "--strict", 0, "0 missing, 0 unreadable, 0 refused",
         "out_0001.png out_0002.png"},
    };
    for (const auto& c : cases) {
        const CommandRun run =
            runCommand(scene(c.bitmap), std::string("scene.json ") + c.args, "problems");
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        // The summary line is expected with --strict too, so the user sees the counts even when no
        // image is written.
        EXPECT_NE(run.out.find(std::string("  bitmaps            ") + c.counts), std::string::npos)
            << c.name << "\n"
            << run.out;
        EXPECT_EQ(joined(filesIn(fixtures::scratch("cli/problems"))), c.files) << c.name;
        // The scene has two frames, so a count of 1 shows that the refusal is not repeated for
        // each.
        EXPECT_EQ(occurrences(run.err, "[TexCustomBitmap] Refused"),
                  std::string(c.bitmap) == "../x.png" ? 1u : 0u)
            << c.name << "\n"
            << run.err;
        if (std::string(c.bitmap) == "../x.png") {
            EXPECT_NE(run.err.find(refusedLine), std::string::npos) << run.err;
        }
        // In this table status 1 comes only from --strict with a count above zero; the present
        // bitmap passes with the same option.
        if (c.status == 1) {
            EXPECT_NE(run.err.find("kivo_render: error: --strict: bitmaps " +
                                   std::string(c.counts) + "; no image written"),
                      std::string::npos)
                << c.name << "\n"
                << run.err;
            EXPECT_EQ(run.out.find("wrote "), std::string::npos) << c.name;
        }
    }
}

// A render ended by a signal leaves nothing: with --strict the first frame waits under its
// temporary name while the second renders, and SIGTERM then must take that file with it.
TEST(CommandLine, ACancelledRenderLeavesNoFile) {
    // Does without runCommand, which waits for the command to end and does not give its process
    // id.
    const std::string dir = fixtures::scratch("cli/cancel");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The size, the samples and the single thread make a frame slow, so the second is still being
    // rendered when the signal comes.
    std::ofstream(dir + "/scene.json") << R"({"image": {"width": 1200, "height": 1200,
      "samples": 4}, "render": {"frames": 2, "threads": 1}, "textures": {"t": {}},
      "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "pattern.png"}, "color": "t"}],
      "output": "f_#.png"})";
    // Built before the fork, so that the child has nothing to prepare and goes straight to execl.
    const std::string textures = fixtures::bitmapFolder();
    // The child becomes kivo_render itself, with no shell between them. Its process id is thus the
    // one in the temporary file's name, and the signal reaches the renderer directly.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (chdir(dir.c_str()) == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execl(KIVO_RENDER_PATH, KIVO_RENDER_PATH, "-p", KIVO_PLUGIN_PATH, "-t",
                  textures.c_str(), "--strict", "scene.json", static_cast<char*>(nullptr));
        }
        // Reached only when chdir or execl fails. _exit ends the copy at once, without flushing
        // the test program's copied buffers or running its exit handlers; 127 is the shell's
        // status for a command that cannot be run.
        _exit(127);
    }
    // Waits, at most three minutes, for the first frame's temporary file: the frame takes some
    // 40 s on one thread in a sanitizer build, longer on a loaded machine.
    bool pending = false;
    // 18000 rounds of 10 ms are 180 s. The loop ends as soon as the file is seen.
    for (int i = 0; i < 18000 && !pending; ++i) {
        // "f_#.png" gives f_1.png for frame 1, and its temporary name is that with a dot in front
        // and the process id before the extension.
        for (const std::string& name : filesIn(dir))
            pending = pending || name == ".f_1.tmp-" + std::to_string(child) + ".png";
        if (!pending) usleep(10000);
    }
    // Sent even when the file did not appear, so that the child does not go on rendering and
    // waitpid returns. Until waitpid has collected it, the process id cannot pass to another
    // process.
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(pending) << "no temporary file of the first frame appeared";
    // The command has to die of the signal itself: a clean-up that ends in a normal exit, with
    // whatever status, fails here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // filesIn leaves out scene.json, so an empty list means that neither a finished nor a
    // temporary image remains.
    EXPECT_EQ(joined(filesIn(dir)), "");
}

TEST(CommandLine, MakeSamplesTakesNoOptionForAFolder) {
    const std::string dir = fixtures::scratch("cli/samples");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const struct {
        // Pasted into a shell command, so "a b" is two arguments and "" is none; both are refused.
        // After "--" a name that begins with a dash is a folder like any other.
        const char* args;
        int status;
        const char* files;  // the folders or files made
    } cases[] = {
        {"--help", 0, ""}, {"-h", 0, ""},      {"--out", 2, ""},    {"a b", 2, ""},
        {"", 2, ""},       {"-- -x", 0, "-x"}, {"made", 0, "made"},
    };
    for (const auto& c : cases) {
        const std::string command =
            "cd '" + dir + "' && '" KIVO_MAKE_SAMPLES_PATH "' " + c.args + " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == c.status) << c.args;
        if (c.files[0] != '\0') {
            // files is a single name here, and the command must have made a folder and not a plain
            // file.
            EXPECT_TRUE(std::filesystem::is_directory(dir + "/" + c.files)) << c.args;
            // Cleared before the check below and the next case, which both expect an empty folder.
            std::filesystem::remove_all(dir + "/" + c.files);
        }
        // After the expected folder is gone nothing may remain: an option mistaken for a name
        // would leave a folder called "--help" or "--out".
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << c.args;
    }
}

}  // namespace
