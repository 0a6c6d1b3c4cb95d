/*
 * Judges from a path's file type and an image's header whether a bitmap may be read, before any
 * pixels are decoded. Both checks return an empty string to allow the read and a reason to refuse
 * it. The size check estimates the memory with decodedBytes, which builds on pyramidBytes, and
 * compares it with the caller's limit, where 0 means none. The remaining functions derive a
 * default limit, parse one from text and format sizes for messages. No state is kept between
 * calls.
 */
#include "render/images/bitmap_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "render/images/channel_roles.h"

namespace refhost {

namespace {

// Stands for any size too large to count. A product that wrapped round could come out small and
// slip under the limit, so times and plus stop at this value instead.
constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();

std::size_t times(std::size_t a, std::size_t b) {
    std::size_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kMaxSize : product;
}

std::size_t plus(std::size_t a, std::size_t b) {
    std::size_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kMaxSize : sum;
}

const char* fileKind(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory:
            return "a directory";
        case std::filesystem::file_type::fifo:
            return "a FIFO";
        case std::filesystem::file_type::character:
            return "a character device";
        case std::filesystem::file_type::block:
            return "a block device";
        case std::filesystem::file_type::socket:
            return "a socket";
        default:
            return "of no kind that can be read";
    }
}

}  // namespace

std::string irregularFileReason(const std::string& path) {
    std::error_code error;
    // The overload with an error code reports a failed lookup through error instead of throwing.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A path that names nothing, or that cannot be looked at, is left to the reader, whose
    // message says what is wrong.
    if (error || status.type() == std::filesystem::file_type::regular ||
        status.type() == std::filesystem::file_type::not_found) {
        return {};
    }
    return std::string("not a regular file (") + fileKind(status.type()) + ")";
}

// For example, 4 x 2 texels with 3 channels of 1 byte take 24 bytes at full resolution; the float
// levels 2 x 1 and 1 x 1 add 24 and 12, which makes 60.
std::size_t pyramidBytes(std::size_t width, std::size_t height, int channels,
                         std::size_t valueBytes) {
    const std::size_t channelCount = static_cast<std::size_t>(std::max(0, channels));
    std::size_t bytes = times(times(times(width, height), channelCount), valueBytes);
    // As MipImage::buildPyramid: each level halves the one above, at least one texel a side.
    while (width > 1 || height > 1) {
        // Without the lower bound of 1, the short side of a long image would reach 0 and its
        // remaining levels would count as nothing.
        width = std::max<std::size_t>(1, width / 2);
        height = std::max<std::size_t>(1, height / 2);
        bytes = plus(bytes, times(times(width, height), channelCount * sizeof(float)));
    }
    return bytes;
}

std::size_t decodedBytes(const OIIO::ImageSpec& header, const std::string& formatName,
                         TexelLayout layout) {
    const int n = header.nchannels;
    // A header without usable dimensions counts as 0 bytes, so the size limit does not refuse it.
    if (header.width <= 0 || header.height <= 0 || n <= 0) return 0;
    const ChannelRoles roles = channelRoles(header);
    // Colour stays as stored, converted at each lookup by a table, unless it is premultiplied
    // (OpenEXR, TIFF with associated alpha): then it is held as float.
    const bool premultiplied = roles.alpha >= 0 && storesPremultiplied(formatName.c_str(), header);
    const OIIO::TypeDesc format = header.format;
    // A file whose channels have differing formats, or a format other than these three, is counted
    // as read into floats.
    const bool storedAsIs = header.channelformats.empty() &&
                            (format == OIIO::TypeDesc::UINT8 || format == OIIO::TypeDesc::UINT16 ||
                             format == OIIO::TypeDesc::HALF);
    const bool tabled = layout == TexelLayout::AsStored && storedAsIs && !premultiplied;
    const int channels = layout == TexelLayout::RgbaFloat ? 4 : roles.keptChannels();
    const std::size_t width = static_cast<std::size_t>(header.width);
    const std::size_t height = static_cast<std::size_t>(header.height);
    // Only the full resolution can keep the stored depth; pyramidBytes counts the smaller levels
    // as float either way.
    const std::size_t held =
        pyramidBytes(width, height, channels, tabled ? format.size() : sizeof(float));
    const std::size_t readBuffer = times(times(times(width, height), static_cast<std::size_t>(n)),
                                         storedAsIs ? format.size() : sizeof(float));
    // Either side can be the larger. At 2 x 2 in the RgbaFloat layout the texels held take 64 + 16
    // = 80 bytes; a file with 3 channels of 8 bits needs a buffer of 12, but one with 20 half
    // channels needs 160.
    return std::max(held, readBuffer);
}

