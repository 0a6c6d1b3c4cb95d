// Bitmaps that would hang or exhaust the renderer, and the limits of the machine it runs on:
// files that are not regular files, headers that claim more pixels than memory holds, reads
// that run out of memory, and threads or frame buffers that cannot be had. kivo_render runs as
// a child with a deadline, so that a hang fails the test rather than stopping it.
#include "render/images/bitmap_limits.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/images/mip_image.h"
#include "tests/render/fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

struct ChildRun {
    int status = -1;  // exit status, or -1 when the child did not exit
    int signal = 0;   // the signal that ended it
    bool timedOut = false;
    std::string out, err;
};

// Runs prefix (e.g. prlimit and its options), then kivo_render with the plug-in and args, in
// dir, its output streams going to files there. A child still running after the deadline is
// killed and counts as timed out.
ChildRun runRender(const std::vector<std::string>& prefix, const std::string& dir,
                   const std::vector<std::string>& args) {
    std::vector<std::string> words = prefix;
    words.insert(words.end(), {KIVO_RENDER_PATH, "-p", KIVO_PLUGIN_PATH});
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string outPath = dir + "/out.txt", errPath = dir + "/err.txt";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ChildRun run;
    if (out < 0 || err < 0) {
        ADD_FAILURE() << "cannot open the output files in " << dir;
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out);
    close(err);
    if (child < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int raw = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &raw, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(child, SIGKILL);
            done = waitpid(child, &raw, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == child && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    if (done == child && WIFSIGNALED(raw)) run.signal = WTERMSIG(raw);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

std::string describe(const ChildRun& run) {
    return "status " + std::to_string(run.status) + ", signal " + std::to_string(run.signal) +
           (run.timedOut ? ", timed out" : "") + "\nstderr:\n" + run.err + "stdout:\n" + run.out;
}

// A folder of its own for one render, with a scene of one object per bitmap name, side by side
// in strips of the frame, each with a texture of its own, 8 x 8 pixels on 2 threads, written
// to out.png.
std::string sceneFolder(const std::string& name, const std::vector<std::string>& bitmaps) {
    const std::string dir = fixtures::scratch("limits/" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string textures, objects;
    const double strip = 1.0 / static_cast<double>(bitmaps.size());
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        const std::string texture = "t" + std::to_string(i);
        const char* comma = i == 0 ? "" : ", ";
        textures += comma + ("\"" + texture + "\": {}");
        objects += comma + (R"({"rect": [)" + std::to_string(static_cast<double>(i) * strip) +
                            ", 0, " + std::to_string(static_cast<double>(i + 1) * strip) +
                            R"(, 1], "attributes": {"bmpname": ")" + bitmaps[i] +
                            R"("}, "color": ")" + texture + "\"}");
    }
    std::ofstream(dir + "/scene.json")
        << R"({"image": {"width": 8, "height": 8}, "render": {"threads": 2}, "textures": {)"
        << textures << R"(}, "objects": [)" << objects << R"(], "output": "out.png"})";
    return dir;
}

// The rendered colour of out.png in dir at column x of its middle row, as 8-bit values.
std::vector<int> colourAt(const std::string& dir, int x) {
    OIIO::ImageBuf image(dir + "/out.png");
    if (!image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) return {};
    float px[4] = {0, 0, 0, 0};
    image.getpixel(x, 4, px);
    return {static_cast<int>(std::lround(px[0] * 255)), static_cast<int>(std::lround(px[1] * 255)),
            static_cast<int>(std::lround(px[2] * 255))};
}

const std::vector<int> kMagenta{255, 0, 255};

// A sanitizer's shadow memory takes far more address space than the limits here leave, and its
// allocator reports an allocation too large rather than failing it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr const char* kSanitizedSkip = "no address-space limit under a sanitizer";

// PNG chunks end in the CRC-32 of their type and data.
std::uint32_t crc32(const std::string& bytes) {
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (const char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

std::string bigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
           bigEndian(crc32(type + data));
}

// A valid PNG header claiming width x height with the given depth and colour type (6: RGBA),
// followed by a tiny IDAT (an empty zlib stream) and IEND: a few dozen bytes.
void writeBomb(const std::string& path, std::uint32_t width, std::uint32_t height, int depth,
               int colourType) {
    const std::string header =
        bigEndian(width) + bigEndian(height) +
        std::string{static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
    const std::string emptyZlib("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11);
    std::ofstream(path, std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header) << chunk("IDAT", emptyZlib)
        << chunk("IEND", "");
}

// An image of width x height with channels channels of format, every texel the same colour;
// names, when given, name the channels, and the one named "A" is alpha.
void writeImage(const std::string& path, int width, int height, int channels,
                const OIIO::TypeDesc& format, const std::vector<float>& texel,
                const std::vector<std::string>& names = {}) {
    OIIO::ImageSpec header(width, height, channels, format);
    if (!names.empty()) {
        header.channelnames = names;
        header.alpha_channel = -1;
        for (std::size_t c = 0; c < names.size(); ++c) {
            if (names[c] == "A") header.alpha_channel = static_cast<int>(c);
        }
    }
    std::vector<float> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), texel.begin(), texel.begin() + channels);
    }
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, header) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close())
        << path << ": " << (out ? out->geterror() : OIIO::geterror());
}

