#include "render/images/bitmap_prefetch.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>

#include "host/shading_context.h"
#include "render/images/bitmap_limits.h"

namespace refhost {

namespace {

// The bytes of the first image's pixels as its header gives them, 0 for a file that cannot be
// opened (or is no regular file: a FIFO would block the thread). The store reads the header
// again: opening one costs some 20 microseconds, a read of the smallest bitmaps ten times that.
std::size_t headerBytes(const std::string& path) {
    if (!irregularFileReason(path).empty()) return 0;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return 0;
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path);
    if (!input) {
        OIIO::geterror();  // so that the store's own read of the file reports its own error
        return 0;
    }
    const OIIO::imagesize_t bytes = input->spec_dimensions(0).image_bytes();
    input->close();
    if (input->has_error()) input->geterror();
    return static_cast<std::size_t>(
        std::min<OIIO::imagesize_t>(bytes, std::numeric_limits<std::size_t>::max()));
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool staysInFolder(const std::string& name) {
    if (name.empty() || isSeparator(name[0]) || name.find(':') != std::string::npos) return false;
    std::size_t segment = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            if (name.compare(segment, i - segment, "..") == 0) return false;
            segment = i + 1;
        }
    }
    return true;
}

const char* bitmapName(PluginBase* attributes) {
    if (!attributes) return nullptr;
    auto* lookup = static_cast<KivoUtils::AttributeLookup*>(
        attributes->findInterface(KivoUtils::kAttributeLookupId));
    return lookup ? lookup->getStringAttribute("bmpname") : nullptr;
}

}  // namespace

std::vector<std::string> prefetchNames(const std::vector<RenderObject>& objects) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const RenderObject& o : objects) {
        if (o.colorTexture < 0 && o.alphaTexture < 0) continue;
        const char* name = bitmapName(o.attributes);
        if (!name || !staysInFolder(name) || !seen.insert(name).second) continue;
        names.emplace_back(name);
    }
    return names;
}

BitmapReadAhead::BitmapReadAhead(ImageStore& store, const TexturePaths& paths,
                                 const std::vector<std::string>& names, int pyramidThreads)
    : store(store), pyramidThreads(pyramidThreads) {
    for (const std::string& name : names) {
        File f;
        f.asked = TexturePaths::pluginPath(name);
        f.path = paths.resolve(f.asked);
        files.push_back(std::move(f));
    }
    waiting.reserve(files.size());
}

void BitmapReadAhead::run() {
    for (;;) {
        const std::size_t h = nextHeader.fetch_add(1, std::memory_order_relaxed);
        if (h < files.size()) {
            try {
                files[h].decodedBytes = headerBytes(files[h].path);
            } catch (...) {
                // Read last; the binding meets whatever failed here itself.
            }
            std::lock_guard<std::mutex> lock(mutex);
            waiting.push_back(h);
            // Every header before the reads, so that the largest file is known when the
            // reads start; the threads that finish their last header start reading at once.
            continue;
        }
        std::size_t pick = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A thread that pushed a file always comes back here, so none is left behind.
            if (waiting.empty()) return;
            auto largest = std::max_element(
                waiting.begin(), waiting.end(), [this](std::size_t a, std::size_t b) {
                    // Ties in the order of the names.
                    return files[a].decodedBytes < files[b].decodedBytes ||
                           (files[a].decodedBytes == files[b].decodedBytes && a > b);
                });
            pick = *largest;
            waiting.erase(largest);
        }
        try {
            store.prefetch(files[pick].path, files[pick].asked, pyramidThreads);
        } catch (...) {
            // Left to the binding, which reads the file again and meets the failure itself.
        }
    }
}

}  // namespace refhost
