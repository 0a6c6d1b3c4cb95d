#include "render/image_store.h"

namespace refhost {

std::shared_ptr<const MipImage> ImageStore::acquire(const std::string& file,
                                                    const std::string& shownAs,
                                                    KivoUtils::KivoMessageLog* log) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(static_cast<int>(conversion), file);
    auto found = images.find(key);
    if (found != images.end()) return found->second;
    std::string error;
    std::shared_ptr<const MipImage> image = MipImage::read(file, conversion, &error);
    images.emplace(key, image);
    if (!image && log) {
        std::string text = "[BitmapBuffer] cannot read \"" + shownAs + "\"";
        if (shownAs != file) text += " (" + file + ")";
        text += ": " + error + "; it samples as magenta\n";
        log->print("%s", text.c_str());
    }
    return image;
}

void ImageStore::setConversion(ColorConversion value) {
    std::lock_guard<std::mutex> lock(mutex);
    conversion = value;
}

}  // namespace refhost