TEST(BitmapLimits, SizesAreReadAsUsersWriteThem) {
    const struct {
        const char* text;
        bool valid;
        std::size_t bytes;
    } cases[] = {
        {"0", true, 0},
        {"1000", true, 1000},
        {"64K", true, std::size_t{64} << 10},
        {"3m", true, std::size_t{3} << 20},
        {"2G", true, std::size_t{2} << 30},
        {"1t", true, std::size_t{1} << 40},
        {"9223372036854775807", true, 9223372036854775807u},
        {"", false, 0},
        {"G", false, 0},
        {"1.5G", false, 0},
        {"-1", false, 0},
        {" 1K", false, 0},
        {"1KB", false, 0},
        {"12X", false, 0},
        {"9223372036854775808", false, 0},
        {"8388608T", false, 0},  // 2^63 bytes
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        std::size_t bytes = 12345;
        EXPECT_EQ(refhost::parseByteSize(c.text, &bytes), c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
    EXPECT_EQ(refhost::byteSizeText(1023), "1023 bytes");
    EXPECT_EQ(refhost::byteSizeText(1536), "1.5 KiB");
    EXPECT_EQ(refhost::byteSizeText(std::size_t{53} << 30), "53.0 GiB");
}

// The limit is the very bytes that a bitmap takes once read: one read at a limit of exactly its
// texelBytes(), none a byte below, whatever its channels, depth and layout.
TEST(BitmapLimits, TheLimitFallsOnTheBytesABitmapTakes) {
    const std::string dir = fixtures::scratch("limits/sizes");
    using Layout = refhost::TexelLayout;
    const struct {
        const char* name;
        int width, height, channels;
        OIIO::TypeDesc format;
        Layout layout;
        std::vector<std::string> names;  // empty: OpenImageIO's defaults
    } cases[] = {
        {"grey8.png", 13, 7, 1, OIIO::TypeDesc::UINT8, Layout::AsStored, {}},
        {"grey_alpha16.png", 5, 5, 2, OIIO::TypeDesc::UINT16, Layout::AsStored, {"Y", "A"}},
        {"rgb8.png", 1, 1, 3, OIIO::TypeDesc::UINT8, Layout::AsStored, {}},
        {"rgba8.png", 16, 9, 4, OIIO::TypeDesc::UINT8, Layout::AsStored, {}},
        {"rgba8.png", 16, 9, 4, OIIO::TypeDesc::UINT8, Layout::RgbaFloat, {}},
        {"rgb16.tif", 9, 5, 3, OIIO::TypeDesc::UINT16, Layout::AsStored, {}},
        {"rgba16.tif", 6, 11, 4, OIIO::TypeDesc::UINT16, Layout::AsStored, {}},
        {"rgb_half.exr", 8, 3, 3, OIIO::TypeDesc::HALF, Layout::AsStored, {}},
        {"rgba_half.exr", 6, 6, 4, OIIO::TypeDesc::HALF, Layout::AsStored, {}},
        {"rgbz_half.exr", 4, 4, 4, OIIO::TypeDesc::HALF, Layout::AsStored, {"R", "G", "B", "Z"}},
        {"grey_alpha_half.exr", 3, 5, 2, OIIO::TypeDesc::HALF, Layout::AsStored, {"Y", "A"}},
        {"rg_float.exr", 5, 2, 2, OIIO::TypeDesc::FLOAT, Layout::AsStored, {"R", "G"}},
        {"grey_float.exr", 10, 4, 1, OIIO::TypeDesc::FLOAT, Layout::AsStored, {}},
        {"rgb_float.tif", 7, 3, 3, OIIO::TypeDesc::FLOAT, Layout::AsStored, {}},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        writeImage(path, c.width, c.height, c.channels, c.format, {0.25f, 0.5f, 0.75f, 0.5f},
                   c.names);
        refhost::LoadOptions options;
        options.layout = c.layout;
        std::string error;
        const auto whole = refhost::MipImage::read(path, "", &error, nullptr, options);
        ASSERT_TRUE(whole) << c.name << ": " << error;
        const std::size_t bytes = whole->texelBytes();
        const std::string at = std::string(c.name) + " of " + std::to_string(bytes) + " bytes" +
                               (c.layout == Layout::RgbaFloat ? " as RGBA" : "");

        options.maxBytes = bytes;
        EXPECT_TRUE(refhost::MipImage::read(path, "", &error, nullptr, options))
            << at << ": " << error;
        options.maxBytes = bytes - 1;
        error.clear();
        EXPECT_FALSE(refhost::MipImage::read(path, "", &error, nullptr, options)) << at;
        EXPECT_NE(error.find(" in memory with the mip pyramid, more than the limit of "),
                  std::string::npos)
            << at << ": " << error;
    }
}

TEST(BitmapLimits, OnlyRegularFilesAreRead) {
    const std::string dir = fixtures::scratch("limits/kinds");
    fs::remove_all(dir);
    fs::create_directories(dir + "/folder.png");
    std::ofstream(dir + "/file.png") << "x";
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_symlink(dir + "/file.png", dir + "/to_file.png");
    fs::create_symlink(dir + "/fifo.png", dir + "/to_fifo.png");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir + "/file.png", ""},
        {dir + "/to_file.png", ""},
        {dir + "/missing.png", ""},  // the reader says that it is missing
        {dir + "/folder.png", "not a regular file (a directory)"},
        {dir + "/fifo.png", "not a regular file (a FIFO)"},
        {dir + "/to_fifo.png", "not a regular file (a FIFO)"},
        {"/dev/null", "not a regular file (a character device)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refhost::irregularFileReason(c.path), c.reason) << c.path;
    }
}

// A FIFO blocks whoever opens it until a writer comes: the render must go on without it.
TEST(BitmapLimits, AFifoOrAFolderNamedAsABitmapSamplesAsMagenta) {
    const std::string dir = sceneFolder("fifo", {"folder.png", "fifo.png"});
    fs::create_directories(dir + "/folder.png");
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0) << std::strerror(errno);
    const ChildRun run = runRender({}, dir, {"scene.json", "-t", "."});
    ASSERT_EQ(run.status, 0) << describe(run);
    for (const char* line :
         {"[BitmapBuffer] cannot read \"c:/temp/folder.png\" (./folder.png): not a regular "
          "file "
          "(a directory); it samples as magenta\n",
          "[BitmapBuffer] cannot read \"c:/temp/fifo.png\" (./fifo.png): not a regular file (a "
          "FIFO); it samples as magenta\n"}) {
        EXPECT_EQ(occurrences(run.err, line), 1u) << line << "\n" << run.err;
    }
    EXPECT_NE(run.out.find("  bitmaps            0 missing, 2 unreadable, 0 refused\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(colourAt(dir, 0), kMagenta);
    EXPECT_EQ(colourAt(dir, 7), kMagenta);
}

// A few dozen bytes of PNG that claim more RGBA texels of 16 bits than memory holds: refused
// from the header under the default limit (a quarter of the physical memory, or of the address
// space that prlimit leaves), and, with no limit, a read whose allocation fails; either way
// magenta, an error only with --strict.
TEST(BitmapLimits, ABombSamplesAsMagentaAndFailsOnlyAStrictRender) {
    // Without an address-space limit the default is a quarter of the physical memory, which no
    // machine has 48 TiB of.
    {
        const std::string dir = sceneFolder("bomb", {"huge.png"});
        writeBomb(dir + "/huge.png", 1000000, 1000000, 16, 6);
        const ChildRun run = runRender({}, dir, {"scene.json", "-t", "."});
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_NE(run.err.find("[BitmapBuffer] cannot read \"c:/temp/huge.png\" (./huge.png): its "
                               "header claims 1000000 x 1000000 pixels of 4 channels, which take "
                               "12.1 TiB in memory with the mip pyramid, more than the limit of "),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(colourAt(dir, 7), kMagenta);
    }

    if (kSanitized) GTEST_SKIP() << kSanitizedSkip;
    const std::string asLimit = "--as=" + std::to_string(std::size_t{2} << 30);
    const std::string refused =
        "[BitmapBuffer] cannot read \"c:/temp/bomb.png\" (./bomb.png): its header claims 65535 "
        "x 65535 pixels of 4 channels, which take 53.3 GiB in memory with the mip pyramid, more "
        "than the limit of 512.0 MiB for one bitmap (--max-bitmap-memory); it samples as "
        "magenta\n";
    const std::string outOfMemory =
        "[BitmapBuffer] cannot read \"c:/temp/bomb.png\" (./bomb.png): there is not enough "
        "memory to read it; it samples as magenta\n";
    const struct {
        const char* name;
        std::vector<std::string> prefix, options;
        int status;
        std::string message;
    } cases[] = {
        {"default limit", {"prlimit", asLimit}, {}, 0, refused},
        {"strict", {"prlimit", asLimit}, {"--strict"}, 1, refused},
        {"no limit", {"prlimit", asLimit}, {"--max-bitmap-memory", "0"}, 0, outOfMemory},
    };
    for (const auto& c : cases) {
        const std::string dir = sceneFolder("bomb", {"bomb.png"});
        writeBomb(dir + "/bomb.png", 65535, 65535, 16, 6);
        ASSERT_LT(fs::file_size(dir + "/bomb.png"), 80u);
        std::vector<std::string> args = {"scene.json", "-t", "."};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ChildRun run = runRender(c.prefix, dir, args);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << describe(run);
        EXPECT_EQ(occurrences(run.err, c.message), 1u) << c.name << ":\n" << run.err;
        EXPECT_NE(run.out.find("  bitmaps            0 missing, 1 unreadable, 0 refused\n"),
                  std::string::npos)
            << c.name << ":\n"
            << run.out;
        if (c.status == 0) {
            EXPECT_EQ(colourAt(dir, 7), kMagenta) << c.name;
        } else {
            EXPECT_NE(run.err.find("kivo_render: error: --strict: bitmaps 0 missing, 1 unreadable, "
                                   "0 refused; no image written\n"),
                      std::string::npos)
                << c.name << ": " << run.err;
            EXPECT_FALSE(fs::exists(dir + "/out.png")) << c.name;
        }
    }
}

// A legal bitmap of 256 x 256 RGB bytes takes 448.0 KiB with its pyramid.
TEST(BitmapLimits, ABitmapIsReadWithinTheLimitGivenAndRefusedBeyondIt) {
    const struct {
        const char* limit;  // "" for the default
        int status;
        std::vector<int> colour;
        std::string message;
    } cases[] = {
        {"", 0, {0, 255, 0}, ""},
        {"448K", 0, {0, 255, 0}, ""},
        {"458747", 0, kMagenta,
         "[BitmapBuffer] cannot read \"c:/temp/big.png\" (./big.png): its header claims 256 x "
         "256 "
         "pixels of 3 channels, which take 458748 bytes in memory with the mip pyramid, more "
         "than the limit of 458747 bytes for one bitmap (--max-bitmap-memory); it samples as "
         "magenta\n"},
        {"256k", 0, kMagenta,
         "which take 448.0 KiB in memory with the mip pyramid, more than the limit of 256.0 "
         "KiB"},
        {"1.5M", 2, {}, "kivo_render: error: --max-bitmap-memory: expected a size in bytes"},
    };
    for (const auto& c : cases) {
        const std::string dir = sceneFolder("big", {"big.png"});
        writeImage(dir + "/big.png", 256, 256, 3, OIIO::TypeDesc::UINT8, {0.0f, 1.0f, 0.0f});
        std::vector<std::string> args = {"scene.json", "-t", "."};
        if (*c.limit) args.insert(args.end(), {"--max-bitmap-memory", c.limit});
        const ChildRun run = runRender({}, dir, args);
        EXPECT_EQ(run.status, c.status) << c.limit << ": " << describe(run);
        if (c.message.empty()) {
            EXPECT_EQ(run.err.find("[BitmapBuffer]"), std::string::npos) << c.limit << run.err;
        } else {
            EXPECT_EQ(occurrences(run.err, c.message), 1u) << c.limit << ":\n" << run.err;
        }
        if (c.status == 0) {
            EXPECT_EQ(colourAt(dir, 7), c.colour) << c.limit;
        }
    }
}

// Under a limit on its address space, a render that cannot have its threads or its frame buffer
// ends with a message saying what it could not have, exit status 1, and no file.
TEST(BitmapLimits, AnAddressSpaceLimitEndsARenderWithAMessage) {
    if (kSanitized) GTEST_SKIP() << kSanitizedSkip;
    const struct {
        const char* name;
        std::size_t addressSpace;
        std::vector<std::string> options;
        std::vector<std::string> messages;
    } cases[] = {
        {"frame buffer",
         std::size_t{2} << 30,
         {"-r", "16000x16000"},
         {"kivo_render: error: cannot allocate the frame buffer: 16000 x 16000 pixels of 4 "
          "floats "
          "take 3.8 GiB (4096000000 bytes)\n"}},
        {"threads",
         std::size_t{1} << 30,
         {"-j", "400"},
         {"kivo_render: error: cannot start ", " thread ", " of ",
          ": Resource temporarily unavailable\n"}},
    };
    for (const auto& c : cases) {
        const std::string dir = sceneFolder("address_space", {"pattern.png"});
        std::vector<std::string> args = {"scene.json", "-t", fixtures::bitmapFolder()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ChildRun run =
            runRender({"prlimit", "--as=" + std::to_string(c.addressSpace)}, dir, args);
        EXPECT_EQ(run.status, 1) << c.name << ": " << describe(run);
        for (const std::string& m : c.messages) {
            EXPECT_NE(run.err.find(m), std::string::npos) << c.name << ": " << m << "\n" << run.err;
        }
        EXPECT_FALSE(fs::exists(dir + "/out.png")) << c.name;
    }
}

// Under the same kind of limit, a render of 15 threads that needs little memory runs: its
// threads share the allocator's arenas, rather than reserving 64 MB of address space each.
TEST(BitmapLimits, AnAddressSpaceLimitLeavesRoomForTheThreadsOfASmallRender) {
    if (kSanitized) GTEST_SKIP() << kSanitizedSkip;
    const std::string dir = sceneFolder("address_space_room", {"pattern.png"});
    const ChildRun run =
        runRender({"prlimit", "--as=" + std::to_string(std::size_t{900} << 20)}, dir,
                  {"scene.json", "-t", fixtures::bitmapFolder(), "-j", "15", "-q"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(fs::exists(dir + "/out.png"));
}

// RLIMIT_NPROC counts every thread of a user and binds no one as root, so the renders run as
// nobody, under limits counted from the least that kivo_render needs to start at all.
TEST(BitmapLimits, ThreadsThatCannotStartEndARenderWithAMessage) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run kivo_render as nobody";
    const std::string dir = sceneFolder("threads", {"pattern.png"});
    fs::permissions(dir, fs::perms::all);
    const auto asNobody = [](int processes) {
        std::vector<std::string> prefix = {"setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups"};
        if (processes > 0) {
            prefix.insert(prefix.end(), {"prlimit", "--nproc=" + std::to_string(processes)});
        }
        return prefix;
    };
    const ChildRun free = runRender(asNobody(0), dir, {"--help"});
    if (free.status != 0) {
        GTEST_SKIP() << "kivo_render does not run as nobody here: " << describe(free);
    }
    // The least limit under which it starts: the process, the threads its libraries start as
    // they load, and the one worker that OpenImageIO's pool makes at first and lets go again.
    int least = 0;
    for (int n = 1; n <= 64 && least == 0; ++n) {
        if (runRender(asNobody(n), dir, {"--help"}).status == 0) least = n;
    }
    ASSERT_GT(least, 0) << "kivo_render --help did not run as nobody under 64 processes";

    // 4 render threads, and OpenImageIO's pool of 3 workers beside the thread that hands out
    // its work: the pool's workers are started first, then the render threads.
    const struct {
        int beyondLeast;
        int status;
        const char* message;
    } cases[] = {
        {0, 1, "kivo_render: error: cannot start OpenImageIO worker thread 2 of 3: "},
        {2, 1, "kivo_render: error: cannot start render thread 1 of 4: "},
        {5, 1, "kivo_render: error: cannot start render thread 4 of 4: "},
        {6, 0, ""},
    };
    for (const auto& c : cases) {
        fs::remove(dir + "/out.png");
        const ChildRun run = runRender(asNobody(least + c.beyondLeast), dir,
                                       {"scene.json", "-t", fixtures::bitmapFolder(), "-j", "4"});
        const std::string at = "least + " + std::to_string(c.beyondLeast);
        EXPECT_EQ(run.status, c.status) << at << ": " << describe(run);
        if (c.status == 1) {
            EXPECT_NE(run.err.find(std::string(c.message) + "Resource temporarily unavailable\n"),
                      std::string::npos)
                << at << ": " << run.err;
        }
        EXPECT_EQ(fs::exists(dir + "/out.png"), c.status == 0) << at;
    }
}

}  // namespace
