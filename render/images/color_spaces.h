// Colour spaces as the reference host treats them: OpenImageIO's colour configuration (the one
// that $OCIO names, else OpenImageIO's built-in one), the space that pixels are taken to be in
// by how they are stored, the exact curves of the spaces whose decoding is known, and the
// conversion of RGBA pixels between two spaces. Rendering happens in the linear space; a
// bitmap's colours are converted to it when it is read, or, for 8-bit, 16-bit and half
// channels, through a table of every stored value at each lookup, and frames from it when
// they are written.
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

// The decoding to linear colour of a space whose curve is known exactly, in double: linear
// (values as they are), sRGB (IEC 61966-2-1: e / 12.92 up to 0.04045, else ((e + 0.055) /
// 1.055)^2.4, also below 0 and above 1), Rec709 (the inverse of ITU-R BT.709's transfer
// function: e / 4.5 below 0.081, else ((e + 0.099) / 1.099)^(1 / 0.45)) and "GammaX", the
// name OpenImageIO gives a file that records its gamma (e^X, and 0 for e <= 0, where no real
// power exists; OpenImageIO gives the smallest float there).
struct TransferCurve {
    enum class Shape { Linear, Srgb, Rec709, Gamma };
    Shape shape = Shape::Linear;
    double exponent = 1.0;  // of Gamma
    double toLinear(double encoded) const;
};

// The exact curve of space when it has one (letter case ignored) and the configuration's
// conversion from it to the linear space is that curve within the error of its approximations
// (1e-4 relative; OpenImageIO's built-in sRGB curve comes within 1.4e-5), channel by channel:
// a configuration from $OCIO that gives one of these names another meaning keeps its own
// conversion. Null otherwise. Decided once per name; thread-safe. Bitmaps in such a space are
// decoded through it alone, by their tables and when they are converted as they are read, each
// value rounded once to float, so that every stored value decodes within one float step of the
// curve.
const TransferCurve* exactCurve(const std::string& space);

// The value that a channel stored as format holds when its stored code is code: an 8-bit or
// 16-bit integer as code / 255 or code / 65535, a half (code its bits) as itself. Formats other
// than UINT8, UINT16 and HALF give 0.
double codeValue(const OIIO::TypeDesc& format, unsigned code);

// The linear value of every value that channels stored as format (UINT8, UINT16 or HALF) can
// hold, indexed by the stored code (a half by its bits): colour for r, g and b read in space
// from, alpha for alpha (the code's value, codeValue rounded to float). In a space with an
// exact curve each colour entry is that curve of the code's value, rounded once to float;
// in any other space it is the float that converting the pixel of alpha entries with
// convertColorSpace gives. Null when a table cannot stand for the conversion: another format,
// or a conversion that mixes channels, treats r, g and b apart or changes alpha. Tables are
// built once per format and space and shared; thread-safe.
struct ChannelTable {
    std::vector<float> colour;
    std::vector<float> alpha;
};
std::shared_ptr<const ChannelTable> channelTable(const OIIO::TypeDesc& format,
                                                 const std::string& from);

}  // namespace refhost
