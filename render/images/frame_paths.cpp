/*
 * Turns an output pattern into the file name of each frame, and a file name into a hidden
 * temporary one and back. Building a frame's path and testing for a pattern share the same
 * helpers, so they agree on what a pattern is and leave folders alone. The temporary name's layout
 * is written in one function and parsed in another, so the two must change together.
 */
#include "render/images/frame_paths.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace refhost {

namespace {

// Widths above this are no frame pattern ("%0100d" is taken as it is).
constexpr std::size_t kMaxPatternWidth = 9;

std::size_t nameStart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The length of a "%d" or "%0Nd" at text[at], with its zero-padded width in *width; 0 when
// there is none.
std::size_t printfPattern(const std::string& text, std::size_t at, std::size_t* width) {
    // The caller must keep at inside text.
    if (text[at] != '%') return 0;
    std::size_t i = at + 1;
    *width = 0;
    if (i < text.size() && text[i] == '0') {
        ++i;
        const std::size_t digits = i;
        // Two digits at most are read, which bounds the width: "%04d" gives width 4, while
        // "%0004d" reads 00, meets 4 where d must stand and is no pattern.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 2) {
            *width = *width * 10 + static_cast<std::size_t>(text[i] - '0');
            ++i;
        }
        if (i == digits || *width > kMaxPatternWidth) return 0;
    }
    return i < text.size() && text[i] == 'd' ? i + 1 - at : 0;
}

// A number longer than width is kept whole, and the width 0 of a plain "%d" adds no zeros.
std::string padded(int number, std::size_t width) {
    std::string digits = std::to_string(number);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

}  // namespace

bool hasFramePattern(const std::string& pattern) {
    std::size_t width = 0;
    for (std::size_t i = nameStart(pattern); i < pattern.size(); ++i) {
        if (pattern[i] == '#' || printfPattern(pattern, i, &width) != 0) return true;
    }
    return false;
}

std::string framePath(const std::string& pattern, int number, int frameCount) {
    const std::size_t start = nameStart(pattern);
    if (hasFramePattern(pattern)) {
        std::string path = pattern.substr(0, start);
        // For frame 7, "shot_##_%03d.png" becomes "shot_07_007.png".
        for (std::size_t i = start; i < pattern.size();) {
            std::size_t width = 0;
            if (pattern[i] == '#') {
                std::size_t end = i;
                while (end < pattern.size() && pattern[end] == '#') ++end;
                path += padded(number, end - i);
                i = end;
            } else if (const std::size_t length = printfPattern(pattern, i, &width)) {
                path += padded(number, width);
                i += length;
            } else {
                path += pattern[i++];
            }
        }
        return path;
    }
    if (frameCount <= 1) return pattern;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%04d", number);
    const std::size_t dot = pattern.find_last_of('.');
    // A dot in a folder starts no extension: "v1.2/shot" gives "v1.2/shot_0001".
    if (dot == std::string::npos || dot < start) return pattern + suffix;
    return pattern.substr(0, dot) + suffix + pattern.substr(dot);
}

std::string temporaryPath(const std::string& path, long processId, const char* kind) {
    const std::filesystem::path p(path);
    // For process 42, "out/a.png" gives "out/.a.tmp-42.png".
    const std::string name = "." + p.stem().string() + "." + kind + "-" +
                             std::to_string(processId) + p.extension().string();
    return (p.parent_path() / name).string();
}

bool parseTemporaryName(const std::string& name, std::string* frameName, long* processId) {
    if (name.size() < 2 || name[0] != '.') return false;
    for (const char* kind : {".tmp-", ".probe-"}) {
        // The last match counts, as the frame's own name may hold the marker too.
        const std::size_t at = name.rfind(kind);
        if (at == std::string::npos || at == 0) continue;
        std::size_t end = at + std::strlen(kind);
        const std::size_t digits = end;
        long id = 0;
        // Eighteen digits fit a 64-bit long; a 19th is left to the extension, which must start
        // with a dot, so the name is refused.
        while (end < name.size() && name[end] >= '0' && name[end] <= '9' && end - digits < 18) {
            id = id * 10 + (name[end] - '0');
            ++end;
        }
        // The rest is the frame's extension: nothing, or a dot and no further dot.
        const std::string extension = name.substr(end);
        if (end == digits ||
            (!extension.empty() &&
             (extension[0] != '.' || extension.find('.', 1) != std::string::npos))) {
            continue;
        }
        *frameName = name.substr(1, at - 1) + extension;
        *processId = id;
        return true;
    }
    return false;
}

}  // namespace refhost
