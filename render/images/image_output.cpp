#include "render/images/image_output.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "render/engine/host_error.h"
#include "render/images/color_spaces.h"
#include "render/images/frame_paths.h"
#include "render/images/temporary_files.h"

namespace refhost {

namespace {

// Integer values to the nearest step of their range; NaN and values below 0 give 0.
template <typename T>
void quantize(const std::vector<float>& values, unsigned char* bytes) {
    constexpr float top = static_cast<float>(std::numeric_limits<T>::max());
    T* out = reinterpret_cast<T*>(bytes);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        out[i] = !(v > 0.0f) ? T(0) : v >= 1.0f ? T(top) : static_cast<T>(std::lround(v * top));
    }
}

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
    throw HostError("cannot write " + inQuotes(path) + ": " + why);
}

// Rows encoded at a time: the conversion works on copies of this many rows of the frame, so
// that writing a frame needs little more memory than the file's own pixels.
constexpr int kEncodedRows = 64;

// What a frame file holds, by the OpenImageIO format that writes it.
struct OutputLayout {
    OIIO::TypeDesc format = OIIO::TypeDesc::UINT8;
    int channels = 4;
    // OpenImageIO 2.4's WebP writer takes premultiplied colour whatever "oiio:UnassociatedAlpha"
    // says: it raises the values to the power 2.2, divides them by alpha and encodes them back.
    // Its straight colour s is handed to it as s * alpha^(1/2.2), which that undoes.
    bool writerDividesByAlpha = false;
};

OutputLayout outputLayout(OIIO::ImageOutput& out) {
    const std::string name = out.format_name();
    OutputLayout layout;
    // The formats that OpenImageIO writes as floats (Radiance HDR holds nothing else) and the
    // one we write with 16 bits; every other one gets 8.
    if (name == "openexr" || name == "hdr") layout.format = OIIO::TypeDesc::FLOAT;
    if (name == "tiff") layout.format = OIIO::TypeDesc::UINT16;
    // Asked before open, as OpenImageIO allows: it answers for the format. For WebP it says
    // yes, and a frame with any pixel not opaque reads back with its alpha (libwebp leaves
    // the alpha plane out of an opaque one).
    if (!out.supports("alpha")) layout.channels = 3;
    layout.writerDividesByAlpha = name == "webp" && layout.channels == 4;
    return layout;
}

// The pixels of image as a file of layout holds them, in space. Float formats keep the frame
// as it is, premultiplied (as OpenEXR stores colour; without alpha, as Radiance HDR, that is
// the colour composited over black). Integer formats store the straight colour, encoded and
// then rounded to the nearest step, alpha included; without an alpha channel the colour is
// the frame's, composited over black. Each pixel's value depends on that pixel alone, so the
// rows are converted band by band.
std::vector<unsigned char> encodedPixels(const FrameImage& image, const OutputLayout& layout,
                                         const std::string& space, const std::string& path) {
    const OIIO::TypeDesc format = layout.format;
    const int channels = layout.channels;
    const bool integer = !format.is_floating_point();
    const std::size_t rowValues = static_cast<std::size_t>(image.width) * channels;
    std::vector<unsigned char> bytes(rowValues * static_cast<std::size_t>(image.height) *
                                     format.size());
    std::vector<float> values;
    for (int y0 = 0; y0 < image.height; y0 += kEncodedRows) {
        const int rows = std::min(kEncodedRows, image.height - y0);
        OIIO::ImageSpec bandSpec(image.width, rows, 4, OIIO::TypeDesc::FLOAT);
        bandSpec.alpha_channel = 3;
        OIIO::ImageBuf band(bandSpec);
        band.set_pixels(OIIO::ROI::All(), OIIO::TypeDesc::FLOAT,
                        image.rgba.data() + static_cast<std::size_t>(y0) * image.width * 4);
        if (integer && channels == 4) OIIO::ImageBufAlgo::unpremult(band, band);
        std::string why;
        if (!convertColorSpace(band, kLinearColorSpace, space, &why)) cannotWrite(path, why);
        values.resize(rowValues * static_cast<std::size_t>(rows));
        band.get_pixels(OIIO::ROI(0, image.width, 0, rows, 0, 1, 0, channels),
                        OIIO::TypeDesc::FLOAT, values.data());
        if (layout.writerDividesByAlpha) {
            for (std::size_t i = 0; i < values.size(); i += 4) {
                const float a = std::clamp(values[i + 3], 0.0f, 1.0f);
                const float scale = std::pow(a, 1.0f / 2.2f);
                for (std::size_t c = 0; c < 3; ++c) values[i + c] *= scale;
            }
        }
        unsigned char* out =
            bytes.data() + rowValues * static_cast<std::size_t>(y0) * format.size();
        if (format == OIIO::TypeDesc::UINT8) {
            quantize<std::uint8_t>(values, out);
        } else if (format == OIIO::TypeDesc::UINT16) {
            quantize<std::uint16_t>(values, out);
        } else {
            std::memcpy(out, values.data(), values.size() * sizeof(float));
        }
    }
    return bytes;
}

