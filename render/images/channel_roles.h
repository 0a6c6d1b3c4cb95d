// What the channels of a bitmap file are: which give r, g and b, which one is alpha, and
// whether its colour is stored premultiplied, from the file's header as OpenImageIO reads it.
// The bitmap reader holds texels by these rules, and the memory estimate of a bitmap counts
// by them.
#pragma once

#include <OpenImageIO/imageio.h>

namespace refhost {

// r, g and b (all three the same for grey; -1 for one that the file lacks, which reads as 0)
// and alpha (-1 for none: alpha 1).
struct ChannelRoles {
    int colour[3] = {-1, -1, -1};
    int alpha = -1;
    bool grey = false;
    // The channels a bitmap keeps of the file's: one for grey or three, and alpha.
    int keptChannels() const { return (grey ? 1 : 3) + (alpha >= 0 ? 1 : 0); }
};

// The roles of a file's channels, from the header of its first image with its channel names;
// every index it gives is checked against its channels. Alpha is the channel that the format
// calls alpha: the index OpenImageIO reports, or, where that index lies outside the channels
// (OpenImageIO 2.4 reports 4 for a GIF's four channels R, G, B, A), the channel named "A" or
// "Alpha"; no other channel is alpha, whatever their count (R, G, B, Z has none). Colour is
// the channels named R, G and B (one of them missing reads as 0: R, G gives b = 0), else the
// one named Y (grey), else the other channels by position: one is grey, two are r and g,
// three or more give r, g and b. A file of alpha alone has black colour.
ChannelRoles channelRoles(const OIIO::ImageSpec& header);

// Whether a file stores its colour premultiplied by alpha, as OpenImageIO reads it with the
// hint to keep stored values: OpenEXR always does, TIFF unless its ExtraSamples tag says
// unassociated alpha (which OpenImageIO reports as "oiio:UnassociatedAlpha"). PNG, GIF,
// Targa, BMP and the other formats hold straight colour.
bool storesPremultiplied(const char* formatName, const OIIO::ImageSpec& header);

}  // namespace refhost
