// Colour spaces as the reference host treats them: OpenImageIO's colour configuration (the one
// that $OCIO names, else OpenImageIO's built-in one), the space that pixels are taken to be in
// by how they are stored, and the conversion of RGBA pixels between two spaces. Rendering
// happens in the linear space; bitmaps are converted to it once, when they are read, and
// frames from it when they are written.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>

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

}  // namespace refhost
