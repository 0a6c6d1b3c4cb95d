/*
 * Settles which channel is alpha first, then gives colour to the remaining channels by name and,
 * if no name fits, by position. The order matters, because both colour steps skip the channel
 * already taken as alpha. The premultiplied test stands apart and uses only the format's name and
 * one attribute.
 */
#include "render/images/channel_roles.h"

#include <OpenImageIO/strutil.h>

#include <cstddef>
#include <string>

namespace refhost {

namespace {

bool namedAs(const OIIO::ImageSpec& header, int channel, const char* name) {
    return static_cast<std::size_t>(channel) < header.channelnames.size() &&
           OIIO::Strutil::iequals(header.channelnames[static_cast<std::size_t>(channel)], name);
}

}  // namespace

ChannelRoles channelRoles(const OIIO::ImageSpec& header) {
    const int n = header.nchannels;
    ChannelRoles roles;
    // An index of -1 is taken as no alpha, without a search by name.
    if (header.alpha_channel >= 0 && header.alpha_channel < n) {
        roles.alpha = header.alpha_channel;
    } else if (header.alpha_channel != -1) {
        for (int c = 0; c < n && roles.alpha < 0; ++c) {
            if (namedAs(header, c, "A") || namedAs(header, c, "Alpha")) roles.alpha = c;
        }
    }
    const char* const rgb[3] = {"R", "G", "B"};
    bool named = false;
    int luminance = -1;
    for (int c = 0; c < n; ++c) {
        if (c == roles.alpha) continue;
        for (int k = 0; k < 3; ++k) {
            if (roles.colour[k] < 0 && namedAs(header, c, rgb[k])) {
                roles.colour[k] = c;
                named = true;
            }
        }
        if (luminance < 0 && namedAs(header, c, "Y")) luminance = c;
    }
    // One match is enough: channels R, Y give colour {0, -1, -1}, and Y goes unused.
    if (named) return roles;
    int others[3] = {-1, -1, -1};
    int found = 0;
    for (int c = 0; c < n && found < 3; ++c) {
        if (c != roles.alpha) others[found++] = c;
    }
    // Z alone gives grey from channel 0; with alpha alone found is 0, so grey is -1.
    if (luminance >= 0 || found <= 1) {
        const int grey = luminance >= 0 ? luminance : others[0];
        roles.grey = true;
        for (int& c : roles.colour) c = grey;
    } else {
        for (int k = 0; k < 3; ++k) roles.colour[k] = others[k];
    }
    return roles;
}

bool storesPremultiplied(const char* formatName, const OIIO::ImageSpec& header) {
    if (header.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0) return false;
    const std::string format = formatName;
    return format == "openexr" || format == "tiff";
}

}  // namespace refhost
