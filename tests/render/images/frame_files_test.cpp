// The frame files that kivo_render leaves on disk: a frame is whole under its own name or the
// old file stays, with a message naming it; unwritable outputs say why; float and alpha
// formats hold what was rendered; leftovers of runs that died are cleared by a later run.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "render/images/image_output.h"
#include "tests/render/fixtures.h"

namespace {

struct CommandRun {
    int status = -1;
    std::string out, err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scene whose frames hardly compress in any format: a texture of noise repeated about once
// per pixel at 4000 x 2000, with alpha from it.
const char* kNoisyScene = R"({"image": {"width": 64, "height": 64, "background": [0, 0, 0, 0]},
  "render": {"threads": 4, "filtering": false, "frames": 3},
  "uvwgens": {"fine": {"type": "planar", "repeat": [60, 40]}},
  "textures": {"t": {"params": {"uvwgen": "fine"}}},
  "objects": [{"rect": [0, 0, 1, 1], "attributes": {"bmpname": "noise.png"}, "color": "t",
               "alpha": "t.out_alpha"}]})";

// The scene above and its noise bitmap, in a folder of their own.
std::string sceneFolder() {
    static const std::string dir = [] {
        const std::string d = fixtures::scratch("frame_files_scene");
        OIIO::ImageBuf noise(OIIO::ImageSpec(64, 64, 4, OIIO::TypeDesc::UINT8));
        OIIO::ImageBufAlgo::noise(noise, "uniform", 0.0f, 1.0f, false, 7);
        EXPECT_TRUE(noise.write(d + "/noise.png")) << noise.geterror();
        std::ofstream(d + "/scene.json") << kNoisyScene;
        return d;
    }();
    return dir;
}

// Runs kivo_render on the noisy scene from folder dir with args.
CommandRun render(const std::string& dir, const std::string& args) {
    const std::string scene = sceneFolder();
    const std::string log = fixtures::scratch("frame_files_logs") + "/" + std::to_string(getpid());
    const std::string command =
        "cd '" + dir + "' && '" KIVO_RENDER_PATH "' -p '" KIVO_PLUGIN_PATH "' -t '" + scene +
        "' '" + scene + "/scene.json' " + args + " >'" + log + ".out' 2>'" + log + ".err'";
    const int raw = std::system(command.c_str());
    CommandRun run;
    if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    run.out = readFile(log + ".out");
    run.err = readFile(log + ".err");
    return run;
}

// The names in a folder, hidden ones included, sorted and joined by spaces.
std::string namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
    return text;
}

