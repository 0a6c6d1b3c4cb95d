#include "render/images/color_space_rules.h"

#include <fnmatch.h>

#include <algorithm>

namespace refhost {

namespace {

std::string withForwardSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

std::string matchColorSpace(const std::vector<ColorSpaceRule>& rules, const std::string& name) {
    const std::string file = withForwardSlashes(name);
    for (const ColorSpaceRule& rule : rules) {
        // Without FNM_PATHNAME a '*' crosses folders, so "*.exr" matches in every folder and
        // "decals/*" everything below decals.
        const std::string pattern = withForwardSlashes(rule.match);
        if (fnmatch(pattern.c_str(), file.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0) {
            return rule.space;
        }
    }
    return {};
}

}  // namespace refhost
