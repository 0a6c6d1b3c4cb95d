// Colour spaces as the reference host treats them: OpenImageIO's colour configuration (the one
// that $OCIO names, else OpenImageIO's built-in one), the space that pixels are taken to be in
// by how they are stored, and the conversion of RGBA pixels between two spaces. Rendering
// happens in the linear space; a bitmap's colours are converted to it when it is read, or, for
// 8-bit, 16-bit and half channels, through a table of every stored value at each lookup, and
// frames from it when they are written.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <memory>
#include <string>
#include <vector>

namespace refhost {

// The space that the host renders in, and the one of 8-bit and 16-bit images.
inline constexpr char kLinearColorSpace[] = "linear";
inline constexpr char kSrgbColorSpace[] = "sRGB";

// The configuration's spelling of a space that a scene may name: one that the configuration
// lists and converts to and from the linear space, letter case ignored as the configuration
// ignores it ("srgb" gives "sRGB"). Empty when name is none of them.
std::string knownColorSpace(const std::string& name);
// The spaces a scene may name, comma-separated, for messages: "linear, sRGB, Rec709".
std::string knownColorSpaces();
// Whether a file's "oiio:ColorSpace" metadata can be honoured: a space a scene may name, or
// "Gamma" with an exponent above 0 ("Gamma2.2"), as OpenImageIO's readers give it for a file
// that records its gamma.
bool isUsableFileColorSpace(const std::string& name);

// The space of pixels stored as format when nothing names one: integer formats (8 and 16 bits)
// are sRGB-encoded, floating-point formats (half, float) linear, as renderers take them.
const char* defaultColorSpace(const OIIO::TypeDesc& format);

// Converts r, g and b of every pixel of an RGBA float image from one space to the other in
// place; alpha, and colours that must stay straight or premultiplied, are left as they are.
// False, with the reason in *error, when the configuration has no such conversion.
bool convertColorSpace(OIIO::ImageBuf& rgba, const std::string& from, const std::string& to,
                       std::string* error);

// The linear value of every value that channels stored as format (UINT8, UINT16 or HALF) can
// hold, indexed by the stored value (a half by its bits): colour for r, g and b read in space
// from, alpha for alpha. Each entry is the very float that reading the channel as float and
// converting the pixel with convertColorSpace gives. Null when a table cannot stand for that
// conversion: another format, or a conversion that mixes channels, treats r, g and b apart or
// changes alpha. Tables are built once per format and space and shared; thread-safe.
struct ChannelTable {
    std::vector<float> colour;
    std::vector<float> alpha;
};
std::shared_ptr<const ChannelTable> channelTable(const OIIO::TypeDesc& format,
                                                 const std::string& from);

}  // namespace refhost
