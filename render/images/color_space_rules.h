// The scene's colour-space rules for bitmaps: a file-name pattern and the space of the bitmaps
// whose names it matches, tried in order. A bitmap that no rule matches is read in the space
// that its file names, or else in the default of how its pixels are stored (color_spaces.h).
#pragma once

#include <string>
#include <vector>

namespace refhost {

struct ColorSpaceRule {
    std::string match;  // a glob: '*' any run of characters, '/' included; '?' one; [set]
    std::string space;
};

// The space of the first rule whose pattern matches name, the bitmap's name inside the texture
// folder ("decals/arrow.png"); empty when none does. Letter case is ignored and '\' counts as
// '/', in the pattern and in the name, as the plug-in's names come from Windows hosts.
std::string matchColorSpace(const std::vector<ColorSpaceRule>& rules, const std::string& name);

}  // namespace refhost
