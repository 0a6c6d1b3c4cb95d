/*
 * Gathers the bitmap names that shaded objects carry and loads those files in parallel. The names
 * go through a filter for form and duplicates, then each is resolved to a path, measured and
 * sorted by size before the threads share the list out through one atomic counter.
 */
#include "render/bitmap_prefetch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>

#include "host/shading_context.h"

namespace refhost {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool staysInFolder(const std::string& name) {
    if (name.empty() || isSeparator(name[0]) || name.find(':') != std::string::npos) return false;
    std::size_t segment = 0;
    // Runs one step past the last character so that the final segment is tested too: "a/.." yields
    // "a" and then "..", and is refused, while "a..b" is a single segment and passes.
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
        // The null test must come first, as the later calls build a std::string from name.
        if (!name || !staysInFolder(name) || !seen.insert(name).second) continue;
        names.emplace_back(name);
    }
    return names;
}

void prefetchBitmaps(RenderThreads& threads, ImageStore& store, const TexturePaths& paths,
                     const std::vector<std::string>& names, int pyramidThreads) {
    if (names.empty()) return;
    struct File {
        std::string asked;  // as the texture asks for it
        std::string path;
        std::uintmax_t bytes;
    };
    std::vector<File> files;
    for (const std::string& name : names) {
        File f{TexturePaths::pluginPath(name), {}, 0};
        f.path = paths.resolve(f.asked);
        std::error_code error;
        f.bytes = std::filesystem::file_size(f.path, error);
        // On failure file_size returns the largest uintmax_t, which would sort the file first; 0
        // puts it last.
        if (error) f.bytes = 0;
        files.push_back(std::move(f));
    }
    // The largest first, so that the longest read does not start last.
    std::stable_sort(files.begin(), files.end(),
                     [](const File& a, const File& b) { return a.bytes > b.bytes; });
    std::atomic<std::size_t> next{0};
    const std::function<void(int)> job = [&](int) {
        // Each fetch_add hands out an index once: with three files and two threads, 0, 1 and 2 are
        // read, and drawing 3 and 4 ends the loops.
        for (std::size_t i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1)) {
            try {
                store.prefetch(files[i].path, files[i].asked, pyramidThreads);
            } catch (...) {
                // Left to the binding, which reads the file again and meets the failure itself.
            }
        }
    };
    threads.start(job);
    // files, next and job are locals that the threads use, so this must not return before they
    // finish.
    threads.wait();
}

}  // namespace refhost