OIIO::ImageSpec header(int width, int height, const OutputLayout& layout) {
    OIIO::ImageSpec imageSpec(width, height, layout.channels, layout.format);
    imageSpec.alpha_channel = layout.channels == 4 ? 3 : -1;
    return imageSpec;
}

// The writer's output, through the file's own descriptor. OpenImageIO's writers do not all
// look at what a write returns (libjpeg's ends the program when one falls short), so every
// write is answered as done, and the first failure is kept for the caller to report once
// the writer has finished; nothing more is written after it.
class CheckedFile : public OIIO::Filesystem::IOProxy {
public:
    CheckedFile(int fd, const std::string& name) : IOProxy(name, Write), fd_(fd) {}
    const char* proxytype() const override { return "checked file"; }
    // Nothing is read back, as from OpenImageIO's own file proxy for writing: libtiff links
    // its directories otherwise than it does with that one, and wrongly.
    size_t read(void*, size_t) override { return 0; }
    size_t pread(void*, size_t, int64_t) override { return 0; }
    size_t write(const void* buf, size_t size) override {
        pwrite(buf, size, m_pos);
        m_pos += static_cast<int64_t>(size);
        return size;
    }
    size_t pwrite(const void* buf, size_t size, int64_t offset) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const char* bytes = static_cast<const char*>(buf);
        for (size_t done = 0; done < size && failure_ == 0;) {
            const ssize_t n =
                ::pwrite(fd_, bytes + done, size - done, offset + static_cast<int64_t>(done));
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n == 0) {
                failure_ = ENOSPC;  // a write that takes nothing and gives no reason
            } else if (errno != EINTR) {
                failure_ = errno;
            }
        }
        end_ = std::max(end_, static_cast<size_t>(offset) + size);
        return size;
    }
    size_t size() const override { return end_; }

    // The errno of the first write that failed, 0 when none did.
    int failure() const { return failure_; }

private:
    int fd_;
    std::mutex mutex_;
    int failure_ = 0;
    size_t end_ = 0;
};

// Why a write failed: the system's reason for a write or sync of the file, or the writer's
// own message (for the trial, a format that cannot hold the frames' channels).
struct WriteFailure {
    std::string why;
    bool byWriter = false;
};

