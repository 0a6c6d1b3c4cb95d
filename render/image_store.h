// The bitmaps of a session, each read once and shared by every "BitmapBuffer" instance that
// samples it. A file that cannot be read is reported once in the renderer's message log.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/renderer.h"
#include "render/color_conversion.h"
#include "render/mip_image.h"

namespace refhost {

class ImageStore {
public:
    // The image at file, read with the store's conversion at its first request; null when it
    // cannot be read. The first failure for a file is written to log (when not null), naming
    // it as the plug-in asked for it (shownAs) and where it was looked for. Thread-safe.
    std::shared_ptr<const MipImage> acquire(const std::string& file, const std::string& shownAs,
                                            KivoUtils::KivoMessageLog* log);

    // Applies to images read afterwards; images read already keep theirs.
    void setConversion(ColorConversion value);

private:
    std::mutex mutex;
    ColorConversion conversion = ColorConversion::None;
    // Keyed by conversion and file; a null image marks a file that could not be read.
    std::map<std::pair<int, std::string>, std::shared_ptr<const MipImage>> images;
};

}  // namespace refhost
