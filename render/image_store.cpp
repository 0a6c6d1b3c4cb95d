/*
 * Hands out shared bitmaps from a map keyed by colour space and file. A request picks the space
 * and finds or creates its entry under the mutex, then reads the file outside it, under the
 * entry's own once-flag. Threads that want the same entry wait for one read, while different
 * entries are read side by side.
 */
#include "render/image_store.h"

#include "render/texture_paths.h"

namespace refhost {

std::shared_ptr<const MipImage> ImageStore::acquire(const std::string& file,
                                                    const std::string& shownAs,
                                                    KivoUtils::KivoMessageLog* log, int threads) {
    std::shared_ptr<Entry> entry;
    std::string space;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The rules see the name the plug-in asked for, not the resolved path.
        space = matchColorSpace(colorSpaceRules, TexturePaths::nameInFolder(shownAs));
        std::shared_ptr<Entry>& slot = images[std::make_pair(space, file)];
        if (!slot) slot = std::make_shared<Entry>();
        entry = slot;
    }
    // A read that raises leaves the entry to the next thread that asks.
    std::call_once(entry->read, [&] { entry->image = read(file, shownAs, space, log, threads); });
    return entry->image;
}

std::shared_ptr<const MipImage> ImageStore::read(const std::string& file,
                                                 const std::string& shownAs,
                                                 const std::string& space,
                                                 KivoUtils::KivoMessageLog* log, int threads) {
    std::string error, note;
    LoadOptions options;
    options.threads = threads;
    std::shared_ptr<const MipImage> image = MipImage::read(file, space, &error, &note, options);
    // A failure is logged for an entry's first request only: the null image stays in the entry and
    // later requests return it without another read.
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

// Existing entries stay in the map; a request whose space changes under the new rules finds
// another key and reads the file anew.
void ImageStore::setColorSpaceRules(std::vector<ColorSpaceRule> rules) {
    std::lock_guard<std::mutex> lock(mutex);
    colorSpaceRules = std::move(rules);
}

}  // namespace refhost
