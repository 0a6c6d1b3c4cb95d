// What a render refuses to read as a bitmap before it reads it: anything but a regular file (a
// FIFO would block the reading thread for ever), and an image whose header claims more pixels
// than the memory that one bitmap may take, so that a small hostile file cannot exhaust it.
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <string>

#include "render/images/mip_image.h"

namespace refhost {

// Empty when path may be read as a bitmap: a regular file, also through symbolic links, or a
// path that names nothing (opening it reports that). Otherwise why not, e.g. "not a regular
// file (a FIFO)" or "not a regular file (a directory)". Looks at the file without opening it.
std::string irregularFileReason(const std::string& path);

// The bytes that MipImage::texelBytes gives for a bitmap held with channels channels of
// valueBytes bytes each at width x height: the full resolution plus every smaller level of
// the pyramid, which is float (levels halve, rounding down, to 1 x 1). Saturates at the
// largest std::size_t.
std::size_t pyramidBytes(std::size_t width, std::size_t height, int channels,
                         std::size_t valueBytes);

// The memory that reading an image takes, from its header (with the name of its format as
// OpenImageIO gives it) alone: the larger of the texels as MipImage::read holds them
// (pyramidBytes with the channels it keeps and the depth it keeps them at) and the buffer that
// the file's pixels are read into, with all of the file's channels. The texels held follow
// read's rules for alpha, grey and premultiplied colour (channel_roles.h); they assume a colour
// space with an exact curve, as every bitmap has by default (a conversion by the configuration may
// hold grey as three channels).
std::size_t decodedBytes(const OIIO::ImageSpec& header, const std::string& formatName,
                         TexelLayout layout);

// Empty when the image of header (its first image with its metadata, in the format that
// formatName names) stays within options.maxBytes (0: no limit); otherwise the reason it is
// refused, giving its size, what it would take and the limit.
std::string decodedSizeReason(const OIIO::ImageSpec& header, const std::string& formatName,
                              const LoadOptions& options);

// The most bytes one bitmap may take by default: a quarter of the machine's physical memory,
// or of the process's address-space limit (RLIMIT_AS) when that is smaller. A quarter leaves
// room for the frame, the other bitmaps and the libraries, and for the buffers a read takes
// beside the texels it keeps. 0 (no limit) when neither is known.
std::size_t defaultMaxBitmapBytes();

// A size in bytes as a user writes it: digits, optionally followed by K, M, G or T (either
// case) for binary units (1K = 1024). False for anything else or a size beyond 2^63 - 1.
bool parseByteSize(const std::string& text, std::size_t* bytes);

// A size for messages: "512 bytes", "1.5 KiB", "42.0 GiB".
std::string byteSizeText(std::size_t bytes);

}  // namespace refhost