// A tmpfs mounted on a fresh folder for the life of the object; mounted() is false when it
// could not be (not root, or no mount allowed here).
class Tmpfs {
public:
    Tmpfs(const std::string& dir, const std::string& options) : dir_(dir) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        if (geteuid() != 0) {
            why_ = "needs root to mount a tmpfs";
        } else if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    ~Tmpfs() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Writes to a file until the file system is full.
    void fill() const {
        std::ofstream out(dir_ + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }

private:
    std::string dir_, why_;
    bool mounted_ = false;
};

// A frame that does not fit on a full disk: the old frame stays as it was, the command says
// which file and why, and no temporary file stays. Formats written through OpenImageIO's
// IOProxy (PNG, JPEG, OpenEXR) and through a file in memory (TIFF, SGI).
TEST(FrameFiles, AFrameThatDoesNotFitLeavesTheOldOne) {
    const struct {
        const char* extension;
        const char* options;
        bool filled;  // the disk has no byte free from the start
    } cases[] = {
        {"png", "", false},         {"png", "--strict", false}, {"jpg", "", false},
        {"jpg", "--strict", false}, {"tif", "", false},         {"tif", "--strict", false},
        {"exr", "", false},         {"exr", "--strict", false}, {"sgi", "", false},
        {"png", "", true},          {"exr", "--strict", true},
    };
    for (const auto& c : cases) {
        const std::string where =
            std::string(c.extension) + " " + c.options + (c.filled ? " on a full disk" : "");
        const Tmpfs disk(fixtures::scratch("frame_files") + "/full", "size=1m");
        if (!disk.mounted()) GTEST_SKIP() << disk.why();
        const std::string dir = fixtures::scratch("frame_files") + "/full";
        const std::string name = std::string("f.") + c.extension;
        const CommandRun first = render(dir, "-q --frame-count 1 -o " + name);
        ASSERT_EQ(first.status, 0) << where << "\n" << first.err;
        const std::string file = (std::filesystem::path(dir) / name).string();
        const std::string old = readFile(file);
        ASSERT_FALSE(old.empty()) << where;
        if (c.filled) disk.fill();

        const CommandRun run =
            render(dir, "--frame-count 1 -r 4000x2000 -o " + name + " " + c.options);
        EXPECT_EQ(run.status, 1) << where << "\n" << run.err;
        EXPECT_NE(run.err.find("kivo_render: error: cannot write \"" + name +
                               "\": No space left on device\n"),
                  std::string::npos)
            << where << "\n"
            << run.err;
        EXPECT_EQ(run.out.find("wrote"), std::string::npos) << where << "\n" << run.out;
        EXPECT_TRUE(readFile(file) == old) << where << ": the old frame changed";
        EXPECT_EQ(namesIn(dir), c.filled ? "f." + std::string(c.extension) + " filler" : name)
            << where;
    }
}

// An output that cannot be written says which path and the system's reason, before anything
// renders; missing folders are made.
TEST(FrameFiles, AnUnwritableOutputNamesThePathAndTheReason) {
    const std::string dir = fixtures::scratch("frame_files") + "/unwritable";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/file.png") << "a file, not a folder";
    const Tmpfs readOnly(dir + "/ro", "size=1m,ro");
    const struct {
        const char* output;
        const char* message;
    } cases[] = {
        {"file.png/x.png", "cannot write \"file.png/x.png\": Not a directory\n"},
        {"file.png/sub/x.png",
         "cannot write \"file.png/sub/x.png\": cannot create the folder \"file.png/sub\": Not a "
         "directory\n"},
        {"ro/x.png", "cannot write \"ro/x.png\": Read-only file system\n"},
        {"ro/sub/x.png",
         "cannot write \"ro/sub/x.png\": cannot create the folder \"ro/sub\": Read-only file "
         "system\n"},
    };
    for (const auto& c : cases) {
        if (std::string(c.output).rfind("ro/", 0) == 0 && !readOnly.mounted()) continue;
        const CommandRun run = render(dir, std::string("-q --frame-count 1 -o ") + c.output);
        EXPECT_EQ(run.status, 1) << c.output << "\n" << run.err;
        EXPECT_NE(run.err.find(std::string("kivo_render: error: ") + c.message), std::string::npos)
            << c.output << "\n"
            << run.err;
    }
    if (!readOnly.mounted()) std::cout << "read-only outputs not tried: " << readOnly.why() << "\n";

    const CommandRun made = render(dir, "-q --frame-count 1 -o made/a/b/x.png");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(namesIn(dir + "/made/a/b"), "x.png");
}

// Float formats hold linear floats (Radiance HDR, without alpha, the colour over black), and
// WebP holds alpha, read back through OpenImageIO.
TEST(FrameFiles, FloatAndAlphaFormatsReadBackAsRendered) {
    refhost::FrameImage frame;
    frame.width = 4;
    frame.height = 2;
    // Premultiplied: linear straight colour (0.2158605, 0.5, 1) at alpha 0.5.
    const float pixel[4] = {0.2158605f * 0.5f, 0.25f, 0.5f, 0.5f};
    for (int i = 0; i < 8; ++i) frame.rgba.insert(frame.rgba.end(), pixel, pixel + 4);
    const std::string dir = fixtures::scratch("frame_files") + "/formats";
    const struct {
        const char* file;
        int channels;
        float stored[4];  // as OpenImageIO reads it
        float tolerance;
    } cases[] = {
        // Radiance HDR keeps 8 bits of mantissa for the largest channel of a pixel: within a
        // step of 0.5 / 128.
        {"f.hdr", 3, {0.2158605f * 0.5f, 0.25f, 0.5f, 0}, 0.5f / 128},
        // WebP stores straight 8-bit sRGB (128, 188, 255) at 128, lossily; OpenImageIO's reader
        // hands it back multiplied by alpha.
        {"f.webp", 4, {0.5020f * 0.5020f, 0.7373f * 0.5020f, 0.5020f, 0.5020f}, 2.0f / 255},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.file;
        refhost::writeImage(path, frame, "");
        auto in = OIIO::ImageInput::open(path);
        ASSERT_TRUE(in) << path << ": " << OIIO::geterror();
        ASSERT_EQ(in->spec_dimensions(0).nchannels, c.channels) << c.file;
        std::vector<float> px(static_cast<std::size_t>(8 * c.channels));
        ASSERT_TRUE(in->read_image(0, 0, 0, c.channels, OIIO::TypeDesc::FLOAT, px.data()))
            << c.file << ": " << in->geterror();
        for (int k = 0; k < c.channels; ++k) {
            EXPECT_NEAR(px[static_cast<std::size_t>(5 * c.channels + k)], c.stored[k], c.tolerance)
                << c.file << " channel " << k;
        }
    }
}

// A later run over the same frames removes what runs of this program left when they died;
// what a live run may still be writing stays.
TEST(FrameFiles, ALaterRunRemovesWhatDeadRunsLeft) {
    const std::string dir = fixtures::scratch("frame_files") + "/stale";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const pid_t dead = fork();
    ASSERT_NE(dead, -1);
    if (dead == 0) _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string deadId = std::to_string(dead);
    const std::string ownId = std::to_string(getpid());

    const struct {
        std::string name;
        bool removed;
        const char* why;
    } cases[] = {
        {".f_1.tmp-" + deadId + ".png", true, "a frame of a dead run"},
        {".f_2.probe-" + deadId + ".png", true, "a trial file of a dead run"},
        {".f_1.tmp-" + ownId + ".png", false, "a frame of a live run"},
        {".f_2.tmp-" + ownId + ".png", true, "older than the live process of that id"},
        {".f_2.tmp-" + deadId + ".png", false, "locked by a live run"},
        {".f_3.tmp-" + deadId + ".png", false, "a frame this run does not write"},
        {".f_1.tmp-" + deadId + ".exr", false, "another extension"},
        {".g_1.tmp-" + deadId + ".png", false, "another name"},
        {".f_1.tmp-x" + deadId + ".png", false, "no process id"},
    };
    int lockedFd = -1;
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        std::ofstream(path) << "partial";
        if (std::string(c.why) == "older than the live process of that id") {
            const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        if (std::string(c.why) == "locked by a live run") {
            lockedFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(lockedFd, LOCK_EX), 0);
        }
    }
    const CommandRun run = render(dir, "-q -f 1-2 -o f_#.png");
    close(lockedFd);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::exists(dir + "/" + c.name), !c.removed) << c.why;
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/f_1.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/f_2.png"));
}

// --list-frames looks at the output's extension only: it makes no folder and no file.
TEST(FrameFiles, ListingFramesLeavesTheDiskAsItWas) {
    const std::string dir = fixtures::scratch("frame_files") + "/listing";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const CommandRun run = render(dir, "--list-frames -o missing/sub/f_#.png");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3\t"), std::string::npos) << run.out;
    EXPECT_EQ(namesIn(dir), "");
    const CommandRun unknown = render(dir, "--list-frames -o missing/f.xyz");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("OpenImageIO has no image format for the extension \".xyz\""),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(namesIn(dir), "");
}

}  // namespace