// Writes image to the file open at fd (the temporary file, named temporary), the format
// chosen by path's extension, and syncs it. Empty when the file is whole on the disk.
// Every byte goes through CheckedFile: writers that take an IOProxy (PNG, JPEG, OpenEXR,
// HDR, WebP and most others of OpenImageIO 2.4) write through it; the others open their file
// by name (TIFF, SGI, HEIF, ICO, FITS, RLA) and may not report a failed fwrite: they write a
// file in memory, which is then copied through it.
WriteFailure writeFile(int fd, const std::string& path, const std::string& temporary,
                       const FrameImage& image, const std::string& space,
                       OutputLayout* usedLayout) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out) return {OIIO::geterror(), true};
    const OutputLayout layout = outputLayout(*out);
    if (usedLayout) *usedLayout = layout;
    OIIO::ImageSpec imageSpec = header(image.width, image.height, layout);
    const std::string encoding = space.empty() ? defaultColorSpace(layout.format) : space;
    const std::vector<unsigned char> pixels = encodedPixels(image, layout, encoding, path);
    // The tag lets readers know the encoding: PNG records sRGB in its sRGB chunk. Integer
    // formats hold straight colour, which the writers must not divide by alpha again.
    imageSpec.attribute("oiio:ColorSpace", encoding);
    if (!layout.format.is_floating_point() && layout.channels == 4) {
        imageSpec.attribute("oiio:UnassociatedAlpha", 1);
    }
    CheckedFile proxy(fd, temporary);
    std::string name = temporary;
    int memory = -1;
    // OpenImageIO 2.4's TIFF writer, given an IOProxy, points the file's first directory at
    // the EXIF one that holds the colour space, and the file reads as broken.
    const bool proxied = out->supports("ioproxy") && std::string(out->format_name()) != "tiff" &&
                         out->set_ioproxy(&proxy);
    if (!proxied) {
        memory = memfd_create("kivo_render frame", MFD_CLOEXEC);
        if (memory < 0) return {std::strerror(errno)};
        name = "/proc/self/fd/" + std::to_string(memory);
        // The HEIF writer picks AV1 by the name's extension, which this name lacks.
        std::string extension = std::filesystem::path(path).extension().string();
        if (std::string(out->format_name()) == "heif" &&
            OIIO::Strutil::iequals(extension, ".avif")) {
            imageSpec.attribute("Compression", "avif");
        }
    }
    const bool written = out->open(name, imageSpec) &&
                         out->write_image(layout.format, pixels.data()) && out->close();
    const std::string error = written ? std::string() : out->geterror();
    out.reset();
    if (memory >= 0) {
        std::vector<char> chunk(std::size_t(1) << 20);
        int readFailure = 0;
        for (int64_t at = 0; written && proxy.failure() == 0;) {
            const ssize_t n = pread(memory, chunk.data(), chunk.size(), at);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                readFailure = errno;  // the copy would be cut short
                break;
            }
            proxy.pwrite(chunk.data(), static_cast<size_t>(n), at);
            at += n;
        }
        close(memory);
        if (readFailure != 0) return {std::strerror(readFailure)};
    }
    if (proxy.failure() != 0) return {std::strerror(proxy.failure())};
    if (!written) return {error.empty() ? "the image writer failed" : error, true};
    if (fsync(fd) != 0 && errno != EINVAL) return {std::strerror(errno)};
    return {};
}

// The folders of path that are missing, made from the outside in.
void createFolders(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::filesystem::path folder;
    for (const std::filesystem::path& part : parent) {
        folder /= part;
        if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) continue;
        cannotWrite(path, "cannot create the folder " + inQuotes(folder.string()) + ": " +
                              std::strerror(errno));
    }
}

// A new file at name, open for reading and writing: a leftover of the same name (from an
// earlier process that had this one's id) is replaced, so that the lock is this file's own.
int createFile(const std::string& name) {
    unlink(name.c_str());
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = open(name.c_str(), flags, 0666);
    if (fd < 0 && errno == EMFILE) {
        // With --strict every frame's file stays open until the render has passed: allow as
        // many as the system lets this process have.
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
            fd = open(name.c_str(), flags, 0666);
        }
    }
    return fd;
}

void syncFolder(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename is done; a folder that cannot be opened cannot be synced
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    close(fd);
    if (!synced)
        cannotWrite(path, "syncing its folder failed: " + std::string(std::strerror(error)));
}