std::string decodedSizeReason(const OIIO::ImageSpec& header, const std::string& formatName,
                              const LoadOptions& options) {
    if (options.maxBytes == 0) return {};
    const std::size_t bytes = decodedBytes(header, formatName, options.layout);
    // A bitmap that takes exactly the limit is still accepted.
    if (bytes <= options.maxBytes) return {};
    std::string taken = byteSizeText(bytes), limit = byteSizeText(options.maxBytes);
    // With a limit of 1073741824 bytes, a bitmap of one byte more would also print as "1.0 GiB",
    // and the message would seem to contradict itself.
    if (taken == limit) {
        // Too close to tell apart in rounded units.
        taken = std::to_string(bytes) + " bytes";
        limit = std::to_string(options.maxBytes) + " bytes";
    }
    return "its header claims " + std::to_string(header.width) + " x " +
           std::to_string(header.height) + " pixels of " + std::to_string(header.nchannels) +
           (header.nchannels == 1 ? " channel" : " channels") + ", which take " + taken +
           " in memory with the mip pyramid, more than the limit of " + limit +
           " for one bitmap (--max-bitmap-memory)";
}

std::size_t defaultMaxBitmapBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    std::size_t memory = 0;
    // sysconf returns -1 for a value it cannot give, which the cast to an unsigned type would turn
    // into a huge size.
    if (pages > 0 && pageSize > 0) {
        memory = times(static_cast<std::size_t>(pages), static_cast<std::size_t>(pageSize));
    }
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        const auto limit = static_cast<std::size_t>(space.rlim_cur);
        // Here 0 still means that the physical memory is unknown, so the address-space limit is
        // then taken alone rather than through min, which would keep the 0.
        memory = memory == 0 ? limit : std::min(memory, limit);
    }
    // A known but tiny amount is raised to 1, because a quarter rounded down to 0 would read as no
    // limit. With 16 GiB of memory and an address-space limit of 8 GiB the result is 2 GiB.
    return memory == 0 ? 0 : std::max<std::size_t>(1, memory / 4);
}

bool parseByteSize(const std::string& text, std::size_t* bytes) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Nineteen digits are enough for 2^63 - 1. At most one character may follow the digits, so
    // "1.5G" and "2KB" are refused while "2K" gives 2048. Leading zeros count as digits.
    if (digits == 0 || digits > 19 || text.size() > digits + 1) return false;
    std::size_t unit = 1;
    if (text.size() == digits + 1) {
        switch (text[digits]) {
            case 'K':
            case 'k':
                unit = std::size_t{1} << 10;
                break;
            case 'M':
            case 'm':
                unit = std::size_t{1} << 20;
                break;
            case 'G':
            case 'g':
                unit = std::size_t{1} << 30;
                break;
            case 'T':
            case 't':
                unit = std::size_t{1} << 40;
                break;
            default:
                return false;
        }
    }
    std::size_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        value = plus(times(value, 10), static_cast<std::size_t>(text[i] - '0'));
    }
    value = times(value, unit);
    // Since the multiplication by the unit saturates, a value too large for the type arrives here
    // as the maximum and is refused rather than wrapped. The output is left untouched on every
    // false return.
    if (value > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) return false;
    *bytes = value;
    return true;
}

std::string byteSizeText(std::size_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // The second condition stops at the last unit, so however large the size, the index stays
    // within the table. 1536 bytes become 1.5 with unit 0, "1.5 KiB".
    while (value >= 1024.0 && unit + 1 < sizeof(kUnits) / sizeof(kUnits[0])) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace refhost
