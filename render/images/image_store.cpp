#include "render/images/image_store.h"

#include <new>
#include <stdexcept>

#include "render/images/texture_paths.h"

namespace refhost {

std::shared_ptr<ImageStore::Entry> ImageStore::entryFor(const std::string& file,
                                                        const std::string& shownAs) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string space = matchColorSpace(colorSpaceRules, TexturePaths::nameInFolder(shownAs));
    std::shared_ptr<Entry>& slot = images[Key(space, file)];
    if (!slot) {
        slot = std::make_shared<Entry>();
        slot->space = space;
    }
    return slot;
}

std::shared_ptr<const MipImage> ImageStore::acquire(const std::string& file,
                                                    const std::string& shownAs,
                                                    KivoUtils::KivoMessageLog* log, int threads) {
    const std::shared_ptr<Entry> entry = entryFor(file, shownAs);
    readOnce(*entry, file, shownAs, threads);
    // The first request reports, whether or not it has a log, as when it read the file itself.
    if (!entry->reported.exchange(true) && log) {
        for (const std::string& line : entry->messages) log->print("%s", line.c_str());
    }
    return entry->image;
}

void ImageStore::prefetch(const std::string& file, const std::string& shownAs, int threads) {
    readOnce(*entryFor(file, shownAs), file, shownAs, threads);
}

void ImageStore::readOnce(Entry& entry, const std::string& file, const std::string& shownAs,
                          int threads) const {
    // A read that raises leaves the entry to the next thread that asks; one that runs out of
    // memory makes a bitmap that cannot be read, as the next read would most likely fail too,
    // and the render goes on without it.
    std::call_once(entry.read, [&] {
        std::string error, note;
        LoadOptions options;
        options.threads = threads;
        options.maxBytes = maxBitmapBytes.load(std::memory_order_relaxed);
        try {
            entry.image = reader(file, entry.space, &error, &note, options);
        } catch (const std::bad_alloc&) {
            error = "there is not enough memory to read it";
        } catch (const std::length_error&) {
            error = "it is larger than memory can hold";
        }
        if (!entry.image) {
            std::string text = "[BitmapBuffer] cannot read \"" + shownAs + "\"";
            if (shownAs != file) text += " (" + file + ")";
            entry.messages.push_back(text + ": " + error + "; it samples as magenta\n");
        } else if (!note.empty()) {
            entry.messages.push_back("[BitmapBuffer] \"" + shownAs + "\": " + note + "\n");
        }
    });
}

void ImageStore::setMaxBitmapBytes(std::size_t bytes) {
    maxBitmapBytes.store(bytes, std::memory_order_relaxed);
}

void ImageStore::setColorSpaceRules(std::vector<ColorSpaceRule> rules) {
    std::lock_guard<std::mutex> lock(mutex);
    colorSpaceRules = std::move(rules);
}

}  // namespace refhost