// Whether OpenImageIO has a writer for files with extension (".png"), looked up in its lists of
// formats rather than by making a writer: one made and never opened reads memory it never set
// when it goes (OpenEXR's closes the file it has not got).
bool hasOutputFormat(const std::string& extension) {
    if (extension.size() < 2) return false;
    const std::string wanted = OIIO::Strutil::lower(extension.substr(1));
    const std::vector<std::string> writers =
        OIIO::Strutil::splits(OIIO::get_string_attribute("output_format_list"), ",");
    // "openexr:exr,sxr,mxr;tiff:tif,tiff,...": each format with its extensions.
    for (const std::string& entry :
         OIIO::Strutil::splits(OIIO::get_string_attribute("extension_list"), ";")) {
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;
        const std::string format = entry.substr(0, colon);
        for (const std::string& known : OIIO::Strutil::splits(entry.substr(colon + 1), ",")) {
            if (known == wanted) {
                return std::find(writers.begin(), writers.end(), format) != writers.end();
            }
        }
    }
    return false;
}

}  // namespace

FrameFile::FrameFile(std::string path, const char* kind)
    : path_(std::move(path)), temporary_(temporaryPath(path_, static_cast<long>(getpid()), kind)) {
    addTemporaryFile(temporary_);
    fd_ = createFile(temporary_);
    if (fd_ < 0) {
        const int error = errno;
        forgetTemporaryFile(temporary_);
        cannotWrite(path_, std::strerror(error));
    }
    // Held until the file is renamed or removed; a failure (a file system without locks)
    // leaves only the process id to tell that the file is in use.
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FrameFile::~FrameFile() {
    if (fd_ < 0) return;
    unlink(temporary_.c_str());
    forgetTemporaryFile(temporary_);
    close(fd_);
}

void FrameFile::write(const FrameImage& image, const std::string& space) {
    const WritingFile marker(path_);
    const WriteFailure failure = writeFile(fd_, path_, temporary_, image, space, nullptr);
    if (!failure.why.empty()) cannotWrite(path_, failure.why);
}

void FrameFile::commit() {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        cannotWrite(path_, "renaming " + inQuotes(temporary_) + " failed: " + std::strerror(errno));
    }
    forgetTemporaryFile(temporary_);
    close(fd_);
    fd_ = -1;
    syncFolder(path_);
}

void checkOutputFormat(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (hasOutputFormat(extension)) return;
    cannotWrite(path, "OpenImageIO has no image format for " +
                          (extension.empty() ? std::string("a name without an extension")
                                             : "the extension " + inQuotes(extension)) +
                          " (e.g. .png, .jpg, .tif, .exr)");
}

void checkOutputWritable(const std::string& path) {
    checkOutputFormat(path);
    createFolders(path);
    // Writing one pixel in the frames' layout is the test that every format answers; the
    // file goes again at once.
    FrameFile probe(path, "probe");
    FrameImage pixel;
    pixel.width = 1;
    pixel.height = 1;
    pixel.rgba.assign(4, 0.0f);
    OutputLayout layout;
    const WritingFile marker(path);
    const WriteFailure failure =
        writeFile(probe.fd_, path, probe.temporary(), pixel, kLinearColorSpace, &layout);
    if (failure.why.empty()) return;
    if (!failure.byWriter) cannotWrite(path, failure.why);
    auto out = OIIO::ImageOutput::create(path);
    cannotWrite(path, "a one-pixel trial of the " + std::string(out ? out->format_name() : "") +
                          " format with " + std::to_string(layout.channels) +
                          " channels failed: " + failure.why);
}

void writeImage(const std::string& path, const FrameImage& image, const std::string& space) {
    createFolders(path);
    FrameFile file(path);
    file.write(image, space);
    file.commit();
}

}  // namespace refhost
