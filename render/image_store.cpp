#include "render/image_store.h"

#include "render/texture_paths.h"

namespace refhost {

std::shared_ptr<const MipImage> ImageStore::acquire(const std::string& file,
                                                    const std::string& shownAs,
                                                    KivoUtils::KivoMessageLog* log) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string space = matchColorSpace(colorSpaceRules, TexturePaths::nameInFolder(shownAs));
    const auto key = std::make_pair(space, file);
    auto found = images.find(key);
    if (found != images.end()) return found->second;
    std::string error, note;
    std::shared_ptr<const MipImage> image = MipImage::read(file, space, &error, &note);
    images.emplace(key, image);
    if (!image && log) {
        std::string text = "[BitmapBuffer] cannot read \"" + shownAs + "\"";
        if (shownAs != file) text += " (" + file + ")";
        text += ": " + error + "; it samples as magenta\n";
        log->print("%s", text.c_str());
    }
    if (image && !note.empty() && log) {
        const std::string text = "[BitmapBuffer] \"" + shownAs + "\": " + note + "\n";
        log->print("%s", text.c_str());
    }
    return image;
}

void ImageStore::setColorSpaceRules(std::vector<ColorSpaceRule> rules) {
    std::lock_guard<std::mutex> lock(mutex);
    colorSpaceRules = std::move(rules);
}

}  // namespace refhost
