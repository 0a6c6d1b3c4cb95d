/*
 * Translates between the paths a plug-in asks for and names in the texture folder, with one prefix
 * test shared by the two functions that cut the plug-in's folder off.
 */
#include "render/images/texture_paths.h"

#include <cctype>

namespace refhost {

namespace {

// The folder that the texture plug-in puts before every bitmap name.
constexpr char kPluginFolder[] = "c:/temp/";

bool startsWithPluginFolder(const std::string& path) {
    // sizeof counts the closing zero byte, so one is taken off: 8 characters to compare.
    const std::size_t n = sizeof(kPluginFolder) - 1;
    if (path.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
        if (c == '\\') c = '/';
        if (c != kPluginFolder[i]) return false;
    }
    return true;
}

}  // namespace

std::string TexturePaths::resolve(const std::string& pluginPath) const {
    std::string rest = pluginPath;
    if (startsWithPluginFolder(pluginPath)) {
        // With the folder "/tex", "C:\Temp\a.png" leaves "a.png" here and ends as "/tex/a.png";
        // the rest keeps its case.
        rest = pluginPath.substr(sizeof(kPluginFolder) - 1);
    } else if (!rest.empty() && rest[0] == '/') {
        return rest;
    }
    if (textureFolder.empty()) return rest;
    if (textureFolder.back() == '/') return textureFolder + rest;
    return textureFolder + "/" + rest;
}

std::string TexturePaths::nameInFolder(const std::string& pluginPath) {
    if (!startsWithPluginFolder(pluginPath)) return pluginPath;
    return pluginPath.substr(sizeof(kPluginFolder) - 1);
}

std::string TexturePaths::pluginPath(const std::string& name) { return kPluginFolder + name; }

}  // namespace refhost
