// Where the files that plug-ins name are found. The texture asks for "c:/temp/" followed by an
// object's "bmpname"; that folder stands for the texture folder of the scene or command line.
#pragma once

#include <string>

namespace refhost {

class TexturePaths {
public:
    void setTextureFolder(const std::string& folder) { textureFolder = folder; }
    const std::string& folder() const { return textureFolder; }

    // "c:/temp/name" (any letter case, either slash) and other relative paths resolve inside
    // the texture folder, absolute paths stay as they are. Without a folder, relative paths
    // resolve against the working directory.
    std::string resolve(const std::string& pluginPath) const;
    // The name that pluginPath gives a bitmap inside the texture folder: the path without
    // "c:/temp/" ("decals/arrow.png"); other paths as they are.
    static std::string nameInFolder(const std::string& pluginPath);
    // The path that the texture asks for to bind the bitmap name inside the texture folder:
    // "c:/temp/" followed by name.
    static std::string pluginPath(const std::string& name);

private:
    std::string textureFolder;
};

}  // namespace refhost
